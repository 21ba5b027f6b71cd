#include "platform/canvas_font_setup_linux.hpp"

#include <system_error>

#include <fontconfig/fontconfig.h>

namespace mivo::platform {

FontSetup::FontSetup() noexcept {
    try {
        thread_ = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first text reads it.
    }
}

void FontSetup::Await() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace mivo::platform
