#pragma once
// The café's settings on its shared folder, as both programs take them: the keys of
// "<共享目录>/内容/mivo.ini" and those of this computer's zone in "内容/分区.ini" win over the
// computer's own data/mivo.ini, key by key. The composer reads them with the rest of the café's
// content (composer/cafe_content.hpp); the fetcher reads only these two files, with
// ReadCafeSettings, since the city it is handed is all the composer passes on.

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_keys.hpp"
#include "platform/zones.hpp"

namespace mivo::platform {

inline constexpr std::string_view kZonesFileName = "分区.ini";

// The keys the café (内容/mivo.ini) and a zone may set: what the screens show and the forecast
// they show. Never 共享目录, which names the folder the café's settings come from, nor the
// stamps the programs write.
inline constexpr std::array kCafeKeys = {
    settings_key::kCafeName,        settings_key::kCity,         settings_key::kBigIcons,
    settings_key::kFontName,        settings_key::kErrorPrompts, settings_key::kWeatherSite,
    settings_key::kWeatherWarnings, settings_key::kFillMode,     settings_key::kTextScale,
};

bool IsCafeKey(std::string_view name);

// A key's value set by the café and where it was set ("内容/mivo.ini", "分区 包间").
struct CafeKey {
    std::string value;
    std::string from;
};
using CafeKeys = std::map<std::string, CafeKey, std::less<>>;

// The keys of 内容/mivo.ini's text (UTF-8), then the zone's over them. A key of the zone that is
// no café key goes to notes and is not taken.
CafeKeys CafeKeysOf(std::string_view contentSettingsText, const Zone* zone,
                    std::vector<std::string>& notes);

// A settings or notice file's bytes as UTF-8: UTF-8 with or without its mark, UTF-16 by its mark
// or its zero bytes, else the ANSI code page (GBK on a Chinese Windows), as Notepad saves them.
std::string DecodeTextFile(std::string_view bytes);

// The largest settings or zones file of 内容 that is read.
inline constexpr std::uintmax_t kCafeSettingsFileLimit = 256 * 1024;
// How long the fetcher waits for the two files: the composer's content reads get as long.
inline constexpr std::chrono::milliseconds kCafeSettingsReadLimit{2000};

struct CafeSettingsRead {
    CafeKeys keys;
    std::string zone;                // empty: no zone
    std::vector<std::string> notes;  // for the run log: trouble, a key a zone may not set
    // The folder did not answer within the limit: nothing else of the run may touch it (the
    // access may still wait inside the system).
    bool hung = false;
};

// The café's keys for the computer: 内容/mivo.ini and the computer's zone, read in one access
// made where the run can leave it, within limit. 内容 must be a folder and the files regular
// files, none of them a link. On any trouble no key is taken and a note says why.
CafeSettingsRead ReadCafeSettings(const std::filesystem::path& sharedFolder,
                                  std::string_view computer,
                                  std::chrono::milliseconds limit = kCafeSettingsReadLimit);

}  // namespace mivo::platform
