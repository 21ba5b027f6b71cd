// The whole-file reader, the two steps of an atomic save and the data folder's files, on real
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "platform/folder_listing.hpp"
#include "platform/whole_file.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::TempDir;

TEST(ReadWholeFile, EveryByteAsItIsOrTheSystemsReason) {
    TempDir dir;
    const std::string bytes("line\r\nzero\0byte\xFF", 15);
    test::WriteBytes(dir / "data.bin", bytes);
    std::string read = "old";
    EXPECT_FALSE(ReadWholeFile(dir / "data.bin", read));
    EXPECT_EQ(read, bytes);

    const std::error_code error = ReadWholeFile(dir / "missing.bin", read);
    EXPECT_TRUE(error);
    EXPECT_TRUE(read.empty());
    // The system's text, ready for the caller's punctuation.
    const std::string text = SystemErrorText(error);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

// A file from a folder others write is read only up to what a file of its kind holds.
TEST(ReadWholeFile, AFileLargerThanTheLimitIsRefusedUnread) {
    TempDir dir;
    test::WriteBytes(dir / "small.ini", std::string(100, 'x'));
    // Sparse: 300 MB on the disk's books, nothing written.
    test::WriteBytes(dir / "huge.ini", "");
    std::filesystem::resize_file(dir / "huge.ini", 300u << 20);
    std::string read;
    EXPECT_FALSE(ReadWholeFile(dir / "small.ini", read, FilePlace::DataFolder, 100));
    EXPECT_EQ(read.size(), 100u);
    EXPECT_EQ(ReadWholeFile(dir / "small.ini", read, FilePlace::DataFolder, 99),
              make_error_code(FileRefusal::LargerThanItMayBe));
    EXPECT_TRUE(read.empty());
    const auto started = std::chrono::steady_clock::now();
    const std::error_code error =
        ReadWholeFile(dir / "huge.ini", read, FilePlace::DataFolder, 64 * 1024);
    EXPECT_EQ(error, make_error_code(FileRefusal::LargerThanItMayBe));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(SystemErrorText(error), "It is larger than a file of its kind can be");
}

#ifndef _WIN32
// A lock made but not written (here: the file size limit standing for a full share) would hold
// every computer that finds it: it is removed again.
TEST(CreateNewFile, AFileThatCannotBeWrittenWholeIsNotLeft) {
    TempDir dir;
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::error_code error = CreateNewFile(dir / "x.lock", std::string(100, 'x'));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.lock"));
    EXPECT_FALSE(CreateNewFile(dir / "x.lock", "PC\n"));
    EXPECT_EQ(CreateNewFile(dir / "x.lock", "PC\n"), std::errc::file_exists);
}
#endif

TEST(ReplaceWholeFile, PiecesInOrderInTheOldFilesPlaceAndNothingBeside) {
    TempDir dir;
    const auto path = dir / "mivo.bmp";
    test::WriteBytes(path, "old");
    EXPECT_FALSE(ReplaceWholeFile(path, [](const ByteSink& sink) {
        sink("first ");
        sink("");
        sink("second");
    }));
    EXPECT_EQ(test::ReadBytes(path), "first second");
    EXPECT_FALSE(ReplaceWholeFile(dir / "new.ini", "new"));
    EXPECT_EQ(test::ReadBytes(dir / "new.ini"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);
}

// Flushed ahead while it is still being touched up: the file put in place holds the last bytes
// written everywhere. Dropped without Commit, or refused its place, it leaves nothing behind.
TEST(FileReplacement, FlushedAheadAndRewrittenItHoldsTheLastBytes) {
    TempDir dir;
    const auto path = dir / "mivo.bmp";
    test::WriteBytes(path, "old");
    const std::string first(300000, 'a');
    {
        FileReplacement file(path);
        ASSERT_FALSE(file.Write([&first](const ByteSink& sink) { sink(first); }));
        file.FlushAhead();
        // Rewritten while the flush may still be under way, then flushed ahead once more.
        EXPECT_FALSE(file.Rewrite(1000, "bbbb"));
        file.FlushAhead();
        EXPECT_FALSE(file.Rewrite(299998, "cc"));
        EXPECT_EQ(test::ReadBytes(path), "old") << "in place only on Commit";
        EXPECT_FALSE(file.Commit());
    }
    std::string expected = first;
    expected.replace(1000, 4, "bbbb").replace(299998, 2, "cc");
    EXPECT_EQ(test::ReadBytes(path), expected);
    {
        FileReplacement dropped(dir / "dropped.bmp");
        ASSERT_FALSE(dropped.Write([&first](const ByteSink& sink) { sink(first); }));
        dropped.FlushAhead();
    }
    const auto blocked = dir / "blocked.bmp";
    std::filesystem::create_directories(blocked / "inside");
    {
        FileReplacement refused(blocked);
        ASSERT_FALSE(refused.Write([&first](const ByteSink& sink) { sink(first); }));
        refused.FlushAhead();
        EXPECT_TRUE(refused.Commit());
        EXPECT_TRUE(refused.Commit()) << "the first error stays";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocked.bmp", "mivo.bmp"}));
}

// An editor that saved the file since it was read keeps its save: the replacement is dropped.
TEST(ReplaceWholeFile, IfUnchangedPutsNothingOverAFileSavedMeanwhile) {
    TempDir dir;
    const auto path = dir / "mivo.ini";
    test::WriteBytes(path, "as read");
    EXPECT_FALSE(ReplaceWholeFileIfUnchanged(path, "as read", "turned"));
    EXPECT_EQ(test::ReadBytes(path), "turned");
    EXPECT_EQ(ReplaceWholeFileIfUnchanged(path, "as read", "turned again"),
              std::errc::resource_unavailable_try_again);
    EXPECT_EQ(test::ReadBytes(path), "turned");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing left beside it";
}

#ifndef _WIN32
// The data folder is writable by customers. A link planted there in a file's place is refused,
// not followed (it could lead to somebody's private file), and a FIFO is refused at once instead
// of a read or a write that waits for ever. Elsewhere a link is followed as usual.
TEST(DataFolderFiles, ALinkOrAFifoInAFilesPlaceIsRefusedAndNeverWaitedOn) {
    TempDir dir;
    test::WriteBytes(dir / "private.txt", "private");
    std::filesystem::create_directory(dir / "data");
    std::filesystem::create_symlink(dir / "private.txt", dir / "data" / "link.txt");
    ASSERT_EQ(::mkfifo((dir / "data" / "fifo.txt").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "data" / "folder.txt");
    const struct {
        const char* name;
        FileRefusal inDataFolder;
    } cases[] = {
        {"link.txt", FileRefusal::LinkInDataFolder},
        {"fifo.txt", FileRefusal::NotARegularFile},
        {"folder.txt", FileRefusal::NotARegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "data" / c.name;
        std::string bytes = "old";
        EXPECT_EQ(ReadWholeFile(path, bytes, FilePlace::DataFolder), c.inDataFolder);
        EXPECT_TRUE(bytes.empty());
        // A FIFO without a reader and a folder fail as the system says; a link is refused.
        const std::error_code appended = AppendToDataFile(path, "a line\n");
        EXPECT_TRUE(appended);
        if (c.inDataFolder == FileRefusal::LinkInDataFolder) {
            EXPECT_EQ(appended, c.inDataFolder);
        }
    }
    EXPECT_EQ(test::ReadBytes(dir / "private.txt"), "private");
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(dir / "data" / "link.txt", bytes, FilePlace::Anywhere));
    EXPECT_EQ(bytes, "private");
    EXPECT_EQ(ReadWholeFile(dir / "data" / "fifo.txt", bytes, FilePlace::Anywhere),
              FileRefusal::NotARegularFile);
    // The refusal says what is wrong, for the operator.
    EXPECT_EQ(SystemErrorText(FileRefusal::LinkInDataFolder),
              "It is a link to another file, which is not followed in this folder");
}
#endif

// Appended in one piece each, to a new file or after what is there.
TEST(DataFolderFiles, AppendCreatesTheFileAndAddsAfterWhatIsThere) {
    TempDir dir;
    EXPECT_FALSE(AppendToDataFile(dir / "mivo.log", "first\n"));
    EXPECT_FALSE(AppendToDataFile(dir / "mivo.log", "second\n"));
    EXPECT_EQ(test::ReadBytes(dir / "mivo.log"), "first\nsecond\n");
    EXPECT_TRUE(AppendToDataFile(dir / "no folder" / "mivo.log", "x"));
}

}  // namespace
}  // namespace mivo::platform
