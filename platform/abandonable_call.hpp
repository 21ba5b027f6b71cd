#pragma once
// A call into a file server that may stop answering inside the system: a network or FUSE folder
// whose server hangs holds the calling thread in the kernel, where nothing can end it, and a
// process with such a thread can't end either. The call is made where the run can leave it.

#include <charconv>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::platform {

// Runs task away from this process's threads and waits for it at most limit: the bytes it
// returned, or nothing when the limit passed first, it threw, or it could not be started.
// Linux: in a child process of its own (a copy of this one made by fork), which holds no file of
// this process but the pipe its answer comes through; at the limit it is killed and left, and
// nothing ever waits for it, so a run ends whatever became of it. The task must therefore not
// depend on other threads (it runs without them) and reaches this process only through its
// bytes. Windows: on the one thread that runs these calls, left to itself at the limit with its
// I/O cancelled; while it has not come back, later calls give nothing at once.
std::optional<std::string> CallAbandonably(std::chrono::milliseconds limit,
                                           const std::function<std::string()>& task);

// True while a call left at its limit has not come back: a thread of this process may then be
// held inside the system, and the run's end must not depend on it (the Windows entry point ends
// the process at once, without static destructors or exit handlers). Linux: false, the calls are
// other processes'.
bool CallLeftBehind();

// The bytes of an abandonable call's answer: numbers and length-prefixed texts, one after the
// other, read back in the same order. A reader that finds anything else says false.
struct AnswerWriter {
    std::string bytes;
    void Number(long long value) { bytes += std::to_string(value) + " "; }
    void Text(std::string_view text) {
        Number(static_cast<long long>(text.size()));
        bytes += text;
    }
};

struct AnswerReader {
    std::string_view rest;
    bool Number(long long& value) {
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos || blank == 0) return false;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + blank, value);
        if (error != std::errc() || end != rest.data() + blank) return false;
        rest.remove_prefix(blank + 1);
        return true;
    }
    bool Text(std::string& text) {
        long long size = 0;
        if (!Number(size) || size < 0 || static_cast<std::size_t>(size) > rest.size()) return false;
        text = std::string(rest.substr(0, static_cast<std::size_t>(size)));
        rest.remove_prefix(static_cast<std::size_t>(size));
        return true;
    }
};

}  // namespace mivo::platform
