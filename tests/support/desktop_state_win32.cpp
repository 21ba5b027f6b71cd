#include "tests/support/desktop_state.hpp"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "platform/win32_text.hpp"

namespace mivo::test {

std::optional<std::string> DesktopRegistryValue(const std::string& name) {
    wchar_t buffer[1024] = {};
    // RegGetValueW counts this size in bytes, so it is the whole array and not its 1024
    // characters; a longer value fails and reads as missing.
    DWORD size = sizeof buffer;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", platform::Widen(name).c_str(),
                     RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return platform::Narrow(buffer);
}

std::string CurrentWallpaperSetting() {
    wchar_t buffer[MAX_PATH] = {};
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0)) {
        throw std::runtime_error("SPI_GETDESKWALLPAPER failed");
    }
    return platform::Narrow(buffer);
}

void SetFileAttributesForTest(const std::filesystem::path& path, bool hidden, bool system) {
    // The call replaces the attributes as a set. FILE_ATTRIBUTE_NORMAL is valid only on its own,
    // so it stands for the case with both flags off.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (hidden || system)
        attributes = (hidden ? FILE_ATTRIBUTE_HIDDEN : 0) | (system ? FILE_ATTRIBUTE_SYSTEM : 0);
    if (!SetFileAttributesW(path.c_str(), attributes)) {
        throw std::runtime_error("SetFileAttributesW failed");
    }
}

namespace {

HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The key, made when missing; the caller closes it.
HKEY OpenKeyForTest(RegistryRoot root, const std::string& key) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(RootKey(root), platform::Widen(key).c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open the registry key " + key);
    }
    return opened;
}

void WriteValue(RegistryRoot root, const std::string& key, const std::string& name, DWORD type,
                const void* bytes, DWORD size) {
    const HKEY opened = OpenKeyForTest(root, key);
    const LSTATUS status = RegSetValueExW(opened, platform::Widen(name).c_str(), 0, type,
                                          static_cast<const BYTE*>(bytes), size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot set the registry value " + name);
}

void RemoveValue(RegistryRoot root, const std::string& key, const std::string& name) {
    const HKEY opened = OpenKeyForTest(root, key);
    // The result is ignored because the value may already be missing, which is the state wanted
    // here.
    RegDeleteValueW(opened, platform::Widen(name).c_str());
    RegCloseKey(opened);
}

}  // namespace

RegistryValueForTest::RegistryValueForTest(RegistryRoot root, std::string key, std::string name,
                                           std::optional<std::string> text)
    : root_(root), key_(std::move(key)), name_(std::move(name)) {
    Keep();
    if (!text) {
        RemoveValue(root_, key_, name_);
        return;
    }
    const std::wstring wide = platform::Widen(*text);
    // REG_SZ data is counted in bytes with its terminating null: "ab" gives (2 + 1) * 2 = 6.
    WriteValue(root_, key_, name_, REG_SZ, wide.c_str(),
               static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

RegistryValueForTest::RegistryValueForTest(RegistryRoot root, std::string key, std::string name,
                                           std::uint32_t number)
    : root_(root), key_(std::move(key)), name_(std::move(name)) {
    Keep();
    const DWORD value = number;
    WriteValue(root_, key_, name_, REG_DWORD, &value, sizeof value);
}

void RegistryValueForTest::Keep() {
    const HKEY opened = OpenKeyForTest(root_, key_);
    DWORD type = 0;
    DWORD size = 0;
    const std::wstring name = platform::Widen(name_);
    // With no data buffer the query returns only type and size, and its status tells a missing
    // value from a present one, even an empty one.
    existed_ =
        RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (existed_) {
        bytes_.resize(size);
        RegQueryValueExW(opened, name.c_str(), nullptr, &type, bytes_.data(), &size);
        bytes_.resize(size);
        type_ = type;
    }
    RegCloseKey(opened);
}

RegistryValueForTest::~RegistryValueForTest() {
    // existed_ chooses the way back: the saved bytes are written with their original type, or a
    // value that was absent is deleted. The key stays even if Keep created it.
    try {
        if (existed_) {
            WriteValue(root_, key_, name_, type_, bytes_.data(), static_cast<DWORD>(bytes_.size()));
        } else {
            RemoveValue(root_, key_, name_);
        }
    } catch (const std::exception&) {
        // A test's end must not throw; the next test sees the value as it was left.
    }
}

}  // namespace mivo::test
