#pragma once
// Owners for the Win32 handles the backends hold: kernel handles (processes, threads, files),
// registry keys and folder searches, each closed when its owner goes.
// Only the Windows backends include this header.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace mivo::platform {

struct KernelHandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, KernelHandleCloser>;

struct RegistryKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

// FindFirstFileExW's search; INVALID_HANDLE_VALUE is never held (see MakeFindHandle).
struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};
using UniqueFindHandle = std::unique_ptr<void, FindCloser>;

// The owner of a search FindFirstFileExW returned; empty when it failed.
inline UniqueFindHandle MakeFindHandle(HANDLE find) {
    return UniqueFindHandle(find == INVALID_HANDLE_VALUE ? nullptr : find);
}

}  // namespace mivo::platform
