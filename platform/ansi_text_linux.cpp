#include "platform/ansi_text.hpp"

#include <cerrno>

#include <iconv.h>

#include "common/text.hpp"

namespace mivo::platform {
namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

  private:
    iconv_t handle_;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Converts bytes from one encoding to another; a byte that does not convert (a damaged sequence,
// one cut short at the end) becomes badByte and conversion goes on after it. When iconv lacks
// the conversion, the result is unusable.
std::string Convert(const char* to, const char* from, std::string_view bytes,
                    std::string_view badByte, std::string_view unusable) {
    const Converter converter(to, from);
    if (!converter.Valid()) return std::string(unusable);
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        out += badByte;  // EILSEQ or EINVAL
        ++in;
        --inLeft;
    }
    return out;
}

// GB18030 covers every code point, so only damaged byte sequences fail: U+FFFD each.
std::string DecodeGb18030(std::string_view bytes) {
    return Convert("UTF-8", "GB18030", bytes, kReplacement, kReplacement);
}

// Valid UTF-8 always converts; a byte that is not UTF-8 becomes "?", as Windows writes a
// character its code page lacks.
std::string EncodeGb18030(std::string_view utf8) {
    return Convert("GB18030", "UTF-8", utf8, "?", utf8);
}

}  // namespace

std::string DecodeAnsiText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return DecodeGb18030(bytes);
}

std::string DecodeGb18030Text(std::string_view bytes) { return DecodeGb18030(bytes); }

std::string EncodeAnsiText(std::string_view utf8) { return EncodeGb18030(utf8); }

}  // namespace mivo::platform
