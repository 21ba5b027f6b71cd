// Text without a byte-order mark: on Linux UTF-8 or else GB18030; on Windows (Wine under
// C.UTF-8) the ANSI code page 1252.
#include <gtest/gtest.h>

#include "platform/ansi_text.hpp"

namespace mivo::platform {
namespace {

TEST(DecodeAnsiText, TheSystemsEncodingForTextWithoutAMark) {
    EXPECT_EQ(DecodeAnsiText("plain ASCII\r\n"), "plain ASCII\r\n");
    EXPECT_EQ(DecodeAnsiText(""), "");
#ifdef _WIN32
    EXPECT_EQ(DecodeAnsiText("caf\xE9"), "café");
#else
    EXPECT_EQ(DecodeAnsiText("福州"), "福州");              // valid UTF-8 stays
    EXPECT_EQ(DecodeAnsiText("\xB8\xA3\xD6\xDD"), "福州");  // GBK, as Notepad saves it
    EXPECT_EQ(DecodeAnsiText("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");  // neither: U+FFFD, then on
#endif
}

// A page in GBK is read as GBK on every system, whatever its code page.
TEST(DecodeGb18030Text, GbkTextWhateverTheCodePage) {
    EXPECT_EQ(DecodeGb18030Text("\xB8\xA3\xD6\xDD 8\xA1\xE3"
                                "C"),
              "福州 8°C");
    EXPECT_EQ(DecodeGb18030Text("plain"), "plain");
    EXPECT_EQ(DecodeGb18030Text(""), "");
}

// A file kept in that encoding is written back in it: the bytes it was read from.
TEST(EncodeAnsiText, GivesBackTheBytesTheTextWasDecodedFrom) {
#ifdef _WIN32
    const std::string samples[] = {"plain ASCII\r\n", "caf\xE9"};
#else
    const std::string samples[] = {
        "plain ASCII\r\n", "\xB8\xA3\xD6\xDD",
        "[mivo]\r\n\xCD\xF8\xB0\xC9\xC3\xFB\xB3\xC6=\xD0\xC7\xB9\xE2\r\n"};
#endif
    for (const std::string& bytes : samples)
        EXPECT_EQ(EncodeAnsiText(DecodeAnsiText(bytes)), bytes);
    EXPECT_EQ(EncodeAnsiText(""), "");
}

}  // namespace
}  // namespace mivo::platform
