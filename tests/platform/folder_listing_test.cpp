// The folder listing on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/folder_listing.hpp"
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

}  // namespace
}  // namespace mivo::platform
