#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/files.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

std::error_code LastError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

}  // namespace

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").wstring();
    FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        error = LastError();
        return entries;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0});
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
    return entries;
}

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return LastError();
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return LastError();
        if (count == 0) return {};
        bytes.append(buffer, count);
    }
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce) {
    auto temporary = target;
    temporary += L".tmp";
    std::error_code error;
    {
        // Not shared: a second writer at the same moment fails instead of mixing its bytes in.
        // A leftover of a killed run is truncated and reused.
        UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return LastError();
        produce([&](std::string_view bytes) {
            while (!error && !bytes.empty()) {
                const DWORD chunk =
                    static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
                DWORD written = 0;
                if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
                    error = LastError();
                }
                bytes.remove_prefix(written);
            }
        });
        if (!error && !FlushFileBuffers(file.get())) error = LastError();
    }
    if (!error) error = MoveReplacing(temporary, target);
    if (error) DeleteFileW(temporary.c_str());
    return error;
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceWholeFile(target, [bytes](const ByteSink& sink) { sink(bytes); });
}

std::error_code MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return {};
}

std::string SystemErrorText(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (length == 0 || buffer == nullptr) return error.message();
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return Narrow(text);
}

}  // namespace mivo::platform
