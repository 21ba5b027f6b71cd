// A stand-in for the shell's IDesktopWallpaper, an in-process COM server that a test registers for
// CLSID_DesktopWallpaper in the machine's classes (Wine has no IDesktopWallpaper of its own). How
// it behaves is read from the environment of the process that loads it:
//   MIVO_STAND_IN_WALLPAPER      "refuse": SetWallpaper fails with E_FAIL, as Windows 11 24H2 may
//                                after a logoff; "other": it succeeds but GetWallpaper reports
//                                another picture; anything else: it keeps and reports the picture.
//   MIVO_STAND_IN_WALLPAPER_LOG  a file each call's name is appended to.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include <shobjidl.h>

namespace {

// The number of living StandInWallpaper objects, counted in their constructor and destructor and
// read by DllCanUnloadNow.
LONG objects = 0;
// It belongs to the DLL and not to one object, so a picture set through one instance is reported
// by the next one in the same process.
std::wstring wallpaper;  // what SetWallpaper was given, for every monitor

// On success the length excludes the closing null; when the buffer is too small it is the size
// needed, null included. A value of 259 characters fits and returns 259, one of 260 returns 261
// and is read as empty, just like a missing variable.
std::wstring Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// Logging must not change how a call ends, so a log that is not named or cannot be opened is
// passed over in silence.
void Record(const char* call) {
    const std::wstring log = Variable(L"MIVO_STAND_IN_WALLPAPER_LOG");
    if (log.empty()) return;
    // Append access alone makes each write land at the end of the file. Sharing lets a test read
    // the log, or another process add to it, while it is open here.
    const HANDLE file =
        CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string line = std::string(call) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

// By COM's rules the caller frees a returned string with CoTaskMemFree, so it has to come from
// CoTaskMemAlloc.
HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // One more character for the closing null: with the 2-byte wchar_t of Windows, "abc" takes 8
    // bytes and an empty text 2.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// The one monitor this desktop reports. SetWallpaper and GetWallpaper ignore the monitor they are
// given, so the name is not checked against anything.
constexpr const wchar_t* kMonitor = L"\\\\?\\DISPLAY#StandIn#1";

// Behaves as a desktop with a single monitor. The mode is read from the environment at each call,
// not stored at creation, and the methods a test has no use for answer E_NOTIMPL, since a class
// that left one undefined could not be instantiated.
class StandInWallpaper final : public IDesktopWallpaper {
  public:
    StandInWallpaper() { InterlockedIncrement(&objects); }
    ~StandInWallpaper() { InterlockedDecrement(&objects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDesktopWallpaper)) {
            *object = static_cast<IDesktopWallpaper*>(this);
            // The pointer handed out carries a reference of its own, which the caller releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local variable because the object, and references_ with it, may
        // be gone by the return.
        const ULONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetWallpaper(LPCWSTR, LPCWSTR picture) override {
        // Logged before the mode is looked at, so a refused call shows in the log too. A refusal
        // leaves the earlier picture in place.
        Record("SetWallpaper");
        if (Variable(L"MIVO_STAND_IN_WALLPAPER") == L"refuse") return E_FAIL;
        wallpaper = picture != nullptr ? picture : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWallpaper(LPCWSTR, LPWSTR* picture) override {
        Record("GetWallpaper");
        if (Variable(L"MIVO_STAND_IN_WALLPAPER") == L"other") {
            return CopyOut(L"C:\\Windows\\Web\\Wallpaper\\Windows\\img0.jpg", picture);
        }
        return CopyOut(wallpaper, picture);
    }
    HRESULT STDMETHODCALLTYPE GetMonitorDevicePathAt(UINT index, LPWSTR* monitor) override {
        // Index 0 is the single valid one, in step with the count of 1 below.
        if (index != 0) return E_INVALIDARG;
        return CopyOut(kMonitor, monitor);
    }
    HRESULT STDMETHODCALLTYPE GetMonitorDevicePathCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMonitorRECT(LPCWSTR, RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(COLORREF*) override { return E_NOTIMPL; }
    // The position is logged and accepted but not kept, so GetPosition has nothing to report.
    HRESULT STDMETHODCALLTYPE SetPosition(DESKTOP_WALLPAPER_POSITION) override {
        Record("SetPosition");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(DESKTOP_WALLPAPER_POSITION*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSlideshow(IShellItemArray*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSlideshow(IShellItemArray**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS, UINT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSlideshowOptions(DESKTOP_SLIDESHOW_OPTIONS*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvanceSlideshow(LPCWSTR, DESKTOP_SLIDESHOW_DIRECTION) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(DESKTOP_SLIDESHOW_STATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Enable(WINBOOL) override { return E_NOTIMPL; }

  private:
    // Starts at 1 for the creator, which is CreateInstance; it gives that reference up before it
    // returns.
    LONG references_ = 1;
};

// A single static instance serves every request, so its reference counts are constants and
// QueryInterface needs no AddRef.
class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static: lives with the DLL
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The nothrow form turns a failed allocation into an error code, as no C++ exception may
        // cross a COM call.
        auto* wallpaperObject = new (std::nothrow) StandInWallpaper();
        if (wallpaperObject == nullptr) return E_OUTOFMEMORY;
        const HRESULT result = wallpaperObject->QueryInterface(id, object);
        // If QueryInterface succeeded, the count goes from 2 to 1 and the caller holds the last
        // reference. If it failed, the count goes from 1 to 0 and the object deletes itself, so
        // both ways end without a leak.
        wallpaperObject->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

// COM calls this after loading the DLL, and then asks the returned factory for the object through
// CreateInstance.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID interfaceId,
                                                    void** object) {
    if (!IsEqualCLSID(id, CLSID_DesktopWallpaper)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(interfaceId, object);
}

// S_FALSE keeps the DLL loaded while an object lives, since its code and the stored picture would
// go with it. The static factory is not counted.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects == 0 ? S_OK : S_FALSE; }
