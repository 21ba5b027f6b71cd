#include <windows.h>
#include <shellapi.h>

#include "platform/browser.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

void OpenInBrowser(std::string_view url) {
    // The programs show no window of their own, so the request has no owner window.
    ShellExecuteW(nullptr, L"open", Widen(url).c_str(), L"", L"", SW_SHOWNORMAL);
}

}  // namespace mivo::platform
