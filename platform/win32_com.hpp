#pragma once
// COM for the calling thread, for as long as the COM objects of a job live.
// Only the Windows backends include this header.

#include <objbase.h>

namespace mivo::platform {

// A thread that already runs COM in another apartment keeps it, and then is not uninitialised
// here either.
class ComApartment {
  public:
    ComApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool initialised_;
};

}  // namespace mivo::platform
