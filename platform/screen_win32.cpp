#include "platform/screen.hpp"

#include <windows.h>

namespace mivo::platform {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR handle, HDC, LPRECT, LPARAM monitorsAddress) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) return TRUE;  // gone since the enumeration began
    const RECT& area = info.rcMonitor;
    auto& monitors = *reinterpret_cast<std::vector<Monitor>*>(monitorsAddress);
    monitors.push_back({area.left, area.top, area.right - area.left, area.bottom - area.top,
                        (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

}  // namespace

std::vector<Monitor> DisplayMonitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
        // A session without a display (a service, a locked-down desktop): the primary screen's
        // metrics are all there is.
        monitors.push_back(
            {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true});
    }
    return monitors;
}

}  // namespace mivo::platform
