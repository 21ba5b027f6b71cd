/*
 * Converts between UTF-8 and Windows code pages by way of UTF-16, the form the system's conversion
 * functions translate to and from. Each direction asks the system twice, first for the length and
 * then for the text.
 */
#include "platform/ansi_text.hpp"

#include <windows.h>

#include <climits>

#include "platform/win32_text.hpp"

namespace mivo::platform {

namespace {

std::string DecodeCodePage(UINT codePage, std::string_view bytes) {
    // The system takes lengths as int, so larger input gives an empty result instead of a cut one.
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return Narrow(wide);
}

constexpr UINT kGb18030CodePage = 54936;
constexpr UINT kGbkCodePage = 936;

}  // namespace

std::string DecodeAnsiText(std::string_view bytes) { return DecodeCodePage(CP_ACP, bytes); }

std::string DecodeGb18030Text(std::string_view bytes) {
    // Wine has no GB18030 tables; GBK, the part pages use, it has.
    const std::string text = DecodeCodePage(kGb18030CodePage, bytes);
    // An unsupported code page gives length 0 and so empty text, which is the sign to try 936;
    // empty input just comes out empty twice.
    return text.empty() ? DecodeCodePage(kGbkCodePage, bytes) : text;
}

std::string EncodeAnsiText(std::string_view utf8) {
    const std::wstring wide = Widen(utf8);
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace mivo::platform
