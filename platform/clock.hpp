#pragma once
#include <string>

namespace mivo::platform {

// The local date and time in the user's regional format: the short date, a blank and the long
// time; the short date alone at exactly midnight.
std::string LocalDateTimeText();

}  // namespace mivo::platform
