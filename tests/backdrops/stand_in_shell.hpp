#pragma once
// Windows tests only: runs mivo_stand_in_shell for as long as the object lives.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace mivo::test {

class StandInShell {
  public:
    StandInShell(const std::string& layout, const std::vector<std::pair<int, int>>& positions);
    ~StandInShell();
    StandInShell(const StandInShell&) = delete;
    StandInShell& operator=(const StandInShell&) = delete;

    // Handles open in the test's own process.
    static DWORD OwnHandleCount();
    // Committed private 4096-byte read/write regions in the stand-in: what a remote block leaves.
    int RemoteBlockCount() const;

  private:
    PROCESS_INFORMATION process_{};
};

}  // namespace mivo::test
