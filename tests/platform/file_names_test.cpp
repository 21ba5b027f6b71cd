// Fixed names found without regard to case, as Windows finds them: an asset folder copied from a
// Windows PC keeps working on Linux.
#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"
#include "platform/file_names.hpp"
#include "tests/support/test_support.hpp"

namespace mivo {
namespace {

using test::TempDir;

struct NameCase {
    const char* onDisk;    // what the operator's folder holds
    const char* askedFor;  // the name the programs open
};

// Every case names a file that exists under another case; it is found and read.
TEST(FileNames, FixedNamesAreFoundInAnyCase) {
    const NameCase cases[] = {
        {"weatherpic/晴.PNG", "weatherpic/晴.png"},
        {"WeatherPic/无图.Png", "weatherpic/无图.png"},
        {"weatherpic/BK.png", "weatherpic/bk.png"},
        {"Mivo/OEM.png", "mivo/oem.png"},
        {"mivo/NoOem.PNG", "mivo/nooem.png"},
        {"DATA/GG.TXT", "data/gg.txt"},
        {"data/Sf.Txt", "data/sf.txt"},
        {"data/MIVO.INI", "data/mivo.ini"},
        {"data/MivoWeather.ini", "data/mivoweather.ini"},
        {"data/MIVO.BMP", "data/mivo.bmp"},
        {"DESK/Photo.jpg", "desk/Photo.jpg"},
        {"IcoBig/x.png", "icobig/x.png"},
        {"data/ÄÖ.txt", "data/äö.txt"},  // beyond ASCII, as Windows compares names
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.askedFor);
        const TempDir dir;
        std::filesystem::create_directories((dir / c.onDisk).parent_path());
        test::WriteBytes(dir / c.onDisk, c.onDisk);
        const auto found = platform::FindIgnoringCase(dir.Path(), PathFromUtf8(c.askedFor));
        EXPECT_EQ(test::ReadBytes(found), c.onDisk);
    }
}

TEST(FileNames, TheExactNameWinsAndAMissingNameStaysAsAskedFor) {
    const TempDir dir;
    std::filesystem::create_directories(dir / "data");
    test::WriteBytes(dir / "data" / "gg.txt", "exact");
    EXPECT_EQ(test::ReadBytes(platform::FindIgnoringCase(dir.Path(), PathFromUtf8("data/gg.txt"))),
              "exact");
    EXPECT_EQ(platform::FindIgnoringCase(dir.Path(), PathFromUtf8("data/sf.txt")),
              dir / "data" / "sf.txt");
    EXPECT_EQ(platform::FindIgnoringCase(dir.Path(), PathFromUtf8("gg/x.png")),
              dir / "gg" / "x.png");
}

}  // namespace
}  // namespace mivo
