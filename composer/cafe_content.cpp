/*
 * Gathers a café's own settings, zones and pictures from a shared folder that may answer slowly or
 * not at all. ContentReader is the gate to that folder: its public reads and its write probe pack
 * their work into a task, Access runs the task under a time limit, and the result comes back as
 * one string that is unpacked here. ReadCafeContent calls it step by step, from the content folder
 * to its text files and then to the chosen zone's folder, turning trouble into notes and returning
 * whatever it has by then. Once an access has timed out, the same reader refuses all later ones,
 * so one reader has to serve the whole run for the limit to hold. StageContentPicture then copies
 * single pictures to a local folder, which TrimStagedPictures keeps within a budget.
 */
#include "composer/cafe_content.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "common/text.hpp"
#include "platform/abandonable_call.hpp"
#include "platform/cache_budget.hpp"
#include "platform/profile_ini_text.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {
namespace {

template <class Items>
bool Contains(const Items& items, std::string_view name) {
    return std::find(items.begin(), items.end(), name) != items.end();
}

// The items of a listed folder of content (内容 or a zone's folder): folders for the picture
// folders, regular files for the notices, links refused.
void TakeItems(const std::vector<platform::FolderEntry>& entries,
               const std::filesystem::path& folder, const std::string& shown,
               CafeContent& content) {
    // An absent item is passed over silently, while a link or an entry of the wrong kind leaves a
    // note. In both cases content.items is not touched, so an entry taken by an earlier call stays
    // in force.
    const auto take = [&](std::string_view item, bool wantFolder) {
        const platform::FolderEntry* entry = FindEntry(entries, item);
        if (!entry) return;
        const std::string where = shown + "/" + std::string(item);
        if (entry->isLink) {
            content.notes.push_back(where + " is a link, not followed");
            return;
        }
        if (entry->isFolder != wantFolder) {
            content.notes.push_back(where + " is " + (wantFolder ? "no folder" : "a folder") +
                                    ", left out");
            return;
        }
        // Assigning replaces what an earlier call stored under the same item, which is how a
        // zone's folder overrides the common one. The key is the item's fixed name, but the path
        // uses the entry's own spelling, since FindEntry may have matched it in another case and a
        // case-sensitive file system would not find the fixed one.
        content.items[std::string(item)] =
            ContentPlace{folder / PathFromUtf8(entry->name), where, *entry};
    };
    for (const auto item : kContentFolders) take(item, true);
    for (const auto item : kContentNotices) take(item, false);
}

// The text of a settings-like file in 内容 (UTF-8 with or without mark, UTF-16, the ANSI code
// page), or nothing when it is absent or could not be read.
std::optional<std::string> ReadContentText(ContentReader& reader,
                                           const std::vector<platform::FolderEntry>& entries,
                                           const std::filesystem::path& folder,
                                           std::string_view name, const std::string& shown,
                                           CafeContent& content) {
    const platform::FolderEntry* entry = FindEntry(entries, name);
    // Absence is normal and leaves no note; the other ways to return nothing each add one.
    if (!entry) return std::nullopt;
    if (entry->isLink || entry->isFolder) {
        content.notes.push_back(
            shown + (entry->isLink ? " is a link, not followed" : " is a folder, left out"));
        return std::nullopt;
    }
    auto bytes = reader.Read(folder / PathFromUtf8(entry->name), kContentTextLimit, shown);
    if (!bytes) {
        content.notes.push_back(reader.Trouble() + ", this PC's own used");
        return std::nullopt;
    }
    return platform::DecodeTextFile(*bytes);
}

// FNV-1a: enough to tell one version of a small file from the next.
std::uint64_t Fingerprint(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper bits of the hash and make it differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Fixed width with leading zeros: 255 gives "00000000000000ff". The buffer holds 16 digits and the
// terminator.
std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

ContentReader::ContentReader(ContentLimits limits) : limits_(limits) {}

// The limit for the next access: what is left of the total, but no more than one access may take.
// With a total of 10000 ms, 9400 ms spent and 2000 ms per access, it is 600 ms. The cast drops
// fractions, so less than a whole millisecond left counts as nothing left.
std::optional<std::chrono::milliseconds> ContentReader::TimeLeft() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limits_.totalLimit - spent_);
    if (left.count() <= 0) return std::nullopt;
    return std::min(left, limits_.accessLimit);
}

namespace {

using platform::AnswerReader;
using platform::AnswerWriter;

// Take reads these fields back in exactly this order; a field added or moved here must be added or
// moved there too.
void Put(AnswerWriter& out, const platform::FolderEntry& entry) {
    out.Text(entry.name);
    out.Number(entry.isFolder);
    out.Number(entry.hidden);
    out.Number(entry.system);
    out.Number(entry.isLink);
    out.Number(static_cast<long long>(entry.bytes));
    out.Number(entry.modified);
}

// The counterpart of Put. Numbers go to locals first, so on a short answer the flags, size and
// time of entry are untouched, though its name may already be set; callers discard the entry then.
bool Take(AnswerReader& in, platform::FolderEntry& entry) {
    long long isFolder = 0, hidden = 0, system = 0, isLink = 0, bytes = 0, modified = 0;
    if (!in.Text(entry.name) || !in.Number(isFolder) || !in.Number(hidden) || !in.Number(system) ||
        !in.Number(isLink) || !in.Number(bytes) || !in.Number(modified)) {
        return false;
    }
    entry.isFolder = isFolder != 0;
    entry.hidden = hidden != 0;
    entry.system = system != 0;
    entry.isLink = isLink != 0;
    entry.bytes = static_cast<std::uintmax_t>(bytes);
    entry.modified = modified;
    return true;
}

// What an access tells besides its answer: the system's words when it failed.
std::string Failure(const std::exception& failure) {
    AnswerWriter out;
    out.Text(failure.what());
    return std::move(out.bytes);
}

}  // namespace

// Runs one task against the shared folder and returns its bytes, or nothing with trouble_ set. The
// task may still be running after this has returned, so tasks must hold copies of what they use
// and no references to the caller's locals; the lambdas below capture by value for that reason.
std::optional<std::string> ContentReader::Access(std::string_view shown,
                                                 const std::function<std::string()>& task) {
    const auto limit = TimeLeft();
    // timedOut_ is never reset here, so after one time-out each further call fails at once without
    // waiting. hung_ is set only below, when an access really went unanswered, which tells that
    // case from a total used up by slow but answered calls.
    if (timedOut_ || !limit) {
        trouble_ = std::string(shown) + ": the shared folder's time for this run is used up";
        timedOut_ = true;
        return std::nullopt;
    }
    // Only the time spent waiting for the folder counts: a run's accesses are spread over it,
    // with the drawing and the forecast's wait between them. Made where the run can leave it:
    // a file server that hangs inside the system keeps whatever waits on it from ever ending.
    const auto started = std::chrono::steady_clock::now();
    auto answer = platform::CallAbandonably(*limit, task);
    // Added before the answer is checked, so a wait that ended in a time-out is charged as well.
    spent_ += std::chrono::steady_clock::now() - started;
    if (!answer) {
        timedOut_ = true;
        hung_ = true;
        trouble_ = std::string(shown) + ": no answer within " + std::to_string(limit->count()) +
                   " ms, the shared folder is left alone for the rest of the run";
        return std::nullopt;
    }
    return answer;
}

// Every answer opens with the failure's words, empty when there was none.
bool ContentReader::Answered(std::string_view shown, const std::optional<std::string>& bytes,
                             AnswerReader& reader) {
    // Access has already set trouble_ in this case.
    if (!bytes) return false;
    reader.rest = *bytes;
    std::string error;
    if (!reader.Text(error)) error = "the answer could not be read";
    if (!error.empty()) {
        trouble_ = std::string(shown) + ": " + error;
        return false;
    }
    return true;
}

// The task sends the error text, the number of entries and then the entries. An error makes
// Answered fail, so a partly read listing is not returned as if it were complete.
std::optional<std::vector<platform::FolderEntry>> ContentReader::List(
    const std::filesystem::path& folder, std::string_view shown) {
    AnswerReader reader;
    const auto bytes = Access(shown, [folder]() -> std::string {
        try {
            std::error_code error;
            const auto entries = platform::ListFolder(folder, error);
            AnswerWriter out;
            out.Text(error ? platform::SystemErrorText(error) : "");
            out.Number(static_cast<long long>(entries.size()));
            for (const auto& entry : entries) Put(out, entry);
            return std::move(out.bytes);
        } catch (const std::exception& failure) {
            return Failure(failure);
        }
    });
    if (!Answered(shown, bytes, reader)) return std::nullopt;
    long long count = 0;
    std::vector<platform::FolderEntry> entries;
    // A negative count or an entry that cannot be unpacked spoils the whole answer: the loop stops
    // there and the entries taken so far are dropped.
    bool whole = reader.Number(count) && count >= 0;
    for (long long i = 0; whole && i < count; ++i) {
        whole = Take(reader, entries.emplace_back());
    }
    if (!whole) {
        trouble_ = std::string(shown) + ": the answer could not be read";
        return std::nullopt;
    }
    return entries;
}

// A path that does not exist is an answer and not a failure: the error text stays empty and the
// missing flag is sent instead. Callers can so tell "nothing there" from "could not look", for
// which nothing is returned.
std::optional<ContentReader::Looked> ContentReader::Look(const std::filesystem::path& path,
                                                         std::string_view shown) {
    AnswerReader reader;
    const auto bytes = Access(shown, [path]() -> std::string {
        try {
            std::error_code error;
            const auto entry = platform::LookAtEntry(path, error);
            const bool missing = error == std::errc::no_such_file_or_directory;
            AnswerWriter out;
            out.Text(error && !missing ? platform::SystemErrorText(error) : "");
            out.Number(missing);
            Put(out, entry);
            return std::move(out.bytes);
        } catch (const std::exception& failure) {
            return Failure(failure);
        }
    });
    if (!Answered(shown, bytes, reader)) return std::nullopt;
    Looked looked;
    long long missing = 0;
    if (!reader.Number(missing) || !Take(reader, looked.entry)) {
        trouble_ = std::string(shown) + ": the answer could not be read";
        return std::nullopt;
    }
    looked.missing = missing != 0;
    return looked;
}

// The limit is checked where the file is read and not against an earlier listing, so a file that
// has grown since is still refused. An empty file gives an empty string, which is different from
// the nothing returned on failure.
std::optional<std::string> ContentReader::Read(const std::filesystem::path& file,
                                               std::uintmax_t limit, std::string_view shown) {
    AnswerReader reader;
    const auto bytes = Access(shown, [file, limit]() -> std::string {
        try {
            std::string bytes;
            std::string error;
            // Refuses a link in the file's place and anything but a regular file, without
            // waiting on a FIFO.
            // A larger file is refused unread.
            const std::error_code refused = platform::ReadWholeFile(
                file, bytes, platform::FilePlace::DataFolder, static_cast<std::size_t>(limit));
            if (refused == platform::FileRefusal::LargerThanItMayBe) {
                error = "larger than " + std::to_string(limit) + " bytes";
            } else if (refused) {
                error = platform::SystemErrorText(refused);
            }
            AnswerWriter out;
            out.Text(error);
            out.Text(error.empty() ? bytes : std::string());
            return std::move(out.bytes);
        } catch (const std::exception& failure) {
            return Failure(failure);
        }
    });
    if (!Answered(shown, bytes, reader)) return std::nullopt;
    std::string contents;
    if (!reader.Text(contents)) {
        trouble_ = std::string(shown) + ": the answer could not be read";
        return std::nullopt;
    }
    return contents;
}

// The task answers "1" for a folder that can be written to, "0" for one that cannot and an empty
// text when it could not tell; the last, like a time-out, becomes nothing. If the first name
// exists and cannot be removed, the second is tried, and only when that is stuck too is the result
// open.
std::optional<bool> ContentReader::CanCreateFileIn(const std::filesystem::path& folder,
                                                   std::string_view probeName) {
    const std::filesystem::path probe = folder / PathFromUtf8(probeName);
    const std::filesystem::path secondProbe = folder / PathFromUtf8(std::string(probeName) + "2");
    const auto created = Access(kContentFolderName, [probe, secondProbe]() -> std::string {
        try {
            // A file already under the name (a run that ended between making and removing it,
            // or one put there) says nothing of the rights: an existing name is refused before
            // the rights are looked at, even where nothing may be written. Removing it shows them
            // as well as making it; where it cannot be removed, a second name is tried.
            for (const std::filesystem::path& file : {probe, secondProbe}) {
                const std::error_code error = platform::CreateNewFile(file, "");
                if (error && error != std::errc::file_exists) return "0";
                std::error_code removal;
                const bool removed = std::filesystem::remove(file, removal);
                // A file just created proves the right even if removing it failed; an existing one
                // proves it only by having been removed.
                if (!error || removed) return "1";
            }
            return "";
        } catch (...) {
            return "";
        }
    });
    if (!created || created->empty()) return std::nullopt;
    return *created == "1";
}

// Null when the café does not set the key. The pointer leads into this object and must not outlive
// it.
const ContentKey* CafeContent::Key(std::string_view name) const {
    const auto found = keys.find(std::string(name));
    return found == keys.end() ? nullptr : &found->second;
}

const ContentPlace* CafeContent::Item(std::string_view name) const {
    const auto found = items.find(std::string(name));
    return found == items.end() ? nullptr : &found->second;
}

// The result points into entries, so the listing must stay alive and unchanged while it is used.
// When several names differ from the wanted one only in case, the first listed wins.
const platform::FolderEntry* FindEntry(const std::vector<platform::FolderEntry>& entries,
                                       std::string_view name) {
    // An exact name first: on Linux "Desk" and "desk" may both be there.
    for (const auto& entry : entries) {
        if (entry.name == name) return &entry;
    }
    for (const auto& entry : entries) {
        if (EqualsIgnoringAsciiCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

// Takes at most six accesses: one look, three listings and two text files. Each early return hands
// back what was gathered so far, so a failure in the zone's folder does not cost the café its
// common content.
CafeContent ReadCafeContent(const std::filesystem::path& sharedFolder, const ZoneChoice& choice,
                            ContentReader& reader) {
    CafeContent content;
    const std::string shown(kContentFolderName);
    // Looked at by name, not found in the shared folder's listing: a server that hangs holds a
    // folder's listing for every other reader of it too (wmivo reads 内容/mivo.ini meanwhile).
    const auto look = reader.Look(sharedFolder / PathFromUtf8(kContentFolderName), "共享目录");
    if (!look) {
        content.notes.push_back(reader.Trouble() + ", this PC's own content used");
        return content;
    }
    // A shared folder without this content is an ordinary setup, so no note is made.
    if (look->missing) return content;
    const platform::FolderEntry* folderEntry = &look->entry;
    if (folderEntry->isLink || !folderEntry->isFolder) {
        content.notes.push_back(
            shown + (folderEntry->isLink ? " is a link, not followed" : " is no folder") +
            ", this PC's own content used");
        return content;
    }
    const std::filesystem::path folder = sharedFolder / PathFromUtf8(kContentFolderName);
    const auto entries = reader.List(folder, shown);
    if (!entries) {
        content.notes.push_back(reader.Trouble() + ", this PC's own content used");
        return content;
    }
    // Set only once the folder has been listed. Text files that fail to read later do not take it
    // back.
    content.found = true;

    const auto settingsText =
        ReadContentText(reader, *entries, folder, kContentSettingsName,
                        shown + "/" + std::string(kContentSettingsName), content);
    if (const auto text = ReadContentText(reader, *entries, folder, kZonesFileName,
                                          shown + "/" + std::string(kZonesFileName), content)) {
        content.zones = platform::ParseZones(*text);
        // Taken from the decoded text and not from the raw bytes, so saving the same lines in
        // another encoding does not count as a change if they decode alike.
        content.zonesFingerprint = Hex(Fingerprint(*text));
    }
    const Zone* zone = nullptr;
    // A zone chosen by name must match exactly, and the last one wins if the name occurs twice. If
    // none matches, zone stays null and the computer's name is not tried instead.
    if (choice.named) {
        for (const Zone& candidate : content.zones.zones) {
            if (candidate.name == choice.zone) zone = &candidate;
        }
    } else {
        zone = platform::ZoneOf(content.zones, choice.computer);
    }
    // Runs even without a settings file, because the zone can be there without one. zone may be
    // null here.
    content.keys = platform::CafeKeysOf(settingsText.value_or(""), zone, content.notes);

    // The common items go in first so that the zone's items, taken at the end, can replace them.
    TakeItems(*entries, folder, shown, content);
    if (!zone) return content;
    content.zone = zone->name;
    content.zonePatterns = zone->patterns;
    if (!zone->folderName) return content;
    const platform::FolderEntry* zonesEntry = FindEntry(*entries, kZoneFoldersName);
    if (!zonesEntry) return content;
    const std::string zonesShown = shown + "/" + std::string(kZoneFoldersName);
    if (zonesEntry->isLink || !zonesEntry->isFolder) {
        content.notes.push_back(
            zonesShown + (zonesEntry->isLink ? " is a link, not followed" : " is no folder"));
        return content;
    }
    const auto zonesFolder = folder / PathFromUtf8(zonesEntry->name);
    const auto zoneFolders = reader.List(zonesFolder, zonesShown);
    if (!zoneFolders) {
        content.notes.push_back(reader.Trouble() + ", the zone's own folder not used");
        return content;
    }
    // The zone's name comes from a text file, so it is only compared with names that were listed;
    // the path below is built from the entry found and not from that text.
    const platform::FolderEntry* zoneEntry = FindEntry(*zoneFolders, zone->name);
    if (!zoneEntry) return content;
    const std::string zoneFolderShown = zonesShown + "/" + zone->name;
    if (zoneEntry->isLink || !zoneEntry->isFolder) {
        content.notes.push_back(zoneFolderShown +
                                (zoneEntry->isLink ? " is a link, not followed" : " is no folder"));
        return content;
    }
    const auto zoneFolder = zonesFolder / PathFromUtf8(zoneEntry->name);
    const auto zoneItems = reader.List(zoneFolder, zoneFolderShown);
    if (!zoneItems) {
        content.notes.push_back(reader.Trouble() + ", the zone's own folder not used");
        return content;
    }
    // Overrides item by item: what the zone's folder lacks, or holds only as a link or as the
    // wrong kind, keeps its common version.
    TakeItems(*zoneItems, zoneFolder, zoneFolderShown, content);
    return content;
}

// Returns a local copy of the picture, reading the share only when no fitting copy exists. Nothing
// is returned for a link, a folder, a picture above the limit or a failed read or write; reader's
// trouble text covers only the read.
std::optional<std::filesystem::path> StageContentPicture(ContentReader& reader,
                                                         const ContentPlace& folder,
                                                         const platform::FolderEntry& picture,
                                                         const std::filesystem::path& stagingFolder,
                                                         std::string_view item) {
    const std::string shown = folder.shown + "/" + picture.name;
    if (picture.isLink || picture.isFolder) return std::nullopt;
    if (picture.bytes > kContentPictureLimit) return std::nullopt;
    // The name carries the time and size from the listing, so a changed picture gets a new copy. A
    // time of 255 and 2048 bytes for a.png give "00000000000000ff-2048-a.png". The subfolder per
    // item keeps equal names in different items apart.
    const auto copy = stagingFolder / PathFromUtf8(item) /
                      PathFromUtf8(Hex(static_cast<std::uint64_t>(picture.modified)) + "-" +
                                   std::to_string(picture.bytes) + "-" + picture.name);
    std::error_code error;
    // The size is compared as well as the name: if the picture changed size between listing and
    // reading, its copy does not match the size in its name and is read again next time.
    if (std::filesystem::is_regular_file(copy, error) &&
        std::filesystem::file_size(copy, error) == picture.bytes && !error) {
        return copy;
    }
    const auto bytes =
        reader.Read(folder.path / PathFromUtf8(picture.name), kContentPictureLimit, shown);
    if (!bytes) return std::nullopt;
    // The error is not looked at here, since a folder that could not be made shows as a failed
    // write on the next line.
    std::filesystem::create_directories(copy.parent_path(), error);
    if (platform::ReplaceWholeFile(copy, *bytes)) return std::nullopt;
    return copy;
}

// Staging a changed picture leaves its older copy in place, so the folder grows until this is
// called. The subfolders are included because copies lie one level down, and the predicate accepts
// every path, so no file is exempt by its name.
void TrimStagedPictures(const std::filesystem::path& stagingFolder, std::uintmax_t budget,
                        const std::vector<std::filesystem::path>& keep) {
    platform::TrimCacheToBudget(
        stagingFolder, budget, platform::CacheFolders::AndBelow,
        [](const std::filesystem::path&) { return true; }, keep);
}

}  // namespace mivo::composer
