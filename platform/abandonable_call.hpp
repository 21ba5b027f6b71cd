#pragma once
// A call into a file server that may stop answering inside the system: a network or FUSE folder
// whose server hangs holds the calling thread in the kernel, where nothing can end it, and a
// process with such a thread can't end either. The call is made where the run can leave it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace mivo::platform {

// Runs task away from this process's threads and waits for it at most limit: the bytes it
// returned, or nothing when the limit passed first, it threw, or it could not be started.
// Linux: in a child process of its own (a copy of this one made by fork), which holds no file of
// this process but the pipe its answer comes through; at the limit it is killed and left, and
// nothing ever waits for it, so a run ends whatever became of it. The task must therefore not
// depend on other threads (it runs without them) and reaches this process only through its
// bytes. Windows: on a thread of its own, left to itself at the limit.
std::optional<std::string> CallAbandonably(std::chrono::milliseconds limit,
                                           const std::function<std::string()>& task);

}  // namespace mivo::platform
