// Folder listings, the whole-file reader and the two steps of an atomic save, on real files.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::TempDir;

TEST(ListFolder, EntriesWithTheirKindAndNothingElse) {
    TempDir dir;
    test::WriteBytes(dir / "b.png", "x");
    test::WriteBytes(dir / "福州.jpg", "x");
    test::WriteBytes(dir / ".dot", "x");
    std::filesystem::create_directory(dir / "sub");
    std::error_code error;
    std::vector<FolderEntry> entries = ListFolder(dir.Path(), error);
    EXPECT_FALSE(error);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, ".dot");
    EXPECT_EQ(entries[1].name, "b.png");
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_EQ(entries[3].name, "福州.jpg");
    EXPECT_TRUE(entries[2].isFolder);
    EXPECT_FALSE(entries[1].isFolder || entries[1].hidden || entries[1].system);
#ifndef _WIN32
    EXPECT_TRUE(entries[0].hidden);  // a dot file is Linux's hidden file
#endif
}

TEST(ListFolder, MissingFolderIsAnError) {
    TempDir dir;
    std::error_code error;
    EXPECT_TRUE(ListFolder(dir / "missing", error).empty());
    EXPECT_TRUE(error);
}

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

TEST(WriteNewFile, PiecesInOrderAndNeverOverAnExistingFile) {
    TempDir dir;
    const auto path = dir / "new.bmp";
    EXPECT_FALSE(WriteNewFile(path, [](const ByteSink& sink) {
        sink("first ");
        sink("");
        sink("second");
    }));
    EXPECT_EQ(test::ReadBytes(path), "first second");
    EXPECT_TRUE(WriteNewFile(path, "again"));
    EXPECT_EQ(test::ReadBytes(path), "first second");
}

TEST(MoveReplacing, TheNewFileTakesTheOldOnesPlace) {
    TempDir dir;
    test::WriteBytes(dir / "old", "old");
    test::WriteBytes(dir / "new", "new");
    EXPECT_FALSE(MoveReplacing(dir / "new", dir / "old"));
    EXPECT_EQ(test::ReadBytes(dir / "old"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_TRUE(MoveReplacing(dir / "new", dir / "old"));  // nothing left to move
}

}  // namespace
}  // namespace mivo::platform
