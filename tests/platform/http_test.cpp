#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "platform/http.hpp"
#include "tests/support/forecast_server.hpp"

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

// The path is the one the redirect tests use as their starting point, so the two must change
// together. The default limit of 1,048,576 bytes is far above the bodies of the tests that don't
// set their own.
HttpGetRequest Get(const ForecastServer& server, std::size_t maxBodyBytes = 1 << 20) {
    HttpGetRequest request;
    request.url = server.BaseURL() + "/weather/101230101.shtml";
    request.headers = {{"Accept", "text/html"}, {"User-Agent", "mivo test"}};
    request.maxBodyBytes = maxBodyBytes;
    return request;
}

// A call that succeeds gives the marker "(no error)", so a test without an exact text to expect
// must compare against it. An exception of another type is not caught here and fails the test.
std::string ErrorOf(const HttpGetRequest& request) {
    try {
        HttpGet(request);
    } catch (const MivoError& error) {
        return error.what();
    }
    return "(no error)";
}

// Every byte value, and a sequence that is not UTF-8: the download hands the bytes on unchanged.
std::string AllBytes() {
    std::string bytes;
    // 3000 bytes are 11 full rounds of 256 and 184 more, so zero bytes and line ends occur in the
    // middle of the body, where text handling would cut or change it.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
    return bytes + "\xC3\x28";
}

TEST(HttpGet, ReturnsTheBodyBytesWhateverTheFraming) {
    for (const char* mode : {"complete", "chunked"}) {
        ServerAnswer answer;
        answer.body = AllBytes();
        answer.mode = mode;
        const ForecastServer server(answer);
        const HttpGetResult result = HttpGet(Get(server));
        EXPECT_EQ(result.body, answer.body) << mode;
        EXPECT_FALSE(result.bodyTooLong) << mode;
        // Stops the test here if nothing was recorded, because the next line indexes the first
        // request and its first line.
        ASSERT_EQ(server.Requests().size(), 1u) << mode;
        EXPECT_EQ(server.Requests()[0][0], "GET /weather/101230101.shtml HTTP/1.1") << mode;
    }
}

TEST(HttpGet, EmptyBodyIsASuccess) {
    ServerAnswer answer;
    answer.status = "204 No Content";
    const ForecastServer server(answer);
    EXPECT_EQ(HttpGet(Get(server)).body, "");
}

// A redirect, which is not followed, says where it points.
TEST(HttpGet, AnAnswerThatIsNot2xxIsAnErrorNamedByItsStatusLine) {
    // The last case has a lower-case header name and two blanks after the colon; the message still
    // shows "Location: " with one blank. The second column is what follows the status in the error
    // text.
    const struct {
        const char* status;
        std::vector<std::string> headers;
        const char* more;
    } cases[] = {
        {"404 Not Found", {}, ""},
        {"500 Internal Server Error", {}, ""},
        {"302 Found",
         {"Location: /weather/elsewhere.shtml"},
         " (Location: /weather/elsewhere.shtml)"},
        {"301 Moved Permanently",
         {"location:  https://127.0.0.1:1/"},
         " (Location: https://127.0.0.1:1/)"},
    };
    for (const auto& c : cases) {
        ServerAnswer answer;
        answer.status = c.status;
        answer.headers = c.headers;
        answer.body = "<html>error page</html>";
        const ForecastServer server(answer);
        EXPECT_EQ(ErrorOf(Get(server)), std::string("HTTP/1.1 ") + c.status + c.more);
        EXPECT_EQ(server.Requests().size(), 1u) << c.status;
    }
}

TEST(HttpRedirects, TargetIsReadAgainstTheAnsweringAddress) {
    // The base address has a slash inside its query. "2.shtml" must replace what follows the last
    // slash of the path, giving /weather/2.shtml; cutting at the query's slash would keep
    // "1.shtml?a=/". A target starting with "//" takes over only the scheme, so port 8080 is
    // dropped.
    const struct {
        const char* location;
        const char* target;
    } cases[] = {
        {"https://www.weather.com.cn/weather/1.shtml",
         "https://www.weather.com.cn/weather/1.shtml"},
        {"//m.weather.com.cn/w/1.shtml", "http://m.weather.com.cn/w/1.shtml"},
        {"/moved/1.shtml", "http://www.weather.com.cn:8080/moved/1.shtml"},
        {"2.shtml", "http://www.weather.com.cn:8080/weather/2.shtml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedirectTarget("http://www.weather.com.cn:8080/weather/1.shtml?a=/b", c.location),
                  c.target)
            << c.location;
    }
}

TEST(HttpRedirects, OnlyTheSameHostAndNeverDownToPlainHttp) {
    // Hosts are compared whole and without regard to case, while the port may differ. A host that
    // merely begins with the old name is another host, and so is the one after "user@". Going from
    // http to https is allowed, the reverse is not.
    const struct {
        const char* from;
        const char* to;
        bool stays;
    } cases[] = {
        {"http://www.weather.com.cn/w/1", "https://www.weather.com.cn/w/1", true},
        {"http://www.weather.com.cn/w/1", "http://WWW.Weather.com.cn:81/x", true},
        {"https://www.weather.com.cn/w/1", "https://www.weather.com.cn/x", true},
        {"https://www.weather.com.cn/w/1", "http://www.weather.com.cn/w/1", false},
        {"http://www.weather.com.cn/w/1", "https://weather.com.cn/w/1", false},
        {"http://www.weather.com.cn/w/1", "https://www.weather.com.cn.evil.example/w/1", false},
        {"http://www.weather.com.cn/w/1", "https://user@evil.example/w/1", false},
        {"http://www.weather.com.cn/w/1", "ftp://www.weather.com.cn/w/1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedirectStaysOnTheSite(c.from, c.to), c.stays) << c.from << " -> " << c.to;
    }
}

// Followed on the same host up to three times; the answer names the address that gave it.
TEST(HttpRedirects, FollowedOnTheSameHostAtMostThreeTimes) {
    ServerAnswer answer;
    answer.body = "<html>the page</html>";
    // Each entry is path, status and Location. The chain tries a rooted path, a full address and a
    // relative name: "c" read against /b gives /c. Three redirects and the final page make four
    // requests.
    answer.redirects = {"/weather/101230101.shtml|301 Moved Permanently|/a",
                        "/a|302 Found|{base}/b", "/b|308 Permanent Redirect|c"};
    {
        const ForecastServer server(answer);
        const HttpGetResult result = HttpGetFollowingRedirects(Get(server), 3);
        EXPECT_EQ(result.body, answer.body);
        EXPECT_EQ(result.url, server.BaseURL() + "/c");
        EXPECT_EQ(server.Requests().size(), 4u);
    }
    // Now /c redirects as well. The fourth request still goes out and its 307 becomes the error,
    // but /d is never asked for, so the count stays at four.
    answer.redirects.push_back("/c|307 Temporary Redirect|/d");
    const ForecastServer server(answer);
    try {
        HttpGetFollowingRedirects(Get(server), 3);
        ADD_FAILURE() << "a fourth redirect was followed";
    } catch (const MivoError& error) {
        EXPECT_EQ(std::string(error.what()), "HTTP/1.1 307 Temporary Redirect (Location: /d)");
    }
    EXPECT_EQ(server.Requests().size(), 4u);
}

// The watcher sees each redirect before it is followed, and one it refuses ends the download.
TEST(HttpRedirects, TheWatcherSeesEachRedirectAndMayEndIt) {
    ServerAnswer answer;
    answer.body = "<html>the page</html>";
    answer.redirects = {"/weather/101230101.shtml|301 Moved Permanently|/a?x=1",
                        "/a?x=1|302 Found|http://localhost:1/b"};
    const ForecastServer server(answer);
    std::vector<std::string> seen;
    try {
        HttpGetFollowingRedirects(Get(server), 3,
                                  [&](const std::string& from, const std::string& to) {
                                      seen.push_back(AddressPath(from) + " -> " + to +
                                                     (SameHost(from, to) ? "" : " elsewhere"));
                                      if (seen.size() == 2) throw MivoError("refused");
                                  });
        ADD_FAILURE() << "the watcher's error did not end the download";
    } catch (const MivoError& error) {
        EXPECT_EQ(std::string(error.what()), "refused");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "/weather/101230101.shtml -> " + server.BaseURL() + "/a?x=1",
                        "/a -> http://localhost:1/b elsewhere"}));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Another host (localhost is not 127.0.0.1 by name) or a 303 stays an error, as without following.
TEST(HttpRedirects, ElsewhereIsAnErrorWithItsStatus) {
    for (const char* redirect : {"/weather/101230101.shtml|302 Found|http://localhost:1/x",
                                 "/weather/101230101.shtml|303 See Other|/x"}) {
        ServerAnswer answer;
        answer.redirects = {redirect};
        const ForecastServer server(answer);
        try {
            HttpGetFollowingRedirects(Get(server), 3);
            ADD_FAILURE() << redirect;
        } catch (const MivoError& error) {
            // The prefix fits both 302 and 303. Had the first redirect been followed, a failed
            // connection to port 1 would give a different text; had the second, the server would
            // count two requests.
            EXPECT_TRUE(std::string(error.what()).starts_with("HTTP/1.1 30")) << error.what();
        }
        EXPECT_EQ(server.Requests().size(), 1u) << redirect;
    }
}

// Credentials in a Location, even on the same host, are never sent, and the error leaves them out.
TEST(HttpRedirects, OneWithCredentialsIsRefusedAndTheyAreNotInTheError) {
    for (const char* redirect :
         {"/weather/101230101.shtml|302 Found|http://user:secret@127.0.0.1/x",
          "/weather/101230101.shtml|301 Moved Permanently|//user:secret@127.0.0.1/x"}) {
        ServerAnswer answer;
        answer.redirects = {redirect};
        const ForecastServer server(answer);
        try {
            HttpGetFollowingRedirects(Get(server), 3);
            ADD_FAILURE() << redirect;
        } catch (const MivoError& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
            EXPECT_EQ(text.find("user:"), std::string::npos) << text;
            EXPECT_NE(text.find("(Location: "), std::string::npos) << text;
            EXPECT_NE(text.find("not followed"), std::string::npos) << text;
        }
        EXPECT_EQ(server.Requests().size(), 1u) << redirect;
    }
}

TEST(HttpGet, ABodyCutShortIsAnError) {
    ServerAnswer answer;
    answer.body = "<html>half a page";
    answer.mode = "short";  // promises 100 bytes more than it sends, then closes
    const ForecastServer server(answer);
    const std::string error = ErrorOf(Get(server));
    EXPECT_NE(error, "(no error)");
    EXPECT_FALSE(error.empty());
}

TEST(HttpGet, NetworkErrorsGiveTheSystemsReason) {
    int closedPort = 0;
    {
        // The server lives only in this block. Its port is copied out first, and after the block
        // nothing listens there, so connecting fails.
        const ForecastServer server{ServerAnswer{}};
        closedPort = server.Port();
    }
    HttpGetRequest request;
    request.maxBodyBytes = 100;
    request.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/weather/101230101.shtml";
    const std::string refused = ErrorOf(request);
    EXPECT_NE(refused, "(no error)");
    EXPECT_FALSE(refused.empty());

    // The .invalid ending is reserved and never resolves, so this fails at the name lookup, before
    // any connection.
    request.url = "http://mivo-no-such-host.invalid/weather/101230101.shtml";
    const std::string unresolved = ErrorOf(request);
    EXPECT_NE(unresolved, "(no error)");
    EXPECT_NE(unresolved, refused);  // each says what happened
}

TEST(HttpGet, StopsReadingBeyondTheLimit) {
    ServerAnswer answer;
    answer.body = std::string(200000, 'x');
    const ForecastServer server(answer);
    // Passing the limit is not an exception: the first 1000 bytes are returned and the flag tells
    // that more followed.
    const HttpGetResult result = HttpGet(Get(server, 1000));
    EXPECT_TRUE(result.bodyTooLong);
    EXPECT_EQ(result.body, std::string(1000, 'x'));
    EXPECT_FALSE(HttpGet(Get(server, 200000)).bodyTooLong);  // exactly at the limit is fine
}

// Short limits stand in for the real ones (10 s and 20 s); the margin is for a busy machine.
constexpr auto kLimit = 2s;
// Together with the limit this allows 6 s, still less than the real 10 s, so a request that
// ignored the shortened limits would fail the test.
constexpr auto kMargin = 4s;

struct TimedOutcome {
    std::string error;
    std::chrono::steady_clock::duration elapsed;
};

// Takes the request by value, so the shortened limits stay in this copy. The steady clock keeps
// the measurement free of changes to the system time.
TimedOutcome TimedGet(HttpGetRequest request) {
    request.connectLimit = kLimit;
    request.silenceLimit = kLimit;
    const auto start = std::chrono::steady_clock::now();
    std::string error = ErrorOf(request);
    return {std::move(error), std::chrono::steady_clock::now() - start};
}

TEST(HttpGet, GivesUpOnAServerThatNeverAcceptsTheConnection) {
    ServerAnswer answer;
    answer.mode = "unaccepted";  // its queue is full: the connection never completes
    const ForecastServer server(answer);
    const TimedOutcome outcome = TimedGet(Get(server));
    EXPECT_EQ(outcome.error, "Timed out connecting to 127.0.0.1");
    EXPECT_LT(outcome.elapsed, kLimit + kMargin);
}

TEST(HttpGet, GivesUpWhenNoByteArrivesForTheSilenceLimit) {
    // Nothing after the request, and a head followed by nothing.
    for (const char* mode : {"hang", "silent"}) {
        ServerAnswer answer;
        answer.mode = mode;
        const ForecastServer server(answer);
        const TimedOutcome outcome = TimedGet(Get(server));
        // The "2 s" in the text comes from kLimit and must change with it.
        EXPECT_EQ(outcome.error, "No data from 127.0.0.1 for 2 s") << mode;
        // The lower bound shows that the client really waited; 100 ms are allowed for timer
        // inaccuracy.
        EXPECT_GE(outcome.elapsed, kLimit - 100ms) << mode;
        EXPECT_LT(outcome.elapsed, kLimit + kMargin) << mode;
    }
}

TEST(HttpGet, ASlowButFlowingBodyCompletes) {
    ServerAnswer answer;
    answer.mode = "slow";      // a byte every half second
    answer.body = "<html>ok";  // 4 s in all, twice the silence limit
    const ForecastServer server(answer);
    HttpGetRequest request = Get(server);
    // The limit applies to each gap between bytes, here half a second, and not to the whole
    // download. A limit on the total time would break this off after 2 s.
    request.silenceLimit = kLimit;
    EXPECT_EQ(HttpGet(request).body, answer.body);
}

}  // namespace
}  // namespace mivo::platform
