#include <windows.h>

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

}  // namespace mivo::platform
