#pragma once
// Prepared backgrounds: a background picture already stretched to a monitor's size, kept in
// data/cache/ so that a logon copies it onto the canvas instead of decoding the picture again.
// An entry holds the rows as the wallpaper file holds them (bitmap_file.hpp: B, G, R and a zero
// byte a pixel, bottom row first), so that a logon writes them into that file as they are, behind
// a header with its key: the format version, the size it was stretched to, and the picture's
// byte size and modification time. The picture's name and the size name the entry file.
// A cache that cannot be read or written only means that there is no entry.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "composer/bitmap_file.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {

struct PreparedKey {
    std::filesystem::path picture;
    std::uintmax_t pictureBytes = 0;
    std::int64_t pictureModified = 0;  // in the file system's own ticks
    int width = 0;                     // the size the picture is stretched to
    int height = 0;

    bool operator==(const PreparedKey&) const = default;
};

// The key of the picture stretched to width x height; none when the picture cannot be looked at.
std::optional<PreparedKey> PreparedKeyFor(const std::filesystem::path& picture, int width,
                                          int height);

// The cache folder beside the settings: "data/cache".
std::filesystem::path PreparedCacheFolder(const std::filesystem::path& exePath);

// The entry's file in the cache folder: "<picture name>@<width>x<height>.bgrx".
std::filesystem::path PreparedEntryFile(const std::filesystem::path& cacheFolder,
                                        const PreparedKey& key);

// Rows of 4 * width bytes, stride bytes apart, that an entry is read into or written from.
struct PreparedRows {
    std::uint8_t* rows = nullptr;
    std::size_t stride = 0;
};

enum class PreparedLoad {
    Loaded,   // the rows hold the prepared background
    Missing,  // no entry, or the cache cannot be read; the rows are as they were
    Stale,    // an entry for another version of the picture; removed, the rows are as they were
};

// Whether the key's entry is there and matches it, by its header; a stale entry is removed.
bool PreparedEntryIsCurrent(const std::filesystem::path& cacheFolder, const PreparedKey& key);

// Reads the key's entry into rows (key.height rows of 4 * key.width bytes, top first, the fourth
// byte of each pixel 0). An entry that does not match the key is removed. Should the read fail
// half-way, the rows it touched are made white again, as a fresh canvas is.
PreparedLoad LoadPreparedBackground(const std::filesystem::path& cacheFolder,
                                    const PreparedKey& key, PreparedRows rows);

// Reads the key's entry once more and hands its rows to band as the wallpaper file lays them out,
// a run of rows first to end - 1 at a time, the bottom run first (their bytes valid during the
// call); false when the entry is not there as it was when loaded. Nothing is removed.
using PreparedBand = std::function<void(int first, int end, std::string_view fileBytes)>;
bool ReadPreparedRows(const std::filesystem::path& cacheFolder, const PreparedKey& key,
                      const PreparedBand& band);

// What an entry's file holds, for the writer that stores one as it is drawn
// (prepared_background_writer.hpp): its header, and the bytes of rows first to first + count - 1
// of the background (rows stride bytes apart), handed with their offset in the entry.
void SinkPreparedHeader(const platform::ByteSink& sink, const PreparedKey& key);
void PreparedRowBytes(const PreparedKey& key, const std::uint8_t* rows, std::size_t stride,
                      int first, int count, const BytesAt& at);

// Stores the entry (creating the folder), replacing any other; true when it was stored.
// Failures are not errors: the next run decodes the picture again.
bool StorePreparedBackground(const std::filesystem::path& cacheFolder, const PreparedKey& key,
                             const std::uint8_t* rows, std::size_t stride);

// The cache's size budget: beyond it the entries written longest ago go (see TrimPreparedCache).
inline constexpr std::uintmax_t kPreparedCacheBudget = 256 * 1024 * 1024;

// Removes the entries written longest ago until the ones left take at most budget bytes; the
// entries in keep stay whatever their age. Other files in the folder are left alone.
void TrimPreparedCache(const std::filesystem::path& cacheFolder, std::uintmax_t budget,
                       const std::vector<std::filesystem::path>& keep = {});

// The entries "--prepare" made or found current, kept by name in "prepared.txt" in the cache
// folder (one line each): a logon's trimming never removes them, so a diskless café's image keeps
// what was prepared for its screens. A missing or unreadable list holds none.
void RecordPreparedEntries(const std::filesystem::path& cacheFolder,
                           const std::vector<std::filesystem::path>& entries);
std::vector<std::filesystem::path> PreparedByCommand(const std::filesystem::path& cacheFolder);

// Removes the entries of pictures that are no longer in the list of picture names.
void RemoveEntriesOfGonePictures(const std::filesystem::path& cacheFolder,
                                 const std::vector<std::string>& pictureNames);

}  // namespace mivo::composer
