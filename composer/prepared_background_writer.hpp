#pragma once
// A speed device of the composer: the prepared background (prepared_background.hpp) of a picture
// drawn this run is written on a thread of its own as the canvas's rows are drawn, and finished
// while the other layers are drawn, so storing it costs the run next to nothing.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "composer/prepared_background.hpp"
#include "platform/canvas.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {

// Stores the entry of a background while it is drawn, without a copy of it: the drawing hands
// over its rows as they are finished (Canvas::RowsDrawn), and a thread of the writer's own writes
// them from the canvas, top to bottom, each to its place in the entry's temporary file (which
// holds them bottom-up), before the drawing is over. Finish puts it in place, once the wallpaper is
// saved: on a disk with little room the wallpaper comes first, and Drop lets the entry go to make
// room for it. Failures are not errors: the next run decodes the picture again.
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

    // Rows first to first + count - 1 are drawn. From any thread, one call at a time, each row
    // once. Rows that follow those written are written when this returns; rows further down (a
    // picture drawn in parts) are held, and written by the call that brings the rows above them.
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
    bool WriteRows(platform::FileReplacement& file);

    std::filesystem::path cacheFolder_;
    std::filesystem::path entryFile_;
    PreparedKey key_;
    const std::uint8_t* rows_;
    std::size_t stride_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int first_ = 0;  // rows handed over and not yet written
    int count_ = 0;
    std::vector<platform::Canvas::RowSpan> held_;  // rows drawn below those not yet drawn
    int written_ = 0;                              // rows written, from the top
    bool ended_ = false;                           // Finish or Drop was called: no more rows come
    Decision decision_ = Decision::Pending;
    bool closed_ = false;  // the thread writes no more
    bool stored_ = false;
    std::jthread thread_;  // last: it ends before the rest goes
};

}  // namespace mivo::composer
