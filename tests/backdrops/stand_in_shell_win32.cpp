// Stands in for the shell's desktop in the icon-backdrop tests: a real comctl32 list view titled
// "FolderView" under a "SHELLDLL_DefView", itself under "Progman" or an untitled "WorkerW", with
// items at the positions given on the command line.
//
//   mivo_stand_in_shell <progman|workerw|progman-hung> <ready event name> [x,y ...]
//
// It sets the named event once the items sit at their positions, then runs until it is ended.
// "progman-hung" is a shell that stops answering: once ready, it sleeps instead of handling its
// messages, for longer than any test waits.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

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

// A desktop view with its list view; the items get their positions after the first paint, since
// the list view arranges its items when it is first painted.
HWND CreateDesktopView(HWND top, const std::vector<POINT>& positions) {
    const HWND defView = CreatePlain(L"SHELLDLL_DefView", L"", top);
    const HWND listView =
        CreateWindowExW(0, WC_LISTVIEWW, L"FolderView", WS_CHILD | WS_VISIBLE | LVS_ICON, 0, 0,
                        1024, 768, defView, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::wstring text = L"item " + std::to_wstring(i);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    UpdateWindow(listView);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        POINT point = positions[i];
        SendMessageW(listView, LVM_SETITEMPOSITION32, i, reinterpret_cast<LPARAM>(&point));
    }
    return listView;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 3) return 2;
    const std::wstring layout = argv[1];
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    std::vector<POINT> positions;
    for (int i = 3; i < count; ++i) {
        POINT point{};
        if (swscanf(argv[i], L"%ld,%ld", &point.x, &point.y) == 2) positions.push_back(point);
    }
    LocalFree(argv);

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterPlainClass(L"Progman");
    RegisterPlainClass(L"WorkerW");
    RegisterPlainClass(L"SHELLDLL_DefView");

    HWND top = nullptr;
    if (layout == L"workerw") {
        // The view's WorkerW, then two that must be passed over: created later, they come first
        // in the window search. A titled WorkerW is never taken, even with a view under it.
        top = CreatePlain(L"WorkerW", L"", nullptr);
        CreateDesktopView(top, positions);
        CreateDesktopView(CreatePlain(L"WorkerW", L"Titled", nullptr), {{999, 999}});
        CreatePlain(L"WorkerW", L"", nullptr);
    } else {
        top = CreatePlain(L"Progman", L"Program Manager", nullptr);
        CreateDesktopView(top, positions);
    }
    SetEvent(ready);
    CloseHandle(ready);
    if (layout == L"progman-hung") Sleep(120000);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
