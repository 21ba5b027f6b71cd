#pragma once
// The addresses and the credit text that both programs use, kept in one place.

#include <string_view>

namespace mivo {

// The public weather website whose forecast pages are "/weather/<station code>.shtml".
inline constexpr std::string_view ForecastBaseURL = "http://www.weather.com.cn";

// Where the newest version of the fetcher is offered; written to the weather file.
inline constexpr std::string_view LatestVersionURL = "https://mivo.example.org/download";

// Written to the settings file as "版权" on every start.
inline constexpr std::string_view CreditLine =
    "mivo 网吧桌面 · https://mivo.example.org · 让每一台机器都有自己的桌面";

}  // namespace mivo
