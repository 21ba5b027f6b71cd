/*
 * Does the folder listing and the file steps of a save through the wide-character Win32 calls,
 * with failures carried as system error codes that SystemErrorText can later put into words. A
 * save runs in two calls, WriteNewFile and then MoveReplacing; the first flushes the file before
 * it reports success, so the replacement starts from data already handed to the disk.
 */
#include <windows.h>

#include <algorithm>

#include "platform/files.hpp"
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
        // In a do-while, continue jumps to the condition, so FindNextFileW still moves on to the
        // next entry.
        if (name == L"." || name == L"..") continue;
        entries.push_back({Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0});
    } while (FindNextFileW(find.get(), &data));
    // The loop ends on any failure of FindNextFileW; only this code means that the listing is
    // complete. Nothing may come between the two calls, or the last error could change.
    if (GetLastError() != ERROR_NO_MORE_FILES) error = LastSystemError();
    return entries;
}

std::error_code WriteNewFile(const std::filesystem::path& path,
                             const std::function<void(const ByteSink&)>& produce) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return LastSystemError();
    std::error_code error;
    produce([&](std::string_view bytes) {
        while (!error && !bytes.empty()) {
            // WriteFile takes a 32-bit count, so a piece goes out in blocks of at most 16 MiB: 40
            // MiB as 16, 16 and 8. This also keeps the cast from cutting off a size.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
            DWORD written = 0;
            if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
                error = LastSystemError();
            bytes.remove_prefix(written);
        }
    });
    if (error) return error;
    if (!FlushFileBuffers(file.get())) return LastSystemError();
    return {};
}

std::error_code WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
    return WriteNewFile(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

std::error_code MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without a flag that allows copying, a move to another volume fails instead of turning into a
    // copy and delete. Write-through makes the call wait until the move has reached the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastSystemError();
    }
    return {};
}

std::string SystemErrorText(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    const std::string text = SystemMessageText(static_cast<DWORD>(error.value()));
    return text.empty() ? error.message() : text;
}

}  // namespace mivo::platform
