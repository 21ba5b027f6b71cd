#include <windows.h>

#include "platform/folder_listing.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").wstring();
    const UniqueFindHandle find = MakeFindHandle(FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        error = LastSystemError();
        return entries;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0});
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) error = LastSystemError();
    return entries;
}

std::string SystemErrorText(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    const std::string text = SystemMessageText(static_cast<DWORD>(error.value()));
    return text.empty() ? error.message() : text;
}

}  // namespace mivo::platform
