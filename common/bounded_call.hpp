#pragma once
// A call that the caller waits for only so long: for file access on a network folder, where a
// server that is switched off can hold a read or an open for minutes.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace mivo {

// Runs task on a thread of its own and waits for it at most limit: its result, or nothing when
// the limit passed first. A task that outlives the wait goes on alone and its result is dropped,
// so it must own everything it touches (capture by value) and throw nothing.
template <class Task>
auto CallWithin(std::chrono::milliseconds limit, Task task)
    -> std::optional<std::invoke_result_t<Task&>> {
    using Result = std::invoke_result_t<Task&>;
    auto job = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    std::future<Result> result = job->get_future();
    std::thread([job] { (*job)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace mivo
