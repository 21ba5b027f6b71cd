/*
 * Keeps glyph coverages in a map and carries them from run to run in a binary file. The file holds
 * the magic text, a sized font description, a count, and for each text its sized key, four numbers
 * and the coverage bytes. Read and Store must agree on that order, since nothing in the file names
 * its fields. Find and Add mark entries as drawn, and Store writes only those, so it belongs after
 * the run's drawing.
 */
#include "platform/kept_texts.hpp"

#include <cstdint>
#include <optional>

#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

constexpr std::string_view kMagic = "mivo kept texts 1\n";
// Larger than any run's texts, even on a screen of 8K: a file beyond it is not read.
constexpr std::size_t kLargestFile = 64 * 1024 * 1024;
// A coverage's side, as a cairo surface's.
constexpr std::uint32_t kLargestSide = 32767;

// Lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
void PutNumber(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutBytes(std::string& out, std::string_view bytes) {
    PutNumber(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

// Reads the file's fields in order; any field that runs past its end fails the rest.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::uint32_t> Number() {
        if (rest_.size() < 4) return std::nullopt;
        std::uint32_t value = 0;
        // The cast to unsigned char comes first because a signed char of 0x80 would widen to
        // 0xFFFFFF80 and spoil the higher bytes.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
        rest_.remove_prefix(4);
        return value;
    }

    std::optional<std::string_view> Bytes(std::size_t count) {
        if (rest_.size() < count) return std::nullopt;
        const std::string_view bytes = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return bytes;
    }

    std::optional<std::string_view> SizedBytes() {
        const auto size = Number();
        if (!size) return std::nullopt;
        return Bytes(*size);
    }

    bool AtEnd() const { return rest_.empty(); }

  private:
    // A view of the caller's buffer, as are the results of Bytes and SizedBytes: the buffer must
    // outlive them.
    std::string_view rest_;
};

// The sides are bounded before they are multiplied, and Bytes checks the product against what is
// left before anything is copied. Left and top may be negative: -3 is stored as 0xFFFFFFFD and the
// cast brings it back. A side of zero is accepted and takes no bytes.
std::optional<TextCoverage> ReadCoverage(Fields& fields) {
    const auto left = fields.Number();
    const auto top = fields.Number();
    const auto width = fields.Number();
    const auto height = fields.Number();
    if (!left || !top || !width || !height || *width > kLargestSide || *height > kLargestSide)
        return std::nullopt;
    const auto bytes = fields.Bytes(std::size_t{*width} * std::size_t{*height});
    if (!bytes) return std::nullopt;
    TextCoverage coverage;
    coverage.left = static_cast<std::int32_t>(*left);
    coverage.top = static_cast<std::int32_t>(*top);
    coverage.width = static_cast<int>(*width);
    coverage.height = static_cast<int>(*height);
    coverage.bytes = *bytes;
    return coverage;
}

}  // namespace

// The text goes last, so line breaks within it cannot be mistaken for the separators before it.
// Find and Add both ignore the empty key.
std::string KeptTextKey(std::string_view text, Rect rect, TextLayout layout, const Font& font) {
    if (text.size() > kLongestKeptText) return {};
    std::string key = std::to_string(static_cast<int>(layout));
    for (const int number : {rect.left, rect.top, rect.right, rect.bottom, font.pointSize,
                             static_cast<int>(font.bold)}) {
        key += ' ';
        key += std::to_string(number);
    }
    key += '\n';
    key += font.face;
    key += '\n';
    key += text;
    return key;
}

KeptTexts KeptTexts::Read(const std::filesystem::path& file, const FontsHold& fontsHold) {
    KeptTexts kept;
    std::string bytes;
    if (ReadWholeFile(file, bytes, FilePlace::DataFolder, kLargestFile)) return kept;
    Fields fields(bytes);
    const auto magic = fields.Bytes(kMagic.size());
    const auto fonts = fields.SizedBytes();
    const auto count = fields.Number();
    // The fonts are asked about only once the header is known to be complete.
    if (!magic || *magic != kMagic || !fonts || !count || !fontsHold(*fonts)) return kept;
    // Entries gather here and move into the result at the very end, so a file that fails halfway
    // yields no texts rather than some.
    std::map<std::string, Kept, std::less<>> texts;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto key = fields.SizedBytes();
        if (!key) return kept;
        auto coverage = ReadCoverage(fields);
        if (!coverage) return kept;
        // Not drawn until Find asks for it; of two equal keys the first stays.
        texts.try_emplace(std::string(*key), Kept{std::move(*coverage), false});
    }
    if (!fields.AtEnd()) return kept;
    kept.texts_ = std::move(texts);
    kept.fonts_ = *fonts;
    kept.held_ = true;
    return kept;
}

// The pointer survives later additions, as map nodes do not move, but adding under the same key
// overwrites what it points to.
const TextCoverage* KeptTexts::Find(std::string_view key) {
    if (key.empty()) return nullptr;
    const auto found = texts_.find(key);
    if (found == texts_.end()) return nullptr;
    found->second.drawn = true;
    return &found->second.coverage;
}

void KeptTexts::Add(std::string key, TextCoverage coverage) {
    if (key.empty()) return;
    texts_.insert_or_assign(std::move(key), Kept{std::move(coverage), true});
    added_ = true;
}

// With three texts read, all found and none added, this is false; had one not been asked for, it
// would be true and Store would drop it.
bool KeptTexts::Changed() const {
    if (added_) return true;
    for (const auto& [key, kept] : texts_) {
        if (!kept.drawn) return true;
    }
    return false;
}

std::error_code KeptTexts::Store(const std::filesystem::path& file, std::string_view fonts) const {
    std::string out(kMagic);
    PutBytes(out, fonts);
    // The count precedes the entries, so it must be taken with the same drawn test as the loop
    // below, or Read would refuse the file.
    std::uint32_t count = 0;
    for (const auto& entry : texts_) count += entry.second.drawn ? 1 : 0;
    PutNumber(out, count);
    for (const auto& [key, kept] : texts_) {
        if (!kept.drawn) continue;
        PutBytes(out, key);
        const TextCoverage& coverage = kept.coverage;
        for (const int number : {coverage.left, coverage.top, coverage.width, coverage.height})
            PutNumber(out, static_cast<std::uint32_t>(number));
        out += coverage.bytes;
    }
    return ReplaceWholeFile(file, out);
}

}  // namespace mivo::platform
