/*
 * Checks that addresses passed to the browser arrive unchanged, and that a local path becomes a
 * file address with its blanks escaped.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/browser.hpp"
#include "tests/support/browser_stand_in.hpp"

namespace mivo::test {
namespace {

TEST(OpenInBrowser, HandsTheAddressToTheBrowserWithoutWaitingForIt) {
    BrowserStandIn browser;
    // The & must arrive as part of the one address; a shell given it unquoted would end the
    // command there.
    platform::OpenInBrowser("https://mivo.example.org/help?a=1&b=2");
    platform::OpenInBrowser("http://127.0.0.1:8080/x");
    // Two browsers started one after the other may record in either order.
    std::vector<std::string> opened = browser.OpenedAddresses(2);
    std::sort(opened.begin(), opened.end());
    // Sorted bytewise, "http:" comes before "https", as ':' (0x3A) is less than 's' (0x73).
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:8080/x",
                                                "https://mivo.example.org/help?a=1&b=2"}));
}

TEST(FileAddress, EscapesWhatAnAddressCannotHoldAsItIs) {
#ifdef _WIN32
    // The third slash is added before the drive letter; on Linux it is the path's own first one.
    EXPECT_EQ(platform::FileAddress(L"C:\\mivo\\help\\weather.html"),
              "file:///C:/mivo/help/weather.html");
    const std::string address = platform::FileAddress(L"C:\\网吧 mivo\\help\\weather.html");
#else
    EXPECT_EQ(platform::FileAddress("/opt/mivo/help/weather.html"),
              "file:///opt/mivo/help/weather.html");
    const std::string address = platform::FileAddress("/opt/网吧 mivo/help/weather.html");
#endif
    EXPECT_TRUE(address.starts_with("file:///")) << address;
    // Only the blank's escape is pinned, not the form 网吧 takes.
    EXPECT_NE(address.find("%20mivo/help/weather.html"), std::string::npos) << address;
    EXPECT_EQ(address.find(' '), std::string::npos) << address;
}

}  // namespace
}  // namespace mivo::test
