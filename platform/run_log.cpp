#include "platform/run_log.hpp"

#include <cstdio>
#include <system_error>

#include "common/about.hpp"
#include "common/ini_number.hpp"
#include "common/text.hpp"
#include "platform/abandonable_call.hpp"
#include "platform/clock.hpp"
#include "platform/settings_keys.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

bool AppendRunLogLine(const std::filesystem::path& logFile, std::string_view line) noexcept {
    try {
        std::error_code error;
        // For a missing file file_size returns the largest value and sets error, so the size test
        // alone would pass; !error, evaluated after it, keeps a first run from rotating.
        if (std::filesystem::file_size(logFile, error) >= kRunLogLimit && !error) {
            std::filesystem::path older = logFile;
            older += ".1";
            std::filesystem::remove(older, error);
            // The outcome is not looked at: when the rename fails, the line is still appended to
            // the log at its present size.
            std::filesystem::rename(logFile, older, error);
        }
        // In one write, so runs that end at the same moment never mix their lines; nothing but
        // a regular file of its own is written (data/ is writable by customers).
        return !AppendToDataFile(logFile, std::string(line) + '\n');
    } catch (...) {
        return false;  // a log that can't be written never fails the run
    }
}

namespace {

// What no file name holds on Windows or Linux, nor a name that must stay one line.
bool NeverInFileNames(unsigned char c) {
    constexpr std::string_view kForbidden = "<>:\"/\\|?*";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows opens a device, not a file, for these names whatever follows the dot.
bool IsDeviceName(std::string_view name) {
    const std::string stem = AsciiLower(name.substr(0, name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

std::filesystem::path SharedRunLogIn(const std::filesystem::path& sharedFolder,
                                     std::string_view computer) {
    // Names of any script stay apart (网吧07 and 酒店07); only what a file name can't hold is
    // replaced, and a name too long for one is cut.
    std::string name = IsValidUtf8(computer) ? std::string(computer) : std::string();
    if (name.empty() && !computer.empty()) {
        for (const char c : computer) name += static_cast<unsigned char>(c) < 0x80 ? c : '_';
    }
    name = std::string(Utf8PrefixOfBytes(name, kSharedLogNameLimit));
    for (char& c : name) {
        if (NeverInFileNames(static_cast<unsigned char>(c))) c = '_';
    }
    // Windows drops a name's trailing dots and blanks.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
    if (name.empty() || IsDeviceName(name)) name = "_" + name;
    return sharedFolder / "logs" / PathFromUtf8(name + ".log");
}

bool AppendSharedRunLogLine(const std::filesystem::path& sharedFolder, std::string_view computer,
                            std::string_view line, std::chrono::milliseconds limit) noexcept {
    try {
        const auto file = SharedRunLogIn(sharedFolder, computer);
        const std::string text(line);
        // Where the run can leave it: a file server that hangs holds neither this run nor its
        // end.
        const auto written = CallAbandonably(limit, [file, text] {
            const auto logs = file.parent_path();
            std::error_code error;
            // Every computer of the café writes its own log there, under a user of its own: the
            // folder that the first one makes is open to all (sticky, so none removes another's
            // log). A link planted in its place is not written through.
            if (std::filesystem::create_directory(logs, error)) {
                std::filesystem::permissions(
                    logs, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
            }
            if (std::filesystem::symlink_status(logs, error).type() !=
                std::filesystem::file_type::directory) {
                return std::string("0");
            }
            return std::string(AppendRunLogLine(file, text) ? "1" : "0");
        });
        return written == "1";
    } catch (...) {
        return false;  // the local log has the line
    }
}

std::filesystem::path SharedFolderIn(const std::filesystem::path& settingsFile) {
    return PathFromUtf8(ReadSetting(settingsFile, settings_key::kSharedFolder));
}

bool ErrorPromptsWanted(const std::filesystem::path& settingsFile) {
    return ParseIniInteger(ReadSetting(settingsFile, settings_key::kErrorPrompts)) != 0;
}

RunLogLine::RunLogLine(std::string_view program)
    : head_(platform::LocalIsoTime() + " " + std::string(program) + " " + std::string(Version()) +
            ":"),
      started_(std::chrono::steady_clock::now()) {}

void RunLogLine::Add(std::string_view part) {
    parts_ += " ";
    // One line per run: a system text's own line breaks, and any other control character a file
    // from the shared folder may bring, become blanks; a part that runs on is cut.
    const std::string_view kept = Utf8PrefixOfBytes(part, kRunLogPartLimit);
    for (const char c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        parts_ += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    if (kept.size() < part.size()) parts_ += "...";
    parts_ += ";";
}

std::string RunLogLine::Text(int exitCode) const {
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started_;
    char seconds[32] = {};
    std::snprintf(seconds, sizeof seconds, "%.2f s", taken.count());
    return head_ + parts_ + " " + seconds + "; exit " + std::to_string(exitCode);
}

RunLogOnce::RunLogOnce(std::filesystem::path logFile, LineWriter toSharedFolder)
    : logFile_(std::move(logFile)), toSharedFolder_(std::move(toSharedFolder)) {}

RunLogOnce::LineWriter RunLogOnce::SharedFolderLog(std::filesystem::path sharedFolder,
                                                   std::string computer,
                                                   std::chrono::milliseconds limit) {
    // An empty writer is what Write tests for to skip the shared folder.
    if (sharedFolder.empty()) return {};
    return [sharedFolder = std::move(sharedFolder), computer = std::move(computer),
            limit](const std::string& line) {
        AppendSharedRunLogLine(sharedFolder, computer, line, limit);
    };
}

bool RunLogOnce::Write(const std::function<std::string()>& makeLine, Reach reach) {
    // exchange sets the flag and returns its old value in one step, so of several threads only one
    // sees false and goes on. A false result means the line is claimed, not that it is already on
    // disk.
    if (written_.exchange(true)) return false;
    const std::string line = makeLine();
    // The local log comes first, so waiting for the shared folder can't delay it.
    AppendRunLogLine(logFile_, line);
    if (reach == Reach::LogAndSharedFolder && toSharedFolder_) toSharedFolder_(line);
    return true;
}

}  // namespace mivo::platform
