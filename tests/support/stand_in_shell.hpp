#pragma once
// Windows tests only: runs mivo_stand_in_shell for as long as the object lives.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace mivo::test {

// A shell still starting, as at logon: the desktop made only after viewAfter, or the first item
// shown at once and the others after restAfter. Zero: ready before the constructor returns.
struct ShellStart {
    int viewAfterMilliseconds = 0;
    int restAfterMilliseconds = 0;
};

class StandInShell {
  public:
    // layout: "progman", "workerw", "progman-24h2" or "progman-hung" (see
    // stand_in_shell_win32.cpp). Returns once the items sit at their positions, or, for a shell
    // still starting, once it runs.
    StandInShell(const std::string& layout, const std::vector<std::pair<int, int>>& positions,
                 ShellStart start = {});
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
