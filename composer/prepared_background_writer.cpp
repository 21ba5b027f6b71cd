#include "composer/prepared_background_writer.hpp"

#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

namespace mivo::composer {

PreparedBackgroundWriter::PreparedBackgroundWriter(std::filesystem::path cacheFolder,
                                                   PreparedKey key, const std::uint8_t* rows,
                                                   std::size_t stride)
    : cacheFolder_(std::move(cacheFolder)),
      entryFile_(PreparedEntryFile(cacheFolder_, key)),
      key_(std::move(key)),
      rows_(rows),
      stride_(stride),
      thread_([this] { Store(); }) {}

PreparedBackgroundWriter::~PreparedBackgroundWriter() { Finish(); }

void PreparedBackgroundWriter::Store() {
    std::error_code error;
    std::filesystem::create_directories(cacheFolder_, error);
    platform::FileReplacement file(entryFile_);
    const bool written = !error && !file.Write([&](const platform::ByteSink& sink) {
        SinkPreparedHeader(sink, key_);
    }) && WriteRows(file);
    std::unique_lock lock(mutex_);
    closed_ = true;  // no more rows are written: the drawing need not wait for this thread
    changed_.notify_all();
    // Put in place only when the composer says so, once the wallpaper is saved. A drawing that
    // failed half-way leaves no entry behind, not even an older one.
    changed_.wait(lock, [this] { return decision_ != Decision::Pending; });
    const bool complete = written && written_ == key_.height;
    stored_ = complete && decision_ == Decision::Keep && !file.Commit();
    if (written && !complete) {
        std::error_code ignored;
        std::filesystem::remove(entryFile_, ignored);
    }
}

// The rows as they come, each to its place in the entry; the file is finished (flushed and
// renamed into place, on this thread while the composer goes on) once all have come, or no more
// come. False when a write failed.
bool PreparedBackgroundWriter::WriteRows(platform::FileReplacement& file) {
    bool failed = false;
    std::unique_lock lock(mutex_);
    while (written_ < key_.height) {
        changed_.wait(lock, [this] { return count_ > 0 || ended_; });
        if (count_ == 0) break;
        const int first = first_;
        const int count = count_;
        lock.unlock();
        const bool inOrder = first == written_ && first + count <= key_.height;
        if (inOrder && !failed) {
            PreparedRowBytes(key_, rows_, stride_, first, count,
                             [&](std::uint64_t offset, std::string_view bytes) {
                                 failed = failed || static_cast<bool>(file.Rewrite(offset, bytes));
                             });
        }
        lock.lock();
        if (inOrder) written_ += count;
        count_ = 0;
        changed_.notify_all();
    }
    return !failed;
}

void PreparedBackgroundWriter::RowsDrawn(int first, int count) {
    if (count <= 0) return;
    std::unique_lock lock(mutex_);
    if (closed_ || ended_) return;
    if (first != written_) {
        // A lower part of the picture, drawn before the rows above it: its rows stay as they are
        // until the drawing is over, and are written with the rows above them.
        platform::Canvas::AddRowSpan(held_, {first, first + count});
        return;
    }
    int end = first + count;
    if (!held_.empty() && held_.front().first == end) {
        end = held_.front().end;
        held_.erase(held_.begin());
    }
    first_ = first;
    count_ = end - first;
    changed_.notify_all();
    // The canvas stays as it is until the rows are written.
    changed_.wait(lock, [this] { return count_ == 0 || closed_; });
}

void PreparedBackgroundWriter::End(Decision decision) {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        if (decision_ == Decision::Pending) decision_ = decision;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PreparedBackgroundWriter::Finish() {
    End(Decision::Keep);
    return stored_;
}

void PreparedBackgroundWriter::Drop() { End(Decision::Drop); }

}  // namespace mivo::composer
