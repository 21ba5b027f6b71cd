#pragma once
// The recording stand-in for the web browser (recording_browser.cpp), put where the platform's
// "open an address" looks for the browser, for as long as this object lives:
// - Linux: a copy named "xdg-open" in a folder placed first in PATH.
// - Windows (Wine): the open command of the http and https protocols in HKEY_CLASSES_ROOT, where
//   ShellExecuteW looks it up (Wine's own default hands addresses to winebrowser). The
//   registration stays in the test prefix; the stand-in records only while
//   MIVO_TEST_BROWSER_LOG is set, so it is harmless to every other test.
// Programs started by the test inherit the setting through the environment.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.hpp"

namespace mivo::test {

class BrowserStandIn {
  public:
    BrowserStandIn();
    ~BrowserStandIn();
    BrowserStandIn(const BrowserStandIn&) = delete;
    BrowserStandIn& operator=(const BrowserStandIn&) = delete;

    // The addresses opened so far. The browser starts without anyone waiting for it, so this
    // waits until at least `expected` have arrived (or the time is up), then a little longer to
    // catch any that should not be there.
    std::vector<std::string> OpenedAddresses(std::size_t expected);

  private:
    TempDir folder_;
    std::filesystem::path log_;
    std::string savedPath_;
};

}  // namespace mivo::test
