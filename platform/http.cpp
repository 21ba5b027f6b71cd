// What a download does with redirects, the same on every platform.
#include "platform/http.hpp"

#include <algorithm>
#include <string_view>

#include "common/text.hpp"

namespace mivo::platform {
namespace {

// Views into the string given to SplitAddress, not copies: that string must outlive them.
struct AddressParts {
    std::string_view scheme;     // "http", "https"; empty for an address without one
    std::string_view authority;  // host[:port], or [v6]:port
    std::string_view path;       // from the first "/" after the authority, query included
};

AddressParts SplitAddress(std::string_view url) {
    AddressParts parts;
    const std::size_t schemeEnd = url.find("://");
    // Without "://" the whole text counts as the path, so scheme and authority stay empty.
    if (schemeEnd == std::string_view::npos) {
        parts.path = url;
        return parts;
    }
    parts.scheme = url.substr(0, schemeEnd);
    const std::string_view rest = url.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find_first_of("/?#");
    parts.authority = rest.substr(0, pathStart);
    if (pathStart != std::string_view::npos) parts.path = rest.substr(pathStart);
    return parts;
}

// The host name of an authority: without user information and port.
std::string_view HostName(std::string_view authority) {
    // The user information goes first because it may hold a ":" of its own: "u:pw@host:8080"
    // becomes "host:8080", then "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 address has colons inside its brackets, so it is cut after the "]": "[::1]:80" gives
    // "[::1]".
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool IsWholeAddress(std::string_view location) {
    const std::size_t schemeEnd = location.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
    const std::string_view scheme = location.substr(0, schemeEnd);
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
}

bool IsFollowedStatus(int status) {
    // 303 is left out, so HttpGetFollowingRedirects hands it to the caller although
    // IsRedirectStatus accepts it.
    return status == 301 || status == 302 || status == 307 || status == 308;
}

}  // namespace

bool IsRedirectStatus(int status) { return status == 303 || IsFollowedStatus(status); }

std::string RedirectTarget(const std::string& from, const std::string& location) {
    if (IsWholeAddress(location)) return location;
    const AddressParts base = SplitAddress(from);
    const std::string origin = std::string(base.scheme) + "://";
    // Must be tested before the single "/", which would match as well and put the new host behind
    // the old one.
    if (location.starts_with("//")) return std::string(base.scheme) + ":" + location;
    if (location.starts_with('/')) return origin + std::string(base.authority) + location;
    // Beside the answering page: its path up to the last "/" before any query.
    std::string_view folder = base.path.substr(0, base.path.find_first_of("?#"));
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (folder.empty()) folder = "/";
    return origin + std::string(base.authority) + std::string(folder) + location;
}

bool RedirectStaysOnTheSite(const std::string& from, const std::string& to) {
    const AddressParts source = SplitAddress(from);
    const AddressParts target = SplitAddress(to);
    if (!SameHost(from, to)) return false;
    const bool fromSecure = EqualsIgnoringAsciiCase(source.scheme, "https");
    const bool toSecure = EqualsIgnoringAsciiCase(target.scheme, "https");
    const bool toPlain = EqualsIgnoringAsciiCase(target.scheme, "http");
    // http to https is accepted, https to http is not, and a scheme other than these two is
    // refused.
    return toSecure || (toPlain && !fromSecure);
}

bool SameHost(const std::string& one, const std::string& other) {
    return EqualsIgnoringAsciiCase(HostName(SplitAddress(one).authority),
                                   HostName(SplitAddress(other).authority));
}

std::string AddressPath(const std::string& url) {
    const std::string_view path = SplitAddress(url).path;
    const std::string_view withoutQuery = path.substr(0, path.find_first_of("?#"));
    return withoutQuery.empty() ? std::string("/") : std::string(withoutQuery);
}

namespace {

// The address without the user name and password an authority may begin with ("user:pw@").
std::string WithoutCredentials(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const std::size_t from = schemeEnd != std::string::npos ? schemeEnd + 3
                             : url.starts_with("//")        ? 2
                                                            : 0;
    const std::size_t authorityEnd = url.find_first_of("/?#", from);
    const std::size_t at =
        url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < from) return url;
    return url.substr(0, from) + url.substr(at + 1);
}

}  // namespace

HttpGetResult HttpGetFollowingRedirects(HttpGetRequest request, int maxRedirects,
                                        const RedirectWatcher& watchRedirect) {
    // The count is of redirects already followed: with maxRedirects 2 there are at most three
    // requests, and with 0 the first redirect ends the download.
    for (int followed = 0;; ++followed) {
        try {
            return HttpGet(request);
        } catch (const HttpRedirect& redirect) {
            const std::string target = RedirectTarget(request.url, redirect.Location());
            // Credentials in a Location are never sent, and never logged.
            if (WithoutCredentials(target) != target) {
                // The error's text quotes the Location, so the credentials are cut from the text
                // before it is passed on. The new error is a plain MivoError, which a handler for
                // HttpRedirect does not catch.
                std::string message = redirect.what();
                const std::size_t at = message.find(redirect.Location());
                if (at != std::string::npos) {
                    message.replace(at, redirect.Location().size(),
                                    WithoutCredentials(redirect.Location()));
                }
                throw MivoError(message +
                                ": a redirect that carries a user name and password is "
                                "not followed");
            }
            // Called ahead of the checks below, so the watcher also learns of a redirect that is
            // then refused.
            if (watchRedirect) watchRedirect(request.url, target);
            if (followed == maxRedirects || !IsFollowedStatus(redirect.Status()) ||
                !RedirectStaysOnTheSite(request.url, target)) {
                // Rethrows the HttpRedirect itself, so the caller still has its status and
                // location.
                throw;
            }
            // Only the address changes: the same headers go to the next one, and both time limits
            // start afresh. The request is this function's own copy, so the caller's stays as it
            // was.
            request.url = target;
        }
    }
}

}  // namespace mivo::platform
