#include "platform/abandonable_call.hpp"

#include <mutex>

#include "common/bounded_call.hpp"

namespace mivo::platform {

// Windows has no copy of a process to run the call in: the calls go to one thread, one after the
// other, and once one is left at its limit every later call gives nothing at once (the thread is
// the stuck call's). One thread for all, not one for each call: Wine starts threads slowly when
// many programs start at once.
std::optional<std::string> CallAbandonably(std::chrono::milliseconds limit,
                                           const std::function<std::string()>& task) {
    static std::mutex calls;
    static BoundedWorker worker;
    const std::lock_guard<std::mutex> one(calls);
    try {
        return worker
            .Call(limit,
                  [task]() -> std::optional<std::string> {
                      try {
                          return task();
                      } catch (...) {
                          return std::nullopt;
                      }
                  })
            .value_or(std::nullopt);
    } catch (...) {
        return std::nullopt;  // no thread to be had
    }
}

}  // namespace mivo::platform
