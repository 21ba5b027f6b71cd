#pragma once
// Speed devices of the Linux canvas' fonts: the system's font configuration read on a thread of
// its own while the background is drawn (the first text would otherwise wait for its parsing and
// font cache loading), and the description of the installed fonts that texts kept from an
// earlier run hold for (kept_texts.hpp), which is checked without reading the configuration.

#include <string>
#include <string_view>
#include <thread>

namespace mivo::platform {

class FontSetup {
  public:
    // Starts the thread; without a thread to be had, the first text reads the configuration.
    FontSetup() noexcept;
    // Returns once the configuration is read (at once when no thread was started).
    void Await();

  private:
    std::jthread thread_;
};

// The installed fonts as a text may depend on them: the versions of the text libraries, the
// variables that point fontconfig elsewhere, and the modification stamp of every configuration
// file and font folder fontconfig reads (and of the user's own places, there or not). Reads the
// configuration first when it is not yet.
std::string DescribeInstalledFonts();

// Whether the fonts are still as the description says, by looking at the files and folders it
// names only.
bool InstalledFontsAre(std::string_view description);

}  // namespace mivo::platform
