/*
 * Gathers the settings a café sets centrally and lays the computer's zone over them.
 * ReadCafeSettings runs the file access through CallAbandonably, where the two files are read raw
 * and packed into one string, since on Linux the task runs in a child process and only bytes come
 * back. The caller's side unpacks them, decodes the text, finds the zone and merges the keys.
 * Failures travel as exceptions inside the access, as the trouble text across it, and as notes to
 * the caller.
 */
#include "platform/cafe_settings.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "platform/abandonable_call.hpp"
#include "platform/ansi_text.hpp"
#include "platform/folder_listing.hpp"
#include "platform/profile_ini_text.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

bool IsCafeKey(std::string_view name) {
    return std::any_of(kCafeKeys.begin(), kCafeKeys.end(),
                       [name](const SettingsKey& key) { return key.name == name; });
}

CafeKeys CafeKeysOf(std::string_view contentSettingsText, const Zone* zone,
                    std::vector<std::string>& notes) {
    CafeKeys keys;
    const std::string contentShown =
        std::string(kContentFolderName) + "/" + std::string(kContentSettingsFileName);
    const IniText settings{std::string(contentSettingsText)};
    // Asks for the known keys instead of walking the file, so other keys in it are passed over
    // without a note, unlike a zone's.
    for (const SettingsKey& key : kCafeKeys) {
        if (auto value = settings.Read(kSettingsSection, key.name)) {
            keys[std::string(key.name)] = {std::move(*value), contentShown};
        }
    }
    if (!zone) return keys;
    const std::string zoneShown = "分区 " + zone->name;
    for (const auto& [key, value] : zone->keys) {
        if (IsCafeKey(key)) {
            // Replaces value and origin together: a city set in 内容/mivo.ini and again by zone 包间
            // ends with the zone's value and "分区 包间" as its source.
            keys[key] = {value, zoneShown};
        } else if (key != kZoneComputersKey) {
            // kZoneComputersKey belongs in a zone without being a setting, so it is passed over
            // silently.
            notes.push_back(zoneShown + ": key " + key + " is not one a zone sets");
        }
    }
    return keys;
}

std::string DecodeTextFile(std::string_view bytes) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    // The mark is cut off first, so that no decoder turns it into a character in front of the
    // first line.
    const std::string_view text = bytes.substr(MarkLength(encoding));
    switch (encoding) {
        case TextEncoding::Utf8WithMark:
            // A damaged UTF-8 file still shows what it can.
            return IsValidUtf8(text) ? std::string(text) : DecodeAnsiText(text);
        case TextEncoding::Utf8WithoutMark:
            return std::string(text);
        case TextEncoding::Utf16LeWithMark:
        case TextEncoding::Utf16LeWithoutMark:
            return DecodeUtf16Le(text);
        case TextEncoding::Utf16BeWithMark:
            return DecodeUtf16Be(text);
        case TextEncoding::Ansi:
            break;
    }
    return DecodeAnsiText(text);
}

namespace {

// What the access brings back: the trouble (empty when none), then each file's presence and
// bytes.
struct CafeFiles {
    std::string trouble;
    std::optional<std::string> settings;
    std::optional<std::string> zones;
};

// A file of 内容: its bytes, nothing when it is not there; throws the trouble otherwise.
std::optional<std::string> ReadCafeFile(const std::filesystem::path& file, std::string_view shown) {
    std::string bytes;
    // A larger file is refused unread.
    const std::error_code error = ReadWholeFile(file, bytes, FilePlace::DataFolder,
                                                static_cast<std::size_t>(kCafeSettingsFileLimit));
    // A missing file is no trouble: it leaves its half of the answer empty, and the other file
    // still counts.
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error == FileRefusal::LargerThanItMayBe) {
        throw std::runtime_error(std::string(shown) + ": larger than " +
                                 std::to_string(kCafeSettingsFileLimit) + " bytes");
    }
    if (error) throw std::runtime_error(std::string(shown) + ": " + SystemErrorText(error));
    return bytes;
}

// Throws on trouble, so it must run inside the try of ReadCafeSettings' task. A missing folder
// returns an empty result, the same as both files missing.
CafeFiles ReadCafeFiles(const std::filesystem::path& sharedFolder) {
    CafeFiles files;
    const std::string shown(kContentFolderName);
    // Looked at by name: the shared folder's own listing may be long, and a link in 内容's place
    // is never followed.
    const auto folder = sharedFolder / PathFromUtf8(kContentFolderName);
    std::error_code error;
    const FolderEntry entry = LookAtEntry(folder, error);
    if (error == std::errc::no_such_file_or_directory) return files;
    if (error) throw std::runtime_error(shown + ": " + SystemErrorText(error));
    if (entry.isLink) throw std::runtime_error(shown + " is a link, not followed");
    if (!entry.isFolder) throw std::runtime_error(shown + " is no folder");
    files.settings = ReadCafeFile(folder / PathFromUtf8(kContentSettingsFileName),
                                  shown + "/" + std::string(kContentSettingsFileName));
    files.zones = ReadCafeFile(folder / PathFromUtf8(kZonesFileName),
                               shown + "/" + std::string(kZonesFileName));
    return files;
}

void PutFile(AnswerWriter& out, const std::optional<std::string>& bytes) {
    // The flag tells an absent file from an empty one; the text is written either way, so that
    // TakeFile finds the same two fields in both cases.
    out.Number(bytes.has_value());
    out.Text(bytes.value_or(""));
}

bool TakeFile(AnswerReader& in, std::optional<std::string>& bytes) {
    long long present = 0;
    std::string text;
    if (!in.Number(present) || !in.Text(text)) return false;
    if (present != 0) bytes = std::move(text);
    return true;
}

// The order of trouble, settings and zones must match the order CafeFilesFromBytes takes them in.
std::string CafeFilesAsBytes(const CafeFiles& files) {
    AnswerWriter out;
    out.Text(files.trouble);
    PutFile(out, files.settings);
    PutFile(out, files.zones);
    return std::move(out.bytes);
}

std::optional<CafeFiles> CafeFilesFromBytes(std::string_view bytes) {
    AnswerReader in{bytes};
    CafeFiles files;
    if (!in.Text(files.trouble) || !TakeFile(in, files.settings) || !TakeFile(in, files.zones)) {
        return std::nullopt;
    }
    return files;
}

}  // namespace

CafeSettingsRead ReadCafeSettings(const std::filesystem::path& sharedFolder,
                                  std::string_view computer, std::chrono::milliseconds limit) {
    CafeSettingsRead read;
    // Without a shared folder nothing is accessed: no keys, no note, and hung stays false.
    if (sharedFolder.empty()) return read;
    const std::string ownUsed = ", this PC's own settings used";
    // Where the run can leave it: a file server that hangs inside the system would keep the
    // waiting thread, and the program with it, from ever ending.
    const auto answer = CallAbandonably(limit, [sharedFolder]() -> std::string {
        // The path is captured by copy, since an abandoned task on Windows can outlive this call.
        CafeFiles files;
        try {
            files = ReadCafeFiles(sharedFolder);
        } catch (const std::exception& failure) {
            // Caught here because CallAbandonably turns an exception into no answer, which would
            // be taken for a hang below. One file's trouble drops both: with 内容/mivo.ini read and
            // 分区.ini too large, only the text of the failure crosses.
            files = {failure.what(), std::nullopt, std::nullopt};
        }
        return CafeFilesAsBytes(files);
    });
    if (!answer) {
        read.hung = true;
        read.notes.push_back(std::string(kContentFolderName) + ": no answer within " +
                             std::to_string(limit.count()) +
                             " ms, the shared folder is left alone for the rest of the run" +
                             ownUsed);
        return read;
    }
    const auto files = CafeFilesFromBytes(*answer);
    if (!files) {
        read.notes.push_back(std::string(kContentFolderName) + ": the answer could not be read" +
                             ownUsed);
        return read;
    }
    if (!files->trouble.empty()) {
        read.notes.push_back(files->trouble + ownUsed);
        return read;
    }
    ZoneTable zones;
    if (files->zones) zones = ParseZones(DecodeTextFile(*files->zones));
    const Zone* zone = ZoneOf(zones, computer);
    if (zone) read.zone = zone->name;
    // A missing settings file counts as empty text, so the zone's keys still apply without it.
    read.keys = CafeKeysOf(files->settings ? DecodeTextFile(*files->settings) : std::string(), zone,
                           read.notes);
    return read;
}

}  // namespace mivo::platform
