#pragma once
// What the end-to-end tests of wmivo share: a copy of the program in a folder of its own, the
// Fuzhou page, a port where nothing listens, kept forecasts and the run log's last line.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "fetcher/fetcher_settings.hpp"
#include "platform/computer_name.hpp"
#include "tests/support/forecast_server.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {

inline std::filesystem::path WmivoProgram() { return PathFromUtf8(MIVO_WMIVO_FILE); }
inline std::filesystem::path ShortWatchdogProgram() {
    return test::TestProgram("wmivo_short_watchdog");
}

// A copy of the program in a folder of its own, and a different folder to run it from.
class Installed {
  public:
    explicit Installed(const std::filesystem::path& program)
        : program_(folder_.Path() / program.filename()) {
        std::filesystem::copy_file(program, program_);
    }

    test::ProgramRun Run(const std::vector<std::string>& arguments, const std::string& baseURL,
                         const std::vector<std::pair<std::string, std::string>>& more = {}) const {
        test::ProgramOptions options = Options(baseURL);
        options.environment.insert(options.environment.end(), more.begin(), more.end());
        return test::RunProgram(program_, arguments, options);
    }
    // The run with its standard output in the file.
    test::ProgramRun RunWithOutput(const std::vector<std::string>& arguments,
                                   const std::string& baseURL,
                                   const std::filesystem::path& output) const {
        test::ProgramOptions options = Options(baseURL);
        options.standardOutput = output;
        return test::RunProgram(program_, arguments, options);
    }
    test::ProgramRun RunWithCommandLine(const std::string& tail, const std::string& baseURL) const {
        return test::RunProgramWithCommandLine(program_, tail, Options(baseURL));
    }

    std::optional<std::string> WeatherFile() const {
        const auto path = folder_ / "mivoweather.ini";
        if (!std::filesystem::exists(path)) return std::nullopt;
        return test::ReadText(path);
    }
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    // The run log beside the program, one line per run.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const auto path = folder_ / "mivo.log";
        if (!std::filesystem::exists(path)) return lines;
        std::istringstream text(test::ReadBytes(path));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    bool WorkingFolderIsEmpty() const { return std::filesystem::is_empty(workingFolder_.Path()); }

  private:
    test::ProgramOptions Options(const std::string& baseURL) const {
        test::ProgramOptions options;
        options.workingFolder = workingFolder_.Path();
        options.environment = {{kBaseURLVariable, baseURL}};
        return options;
    }

    test::TempDir folder_;
    test::TempDir workingFolder_;
    std::filesystem::path program_;
};

inline test::ServerAnswer FuzhouPage() {
    test::ServerAnswer answer;
    answer.body = test::ReadBytes(test::TestDataFile("fixtures/fuzhou.html"));
    return answer;
}

// A port on 127.0.0.1 where nothing listens any more.
inline int ClosedPort() {
    const test::ForecastServer server{test::ServerAnswer{}};
    return server.Port();
}

inline std::string ThisComputer() { return platform::ComputerName().value_or(""); }

// A kept forecast as another computer would have published it: sunny (the test page is cloudy).
inline std::string KeptText(const std::string& city, const std::string& fetchedAt,
                            const std::string& fetchedBy,
                            const std::string& station = "101230101") {
    return "[mivo]\r\n更新时间=2026-12-16 "
           "08:00:00\r\n感谢=感谢你使用mivo天气预报插件\r\nver=1.0\r\n"
           "获取最新版=https://mivo.example.org/download\r\n今天=16日（今天）\r\n城市=" +
           city +
           "\r\n今天情况=晴\r\n今天度数=1°C~9°C\r\n今天风力=<3级\r\n明天=17日（明天）\r\n"
           "明天情况=小雨转阴\r\n明天度数=-2°C~5°C\r\n明天风力=3-4级\r\n后天=18日（周五）\r\n"
           "后天情况=晴\r\n后天度数=9°C\r\n后天风力=微风\r\n\r\n[来源]\r\n取得时间=" +
           fetchedAt + "\r\n电脑=" + fetchedBy + (station.empty() ? "" : "\r\n站点=" + station) +
           "\r\n";
}

// A weather file's or a kept forecast's forecast keys, "今天=" to "后天风力=...", as text.
inline std::string ForecastLines(const std::string& text) {
    const std::size_t from = text.find("今天=");
    const std::size_t to = text.find("\n", text.find("后天风力="));
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from, to - from);
}

inline test::ServerAnswer PageWithoutAForecast() {
    test::ServerAnswer answer;
    answer.body = "<html><body>down for maintenance</body></html>";
    return answer;
}

inline bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::string LastLogLine(const Installed& wmivo) {
    const auto lines = wmivo.LogLines();
    return lines.empty() ? std::string() : lines.back();
}

// Quiet mode: a failure shows no box, so a test sees the exit code and the log.
inline void WriteSettings(const Installed& wmivo, const std::string& more = {}) {
    test::WriteUtf16Text(wmivo.Folder() / "mivo.ini", "[mivo]\r\n错误提示=0\r\n" + more);
}

}  // namespace mivo::fetcher
