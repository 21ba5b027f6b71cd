/*
 * Turns an error code into UTF-8 text: Windows allocates the UTF-16 message, a local owner frees
 * it, and a trimmed copy is converted.
 */
#include "platform/win32_error.hpp"

#include <memory>

#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

struct LocalFreer {
    void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};

}  // namespace

std::string SystemMessageText(DWORD code, HMODULE module) {
    wchar_t* raw = nullptr;
    // Inserts such as %1 stay in the text as they are, since no arguments are passed to fill them.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    // A failed lookup leaves raw null: nothing is freed and the text is empty.
    const std::unique_ptr<wchar_t, LocalFreer> buffer(raw);
    std::wstring text(buffer != nullptr ? buffer.get() : L"", buffer != nullptr ? length : 0);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    return Narrow(text);
}

}  // namespace mivo::platform
