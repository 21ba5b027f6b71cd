// Stands in for the shell's desktop in the icon-backdrop tests: a real comctl32 list view titled
// "FolderView" under a "SHELLDLL_DefView", itself under "Progman" or an untitled "WorkerW", with
// items at the positions given on the command line.
//
//   mivo_stand_in_shell <layout> <ready event name> [--view-after=MS] [--rest-after=MS] [x,y ...]
//
// Layouts: "progman" (the classic desktop), "workerw" (the view under a top-level WorkerW, Windows
// 8 to 11 23H2), "progman-24h2" (Windows 11 24H2: the view under Progman again, beside a WorkerW
// that is Progman's child), "progman-hung" (a shell that stops answering: once ready, it sleeps
// instead of handling its messages, for longer than any test waits).
// It sets the named event once the items sit at their positions, then runs until it is ended.
// A shell still starting: --view-after makes the desktop only after MS milliseconds, and
// --rest-after shows the first item at once and the others MS milliseconds later; either sets the
// event as soon as the program runs.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <commctrl.h>
#include <shellapi.h>

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && GetParent(window) == nullptr) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPlainClass(const wchar_t* name) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

HWND CreatePlain(const wchar_t* className, const wchar_t* title, HWND parent) {
    const DWORD style = (parent != nullptr ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
    return CreateWindowExW(0, className, title, style, 0, 0, 1024, 768, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Items at the positions, numbered from first; positions are set after the list view's first
// paint, since it arranges its items when it is first painted.
void AddItems(HWND listView, const std::vector<POINT>& positions, std::size_t first) {
    for (std::size_t i = first; i < positions.size(); ++i) {
        std::wstring text = L"item " + std::to_wstring(i);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    UpdateWindow(listView);
    for (std::size_t i = first; i < positions.size(); ++i) {
        POINT point = positions[i];
        SendMessageW(listView, LVM_SETITEMPOSITION32, i, reinterpret_cast<LPARAM>(&point));
    }
}

// A desktop view with its list view, holding the first `count` of the positions.
HWND CreateDesktopView(HWND top, const std::vector<POINT>& positions, std::size_t count) {
    const HWND defView = CreatePlain(L"SHELLDLL_DefView", L"", top);
    const HWND listView =
        CreateWindowExW(0, WC_LISTVIEWW, L"FolderView", WS_CHILD | WS_VISIBLE | LVS_ICON, 0, 0,
                        1024, 768, defView, nullptr, GetModuleHandleW(nullptr), nullptr);
    const std::vector<POINT> shown(positions.begin(),
                                   positions.begin() + std::min(count, positions.size()));
    AddItems(listView, shown, 0);
    return listView;
}

HWND CreateDesktopView(HWND top, const std::vector<POINT>& positions) {
    return CreateDesktopView(top, positions, positions.size());
}

// The desktop's windows in the layout; returns the list view that holds the positions.
HWND CreateDesktop(const std::wstring& layout, const std::vector<POINT>& positions,
                   std::size_t shownAtFirst) {
    if (layout == L"workerw") {
        // The view's WorkerW, then two that must be passed over: created later, they come first
        // in the window search. A titled WorkerW is never taken, even with a view under it.
        const HWND listView =
            CreateDesktopView(CreatePlain(L"WorkerW", L"", nullptr), positions, shownAtFirst);
        CreateDesktopView(CreatePlain(L"WorkerW", L"Titled", nullptr), {{999, 999}});
        CreatePlain(L"WorkerW", L"", nullptr);
        return listView;
    }
    const HWND progman = CreatePlain(L"Progman", L"Program Manager", nullptr);
    const HWND listView = CreateDesktopView(progman, positions, shownAtFirst);
    // 24H2: the WorkerW that draws the wallpaper is a child of Progman, after the view; no
    // top-level WorkerW is left.
    if (layout == L"progman-24h2") CreatePlain(L"WorkerW", L"", progman);
    return listView;
}

// "--name=MS": MS; otherwise nothing.
std::optional<DWORD> Milliseconds(const std::wstring& argument, const std::wstring& name) {
    const std::wstring prefix = name + L"=";
    if (argument.rfind(prefix, 0) != 0) return std::nullopt;
    return static_cast<DWORD>(std::stoul(argument.substr(prefix.size())));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 3) return 2;
    const std::wstring layout = argv[1];
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    std::vector<POINT> positions;
    std::optional<DWORD> viewAfter;
    std::optional<DWORD> restAfter;
    for (int i = 3; i < count; ++i) {
        const std::wstring argument = argv[i];
        POINT point{};
        if (const auto ms = Milliseconds(argument, L"--view-after")) {
            viewAfter = ms;
        } else if (const auto later = Milliseconds(argument, L"--rest-after")) {
            restAfter = later;
        } else if (swscanf(argv[i], L"%ld,%ld", &point.x, &point.y) == 2) {
            positions.push_back(point);
        }
    }
    LocalFree(argv);

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterPlainClass(L"Progman");
    RegisterPlainClass(L"WorkerW");
    RegisterPlainClass(L"SHELLDLL_DefView");

    const bool starting = viewAfter || restAfter;
    if (starting) SetEvent(ready);
    if (viewAfter) Sleep(*viewAfter);
    const HWND listView = CreateDesktop(layout, positions, restAfter ? 1 : positions.size());
    if (!starting) SetEvent(ready);
    CloseHandle(ready);
    if (layout == L"progman-hung") Sleep(120000);
    // The rest of the items, added while the view answers messages meanwhile.
    if (restAfter) SetTimer(nullptr, 0, *restAfter, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
            KillTimer(nullptr, message.wParam);
            AddItems(listView, positions, 1);
            continue;
        }
        DispatchMessageW(&message);
    }
    return 0;
}
