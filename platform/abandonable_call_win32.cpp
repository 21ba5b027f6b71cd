#include "platform/abandonable_call.hpp"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace mivo::platform {
namespace {

// Windows has no copy of a process to run a call in: the calls go to a thread, one after the
// other. One thread for all of a run's calls, started at the first, not one for each call: Wine
// starts threads slowly when many programs start at once (every PC of the café at its logon), and
// a run's calls to a file server come one after the other anyway.
//
// A call left at its limit keeps the thread until the system gives it back. Its I/O is cancelled
// then (CancelSynchronousIo), which lets a network redirector answer the call with an error; until
// it has returned, later calls give nothing at once, since the folder they would reach is the one
// that did not answer. Nothing ever waits for the thread: it is never joined, and the object that
// owns it is never destroyed, so neither a static destructor nor the run's end depends on it (the
// entry point ends the process at once while a call is left behind, see CallLeftBehind).
class CallThread {
  public:
    std::optional<std::string> Call(std::chrono::milliseconds limit,
                                    const std::function<std::string()>& task) {
        // One caller at a time; a second waits for the first's call (or its limit).
        const std::lock_guard<std::mutex> one(calls_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (busy_) return std::nullopt;  // still held by a call left at its limit
        if (thread_ == nullptr) {
            thread_ = CreateThread(nullptr, 0, &CallThread::Serve, this, 0, nullptr);
            if (thread_ == nullptr) return std::nullopt;
        }
        auto call = std::make_shared<Pending>();
        call->task = task;
        next_ = call;
        busy_ = true;
        changed_.notify_all();
        // The deadline is looked at before every wait: a wait lets the thread run, and a limit
        // that has passed (or is 0) must not give it the time to answer.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!call->done && std::chrono::steady_clock::now() < deadline) {
            changed_.wait_until(lock, deadline);
        }
        if (!call->done) {
            left_ = true;
            // Only what this thread has under way is cancelled, and only while it is the left
            // call's: the next call can't start before this one has come back.
            CancelSynchronousIo(thread_);
            return std::nullopt;
        }
        return std::move(call->answer);
    }

    bool CallLeftBehind() const { return left_; }

  private:
    struct Pending {
        std::function<std::string()> task;
        std::optional<std::string> answer;
        bool done = false;
    };

    static DWORD WINAPI Serve(void* self) {
        static_cast<CallThread*>(self)->Serve();
        return 0;
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return next_ != nullptr; });
            const std::shared_ptr<Pending> call = std::exchange(next_, nullptr);
            lock.unlock();
            std::optional<std::string> answer;
            try {
                answer = call->task();
            } catch (...) {
                answer.reset();
            }
            lock.lock();
            call->answer = std::move(answer);
            call->done = true;
            busy_ = false;
            left_ = false;
            changed_.notify_all();
        }
    }

    std::mutex calls_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Pending> next_;  // the call handed to the thread, until it takes it
    bool busy_ = false;              // the thread runs a call, this one's or one left behind
    std::atomic<bool> left_{false};  // the call it runs was left at its limit
    HANDLE thread_ = nullptr;
};

// Made when first asked for and never destroyed (see above).
CallThread& TheCallThread() {
    static CallThread* const thread = new CallThread;
    return *thread;
}

}  // namespace

std::optional<std::string> CallAbandonably(std::chrono::milliseconds limit,
                                           const std::function<std::string()>& task) {
    return TheCallThread().Call(limit, task);
}

bool CallLeftBehind() { return TheCallThread().CallLeftBehind(); }

}  // namespace mivo::platform
