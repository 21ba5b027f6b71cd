#include <iconv.h>

#include <cerrno>

#include "common/text.hpp"
#include "platform/ansi_text.hpp"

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

// GB18030 covers every code point, so only damaged byte sequences fail; each failing byte becomes
// U+FFFD and decoding goes on after it.
std::string DecodeGb18030(std::string_view bytes) {
    const Converter converter("UTF-8", "GB18030");
    if (!converter.Valid()) return std::string(kReplacement);
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        out += kReplacement;  // EILSEQ or EINVAL (truncated at the end)
        ++in;
        --inLeft;
    }
    return out;
}

// What iconv gives; GB18030 holds every code point, so valid UTF-8 always converts.
std::string EncodeGb18030(std::string_view utf8) {
    const Converter converter("GB18030", "UTF-8");
    if (!converter.Valid()) return std::string(utf8);
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        out += '?';  // not UTF-8: the byte is dropped, as the Windows conversion does
        ++in;
        --inLeft;
    }
    return out;
}

}  // namespace

std::string DecodeAnsiText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return DecodeGb18030(bytes);
}

std::string DecodeGb18030Text(std::string_view bytes) { return DecodeGb18030(bytes); }

std::string EncodeAnsiText(std::string_view utf8) { return EncodeGb18030(utf8); }

}  // namespace mivo::platform
