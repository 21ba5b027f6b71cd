#include "platform/desktop_icons.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <commctrl.h>

#include "platform/win32_handle.hpp"

namespace mivo::platform {
namespace {

// Exactly the rights the exchange needs: reserve, write (the list view writes) and read.
constexpr DWORD kShellProcessRights = PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE;
constexpr SIZE_T kRemoteBlockSize = 4096;
// The whole read, every message included. A shell that hangs must not hold the logon: past this
// the icons get no backdrops.
constexpr std::chrono::milliseconds kShellAnswerTime{3000};
// A shell still starting: how often its icon view is looked for, and how long its item count must
// stay the same before the view counts as filled (Explorer fills it some moments after making it).
constexpr std::chrono::milliseconds kViewLookInterval{150};
constexpr std::chrono::milliseconds kViewSettleTime{500};
// A view found at the run's start is taken as filled at once when the shell's thread that owns it
// has run for this long: Explorer makes its desktop within a second of starting that thread and
// fills it within the settle time after, so such a view was filled before the run began (every
// logon after the first in a session, and most where Explorer is up first).
constexpr std::chrono::milliseconds kSettledViewThreadAge =
    std::chrono::seconds(1) + kViewSettleTime;
// One look at the item count; a view that does not answer in time is there all the same.
constexpr UINT kCountAnswerMilliseconds = 1000;
constexpr long long kCountUnanswered = -1;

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
// Windows 11 24H2 has it so again, its WorkerW a child of Progman beside the view rather than a
// top-level window, which the WorkerW search above does not look into.
HWND FindListViewUnderProgman() {
    const HWND progman = FindWindowW(L"progman", nullptr);
    const HWND view = FindWindowExW(progman, nullptr, L"shelldll_defview", nullptr);
    return FindWindowExW(view, nullptr, L"syslistview32", nullptr);
}

HWND FindDesktopListView() {
    const HWND listView = FindListViewUnderWorkerW();
    return listView != nullptr ? listView : FindListViewUnderProgman();
}

// Messages to the shell's list view, all answered within one time limit. Once a message is not
// answered in time, or at all, the shell is taken as hung and nothing more is sent.
class ShellMessenger {
  public:
    explicit ShellMessenger(HWND listView)
        : listView_(listView), deadline_(std::chrono::steady_clock::now() + kShellAnswerTime) {}

    // The list view's answer, or nothing when it did not answer in time.
    std::optional<LRESULT> Send(UINT message, WPARAM wParam, LPARAM lParam) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        const auto left = duration_cast<milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(listView_, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                static_cast<UINT>(left.count()), &answer) == 0) {
            return std::nullopt;
        }
        return static_cast<LRESULT>(answer);
    }

  private:
    HWND listView_;
    std::chrono::steady_clock::time_point deadline_;
};

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The "Shell" value under root's Winlogon key; nothing when it is missing or blank.
std::optional<std::wstring> WinlogonShell(HKEY root) {
    constexpr const wchar_t* kWinlogon =
        L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    DWORD size = 0;
    if (RegGetValueW(root, kWinlogon, L"Shell", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(root, kWinlogon, L"Shell", RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(value.find(L'\0'));
    if (value.find_first_not_of(L" \t") == std::wstring::npos) return std::nullopt;
    return value;
}

// Whether a shell command line starts Explorer: its program, quoted or not, with or without a
// folder, is explorer.exe.
bool StartsExplorer(std::wstring_view command) {
    command.remove_prefix(std::min(command.find_first_not_of(L" \t"), command.size()));
    std::wstring_view program;
    if (command.starts_with(L'"')) {
        command.remove_prefix(1);
        program = command.substr(0, command.find(L'"'));
    } else {
        program = command.substr(0, command.find_first_of(L" \t,"));
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) program.remove_prefix(slash + 1);
    return EqualIgnoringCase(program, L"explorer.exe") || EqualIgnoringCase(program, L"explorer");
}

// Winlogon starts the user's own shell, else the machine's, else Explorer.
bool ExplorerIsTheShell() {
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (const auto shell = WinlogonShell(root)) return StartsExplorer(*shell);
    }
    return true;
}

// The item count of a list view; kCountUnanswered when it does not answer in time.
long long ItemCount(HWND listView) {
    DWORD_PTR count = 0;
    if (SendMessageTimeoutW(listView, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG,
                            kCountAnswerMilliseconds, &count) == 0) {
        return kCountUnanswered;
    }
    return static_cast<long long>(count);
}

// The item count of the desktop's icon view; nothing while there is no view.
std::optional<long long> IconViewItemCount() {
    const HWND listView = FindDesktopListView();
    if (listView == nullptr) return std::nullopt;
    return ItemCount(listView);
}

// How long the thread that owns the window has run; nothing when that can't be told.
std::optional<std::chrono::milliseconds> WindowThreadAge(HWND window) {
    const DWORD threadId = GetWindowThreadProcessId(window, nullptr);
    if (threadId == 0) return std::nullopt;
    const UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!thread || !GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
        return std::nullopt;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {  // 100 ns each
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return std::chrono::milliseconds((ticks(now) - ticks(created)) / 10000);
}

// The first look at the desktop: its icon view's item count, and whether the view is evidently
// filled already (see kSettledViewThreadAge). A view that did not answer, or has no items yet (a
// slow shell that made its desktop but has not begun to fill it), is never taken as filled.
struct FirstLook {
    std::optional<long long> count;
    bool filled = false;
};

FirstLook LookAtTheDesktop() {
    const HWND listView = FindDesktopListView();
    if (listView == nullptr) return {};
    const long long count = ItemCount(listView);
    const auto age = WindowThreadAge(listView);
    return {count, count > 0 && age && *age >= kSettledViewThreadAge};
}

// "15 s", "1.5 s".
std::string SecondsText(std::chrono::milliseconds time) {
    const long long tenths = time.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

}  // namespace

DesktopIconWatch::DesktopIconWatch(std::chrono::milliseconds bound)
    : start_(Clock::now()), bound_(bound), waitForView_(ExplorerIsTheShell()) {
    if (!waitForView_) return;
    const FirstLook first = LookAtTheDesktop();
    Look(first.count);
    filledAtStart_ = first.filled;
}

void DesktopIconWatch::Look(std::optional<long long> count) {
    if (count == count_) return;
    count_ = count;
    countSince_ = Clock::now();
}

DesktopIconsFound DesktopIconWatch::ReadWhenSettled() {
    if (!waitForView_) return {ReadDesktopIconPositions(), {}};
    const Clock::time_point deadline = start_ + bound_;
    // A view filled before the run is read at once, unless its count has changed since the first
    // look: then it is being filled after all, and waited for as any other.
    if (filledAtStart_ && IconViewItemCount() == count_) return {ReadDesktopIconPositions(), {}};
    for (;;) {
        Look(IconViewItemCount());
        const Clock::time_point now = Clock::now();
        // A view still filling at the bound is read as it is: some backdrops rather than none.
        if (count_ && (now - countSince_ >= kViewSettleTime || now >= deadline)) {
            return {ReadDesktopIconPositions(), {}};
        }
        if (now >= deadline)
            return {{}, "the desktop had no icon view after " + SecondsText(bound_)};
        // The next look when the count may change, and no later than the moment it has stayed
        // the same for the settle time.
        Clock::time_point next = std::min(now + kViewLookInterval, deadline);
        if (count_) next = std::min(next, countSince_ + kViewSettleTime);
        std::this_thread::sleep_until(next);
    }
}

std::vector<IconPosition> ReadDesktopIconPositions() {
    std::vector<IconPosition> positions;
    const HWND listView = FindDesktopListView();
    if (listView == nullptr) return positions;

    ShellMessenger shell(listView);
    const std::optional<LRESULT> count = shell.Send(LVM_GETITEMCOUNT, 0, 0);
    if (!count) return positions;
    DWORD processId = 0;
    GetWindowThreadProcessId(listView, &processId);
    const UniqueHandle process(OpenProcess(kShellProcessRights, FALSE, processId));
    if (!process) return positions;
    const RemoteBlock block(process, kRemoteBlockSize);
    if (!block) return positions;

    // The list view writes each POINT into the block in its own process; it is read back from
    // there.
    for (int item = 0; item < static_cast<int>(*count); ++item) {
        const std::optional<LRESULT> answered =
            shell.Send(LVM_GETITEMPOSITION, static_cast<WPARAM>(item),
                       reinterpret_cast<LPARAM>(block.address()));
        if (!answered) return {};  // a hung shell: no backdrops rather than some
        POINT point{};
        SIZE_T read = 0;
        const BOOL copied =
            ReadProcessMemory(process.get(), block.address(), &point, sizeof point, &read);
        if (*answered == 0 || !copied || read != sizeof point) continue;
        positions.push_back({static_cast<int>(point.x), static_cast<int>(point.y)});
    }
    return positions;
}

}  // namespace mivo::platform
