/*
 * Turns Win32 find data and file attributes into FolderEntry values, with names converted to UTF-8
 * by Narrow. ListFolder enumerates a folder and LookAtEntry asks for one path; both fill size,
 * time and flags from the same attribute bits, so their results can be compared. Errors come back
 * through the caller's error_code, and SystemErrorText turns such a code into words.
 */
#include "platform/folder_listing.hpp"

#include <windows.h>

#include "platform/win32_error.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").wstring();
    // The basic level leaves out the short 8.3 names, which nothing here reads.
    const UniqueFindHandle find = MakeFindHandle(FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        error = LastSystemError();
        return entries;
    }
    // The opening call has already filled data with the first entry, so the body runs before
    // FindNextFileW is asked for another.
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry listed{Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0};
        listed.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        listed.bytes = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        // Ticks of 100 nanoseconds, a different unit and starting point from the Linux values;
        // compare them only with times from this platform.
        listed.modified =
            static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                      data.ftLastWriteTime.dwLowDateTime);
        entries.push_back(std::move(listed));
    } while (FindNextFileW(find.get(), &data));
    // FindNextFileW returns false at the end and on failure alike. The code must be read before
    // another call replaces it; entries already gathered are kept.
    if (GetLastError() != ERROR_NO_MORE_FILES) error = LastSystemError();
    return entries;
}

FolderEntry LookAtEntry(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    FolderEntry entry;
    entry.name = Narrow(path.filename().wstring());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.wstring().c_str(), GetFileExInfoStandard, &data)) {
        // Saved at once, because it is compared twice before the error is built.
        const DWORD code = GetLastError();
        // Nothing there is one answer on both platforms.
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                    ? std::make_error_code(std::errc::no_such_file_or_directory)
                    : LastSystemError();
        return entry;
    }
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.bytes = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    entry.modified =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    return entry;
}

std::string SystemErrorText(const std::error_code& error) {
    // Only codes of the system category are Win32 codes. The no_such_file_or_directory made in
    // LookAtEntry belongs to the generic category and gets the standard library's text.
    if (error.category() != std::system_category()) return error.message();
    const std::string text = SystemMessageText(static_cast<DWORD>(error.value()));
    return text.empty() ? error.message() : text;
}

}  // namespace mivo::platform
