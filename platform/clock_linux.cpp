#include "platform/clock.hpp"

#include <chrono>
#include <ctime>
#include <string>

namespace mivo::platform {
namespace {

std::string Format(const char* format, const std::tm& time) {
    char buffer[128] = {};
    // strftime returns 0 when the result does not fit the buffer, so an overlong text comes back
    // empty rather than cut off.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &time);
    return std::string(buffer, length);
}

}  // namespace

std::string LocalDateTimeText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The part of a second that time_t can't hold: at 00:00:00.250 it is 250 ms, so the time is
    // still appended.
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    const bool midnight =
        local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 &&
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() == 0;
    // %x and %X are the locale's short date and time (the program sets the user's locale at start).
    return midnight ? Format("%x", local) : Format("%x", local) + " " + Format("%X", local);
}

std::string LocalIsoTime() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return Format("%Y-%m-%dT%H:%M:%S", local);
}

}  // namespace mivo::platform
