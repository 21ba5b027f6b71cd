/*
 * Keeps backgrounds already drawn at a screen size as files in a cache folder, each a 40-byte
 * header followed by the pixel rows, bottom row first. A PreparedKey ties an entry to its picture:
 * it gives both the entry's file name and the header that readers compare before they use any row.
 * A mismatch counts as having no usable entry, so the caller has to draw the background again. The
 * remaining functions clear out the folder by entry name and keep the list of what the last
 * prepare run covered.
 */
#include "composer/prepared_background.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "platform/cache_budget.hpp"
#include "platform/file_names.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {
namespace {

// Raised whenever the layout of an entry or the way backgrounds are drawn changes, so that no
// entry of an older program is used. 2: the rows as the wallpaper file holds them.
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::array<char, 8> kMagic = {'M', 'I', 'V', 'O', 'P', 'R', 'E', 'P'};
constexpr std::string_view kEntryExtension = ".bgrx";

// Written and read as raw memory, so the field order is the file layout, in the machine's own byte
// order. The reserved field fills bytes 20 to 23, which would otherwise be padding with no set
// value.
struct EntryHeader {
    std::array<char, 8> magic = kMagic;
    std::uint32_t version = kFormatVersion;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t reserved = 0;
    std::uint64_t pictureBytes = 0;
    std::int64_t pictureModified = 0;
    bool operator==(const EntryHeader&) const = default;
};
static_assert(sizeof(EntryHeader) == 40);

EntryHeader HeaderOf(const PreparedKey& key) {
    EntryHeader header;
    header.width = static_cast<std::uint32_t>(key.width);
    header.height = static_cast<std::uint32_t>(key.height);
    header.pictureBytes = key.pictureBytes;
    header.pictureModified = key.pictureModified;
    return header;
}

std::size_t RowBytes(const PreparedKey& key) { return static_cast<std::size_t>(key.width) * 4; }

// The exact length of a complete entry: at 1920x1080 it is 40 + 7680 * 1080 = 8294440 bytes.
// OpenEntry uses it to reject a truncated or overlong file.
std::uintmax_t EntryBytes(const PreparedKey& key) {
    return sizeof(EntryHeader) + RowBytes(key) * static_cast<std::uintmax_t>(key.height);
}

void RemoveQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// The picture's name in an entry's file name: "a.jpg@1920x1080.bgrx" belongs to "a.jpg".
std::string PictureNameOfEntry(const std::string& entryName) {
    if (!entryName.ends_with(kEntryExtension)) return {};
    const std::size_t at = entryName.rfind('@');
    if (at == std::string::npos) return {};
    return entryName.substr(0, at);
}

}  // namespace

// The picture is known by length and modification time only. Its content is not read, so a
// replacement with both unchanged still matches the old entry. Gives no key for a file that cannot
// be queried or a side below 1.
std::optional<PreparedKey> PreparedKeyFor(const std::filesystem::path& picture, int width,
                                          int height) {
    std::error_code error;
    PreparedKey key;
    key.picture = picture;
    key.pictureBytes = std::filesystem::file_size(picture, error);
    if (error) return std::nullopt;
    key.pictureModified =
        std::filesystem::last_write_time(picture, error).time_since_epoch().count();
    if (error || width <= 0 || height <= 0) return std::nullopt;
    key.width = width;
    key.height = height;
    return key;
}

std::filesystem::path PreparedCacheFolder(const std::filesystem::path& exePath) {
    return platform::DataFile(platform::DataFolderOf(exePath), "cache");
}

std::filesystem::path PreparedEntryFile(const std::filesystem::path& cacheFolder,
                                        const PreparedKey& key) {
    auto name = key.picture.filename();
    name += PathFromUtf8("@" + std::to_string(key.width) + "x" + std::to_string(key.height) +
                         std::string(kEntryExtension));
    return cacheFolder / name;
}

namespace {

// Opens the key's entry and reads its header; a stale entry is removed.
PreparedLoad OpenEntry(const std::filesystem::path& cacheFolder, const PreparedKey& key,
                       std::ifstream& in) {
    const auto file = PreparedEntryFile(cacheFolder, key);
    in.open(file, std::ios::binary);
    if (!in) return PreparedLoad::Missing;
    EntryHeader header;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    // A file too short for a header is reported as missing and left in place; only one with a full
    // header can be judged stale.
    if (!in) return PreparedLoad::Missing;
    if (!(header == HeaderOf(key)) || error || size != EntryBytes(key)) {
        // Closed first because Windows can refuse to remove a file that is still open.
        in.close();
        RemoveQuietly(file);
        return PreparedLoad::Stale;
    }
    return PreparedLoad::Loaded;
}

}  // namespace

bool PreparedEntryIsCurrent(const std::filesystem::path& cacheFolder, const PreparedKey& key) {
    std::ifstream in;
    return OpenEntry(cacheFolder, key, in) == PreparedLoad::Loaded;
}

namespace {

// The rows as the entry and the wallpaper file hold them: WriteBmpRows's layout.
PixelRows EntryGeometry(const PreparedKey& key, const std::uint8_t* rows, std::size_t stride) {
    return {rows, stride, key.width, key.height};
}

// The entry's bytes are read a band at a time: small enough to stay in the processor's cache
// on their way to the canvas or to the wallpaper file.
constexpr int kBandRows = 32;

}  // namespace

// Copies the entry into the caller's top-down rows, undoing the file's upside-down order. With a
// height of 70 the bands cover rows 38 to 69, then 6 to 37, then 0 to 5. The target needs
// key.height rows of at least key.width * 4 bytes.
PreparedLoad LoadPreparedBackground(const std::filesystem::path& cacheFolder,
                                    const PreparedKey& key, PreparedRows rows) {
    std::ifstream in;
    if (const PreparedLoad opened = OpenEntry(cacheFolder, key, in);
        opened != PreparedLoad::Loaded) {
        return opened;
    }
    const std::size_t rowBytes = RowBytes(key);
    std::vector<std::uint8_t> band(rowBytes * kBandRows);
    // The file's first row is the picture's bottom one.
    for (int end = key.height; end > 0; end -= kBandRows) {
        const int first = std::max(0, end - kBandRows);
        const int count = end - first;
        if (!in.read(reinterpret_cast<char*>(band.data()),
                     static_cast<std::streamsize>(rowBytes * static_cast<std::size_t>(count)))) {
            // Earlier bands have already filled the rows from end to the bottom. They are set to
            // 0xFF, which is white, so that no part of the picture remains when the result is
            // Missing; the rows above were not touched.
            for (int y = end; y < key.height; ++y) {
                std::memset(rows.rows + static_cast<std::size_t>(y) * rows.stride, 0xFF, rowBytes);
            }
            return PreparedLoad::Missing;
        }
        for (int y = first; y < end; ++y) {
            // The band's first row in the file is its lowest in the picture: for rows 38 to 69,
            // row 69 comes from offset 0 and row 38 from 31 * rowBytes.
            std::memcpy(rows.rows + static_cast<std::size_t>(y) * rows.stride,
                        band.data() + static_cast<std::size_t>(end - 1 - y) * rowBytes, rowBytes);
        }
    }
    return PreparedLoad::Loaded;
}

// Unlike LoadPreparedBackground, this neither checks the file length nor removes a stale entry. A
// short file shows only when a read fails, so false can come after some bands were already handed
// out.
bool ReadPreparedRows(const std::filesystem::path& cacheFolder, const PreparedKey& key,
                      const PreparedBand& band) {
    std::ifstream in(PreparedEntryFile(cacheFolder, key), std::ios::binary);
    EntryHeader header;
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || !(header == HeaderOf(key))) {
        return false;
    }
    const std::size_t rowBytes = RowBytes(key);
    std::vector<char> bytes(rowBytes * kBandRows);
    // In the file's order: its writes go to the disk in order, and the rows at the top, where
    // most layers lie, come last, when they may be drawn over already.
    for (int end = key.height; end > 0; end -= kBandRows) {
        const int first = std::max(0, end - kBandRows);
        const std::size_t size = rowBytes * static_cast<std::size_t>(end - first);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return false;
        // The view points into a buffer the next band overwrites, so the callee must use or copy
        // the bytes before it returns. The row numbers count from the picture's top, while the
        // bytes run from row end - 1 up to row first.
        band(first, end, {bytes.data(), size});
    }
    return true;
}

namespace {

// Writes the key's entry with what produce hands to the sink after the header; false when the
// cache cannot be written.
bool SaveEntry(const std::filesystem::path& cacheFolder, const PreparedKey& key,
               const std::function<void(const platform::ByteSink&)>& produce) {
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    if (error) return false;
    const EntryHeader header = HeaderOf(key);
    try {
        SaveFileAtomically(PreparedEntryFile(cacheFolder, key),
                           [&](const platform::ByteSink& sink) {
                               sink({reinterpret_cast<const char*>(&header), sizeof header});
                               produce(sink);
                           });
    } catch (const MivoError&) {
        return false;
    }
    return true;
}

}  // namespace

void SinkPreparedHeader(const platform::ByteSink& sink, const PreparedKey& key) {
    const EntryHeader header = HeaderOf(key);
    sink({reinterpret_cast<const char*>(&header), sizeof header});
}

// Gives each piece with its offset in the entry. WriteBmpRows counts from the start of a bitmap
// file, so its pixel offset is swapped for the 40-byte header: the first pixel byte lands at 40.
void PreparedRowBytes(const PreparedKey& key, const std::uint8_t* rows, std::size_t stride,
                      int first, int count, const BytesAt& at) {
    WriteBmpRows(EntryGeometry(key, rows, stride), first, first + count,
                 [&at](std::uint64_t offset, std::string_view bytes) {
                     at(offset - kBmpPixelOffset + sizeof(EntryHeader), bytes);
                 });
}

bool StorePreparedBackground(const std::filesystem::path& cacheFolder, const PreparedKey& key,
                             const std::uint8_t* rows, std::size_t stride) {
    // Handed over in the file's order.
    return SaveEntry(cacheFolder, key, [&](const platform::ByteSink& sink) {
        PreparedRowBytes(key, rows, stride, 0, key.height,
                         [&sink](std::uint64_t, std::string_view bytes) { sink(bytes); });
    });
}

// The name test limits trimming to files named like entries, so prepared.txt is not a candidate.
void TrimPreparedCache(const std::filesystem::path& cacheFolder, std::uintmax_t budget,
                       const std::vector<std::filesystem::path>& keep) {
    platform::TrimCacheToBudget(
        cacheFolder, budget, platform::CacheFolders::ThisOne,
        [](const std::filesystem::path& file) {
            return !PictureNameOfEntry(PathToUtf8(file.filename())).empty();
        },
        keep);
}

void RemoveEntriesOfGonePictures(const std::filesystem::path& cacheFolder,
                                 const std::vector<std::string>& pictureNames) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(cacheFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string picture = PictureNameOfEntry(PathToUtf8(entry->path().filename()));
        if (picture.empty()) continue;
        bool present = false;
        // Names are compared exactly, so a picture renamed only in letter case loses the entries
        // made under its old name.
        for (const auto& name : pictureNames) present = present || name == picture;
        if (!present) RemoveQuietly(entry->path());
    }
}

namespace {

constexpr std::string_view kPreparedListName = "prepared.txt";

}  // namespace

// Replaces the former list, one file name per line without the folder, so it describes the last
// run only; PreparedByCommand puts the folder back.
void RecordPreparedEntries(const std::filesystem::path& cacheFolder,
                           const std::vector<std::filesystem::path>& entries) {
    std::string text;
    for (const auto& entry : entries) text += PathToUtf8(entry.filename()) + "\n";
    // Only a help for later trimming: a list that cannot be written costs nothing now.
    static_cast<void>(platform::ReplaceWholeFile(
        cacheFolder / PathFromUtf8(std::string(kPreparedListName)), text));
}

std::vector<std::filesystem::path> PreparedByCommand(const std::filesystem::path& cacheFolder) {
    std::string text;
    std::vector<std::filesystem::path> entries;
    if (platform::ReadWholeFile(cacheFolder / PathFromUtf8(std::string(kPreparedListName)), text,
                                platform::FilePlace::DataFolder)) {
        return entries;
    }
    for (const std::string_view line : SplitLines(text)) {
        // A plain file name only: the list is in customers' ground.
        if (!line.empty() && line != "." && line != ".." &&
            line.find_first_of("/\\:") == std::string_view::npos) {
            // The path is rebuilt but not looked up, so an entry removed since that run can still
            // be in the result.
            entries.push_back(cacheFolder / PathFromUtf8(std::string(line)));
        }
    }
    return entries;
}

}  // namespace mivo::composer
