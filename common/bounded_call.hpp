#pragma once
// A call that the caller waits for only so long: for file access on a network folder, where a
// server that is switched off can hold a read or an open for minutes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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

// One thread that runs calls one after the other, each waited for at most its limit: for a run of
// accesses to one network folder, without a thread for each. A call that outlives its limit keeps
// the thread: every later call then gives nothing at once. The thread ends with the worker when
// it is free, and is left to a stuck call otherwise. Tasks follow CallWithin's rules.
class BoundedWorker {
  public:
    BoundedWorker() = default;
    ~BoundedWorker() {
        if (!shared_) return;
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        shared_->wake.notify_all();
    }
    BoundedWorker(const BoundedWorker&) = delete;
    BoundedWorker& operator=(const BoundedWorker&) = delete;

    template <class Task>
    auto Call(std::chrono::milliseconds limit, Task task)
        -> std::optional<std::invoke_result_t<Task&>> {
        using Result = std::invoke_result_t<Task&>;
        if (stuck_) return std::nullopt;
        Start();
        auto job = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        std::future<Result> result = job->get_future();
        {
            const std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->job = [job] { (*job)(); };
        }
        shared_->wake.notify_all();
        if (result.wait_for(limit) != std::future_status::ready) {
            stuck_ = true;
            return std::nullopt;
        }
        return result.get();
    }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::function<void()> job;
        bool stop = false;
    };

    void Start() {
        if (shared_) return;
        shared_ = std::make_shared<Shared>();
        std::thread([shared = shared_] {
            std::unique_lock<std::mutex> lock(shared->mutex);
            for (;;) {
                shared->wake.wait(lock, [&] { return shared->stop || shared->job; });
                if (!shared->job) return;
                auto job = std::exchange(shared->job, nullptr);
                lock.unlock();
                job();
                lock.lock();
            }
        }).detach();
    }

    std::shared_ptr<Shared> shared_;
    bool stuck_ = false;
};

}  // namespace mivo
