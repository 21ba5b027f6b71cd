#include <windows.h>
#include <commctrl.h>

#include "platform/desktop_icons.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {
namespace {

// Exactly the rights the exchange needs: reserve, write (the list view writes) and read.
constexpr DWORD kShellProcessRights = PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE;
constexpr SIZE_T kRemoteBlockSize = 4096;

// Committed read/write memory inside another process, released with the object.
class RemoteBlock {
  public:
    RemoteBlock(const UniqueHandle& process, SIZE_T size)
        : process_(process),
          address_(VirtualAllocEx(process.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE)) {}
    ~RemoteBlock() {
        if (address_ != nullptr) VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    void* address() const { return address_; }
    explicit operator bool() const { return address_ != nullptr; }

  private:
    const UniqueHandle& process_;
    void* address_;
};

// Newer shells move the desktop's view under an untitled "WorkerW" window. The empty title
// matches untitled windows only. When no WorkerW has a view, the last search has no parent and,
// like every window search without a parent, runs among the top-level windows.
HWND FindListViewUnderWorkerW() {
    HWND view = nullptr;
    for (HWND worker = FindWindowExW(nullptr, nullptr, L"WorkerW", L""); worker != nullptr;
         worker = FindWindowExW(nullptr, worker, L"WorkerW", L"")) {
        view = FindWindowExW(worker, nullptr, L"SHELLDLL_DefView", nullptr);
        if (view != nullptr) break;
    }
    return FindWindowExW(view, nullptr, L"SysListView32", L"FolderView");
}

// The classic desktop: Progman > SHELLDLL_DefView > SysListView32 (class names ignore case).
HWND FindListViewUnderProgman() {
    const HWND progman = FindWindowW(L"progman", nullptr);
    const HWND view = FindWindowExW(progman, nullptr, L"shelldll_defview", nullptr);
    return FindWindowExW(view, nullptr, L"syslistview32", nullptr);
}

HWND FindDesktopListView() {
    const HWND listView = FindListViewUnderWorkerW();
    return listView != nullptr ? listView : FindListViewUnderProgman();
}

}  // namespace

std::vector<IconPosition> ReadDesktopIconPositions() {
    std::vector<IconPosition> positions;
    const HWND listView = FindDesktopListView();
    if (listView == nullptr) return positions;

    const auto count = static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
    DWORD processId = 0;
    GetWindowThreadProcessId(listView, &processId);
    const UniqueHandle process(OpenProcess(kShellProcessRights, FALSE, processId));
    if (!process) return positions;
    const RemoteBlock block(process, kRemoteBlockSize);
    if (!block) return positions;

    // The list view writes each POINT into the block in its own process; it is read back from
    // there.
    for (int item = 0; item < count; ++item) {
        const LRESULT answered =
            SendMessageW(listView, LVM_GETITEMPOSITION, static_cast<WPARAM>(item),
                         reinterpret_cast<LPARAM>(block.address()));
        POINT point{};
        SIZE_T read = 0;
        const BOOL copied =
            ReadProcessMemory(process.get(), block.address(), &point, sizeof point, &read);
        if (answered == 0 || !copied || read != sizeof point) continue;
        positions.push_back({static_cast<int>(point.x), static_cast<int>(point.y)});
    }
    return positions;
}

}  // namespace mivo::platform
