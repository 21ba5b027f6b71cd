#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/error.hpp"
#include "platform/http.hpp"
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

}  // namespace

std::string ProxyFor(const std::string&) { return {}; }

HttpGetResult HttpGet(const HttpGetRequest& request) {
    const Address address = CrackAddress(request.url);
    // The User-Agent goes out with the other headers, in their order.
    const InternetHandle session(Check(WinHttpOpen(
        L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)));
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
