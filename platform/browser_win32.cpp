#include "platform/browser.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include "platform/win32_text.hpp"

namespace mivo::platform {

void OpenInBrowser(std::string_view url) {
    // The programs show no window of their own, so the request has no owner window.
    ShellExecuteW(nullptr, L"open", Widen(url).c_str(), L"", L"", SW_SHOWNORMAL);
}

std::string FileAddress(const std::filesystem::path& absolutePath) {
    // Long enough for the longest path, each character escaped.
    std::wstring address(3 * 32768, L'\0');
    DWORD length = static_cast<DWORD>(address.size());
    if (FAILED(UrlCreateFromPathW(absolutePath.c_str(), address.data(), &length, 0))) return {};
    address.resize(length);
    return Narrow(address);
}

}  // namespace mivo::platform
