/*
 * Locates the program file and puts messages where a user can see them. Reports try the inherited
 * standard output first, then the console of the parent process; ShowInformation falls back to a
 * box when both fail, while TellTheConsole drops the text.
 */
#include "platform/program.hpp"

#include <windows.h>

#include <string>

#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

std::filesystem::path ProgramFile() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path that doesn't fit is cut and the returned length equals the buffer size, so 260
        // grows to 520 and the call is repeated. A failed call returns 0 and gives an empty path.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path ProgramFolder() { return ProgramFile().parent_path(); }

std::filesystem::path ProgramFileName(std::string_view name) {
    return std::filesystem::path(Widen(name) + L".exe");
}

void ShowErrorBox(std::string_view title, std::string_view text) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

namespace {

// A windowless program has no console of its own. A pipe or file it was handed gets UTF-8.
bool WriteToStandardOutput(std::string_view text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(out);
    // A console handle is of the character type and gives false here, which sends the caller on to
    // WriteToParentConsole.
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
    DWORD written = 0;
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

// The console of the command prompt that started the program, when there is one.
bool WriteToParentConsole(std::string_view text) {
    // Fails when the parent has no console, or when this process is attached to one already.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    bool written = false;
    if (console.get() != INVALID_HANDLE_VALUE) {
        const std::wstring wide = Widen(text);
        DWORD count = 0;
        written = WriteConsoleW(console.get(), wide.data(), static_cast<DWORD>(wide.size()), &count,
                                nullptr) != 0;
    }
    // A process can have just one console, so staying attached would make the next AttachConsole
    // fail.
    FreeConsole();
    return written;
}

}  // namespace

void TellTheConsole(std::string_view text) {
    if (!WriteToStandardOutput(text)) WriteToParentConsole(text);
}

void ShowInformation(std::string_view title, std::string_view text) {
    if (WriteToStandardOutput(text) || WriteToParentConsole(text)) return;
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace mivo::platform
