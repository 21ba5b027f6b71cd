#pragma once
// Prepared backgrounds: a background picture already stretched to a monitor's size, kept in
// data/cache/ so that a logon copies it onto the canvas instead of decoding the picture again.
// An entry holds the canvas rows as drawn (B, G, R, X, top row first) behind a header with its
// key: the format version, the size it was stretched to, and the picture's byte size and
// modification time. The picture's name and the size name the entry file.
// A cache that cannot be read or written only means that there is no entry.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/whole_file.hpp"

namespace mivo::composer {

struct PreparedKey {
    std::filesystem::path picture;
    std::uintmax_t pictureBytes = 0;
    std::int64_t pictureModified = 0;  // in the file system's own ticks
    int width = 0;                     // the size the picture is stretched to
    int height = 0;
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

// Reads the key's entry into rows (key.height rows of 4 * key.width bytes). An entry that does
// not match the key is removed. Should the read fail half-way, the rows it touched are made
// white again, as a fresh canvas is.
PreparedLoad LoadPreparedBackground(const std::filesystem::path& cacheFolder,
                                    const PreparedKey& key, PreparedRows rows);

// Stores the entry of a background while it is drawn, without a copy of it: the drawing hands
// over its rows as they are finished (Canvas::RowsDrawn), and a thread of the writer's own writes
// them from the canvas before the drawing goes on, into the entry's temporary file. Finish puts it
// in place, once the wallpaper is saved: on a disk with little room the wallpaper comes first, and
// Drop lets the entry go to make room for it. Failures are not errors: the next run decodes the
// picture again.
class PreparedBackgroundWriter {
  public:
    // rows: where the background's first row will be drawn, its rows stride bytes apart.
    PreparedBackgroundWriter(std::filesystem::path cacheFolder, PreparedKey key,
                             const std::uint8_t* rows, std::size_t stride);
    PreparedBackgroundWriter(const PreparedBackgroundWriter&) = delete;
    PreparedBackgroundWriter& operator=(const PreparedBackgroundWriter&) = delete;
    // Finishes; an entry whose rows did not all come is not kept.
    ~PreparedBackgroundWriter();

    const std::filesystem::path& EntryFile() const { return entryFile_; }

    // Rows first to first + count - 1 are drawn; they are written when this returns. From any
    // thread, one call at a time, rows in order.
    void RowsDrawn(int first, int count);

    // No more rows come. Waits until the entry is stored, or given up; true when it was stored
    // with every row.
    bool Finish();
    // No more rows come, and the entry is not stored: its temporary file goes.
    void Drop();

  private:
    enum class Decision { Pending, Keep, Drop };
    void End(Decision decision);
    void Store();
    void WriteRows(const platform::ByteSink& sink);

    std::filesystem::path cacheFolder_;
    std::filesystem::path entryFile_;
    PreparedKey key_;
    const std::uint8_t* rows_;
    std::size_t stride_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int first_ = 0;  // rows handed over and not yet written
    int count_ = 0;
    int written_ = 0;     // rows written, from the top
    bool ended_ = false;  // Finish or Drop was called: no more rows come
    Decision decision_ = Decision::Pending;
    bool closed_ = false;  // the thread writes no more
    bool stored_ = false;
    std::jthread thread_;  // last: it ends before the rest goes
};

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

// Removes the entries of pictures that are no longer in the list of picture names.
void RemoveEntriesOfGonePictures(const std::filesystem::path& cacheFolder,
                                 const std::vector<std::string>& pictureNames);

}  // namespace mivo::composer
