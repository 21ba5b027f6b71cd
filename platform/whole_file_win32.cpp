#include <windows.h>

#include <algorithm>

#include "platform/whole_file.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return LastSystemError();
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return LastSystemError();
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
        if (file.get() == INVALID_HANDLE_VALUE) return LastSystemError();
        produce([&](std::string_view bytes) {
            while (!error && !bytes.empty()) {
                const DWORD chunk =
                    static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
                DWORD written = 0;
                if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
                    error = LastSystemError();
                }
                bytes.remove_prefix(written);
            }
        });
        if (!error && !FlushFileBuffers(file.get())) error = LastSystemError();
    }
    if (!error) {
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = LastSystemError();
        }
    }
    if (error) DeleteFileW(temporary.c_str());
    return error;
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceWholeFile(target, [bytes](const ByteSink& sink) { sink(bytes); });
}

}  // namespace mivo::platform
