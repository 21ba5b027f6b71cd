#include "platform/http.hpp"

#include <windows.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <winhttp.h>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

std::string KnownWinHttpReason(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return "The operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "The server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "A connection with the server could not be established";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "The connection with the server was reset or terminated";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "The server returned an invalid or unrecognized response";
        case ERROR_WINHTTP_INVALID_URL:
            return "The URL is invalid";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return "The URL does not use a recognized protocol";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "A security error occurred: the server's certificate was not accepted";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return "An error occurred in the secure channel support";
        case ERROR_WINHTTP_SECURE_INVALID_CA:
            return "The server's certificate is signed by an authority that is not trusted";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return "The server's certificate is for another host";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return "The server's certificate has expired or is not valid yet";
        case WSAETIMEDOUT:
            return "The connection timed out";
        default:
            return {};
    }
}

// The system's text for a WinHTTP or Winsock error, with its number.
std::string ReasonText(DWORD code) {
    const std::string text = SystemMessageText(code, GetModuleHandleW(L"winhttp.dll"));
    std::string reason = text.empty() ? KnownWinHttpReason(code) : text;
    if (reason.empty()) reason = "Network error";
    return reason + " (error " + std::to_string(code) + ")";
}

[[noreturn]] void ThrowLastError() { throw MivoError(ReasonText(GetLastError())); }

// WinHTTP says 12002; Wine's receive-response limit says 10060 (the socket's own time-out).
bool IsTimeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

// A failed call whose time-out gets the message that says which wait ran out.
void CheckInTime(BOOL ok, const std::string& timeoutMessage) {
    if (ok) return;
    const DWORD code = GetLastError();
    if (IsTimeout(code)) throw MivoError(timeoutMessage);
    throw MivoError(ReasonText(code));
}

HINTERNET Check(HINTERNET handle) {
    if (handle == nullptr) ThrowLastError();
    return handle;
}

void Check(BOOL ok) {
    if (!ok) ThrowLastError();
}

struct Address {
    std::wstring host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::wstring pathAndQuery;
    bool secure = false;
};

Address CrackAddress(const std::string& url) {
    const std::wstring wide = Widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    Check(WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts));
    Address address;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    address.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.pathAndQuery.empty()) address.pathAndQuery = L"/";
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return address;
}

std::wstring QueryHeaderText(HINTERNET request, DWORD query) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

DWORD StatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    Check(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                              WINHTTP_NO_HEADER_INDEX));
    return status;
}

// "HTTP/1.1 404 Not Found", as the server sent it; a redirect's with where it points.
std::string StatusLine(HINTERNET request, DWORD status) {
    std::wstring line =
        QueryHeaderText(request, WINHTTP_QUERY_VERSION) + L" " + std::to_wstring(status);
    const std::wstring reason = QueryHeaderText(request, WINHTTP_QUERY_STATUS_TEXT);
    if (!reason.empty()) line += L" " + reason;
    const std::wstring location = QueryHeaderText(request, WINHTTP_QUERY_LOCATION);
    if (!location.empty()) line += L" (Location: " + location + L")";
    return Narrow(line);
}

void SetOption(HINTERNET handle, DWORD option, DWORD value) {
    Check(WinHttpSetOption(handle, option, &value, sizeof(value)));
}

void AddHeaders(HINTERNET request, const std::vector<HttpHeader>& headers) {
    for (const HttpHeader& header : headers) {
        const std::wstring line = Widen(header.name + ": " + header.value);
        Check(WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                       WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
    }
}

int Milliseconds(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

// WinHTTP bounds the name lookup and the connection separately; each gets half of the limit so
// that both together stay within it. Every wait for the answer's bytes gets the silence limit;
// Wine bounds the wait for the head only through its own option.
void SetLimits(HINTERNET request, const HttpGetRequest& limits) {
    const int connectHalf = Milliseconds(limits.connectLimit) / 2;
    const int silence = Milliseconds(limits.silenceLimit);
    Check(WinHttpSetTimeouts(request, connectHalf, connectHalf, silence, silence));
    SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(silence));
}

std::string SilenceMessage(const Address& address, std::chrono::milliseconds silenceLimit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silenceLimit).count();
    return "No data from " + Narrow(address.host) + " for " + std::to_string(seconds) + " s";
}

// The body up to the limit; an answer cut short of its Content-Length is an error.
HttpGetResult ReadBody(HINTERNET request, std::size_t maxBodyBytes,
                       const std::string& silenceMessage) {
    HttpGetResult result;
    char buffer[64 * 1024];
    for (;;) {
        DWORD received = 0;
        CheckInTime(WinHttpReadData(request, buffer, sizeof(buffer), &received), silenceMessage);
        if (received == 0) break;
        const std::size_t room = maxBodyBytes - result.body.size();
        if (received > room) {
            result.body.append(buffer, room);
            result.bodyTooLong = true;
            return result;
        }
        result.body.append(buffer, received);
    }
    // Read as text: Wine does not answer WINHTTP_QUERY_FLAG_NUMBER64.
    const std::wstring length = QueryHeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty() && length != std::to_wstring(result.body.size())) {
        throw MivoError("The connection closed before the whole page had arrived");
    }
    return result;
}

// Frees a string WinHTTP hands over with a proxy setting.
class GlobalText {
  public:
    explicit GlobalText(LPWSTR owned) : text_(owned) {}
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text_ != nullptr) GlobalFree(text_);
    }
    std::wstring Value() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }

  private:
    LPWSTR text_;
};

struct Proxy {
    std::wstring servers;  // "host:port", or "http=host:port;https=host:port"; empty: none
    std::wstring bypass;   // "<local>;*.example.org", the hosts reached without it
};

// What a configuration script, or the one found on the network (WPAD), names for the address.
Proxy AutomaticProxy(const std::wstring& url, const std::wstring& script, bool detect) {
    const InternetHandle session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return {};
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &found)) return {};
    const GlobalText servers(found.lpszProxy);
    const GlobalText bypass(found.lpszProxyBypass);
    if (found.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {};
    return {servers.Value(), bypass.Value()};
}

// The proxy as other Windows programs find it: the user's Internet Options (a configuration
// script, detection on the network, or a proxy server named there), else WinHTTP's own setting
// (netsh winhttp).
Proxy SystemProxy(const std::wstring& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&user)) {
        const GlobalText servers(user.lpszProxy);
        const GlobalText bypass(user.lpszProxyBypass);
        const GlobalText script(user.lpszAutoConfigUrl);
        if (user.fAutoDetect || !script.Value().empty()) {
            Proxy automatic = AutomaticProxy(url, script.Value(), user.fAutoDetect != FALSE);
            if (!automatic.servers.empty()) return automatic;
        }
        if (!servers.Value().empty()) return {servers.Value(), bypass.Value()};
    }
    WINHTTP_PROXY_INFO own{};
    if (WinHttpGetDefaultProxyConfiguration(&own)) {
        const GlobalText servers(own.lpszProxy);
        const GlobalText bypass(own.lpszProxyBypass);
        if (own.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
            return {servers.Value(), bypass.Value()};
        }
    }
    return {};
}

// Looking for a proxy can take a while on the network: once per address and run, shared by the
// download and the run log.
const Proxy& ProxyOf(const std::string& url) {
    static std::mutex guard;
    static std::map<std::string, Proxy> found;
    const std::lock_guard<std::mutex> lock(guard);
    const auto known = found.find(url);
    if (known != found.end()) return known->second;
    return found.emplace(url, SystemProxy(Widen(url))).first->second;
}

// Whether the bypass list names the host: "<local>" a name without a dot, an entry the name
// itself or, with a "*", the names it matches at the end ("*.example.org").
bool Bypassed(const std::wstring& bypass, const std::string& host) {
    std::size_t start = 0;
    while (start < bypass.size()) {
        std::size_t end = bypass.find_first_of(L"; ", start);
        if (end == std::wstring::npos) end = bypass.size();
        const std::string entry = Narrow(bypass.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        if (entry == "<local>" && host.find('.') == std::string::npos) return true;
        if (EqualsIgnoringAsciiCase(entry, host)) return true;
        const std::string_view tail = std::string_view(entry).substr(entry.find('*') + 1);
        if (entry.starts_with('*') && host.size() >= tail.size() &&
            EqualsIgnoringAsciiCase(std::string_view(host).substr(host.size() - tail.size()),
                                    tail)) {
            return true;
        }
    }
    return false;
}

// A session that goes through the proxy, when there is one; without one the request goes straight
// to the server, byte for byte as ever.
HINTERNET OpenSession(const Proxy& proxy) {
    if (proxy.servers.empty()) {
        return WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.servers.c_str(),
                       proxy.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.bypass.c_str(), 0);
}

}  // namespace

std::string ProxyFor(const std::string& url) {
    const Proxy& proxy = ProxyOf(url);
    if (proxy.servers.empty() || Bypassed(proxy.bypass, Narrow(CrackAddress(url).host))) return {};
    return Narrow(proxy.servers);
}

HttpGetResult HttpGet(const HttpGetRequest& request) {
    const Address address = CrackAddress(request.url);
    // The User-Agent goes out with the other headers, in their order.
    const InternetHandle session(Check(OpenSession(ProxyOf(request.url))));
    const InternetHandle connection(
        Check(WinHttpConnect(session.get(), address.host.c_str(), address.port, 0)));
    const InternetHandle get(Check(WinHttpOpenRequest(
        connection.get(), L"GET", address.pathAndQuery.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0)));
    SetOption(get.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    SetOption(get.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
    AddHeaders(get.get(), request.headers);
    SetLimits(get.get(), request);
    // The request is a few hundred bytes: a time-out while sending it is one of connecting.
    CheckInTime(WinHttpSendRequest(get.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                   WINHTTP_NO_REQUEST_DATA, 0, 0, 0),
                "Timed out connecting to " + Narrow(address.host));
    const std::string silenceMessage = SilenceMessage(address, request.silenceLimit);
    CheckInTime(WinHttpReceiveResponse(get.get(), nullptr), silenceMessage);
    const DWORD status = StatusCode(get.get());
    if (status < 200 || status > 299) {
        const std::wstring location = QueryHeaderText(get.get(), WINHTTP_QUERY_LOCATION);
        if (!location.empty() && IsRedirectStatus(static_cast<int>(status))) {
            throw HttpRedirect(StatusLine(get.get(), status), static_cast<int>(status),
                               Narrow(location));
        }
        throw MivoError(StatusLine(get.get(), status));
    }
    HttpGetResult result = ReadBody(get.get(), request.maxBodyBytes, silenceMessage);
    result.status = static_cast<int>(status);
    result.contentType = Narrow(QueryHeaderText(get.get(), WINHTTP_QUERY_CONTENT_TYPE));
    result.url = request.url;
    return result;
}

}  // namespace mivo::platform
