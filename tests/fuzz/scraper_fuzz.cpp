// The forecast page scraper on any downloaded body: the page text, the line store, the scrape;
// and the data host's files on the same body: the JSON they assign, the warnings, the index's
// forecast. Every value cut out is UTF-8 text; a warning's texts are one bounded line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "fetcher/json_value.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/site_data.hpp"

namespace {

bool IsOneBoundedLine(std::string_view text, std::size_t maxCharacters) {
    if (!mivo::IsValidUtf8(text)) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    // One more for the "…" that ends a cut text.
    return mivo::Utf16Length(text) <= maxCharacters + 1;
}

void FuzzDataFiles(std::string_view body) {
    using namespace mivo::fetcher;
    static_cast<void>(json::Parse(body));
    if (const auto warnings = ReadWarnings(body, "101230101")) {
        for (const Warning& warning : *warnings) {
            if (!IsOneBoundedLine(warning.kind, kWarningWordLength) ||
                !IsOneBoundedLine(warning.level, kWarningWordLength) ||
                !IsOneBoundedLine(warning.title, kWarningTitleLength) ||
                !IsOneBoundedLine(warning.issued, 2 * kWarningWordLength) ||
                !IsOneBoundedLine(warning.expires, 2 * kWarningWordLength)) {
                __builtin_trap();
            }
        }
        static_cast<void>(WarningsInForce(*warnings, "2026-12-15T10:21:07"));
    }
    if (const auto days = ReadIndexForecast(body)) {
        static_cast<void>(IsTheDayOf((*days)[0].date, "2026-12-15T10:21:07"));
        for (const auto& [key, value] : IndexForecastValues(*days, "福州")) {
            if (!IsOneBoundedLine(value, 4 * kWarningWordLength)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string page = fetcher::PageText(body);
    fetcher::PageLines lines;
    lines.SetText(page);
    for (const auto& [key, value] : fetcher::ScrapeLines(lines, "福州")) {
        if (!IsValidUtf8(value)) __builtin_trap();
    }
    FuzzDataFiles(body);
    return 0;
}
