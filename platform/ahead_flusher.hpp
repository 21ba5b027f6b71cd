#pragma once
// A file's flush made on a thread of its own while its writer goes on writing: one flush at a
// time, and one more when asked for meanwhile, so that asking never waits. Both backends' file
// replacement use it with their system's flush.

#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace mivo::platform {

class AheadFlusher {
  public:
    // flush(durable) makes what was written so far durable, or only hands it to the disk, and
    // says how it failed.
    explicit AheadFlusher(std::function<std::error_code(bool durable)> flush)
        : flush_(std::move(flush)) {}
    ~AheadFlusher() { Await(); }
    AheadFlusher(const AheadFlusher&) = delete;
    AheadFlusher& operator=(const AheadFlusher&) = delete;

    // Starts a flush, or asks the one under way for one more, and returns at once; the flush is
    // durable when any request since the last one began asked for it. Without a thread to be
    // had it does nothing: the writer's own last flush then covers it all.
    void Request(bool durable) {
        const std::lock_guard lock(state_);
        durableAsked_ = durableAsked_ || durable;
        if (flushing_) {
            again_ = true;
            return;
        }
        if (thread_.joinable()) thread_.join();  // it has ended
        try {
            thread_ = std::thread([this] { FlushUntilNoneIsAskedFor(); });
            flushing_ = true;
        } catch (const std::system_error&) {
        }
    }

    // Waits for the flushes asked for: the first one's failure, said once.
    std::error_code Await() {
        if (thread_.joinable()) thread_.join();
        return std::exchange(error_, {});
    }

  private:
    void FlushUntilNoneIsAskedFor() {
        for (;;) {
            bool durable = false;
            {
                const std::lock_guard lock(state_);
                durable = std::exchange(durableAsked_, false);
            }
            const std::error_code failure = flush_(durable);
            const std::lock_guard lock(state_);
            if (!error_) error_ = failure;
            if (!std::exchange(again_, false)) {
                flushing_ = false;
                return;
            }
        }
    }

    std::function<std::error_code(bool durable)> flush_;
    std::mutex state_;
    bool flushing_ = false;      // the thread is under way
    bool again_ = false;         // asked for while it was
    bool durableAsked_ = false;  // by a request the next flush serves
    std::error_code error_;      // read once the thread is joined
    std::thread thread_;
};

}  // namespace mivo::platform
