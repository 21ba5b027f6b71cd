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
        // Rewritten while the flush may still be under way, then flushed ahead once more, also
        // only handed to the disk.
        EXPECT_FALSE(file.Rewrite(1000, "bbbb"));
        file.FlushAhead(AheadFlush::Handed);
        EXPECT_FALSE(file.Rewrite(299998, "cc"));
        file.FlushAhead(AheadFlush::Handed);
        file.FlushAhead();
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

#ifndef _WIN32
// The file replaced is kept aside under a second name until the removal, which a later run starts
// early: the rename then frees nothing. Whatever a customer planted under that name goes first and
// is never written through or followed; a name that can't be given (a folder there, no file to
// keep) costs the replacement nothing.
TEST(FileReplacement, TheReplacedFileIsKeptAsideUntilItsRemovalWhateverStoodThere) {
    enum class Planted { Nothing, HardLinkToPrivate, LinkToPrivate, Fifo, Folder, NoOldFile };
    const struct {
        const char* name;
        Planted planted;
        bool keptAside;
    } cases[] = {
        {"nothing under the name", Planted::Nothing, true},
        {"a hard link to a private file", Planted::HardLinkToPrivate, true},
        {"a symbolic link to a private file", Planted::LinkToPrivate, true},
        {"a FIFO", Planted::Fifo, true},
        {"a folder with a file in it", Planted::Folder, false},
        {"no file to replace", Planted::NoOldFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto target = dir / "mivo.bmp";
        const auto aside = ReplacedFileAside(target);
        EXPECT_EQ(aside, dir / "mivo.bmp.old");
        const auto secret = dir / "private.txt";
        test::WriteBytes(secret, "private");
        if (c.planted != Planted::NoOldFile) test::WriteBytes(target, "old picture");
        switch (c.planted) {
            case Planted::HardLinkToPrivate:
                std::filesystem::create_hard_link(secret, aside);
                break;
            case Planted::LinkToPrivate:
                std::filesystem::create_symlink(secret, aside);
                break;
            case Planted::Fifo:
                ASSERT_EQ(::mkfifo(aside.c_str(), 0644), 0);
                break;
            case Planted::Folder:
                std::filesystem::create_directories(aside);
                test::WriteBytes(aside / "inside.txt", "inside");
                break;
            case Planted::Nothing:
            case Planted::NoOldFile:
                break;
        }
        {
            FileReplacement file(target, FileReaders::AsBefore, ReplacedFile::KeptAside);
            ASSERT_FALSE(file.Write([](const ByteSink& sink) { sink("new picture"); }));
            ASSERT_FALSE(file.Commit());
        }
        EXPECT_EQ(test::ReadBytes(target), "new picture");
        EXPECT_EQ(test::ReadBytes(secret), "private");
        EXPECT_EQ(std::filesystem::hard_link_count(secret), 1u);
        if (c.keptAside) {
            EXPECT_EQ(std::filesystem::symlink_status(aside).type(),
                      std::filesystem::file_type::regular);
            EXPECT_EQ(test::ReadBytes(aside), "old picture");
        }
        { const ReplacedFileRemoval removal(target); }  // joined as it goes
        EXPECT_EQ(test::ReadBytes(target), "new picture");
        EXPECT_EQ(test::ReadBytes(secret), "private");
        if (c.planted == Planted::Folder) {
            EXPECT_EQ(test::ReadBytes(aside / "inside.txt"), "inside") << "left alone";
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "mivo.bmp.tmp"));
    }
    // Freed at once, the replaced file leaves no second name.
    TempDir dir;
    test::WriteBytes(dir / "mivo.bmp", "old picture");
    EXPECT_FALSE(ReplaceWholeFile(dir / "mivo.bmp", "new picture"));
    EXPECT_FALSE(std::filesystem::exists(dir / "mivo.bmp.old"));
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
