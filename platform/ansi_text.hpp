#pragma once
// Text files without a byte-order mark, in the encoding a café PC's own tools write them.

#include <string>
#include <string_view>

namespace mivo::platform {

// Decodes bytes that carry no byte-order mark into UTF-8.
// Windows: the system's ANSI code page (936 on a Chinese system).
// Linux: UTF-8 when the bytes are valid UTF-8, else GB18030 (the superset of code page 936);
// bytes that are neither become U+FFFD.
std::string DecodeAnsiText(std::string_view bytes);

// Decodes GB18030 (and so GBK and GB2312, which it extends) into UTF-8, whatever the system's
// code page is: for a web page that says it is in one of them. Damaged sequences become U+FFFD.
std::string DecodeGb18030Text(std::string_view bytes);

// The other way: UTF-8 text in that encoding, for a file that is kept in it. Windows: the ANSI
// code page, a character it lacks as the system writes it ("?"). Linux: GB18030, which holds
// every character.
std::string EncodeAnsiText(std::string_view utf8);

}  // namespace mivo::platform
