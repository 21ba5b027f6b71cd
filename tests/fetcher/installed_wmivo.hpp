#pragma once
// What the end-to-end tests of wmivo share: a copy of the program in a folder of its own, the
// Fuzhou page, and a port where nothing listens.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "fetcher/fetcher_settings.hpp"
#include "tests/fetcher/forecast_server.hpp"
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

}  // namespace mivo::fetcher
