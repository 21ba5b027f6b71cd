// The forecast page scraper on any downloaded body: the page text, the line store, the scrape.
// Every value it cuts out is UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.hpp"
#include "fetcher/scraper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    const std::string page =
        fetcher::PageText(std::string(reinterpret_cast<const char*>(data), size));
    fetcher::PageLines lines;
    lines.SetText(page);
    for (const auto& [key, value] : fetcher::ScrapeLines(lines, "福州")) {
        if (!IsValidUtf8(value)) __builtin_trap();
    }
    return 0;
}
