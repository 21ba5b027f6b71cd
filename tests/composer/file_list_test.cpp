// The asset lists (composer/file_list): pictures only, sorted, hidden files left out; and the
// random pick among them (composer/random_pick).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/app.hpp"
#include "common/error.hpp"
#include "composer/file_list.hpp"
#include "composer/random_pick.hpp"
#include "tests/support/test_support.hpp"
#ifdef _WIN32
#include "tests/support/desktop_state.hpp"
#endif

namespace mivo::composer {
namespace {

using test::TempDir;

// Checks how a folder becomes a sorted list of usable pictures, and how one index into such a list
// is picked. The list tests fill a temporary folder, load it through ListedNames and compare the
// whole vector, so order counts as much as membership. The fixture files hold a single "x" and are
// listed all the same, so the choice rests on name and attributes, not on content. The random test
// needs no folder: it draws until each index has turned up.
std::vector<std::string> ListedNames(const std::filesystem::path& folder) {
    FileList list;
    list.ApplyFilePath(folder);
    return list.Items();
}

TEST(FileList, PicturesOnlySortedWithoutRegardToCase) {
    TempDir dir;
    // "x.jpeg" stays out, as .jpeg is not an accepted ending; "jpg" has no extension at all, and
    // "d.png.txt" counts by its last one.
    for (const char* name : {"b.jpg", "A.png", "c.bmp", "Photo.JPG", "notes.txt", "x.jpeg", "jpg",
                             "d.png.txt", "E.Bmp"}) {
        test::WriteBytes(dir / name, "x");
    }
    // A folder is not a picture, whatever its name ends in.
    std::filesystem::create_directory(dir / "folder.png");
    EXPECT_EQ(ListedNames(dir.Path()),
              (std::vector<std::string>{"A.png", "b.jpg", "c.bmp", "E.Bmp", "Photo.JPG"}));
}

TEST(FileList, HiddenFilesAreLeftOut) {
    TempDir dir;
    test::WriteBytes(dir / "shown.png", "x");
#ifdef _WIN32
    test::WriteBytes(dir / "hidden.png", "x");
    test::WriteBytes(dir / "system.png", "x");
    test::SetFileAttributesForTest(dir / "hidden.png", /*hidden=*/true, /*system=*/false);
    test::SetFileAttributesForTest(dir / "system.png", false, true);
#else
    test::WriteBytes(dir / ".hidden.png", "x");
#endif
    EXPECT_EQ(ListedNames(dir.Path()), (std::vector<std::string>{"shown.png"}));
}

TEST(FileList, MissingFolderIsAnError) {
    TempDir dir;
    FileList list;
    try {
        list.ApplyFilePath(dir / "gg");
        FAIL() << "no error";
    } catch (const MivoError& error) {
        EXPECT_EQ(ErrorBoxText(error.what()), "The specified file was not found.");
    }
}

TEST(RandomPick, EveryFileCanBeChosenTheLastOneToo) {
    auto generator = FreshlySeededGenerator();
    // With one file the index can only be 0.
    EXPECT_EQ(PickIndex(1, generator), 0u);
    for (const std::size_t count : {2u, 3u}) {
        // A pick that never reached the last index would leave this set one short. With 400 even
        // draws from 3, missing a value by chance is practically impossible.
        std::set<std::size_t> seen;
        for (int i = 0; i < 400; ++i) {
            const auto index = PickIndex(count, generator);
            ASSERT_LT(index, count);
            seen.insert(index);
        }
        EXPECT_EQ(seen.size(), count) << "count " << count;
    }
}

}  // namespace
}  // namespace mivo::composer
