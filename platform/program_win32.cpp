#include <windows.h>

#include <string>

#include "platform/program.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

std::filesystem::path ProgramFile() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path ProgramFolder() { return ProgramFile().parent_path(); }

void ShowErrorBox(std::string_view title, std::string_view text) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

void ShowInformation(std::string_view title, std::string_view text) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace mivo::platform
