/*
 * Performs one GET with libcurl and picks the proxy for it from the environment. HttpGet sets up
 * an easy handle and a Transfer, which the body, header and progress callbacks share through a
 * pointer while curl_easy_perform runs. The callbacks gather the answer and may stop the transfer
 * by their return value; they leave a flag saying why, since libcurl's own code would only report
 * an abort. HttpGet then judges the outcome in a fixed order: status, body limit, silence,
 * connection timeout, any other error.
 */
#include "platform/http.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "common/error.hpp"
#include "common/text.hpp"

namespace mivo::platform {
namespace {

// Frees the handle on every way out of HttpGet, its exceptions included.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

using Clock = std::chrono::steady_clock;

// The state the three callbacks share. libcurl holds its address during the transfer, so it must
// neither move nor go away before curl_easy_perform returns.
struct Transfer {
    CURL* easy = nullptr;
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds silenceLimit{};
    Clock::time_point lastByte = Clock::now();  // or the moment the connection was still pending
    bool silent = false;                        // ended because nothing arrived for too long
    HttpGetResult result;
    std::string statusLine;  // of the last answer's head
    std::string location;    // its Location header's value, if it has one
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.lastByte = Clock::now();
    // Can't wrap below zero, as the body never grows past the limit. With a limit of 10 and 8
    // bytes held, a piece of 5 adds 2 and sets bodyTooLong; a body of exactly 10 is not too long.
    const std::size_t room = transfer.maxBodyBytes - transfer.result.body.size();
    if (size > room) {
        transfer.result.body.append(data, room);
        transfer.result.bodyTooLong = true;
        // A count other than size makes libcurl fail with a write error, which HttpGet passes over
        // by testing bodyTooLong first.
        return 0;  // stops the transfer
    }
    transfer.result.body.append(data, size);
    return size;
}

std::size_t OnHeaderLine(char* data, std::size_t, std::size_t size, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.lastByte = Clock::now();
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    constexpr std::string_view kLocation = "location:";
    // A transfer can bring several heads, such as an interim 100 or a proxy's reply ahead of the
    // real answer. Each status line starts afresh, so a Location from an earlier head can't stick
    // to a later one.
    if (line.starts_with("HTTP/")) {
        transfer.statusLine = line;
        transfer.location.clear();
    } else if (line.size() >= kLocation.size() &&
               EqualsIgnoringAsciiCase(std::string_view(line).substr(0, kLocation.size()),
                                       kLocation)) {
        const std::size_t value = line.find_first_not_of(" \t", kLocation.size());
        // A header without a value leaves location empty, which HttpGet treats as no Location at
        // all.
        transfer.location = value == std::string::npos ? "" : line.substr(value);
    }
    return size;
}

bool Connected(CURL* easy) {
    curl_off_t connectMicroseconds = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
    // libcurl reports 0 until the connection to the host or proxy stands.
    return connectMicroseconds > 0;
}

// Called about once a second while the transfer runs, also when nothing arrives. The silence is
// counted from the connection on: connecting has its own limit.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    const Clock::time_point now = Clock::now();
    if (!Connected(transfer.easy)) {
        // Moves the start of the silence along while connecting, so a slow name lookup doesn't use
        // up silenceLimit.
        transfer.lastByte = now;
        return 0;
    }
    if (now - transfer.lastByte < transfer.silenceLimit) return 0;
    // The flag is needed because returning 1 only yields a general "aborted by callback" code.
    // With a limit of 20 s and the last byte at 5 s, this is reached at about 25 s.
    transfer.silent = true;
    return 1;  // ends the transfer
}

// The host the address names, for messages.
std::string HostOf(const std::string& url) {
    // ProxyFor also matches this name against the no_proxy list. An address libcurl can't parse is
    // returned whole.
    CURLU* parts = curl_url();
    char* host = nullptr;
    std::string text = url;
    if (parts != nullptr && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        text = host;
    }
    curl_free(host);
    curl_url_cleanup(parts);
    return text;
}

std::string WholeSeconds(std::chrono::milliseconds duration) {
    // Part seconds are dropped: 1500 ms reads "1".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    // Two threads may make their first download at once; call_once lets one initialise while the
    // other waits.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeaderList MakeHeaderList(const std::vector<HttpHeader>& headers) {
    HeaderList list;
    for (const HttpHeader& header : headers) {
        const std::string line = header.name + ": " + header.value;
        // Returns the head of the list, the same pointer as before once the list has an entry, or
        // null on failure with the old list untouched. The null test therefore comes first, while
        // the old list is still owned.
        curl_slist* appended = curl_slist_append(list.get(), line.c_str());
        if (appended == nullptr) throw MivoError("Out of memory");
        // Ownership is given up before reset: resetting to the same pointer would free the list
        // just extended.
        list.release();
        list.reset(appended);
    }
    return list;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether the no_proxy list names the host: "*", the host itself, or a domain it lies in
// (".example.com" and "example.com" both name "www.example.com").
bool ExemptFromProxy(const std::string& host, const std::string& noProxy) {
    const std::string lowerHost = AsciiLower(host);
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        // The last entry has no comma, so npos is cut to the length; start then passes the end and
        // the loop stops.
        const std::size_t end = std::min(noProxy.find(',', start), noProxy.size());
        std::string entry = AsciiLower(noProxy.substr(start, end - start));
        // In a blank entry nothing is found, and erasing up to npos empties it; the tests below
        // then skip it.
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry == "*") return true;
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (!entry.empty() && (lowerHost == entry || lowerHost.ends_with("." + entry))) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string ProxyFor(const std::string& url) {
    // Only the lower-case http_proxy counts: a web server's CGI sets HTTP_PROXY from a request.
    const bool secure = AsciiLower(url).starts_with("https:");
    std::string proxy = secure ? Variable("https_proxy") : Variable("http_proxy");
    // An empty variable counts like an unset one, here and for no_proxy below.
    if (proxy.empty() && secure) proxy = Variable("HTTPS_PROXY");
    if (proxy.empty()) return {};
    std::string noProxy = Variable("no_proxy");
    if (noProxy.empty()) noProxy = Variable("NO_PROXY");
    return ExemptFromProxy(HostOf(url), noProxy) ? std::string() : proxy;
}

HttpGetResult HttpGet(const HttpGetRequest& request) {
    InitialiseCurlOnce();
    EasyHandle curl(curl_easy_init());
    if (!curl) throw MivoError("Cannot start an HTTP transfer");
    // libcurl keeps only the pointer to this list, so it must live until the transfer is over.
    const HeaderList headers = MakeHeaderList(request.headers);
    CURL* easy = curl.get();
    Transfer transfer;
    transfer.easy = easy;
    transfer.maxBodyBytes = request.maxBodyBytes;
    transfer.silenceLimit = request.silenceLimit;
    // Starts out empty so that, after a failure without a text from libcurl, the general text for
    // the code is used instead.
    char reason[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // An address with another scheme fails instead of being fetched by one of libcurl's other
    // protocols.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // https: the server's certificate must chain to the system's certificate authorities and
    // name the host. These are libcurl's defaults; they are set so that they stay so.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The proxy chosen above, or none ("" also keeps libcurl from reading the variables itself).
    const std::string proxy = ProxyFor(request.url);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    // ProxyFor has already applied the exemptions; the empty list keeps libcurl from reading
    // no_proxy a second time.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    // A redirect must come back as an answer, so that HttpGetFollowingRedirects can check its
    // target before anything is sent there.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectLimit.count()));
    // The progress callback is off by default; without this line OnProgress would never run and
    // silenceLimit would have no effect.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // No signals: the fetcher's watchdog runs on another thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;  // 0 until an answer's head has arrived
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Comes before the tests of how the transfer ended: an error page that is too long or breaks
    // off is still reported by its status.
    if (status != 0 && (status < 200 || status > 299)) {
        std::string message = transfer.statusLine.empty() ? "HTTP error " + std::to_string(status)
                                                          : transfer.statusLine;
        if (!transfer.location.empty()) {
            message += " (Location: " + transfer.location + ")";
            if (IsRedirectStatus(static_cast<int>(status))) {
                // Needs both a redirect status and a Location. A 302 without one, or a 201 to 299
                // answer with one, never gets here as a redirect.
                throw HttpRedirect(message, static_cast<int>(status), transfer.location);
            }
        }
        throw MivoError(message);
    }
    transfer.result.status = static_cast<int>(status);
    transfer.result.url = request.url;
    const char* contentType = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
        transfer.result.contentType = contentType;
    }
    // Must precede the test of code, which holds the write error OnBody caused; the shortened body
    // is a result, not a failure.
    if (transfer.result.bodyTooLong) return transfer.result;
    if (transfer.silent) {
        throw MivoError("No data from " + HostOf(request.url) + " for " +
                        WholeSeconds(request.silenceLimit) + " s");
    }
    // A timeout after the connection was made falls through to libcurl's own text below.
    if (code == CURLE_OPERATION_TIMEDOUT && !Connected(easy)) {
        throw MivoError("Timed out connecting to " + HostOf(request.url));
    }
    // Also catches a 2xx answer whose body broke off, so a partial body is not returned as whole.
    if (code != CURLE_OK) throw MivoError(reason[0] != '\0' ? reason : curl_easy_strerror(code));
    return transfer.result;
}

}  // namespace mivo::platform
