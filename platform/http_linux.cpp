#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "common/error.hpp"
#include "platform/http.hpp"

namespace mivo::platform {
namespace {

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct Transfer {
    std::size_t maxBodyBytes = 0;
    HttpGetResult result;
    std::string statusLine;  // of the last answer's head
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t room = transfer.maxBodyBytes - transfer.result.body.size();
    if (size > room) {
        transfer.result.body.append(data, room);
        transfer.result.bodyTooLong = true;
        return 0;  // stops the transfer
    }
    transfer.result.body.append(data, size);
    return size;
}

std::size_t OnHeaderLine(char* data, std::size_t, std::size_t size, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string line(data, size);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        transfer.statusLine = line;
    }
    return size;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeaderList MakeHeaderList(const std::vector<HttpHeader>& headers) {
    HeaderList list;
    for (const HttpHeader& header : headers) {
        const std::string line = header.name + ": " + header.value;
        curl_slist* appended = curl_slist_append(list.get(), line.c_str());
        if (appended == nullptr) throw MivoError("Out of memory");
        list.release();
        list.reset(appended);
    }
    return list;
}

}  // namespace

HttpGetResult HttpGet(const HttpGetRequest& request) {
    InitialiseCurlOnce();
    EasyHandle curl(curl_easy_init());
    if (!curl) throw MivoError("Cannot start an HTTP transfer");
    const HeaderList headers = MakeHeaderList(request.headers);
    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    char reason[CURL_ERROR_SIZE] = {};

    CURL* easy = curl.get();
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // https: the server's certificate must chain to the system's certificate authorities and
    // name the host. These are libcurl's defaults; they are set so that they stay so.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // also ignores the *_proxy variables
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, reason);
    // No signals: the fetcher's watchdog runs on another thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;  // 0 until an answer's head has arrived
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status > 299)) {
        throw MivoError(transfer.statusLine.empty() ? "HTTP error " + std::to_string(status)
                                                    : transfer.statusLine);
    }
    transfer.result.status = static_cast<int>(status);
    if (transfer.result.bodyTooLong) return transfer.result;
    if (code != CURLE_OK) throw MivoError(reason[0] != '\0' ? reason : curl_easy_strerror(code));
    return transfer.result;
}

}  // namespace mivo::platform
