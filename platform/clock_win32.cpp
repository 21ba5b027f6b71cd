#include "platform/clock.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

std::wstring FormatDate(const SYSTEMTIME& time) {
    wchar_t buffer[128] = {};
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, 128, nullptr);
    return buffer;
}

std::wstring FormatTime(const SYSTEMTIME& time) {
    wchar_t buffer[128] = {};
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, 128);
    return buffer;
}

}  // namespace

std::string LocalDateTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Only the first millisecond of the day counts as midnight; 00:00:00.001 already shows its
    // time.
    const bool midnight =
        now.wHour == 0 && now.wMinute == 0 && now.wSecond == 0 && now.wMilliseconds == 0;
    return Narrow(midnight ? FormatDate(now) : FormatDate(now) + L" " + FormatTime(now));
}

std::string LocalIsoTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32] = {};
    // The padded fields make 19 characters for a four-digit year, well within the buffer, and
    // don't depend on regional settings.
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace mivo::platform
