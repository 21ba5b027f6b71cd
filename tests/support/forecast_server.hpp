#pragma once
// A real HTTP server on 127.0.0.1 for the tests of the fetcher, the HTTP calls and the weather
// panel (forecast_server.py), on a free port, one per test. It records the head of every request
// it receives.

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/test_support.hpp"

namespace mivo::test {

// The answer to one path, whatever the server answers to the others.
struct PathAnswer {
    std::string path;               // "/dingzhi/101230101.html"
    std::string body;               // raw bytes
    std::string status = "200 OK";  // after "HTTP/1.1 "
    std::string mode = "complete";  // as ServerAnswer's
    bool refererRequired = false;   // "403 Forbidden" to a request without a Referer header
};

struct ServerAnswer {
    std::string status = "200 OK";  // after "HTTP/1.1 "
    std::string body;               // raw bytes
    // Extra header lines, "Name: value". A "Content-Type: ..." replaces the usual UTF-8 HTML one;
    // "Content-Type:" alone leaves the header out.
    std::vector<std::string> headers;
    std::string mode = "complete";  // complete, chunked, short, hang or trickle
    bool tls = false;               // HTTPS with a certificate for 127.0.0.1 that no system trusts
    // "PATH|STATUS|LOCATION": a request for PATH is answered with STATUS ("302 Found") and that
    // Location; "{base}" in it stands for BaseURL().
    std::vector<std::string> redirects;
    std::chrono::milliseconds delay{0};  // before every answer
    std::vector<PathAnswer> paths;       // answered with their own status, mode and body
};

class ForecastServer {
  public:
    explicit ForecastServer(const ServerAnswer& answer);
    ~ForecastServer();
    ForecastServer(const ForecastServer&) = delete;
    ForecastServer& operator=(const ForecastServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" ("https://" with TLS): what MIVO_FORECAST_BASE_URL is set to.
    std::string BaseURL() const;
    // How each TLS connection that brought no request ended, one line each; waits a few seconds
    // for the first.
    std::string TlsConnectionsWithoutRequest() const;
    // The request heads received so far, each as its request line and header lines, without
    // their line ends.
    std::vector<std::vector<std::string>> Requests() const;

  private:
    TempDir state_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace mivo::test
