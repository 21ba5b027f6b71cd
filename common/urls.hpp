#pragma once
// The addresses that both programs use, kept in one place.

#include <string_view>

namespace mivo {

// The public weather website whose forecast pages are "/weather/<station code>.shtml".
inline constexpr std::string_view ForecastBaseURL = "http://www.weather.com.cn";

}  // namespace mivo
