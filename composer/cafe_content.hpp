#pragma once
// The café's content on its shared folder (共享目录): "<folder>/内容/" holds settings, picture
// folders and notices that win over each computer's own, and "内容/分区.ini" the café's zones,
// each with a folder "内容/分区/<zone>/" whose content wins over 内容's for that zone. The file
// server may be off, slow or hung, and anyone who may write there may put anything there: every
// access is bounded in time, the content part of a run together too, only regular files are read,
// links are never followed, and whatever could not be read comes from the computer's own.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/abandonable_call.hpp"
#include "platform/cafe_settings.hpp"
#include "platform/folder_listing.hpp"
#include "platform/settings_keys.hpp"
#include "platform/zones.hpp"

namespace mivo::composer {

inline constexpr std::string_view kContentFolderName = platform::kContentFolderName;
inline constexpr std::string_view kContentSettingsName = platform::kContentSettingsFileName;
inline constexpr std::string_view kZonesFileName = platform::kZonesFileName;
inline constexpr std::string_view kZoneFoldersName = "分区";

// What 内容 may replace: picture folders and notices, each as a whole, and settings keys
// (platform::kCafeKeys), each on its own.
inline constexpr std::array<std::string_view, 8> kContentFolders = {
    "desk", "ico", "icobig", "info", "bj", "gg", "mivo", "weatherpic"};
inline constexpr std::array<std::string_view, 2> kContentNotices = {"gg.txt", "sf.txt"};

using platform::Zone;
using platform::ZoneTable;

// The largest settings, zones or notice file read from the shared folder, and the largest picture.
inline constexpr std::uintmax_t kContentTextLimit = 256 * 1024;
inline constexpr std::uintmax_t kContentPictureLimit = 64 * 1024 * 1024;

struct ContentLimits {
    // The longest one access may take.
    std::chrono::milliseconds accessLimit{2000};
    // The longest all of a run's accesses may take together, counting only their own time.
    std::chrono::milliseconds totalLimit{3000};
};

// The shared folder's accesses of one run, one after the other on one worker thread, each within
// the access limit and all within the total: once one fails by time, the rest give nothing at
// once. Each answer is nothing on trouble, and Trouble() says what happened.
class ContentReader {
  public:
    explicit ContentReader(ContentLimits limits = {});

    // The folder's entries.
    std::optional<std::vector<platform::FolderEntry>> List(const std::filesystem::path& folder,
                                                           std::string_view shown);
    // The entry at path itself (a link as a link); missing when nothing is there.
    struct Looked {
        platform::FolderEntry entry;
        bool missing = false;
    };
    std::optional<Looked> Look(const std::filesystem::path& path, std::string_view shown);
    // The file's bytes: a regular file that is no link, of at most limit bytes.
    std::optional<std::string> Read(const std::filesystem::path& file, std::uintmax_t limit,
                                    std::string_view shown);
    // Whether a file can be created in the folder (it is removed at once); nothing when that
    // could not be told.
    std::optional<bool> CanCreateFileIn(const std::filesystem::path& folder,
                                        std::string_view probeName);

    // The last trouble, "内容/desk: <why>"; empty while the folder serves.
    const std::string& Trouble() const { return trouble_; }
    bool TimedOut() const { return timedOut_; }
    // An access outlived its limit and may still wait inside the system: nothing else of the run
    // may touch the shared folder (it would wait behind it, and the program could not end).
    bool Hung() const { return hung_; }

  private:
    std::optional<std::chrono::milliseconds> TimeLeft();
    // The task's answer, made where the run can leave it; nothing once the folder has not
    // answered or the run's time for it is used up.
    std::optional<std::string> Access(std::string_view shown,
                                      const std::function<std::string()>& task);
    // Whether the access answered without failure words; reader then stands past them. A
    // failure is noted as the trouble.
    bool Answered(std::string_view shown, const std::optional<std::string>& bytes,
                  platform::AnswerReader& reader);

    ContentLimits limits_;
    std::chrono::steady_clock::duration spent_{};
    bool timedOut_ = false;
    bool hung_ = false;
    std::string trouble_;
};

// A file or folder of 内容 that replaces the computer's own.
struct ContentPlace {
    std::filesystem::path path;  // on the shared folder
    std::string shown;           // "内容/desk", "内容/分区/包间/gg.txt"
    platform::FolderEntry entry;
};

// A settings key's value and where it came from ("内容/mivo.ini", "分区 包间").
using ContentKey = platform::CafeKey;

struct CafeContent {
    bool found = false;  // 内容 was there and could be listed
    std::string zone;    // empty: no zone
    std::vector<std::string> zonePatterns;
    platform::CafeKeys keys;                    // by key name
    std::map<std::string, ContentPlace> items;  // by item name ("desk", "gg.txt")
    std::vector<std::string> notes;             // for the run log: trouble, bad zone entries
    ZoneTable zones;                            // the café's zones, for a preview of each
    // Of 分区.ini's text, when it was read: its problems (zones.problems) are said once for each
    // version of the file.
    std::string zonesFingerprint;

    const ContentKey* Key(std::string_view name) const;
    const ContentPlace* Item(std::string_view name) const;
};

// Which zone a run takes: the one the computer's name falls in, or one named (a preview).
struct ZoneChoice {
    std::string computer;
    bool named = false;  // zone below is the choice, whatever the computer's name
    std::string zone;    // empty with named: no zone
};

// Looks at "<sharedFolder>/内容" and what it holds, without reading any picture.
CafeContent ReadCafeContent(const std::filesystem::path& sharedFolder, const ZoneChoice& choice,
                            ContentReader& reader);

// The entry named so in a listing, without regard to ASCII case, as Windows finds names.
const platform::FolderEntry* FindEntry(const std::vector<platform::FolderEntry>& entries,
                                       std::string_view name);

// The local copy of a picture of the shared folder, in stagingFolder/<item>/: named by the
// picture's size and time on the server, so a picture changed there is a new copy (and a new
// prepared background), and an unchanged one is not read again. Nothing on trouble.
std::optional<std::filesystem::path> StageContentPicture(ContentReader& reader,
                                                         const ContentPlace& folder,
                                                         const platform::FolderEntry& picture,
                                                         const std::filesystem::path& stagingFolder,
                                                         std::string_view item);

// Removes copies in the staging folder beyond budget bytes, the oldest first, except keep.
void TrimStagedPictures(const std::filesystem::path& stagingFolder, std::uintmax_t budget,
                        const std::vector<std::filesystem::path>& keep);

}  // namespace mivo::composer
