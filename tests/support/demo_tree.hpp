#pragma once
// The demo kit and a program copied into a fresh folder, as an installed tree.

#include <filesystem>
#include <string_view>

#include "tests/support/test_support.hpp"

namespace mivo::test {

class DemoTree {
  public:
    // kit and program are UTF-8 paths, as the build hands them to the tests.
    DemoTree(std::string_view kit, std::string_view program);

    const std::filesystem::path& Path() const { return dir_.Path(); }
    const std::filesystem::path& Program() const { return program_; }

  private:
    TempDir dir_;
    std::filesystem::path program_;
};

}  // namespace mivo::test
