#pragma once
#include <string>

namespace mivo::platform {

// The local date and time in the user's regional format: the short date, a blank and the long
// time; the short date alone at exactly midnight.
std::string LocalDateTimeText();

// The local date and time in ISO 8601 form, to the second: "2026-12-15T10:21:07".
std::string LocalIsoTime();

}  // namespace mivo::platform
