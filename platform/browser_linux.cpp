#include <string>

#include "platform/browser.hpp"
#include "platform/spawn_linux.hpp"

namespace mivo::platform {

void OpenInBrowser(std::string_view url) { StartDetached({"xdg-open", std::string(url)}); }

}  // namespace mivo::platform
