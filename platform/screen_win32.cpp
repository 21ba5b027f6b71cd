#include <windows.h>

#include "platform/screen.hpp"

namespace mivo::platform {

ScreenSize PrimaryScreenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace mivo::platform
