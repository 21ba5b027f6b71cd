#include "tests/support/forecast_server.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/text.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace mivo::test {
namespace {

using namespace std::chrono_literals;

bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

#ifdef _WIN32
// Under Wine the Python interpreter is a Linux program: Wine starts it with the arguments as
// given and no process handle to wait on, so the server tells its end through a file.
std::wstring Quoted(const std::string& argument) {
    std::wstring quoted = L"\"";
    for (const char16_t unit : Utf8ToUtf16(argument)) {
        if (unit == u'"') quoted += L'\\';
        quoted += static_cast<wchar_t>(unit);
    }
    if (!argument.empty() && argument.back() == '\\') quoted += L'\\';
    return quoted + L"\"";
}

void StartServer(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> quoted;
    for (const std::string& argument : arguments) quoted.push_back(Quoted(argument));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : quoted) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const std::u16string path = Utf8ToUtf16(arguments[0]);
    const std::wstring program = L"Z:" + std::wstring(path.begin(), path.end());
    _wspawnv(_P_NOWAIT, program.c_str(), argv.data());
}
#else
void StartServer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    // Reaped on its own thread, so that it leaves no zombie behind once it has stopped.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}
#endif

}  // namespace

ForecastServer::ForecastServer(const ServerAnswer& answer) : tls_(answer.tls) {
    WriteBytes(state_ / "body", answer.body);
    std::vector<std::string> arguments = {
        MIVO_PYTHON, MIVO_FORECAST_SERVER, PathToUtf8(state_.Path()), "--status", answer.status,
        "--mode",    answer.mode};
    if (answer.tls) arguments.push_back("--tls");
    for (const std::string& header : answer.headers) {
        arguments.push_back("--header");
        arguments.push_back(header);
    }
    for (const std::string& redirect : answer.redirects) {
        arguments.push_back("--redirect");
        arguments.push_back(redirect);
    }
    for (std::size_t i = 0; i < answer.paths.size(); ++i) {
        const PathAnswer& path = answer.paths[i];
        WriteBytes(state_ / ("path-" + std::to_string(i)), path.body);
        arguments.push_back("--path-answer");
        arguments.push_back(path.path + "|" + path.status + "|" + path.mode + "|" +
                            (path.refererRequired ? "required" : "any"));
    }
    if (answer.delay.count() > 0) {
        arguments.push_back("--delay");
        arguments.push_back(std::to_string(answer.delay.count() / 1000.0));
    }
    StartServer(arguments);
    if (!WaitForFile(state_ / "port", 20s))
        throw std::runtime_error("the forecast server did not start");
    port_ = std::stoi(ReadBytes(state_ / "port"));
}

ForecastServer::~ForecastServer() {
    try {
        WriteBytes(state_ / "stop", "");
        WaitForFile(state_ / "stopped", 5s);
    } catch (...) {
    }
}

std::string ForecastServer::BaseURL() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string ForecastServer::TlsConnectionsWithoutRequest() const {
    // The server notes a connection once the client has closed it, which may be just after the
    // client has ended.
    const auto log = state_ / "tls.log";
    return WaitForFile(log, 5s) ? ReadBytes(log) : std::string();
}

std::vector<std::vector<std::string>> ForecastServer::Requests() const {
    const std::string log = ReadBytes(state_ / "requests.log");
    std::vector<std::vector<std::string>> requests;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        if (end == start) {
            requests.push_back(std::move(lines));
            lines.clear();
        } else {
            lines.push_back(log.substr(start, end - start));
        }
    }
    return requests;
}

}  // namespace mivo::test
