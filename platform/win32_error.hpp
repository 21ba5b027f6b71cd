#pragma once
// The system's own text for a Win32 error code, in one wording for every backend.
// Only the Windows backends include this header.

#include <windows.h>

#include <string>
#include <system_error>

namespace mivo::platform {

// The system's message for the code ("Access is denied"), without its closing line break and
// full stop, so callers can add their own punctuation. module: a DLL whose message table comes
// first (WinHTTP's, say); the system's table is searched after it. Empty when neither has a text.
std::string SystemMessageText(DWORD code, HMODULE module = nullptr);

// GetLastError() as an error code of the system category.
inline std::error_code LastSystemError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace mivo::platform
