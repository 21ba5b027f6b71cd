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

}  // namespace
}  // namespace mivo::platform
