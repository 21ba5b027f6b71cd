/*
 * Builds addresses on the weather site's data host and fetches a station's warnings or index
 * forecast from them. FetchWarnings and FetchIndexForecast both go through FetchDataFile, which
 * makes one time-bounded GET and answers with either a body or a failure text. They then hand the
 * body to the site data readers and refuse what those cannot use. The failure argument is written
 * only when nothing is returned, so read it only then.
 */
#include "fetcher/data_host.hpp"

#include "common/bounded_call.hpp"
#include "common/text.hpp"
#include "fetcher/site_data.hpp"
#include "platform/http.hpp"

namespace mivo::fetcher {
namespace {

// The weather website's hosts, whose data host is another one.
constexpr std::string_view kSiteHosts[] = {"www.weather.com.cn", "weather.com.cn"};
constexpr std::string_view kDataHost = "d1.weather.com.cn";
// Far more than any warning list or index: the rest of a longer body is not read.
constexpr std::size_t kDataFileCapacity = 256 * 1024;

// An HTML page where the data should be: the site's error page, a captive portal.
bool LooksLikeHtml(std::string_view body) {
    std::size_t at = 0;
    while (at < body.size() &&
           (body[at] == ' ' || body[at] == '\r' || body[at] == '\n' || body[at] == '\t')) {
        ++at;
    }
    if (body.substr(at).starts_with("\xEF\xBB\xBF")) at += 3;
    // Here at is at most body.size(), so substr cannot throw; an empty or all-blank body gives
    // empty text and does not count as HTML.
    return body.substr(at, 1) == "<";
}

}  // namespace

std::string DataHostURL(std::string_view forecastBaseURL, std::string_view path) {
    const std::size_t scheme = forecastBaseURL.find("://");
    if (scheme != std::string_view::npos) {
        const std::string_view host = forecastBaseURL.substr(scheme + 3);
        for (const std::string_view siteHost : kSiteHosts) {
            if (EqualsIgnoringAsciiCase(host, siteHost)) {
                return std::string(forecastBaseURL.substr(0, scheme + 3)) + std::string(kDataHost) +
                       std::string(path);
            }
        }
    }
    return std::string(forecastBaseURL) + std::string(path);
}

std::string WarningsPath(std::string_view code) {
    return "/dingzhi/" + std::string(code) + ".html";
}

std::string IndexPath(std::string_view code) {
    return "/weather_index/" + std::string(code) + ".html";
}

DataHostAnswer FetchDataFile(const DataHostRequest& request) {
    platform::HttpGetRequest get;
    get.url = request.url;
    // The identity encoding asks for an uncompressed body, because the HTML check and the readers
    // work on the bytes as they arrive.
    get.headers = {
        {"Accept", "*/*"},
        {"Accept-Encoding", "identity"},
        {"Referer", request.referer},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
    };
    get.maxBodyBytes = kDataFileCapacity;
    // A silent host is the request's own error, with its message; the whole bound is for one that
    // keeps sending a byte now and then.
    get.connectLimit = std::min(get.connectLimit, request.limit / 2);
    // With the default limit of 20000 ms each of the two bounds is at most 10000 ms, so together
    // they fit into the whole.
    get.silenceLimit = std::min(get.silenceLimit, request.limit / 2);
    // The task owns its request: one that outlives the wait goes on alone.
    auto outcome = CallWithin(request.limit, [get]() -> DataHostAnswer {
        // Caught inside the task, so an error thrown by the GET comes back as an answer with its
        // message.
        try {
            platform::HttpGetResult result = platform::HttpGet(get);
            // A cut-off body is dropped whole rather than parsed as if it were complete.
            if (result.bodyTooLong)
                return {std::nullopt, "the answer is longer than any data file"};
            return {std::move(result.body), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    });
    // No outcome means the time ran out. The seconds are a whole-number division: 20000 ms reads
    // "20 s", 1500 ms "1 s".
    if (!outcome) {
        return {std::nullopt,
                "no answer within " + std::to_string(request.limit.count() / 1000) + " s"};
    }
    if (outcome->body && LooksLikeHtml(*outcome->body)) {
        return {std::nullopt, "an HTML page instead of the data"};
    }
    return std::move(*outcome);
}

KnownWarnings FetchWarnings(const DataHostRequest& request, std::string_view code,
                            std::string_view now, std::string& failure) {
    const DataHostAnswer answer = FetchDataFile(request);
    if (!answer.body) {
        failure = answer.failure;
        return std::nullopt;
    }
    auto warnings = ReadWarnings(*answer.body, code);
    if (!warnings) {
        failure = "not the station's warnings (" + std::to_string(answer.body->size()) + " bytes)";
        return std::nullopt;
    }
    return WarningsInForce(std::move(*warnings), now);
}

std::optional<ForecastValues> FetchIndexForecast(const DataHostRequest& request,
                                                 std::string_view cityName, std::string_view now,
                                                 std::string& failure) {
    const DataHostAnswer answer = FetchDataFile(request);
    if (!answer.body) {
        failure = answer.failure;
        return std::nullopt;
    }
    const auto days = ReadIndexForecast(*answer.body);
    if (!days) {
        failure = "no forecast in it (" + std::to_string(answer.body->size()) + " bytes)";
        return std::nullopt;
    }
    // Checked before the values are built, since a stale index would otherwise show a past day's
    // weather as today's.
    if (!IsTheDayOf((*days)[0].date, now)) {
        failure = "its forecast begins on " + (*days)[0].date + ", not today";
        return std::nullopt;
    }
    ForecastValues values = IndexForecastValues(*days, cityName);
    // Days that were read and dated correctly may still hold no usable forecast; that counts as a
    // failure too.
    if (!HoldsAForecast(values)) {
        failure = "no forecast for today in it";
        return std::nullopt;
    }
    return values;
}

}  // namespace mivo::fetcher
