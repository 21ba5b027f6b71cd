#pragma once
// A kernel handle (process, thread, file) with one owner, closed when the owner goes.
// Only the Windows backends include this header.

#include <windows.h>

#include <memory>

namespace mivo::platform {

struct KernelHandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

using UniqueHandle = std::unique_ptr<void, KernelHandleCloser>;

}  // namespace mivo::platform
