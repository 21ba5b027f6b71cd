#include <gtest/gtest.h>

#include <algorithm>

#include "platform/browser.hpp"
#include "tests/weather/browser_stand_in.hpp"

namespace mivo::test {
namespace {

TEST(OpenInBrowser, HandsTheAddressToTheBrowserWithoutWaitingForIt) {
    BrowserStandIn browser;
    platform::OpenInBrowser("https://mivo.example.org/help?a=1&b=2");
    platform::OpenInBrowser("http://127.0.0.1:8080/x");
    // Two browsers started one after the other may record in either order.
    std::vector<std::string> opened = browser.OpenedAddresses(2);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:8080/x",
                                                "https://mivo.example.org/help?a=1&b=2"}));
}

}  // namespace
}  // namespace mivo::test
