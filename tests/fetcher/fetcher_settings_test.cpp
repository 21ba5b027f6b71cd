// The fetcher's settings from the café's content: "天气网址" in <共享目录>/内容/mivo.ini.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/text.hpp"
#include "fetcher/fetcher_settings.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {
namespace {

using std::chrono::milliseconds;

TEST(ContentWeatherSite, TheSharedContentSetsItForEveryPc) {
    test::TempDir share;
    const auto content = share.Path() / PathFromUtf8("内容");
    std::filesystem::create_directories(content);
    EXPECT_EQ(ContentWeatherSite(share.Path(), milliseconds(2000)), std::nullopt);
    test::WriteUtf16Text(content / "mivo.ini", "[mivo]\r\n网吧名称=星光\r\n");
    EXPECT_EQ(ContentWeatherSite(share.Path(), milliseconds(2000)), std::nullopt);
    test::WriteUtf16Text(content / "mivo.ini", "[mivo]\r\n天气网址=http://127.0.0.1:8080/\r\n");
    EXPECT_EQ(ContentWeatherSite(share.Path(), milliseconds(2000)), "http://127.0.0.1:8080/");
    // No shared folder, or one that is not there: the PC's own setting.
    EXPECT_EQ(ContentWeatherSite({}, milliseconds(2000)), std::nullopt);
    EXPECT_EQ(ContentWeatherSite(share.Path() / "gone", milliseconds(2000)), std::nullopt);
}

#ifndef _WIN32
TEST(ContentWeatherSite, LinksInTheContentAreNotFollowed) {
    test::TempDir share;
    test::TempDir elsewhere;
    test::WriteBytes(elsewhere.Path() / "mivo.ini", "[mivo]\n天气网址=http://127.0.0.1:1\n");
    // 内容 a link to a folder, then a folder whose mivo.ini is a link.
    const auto content = share.Path() / PathFromUtf8("内容");
    std::filesystem::create_directory_symlink(elsewhere.Path(), content);
    EXPECT_EQ(ContentWeatherSite(share.Path(), milliseconds(2000)), std::nullopt);
    std::filesystem::remove(content);
    std::filesystem::create_directories(content);
    std::filesystem::create_symlink(elsewhere.Path() / "mivo.ini", content / "mivo.ini");
    EXPECT_EQ(ContentWeatherSite(share.Path(), milliseconds(2000)), std::nullopt);
}
#endif

}  // namespace
}  // namespace mivo::fetcher
