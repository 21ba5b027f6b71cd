#pragma once
// One HTTP GET, the way the fetcher downloads a forecast page.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace mivo::platform {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpGetRequest {
    // http://host[:port]/path or https://...; port 80 or 443 unless the address names one.
    std::string url;
    std::vector<HttpHeader> headers;  // sent after Host, in this order
    std::size_t maxBodyBytes = 0;     // reading stops once the body is longer than this
    // Far below the fetcher's watchdog, so that a dead network ends a run in seconds.
    std::chrono::milliseconds connectLimit{10'000};  // name lookup and connecting together
    std::chrono::milliseconds silenceLimit{20'000};  // longest wait for the next byte
};

struct HttpGetResult {
    std::string body;          // the body bytes, free of the transfer framing
    bool bodyTooLong = false;  // the body went on beyond maxBodyBytes; body holds only its start
    int status = 0;            // the answer's status code (2xx)
    std::string contentType;   // its Content-Type header, "text/html; charset=utf-8"; may be empty
    std::string url;           // the address that answered
};

// 301, 302, 303, 307 or 308.
bool IsRedirectStatus(int status);

// A redirect (301, 302, 303, 307 or 308) that names where it points: HttpGet's error for it, so
// that a caller may follow it.
class HttpRedirect : public MivoError {
  public:
    HttpRedirect(const std::string& message, int status, std::string location)
        : MivoError(message), status_(status), location_(std::move(location)) {}
    int Status() const { return status_; }
    const std::string& Location() const { return location_; }

  private:
    int status_;
    std::string location_;
};

// The proxy a download of the address goes through, as the system is set up; empty for none.
// Linux: http_proxy for an http address, https_proxy (or HTTPS_PROXY) for https, unless no_proxy
// (or NO_PROXY) names the host: "*" names every host, a name names itself and the hosts under it.
// Windows: the user's Internet Options (a configuration script or detection on the network, as
// WinHTTP evaluates them for the address, else the proxy server named there), else WinHTTP's own
// setting; with a bypass list that names the host, none.
std::string ProxyFor(const std::string& url);

// Sends one GET over HTTP/1.1 (through the proxy that ProxyFor names, when there is one): no
// cookies, no request body, redirects not followed.
// Over https the server's certificate is checked the system's way; one the system does not trust
// is an error.
// Returns the body of a 2xx answer. Every other outcome throws MivoError saying what happened:
// the status line for an answer that is not 2xx (a redirect's with where it points, "HTTP/1.1 302
// Found (Location: https://host/path)"), the system's reason for a network error, an
// incomplete body, "Timed out connecting to <host>" once connectLimit has passed without a
// connection, and "No data from <host> for <n> s" once silenceLimit has passed without a byte.
// A redirect throws HttpRedirect.
HttpGetResult HttpGet(const HttpGetRequest& request);

// The absolute address a redirect's Location names, read against the address that answered:
// a whole address, "//host/path", "/path" or a path beside the answering one.
std::string RedirectTarget(const std::string& from, const std::string& location);

// Whether a redirect from one address to the other stays with the site: the same host name (any
// case, any port) and no step down from https to http.
bool RedirectStaysOnTheSite(const std::string& from, const std::string& to);

// Whether two addresses name the same host (any case, any port, any scheme).
bool SameHost(const std::string& one, const std::string& other);

// The path of an address, without its query or fragment: "/weather/1.shtml"; "/" for none.
std::string AddressPath(const std::string& url);

// Sees every redirect (from the address that answered, to the absolute address it points to)
// before it is followed or refused; it may throw to end the download there.
using RedirectWatcher = std::function<void(const std::string& from, const std::string& to)>;

// HttpGet that follows up to maxRedirects redirects of status 301, 302, 307 or 308 that stay on
// the site; any other redirect, or one more, ends it with that answer's HttpRedirect. The
// result's url is the address that answered.
HttpGetResult HttpGetFollowingRedirects(HttpGetRequest request, int maxRedirects,
                                        const RedirectWatcher& watchRedirect = {});

}  // namespace mivo::platform
