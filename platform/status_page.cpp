#include "platform/status_page.hpp"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "platform/abandonable_call.hpp"
#include "platform/folder_listing.hpp"
#include "platform/run_log.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path RecordsFolderIn(const std::filesystem::path& sharedFolder) {
    return sharedFolder / PathFromUtf8("状态");
}

// A value as one line of text the page builder takes: control characters become blanks, and a
// name that is not UTF-8 (a picture's, on Linux) keeps its ASCII only.
std::string OneLine(std::string_view value) {
    const bool utf8 = IsValidUtf8(value);
    std::string line;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            line += ' ';
        } else if (u >= 0x80 && !utf8) {
            line += '?';
        } else {
            line += c;
        }
    }
    return line;
}

std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return TrimBlanks(line.substr(1, line.size() - 2));
}

// UTF-8 without control characters but tabs and line breaks: what a record of ours holds.
bool IsRecordText(std::string_view bytes) {
    if (!IsValidUtf8(bytes)) return false;
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f;
    });
}

// A record, read only when it is a regular file within the limits: nothing otherwise. Opened
// without following a link or waiting on a FIFO, and never read past the limit, also when it
// grows meanwhile.
std::optional<std::string> ReadRecord(const std::filesystem::path& file, std::size_t room) {
    std::string bytes;
    if (ReadWholeFile(file, bytes, FilePlace::DataFolder, std::min(kStatusRecordLimit, room))) {
        return std::nullopt;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    if (!IsRecordText(bytes)) return std::nullopt;
    return bytes;
}

// ---- the page ----

std::string Escaped(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

// Days since 1970-01-01 of "YYYY-MM-DD...", nothing when it is not a date.
std::optional<long> DayNumber(std::string_view time) {
    if (time.size() < 10 || time[4] != '-' || time[7] != '-') return std::nullopt;
    int parts[3] = {};
    const std::size_t at[3] = {0, 5, 8};
    const std::size_t length[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < length[i]; ++k) {
            const char c = time[at[i] + k];
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const int month = parts[1];
    const int day = parts[2];
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // Days from civil (Howard Hinnant's algorithm).
    const long y = parts[0] - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The kinds of rows, the ones that need the operator first.
enum class Trouble { NotApplied, Error, Unreadable, NoForecast, NotSeenToday, None };

struct Row {
    Trouble trouble = Trouble::None;
    std::string computer;
    std::string text;  // the row's cells, escaped
};

const char* TroubleWords(Trouble trouble) {
    switch (trouble) {
        case Trouble::NotApplied:
            return "壁纸未设置";
        case Trouble::Error:
            return "出错";
        case Trouble::Unreadable:
            return "记录无法读取 (record unreadable)";
        case Trouble::NoForecast:
            return "没有天气预报";
        case Trouble::NotSeenToday:
            return "今天未登录";
        case Trouble::None:
            return "正常";
    }
    return "";
}

const char* TroubleClass(Trouble trouble) {
    switch (trouble) {
        case Trouble::NotApplied:
        case Trouble::Error:
        case Trouble::Unreadable:
            return "bad";
        case Trouble::NoForecast:
        case Trouble::NotSeenToday:
            return "warn";
        case Trouble::None:
            return "ok";
    }
    return "";
}

std::string Cell(std::string_view text) { return "<td>" + Escaped(text) + "</td>"; }

// "2027-01-02 16:05:00" for "2027-01-02T16:05:00": easier on the eye.
std::string TimeCell(std::string time) {
    if (time.empty()) return Cell("—");
    if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
    return Cell(time);
}

std::string Value(std::string_view record, std::string_view section, std::string_view key) {
    return RecordValue(record, section, key).value_or("");
}

// The row of a record; nothing when its computer was last seen too long ago.
std::optional<Row> RowOf(const StatusRecordFile& file, std::string_view now) {
    Row row;
    row.computer = file.computer;
    if (!file.text) {
        row.trouble = Trouble::Unreadable;
        row.text = Cell(file.computer) + "<td class=\"bad\">" + TroubleWords(row.trouble) +
                   "</td><td colspan=\"8\">" +
                   Escaped(
                       "这台电脑的状态记录不是本程序写的文件（太大、链接、文件夹或不是文字），"
                       "已跳过，请删除它") +
                   "</td>";
        return row;
    }
    const std::string& record = *file.text;
    const std::string logon = Value(record, kComposerSection, status_key::Time);
    const std::string fetched = Value(record, kFetcherSection, status_key::Time);
    const std::string seen = std::max(logon, fetched);
    const auto seenDay = DayNumber(seen);
    const auto today = DayNumber(now);
    if (seenDay && today && *today - *seenDay > kStatusPageDays) return std::nullopt;

    const std::string composerExit = Value(record, kComposerSection, status_key::Exit);
    const std::string fetcherExit = Value(record, kFetcherSection, status_key::Exit);
    if (Value(record, kComposerSection, status_key::WallpaperResult) == "not applied") {
        row.trouble = Trouble::NotApplied;
    } else if ((!composerExit.empty() && composerExit != "0") ||
               (!fetcherExit.empty() && fetcherExit != "0")) {
        row.trouble = Trouble::Error;
    } else if (Value(record, kComposerSection, status_key::ForecastState) == "none") {
        row.trouble = Trouble::NoForecast;
    } else if (!seenDay || !today || *seenDay != *today) {
        row.trouble = Trouble::NotSeenToday;
    }

    std::string forecast = Value(record, kComposerSection, status_key::Forecast);
    const std::string fetcherForecast = Value(record, kFetcherSection, status_key::Forecast);
    if (!fetcherForecast.empty()) {
        forecast += (forecast.empty() ? "" : "；") + std::string("wmivo ") + fetched + ": " +
                    fetcherForecast;
    }
    std::string error = Value(record, kComposerSection, status_key::Error);
    const std::string fetcherError = Value(record, kFetcherSection, status_key::Error);
    if (!fetcherError.empty()) error += (error.empty() ? "" : "；") + fetcherError;
    std::string version = Value(record, kComposerSection, status_key::Version);
    if (version.empty()) version = Value(record, kFetcherSection, status_key::Version);
    std::string lastGood = Value(record, kComposerSection, status_key::LastGood);
    if (lastGood.empty()) lastGood = Value(record, kFetcherSection, status_key::LastGood);

    row.text = Cell(file.computer) + "<td class=\"" + TroubleClass(row.trouble) + "\">" +
               TroubleWords(row.trouble) + "</td>" + TimeCell(logon) +
               Cell(Value(record, kComposerSection, status_key::Wallpaper)) +
               Cell(Value(record, kComposerSection, status_key::Background)) + Cell(forecast) +
               Cell(Value(record, kComposerSection, status_key::Screen)) + Cell(version) +
               Cell(error) + TimeCell(lastGood);
    return row;
}

constexpr const char* kPageHead = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="refresh" content="60">
<title>网吧电脑状态</title>
<style>
body { font-family: "Microsoft YaHei", "WenQuanYi Zen Hei", sans-serif; margin: 1em; }
table { border-collapse: collapse; font-size: 14px; }
th, td { border: 1px solid #999; padding: 3px 6px; text-align: left; vertical-align: top; }
th { background: #ddd; }
td:nth-child(-n+3), td:last-child { white-space: nowrap; }
td.bad { background: #f4b6b6; font-weight: bold; }
td.warn { background: #f7e3a1; }
td.ok { background: #c9e8c3; }
</style>
</head>
<body>
)";

constexpr const char* kPageHelp = R"(<h2>遇到问题怎么办</h2>
<ul>
<li><b>壁纸未设置</b>：壁纸已保存为 data\mivo.bmp，但系统没有把它设为桌面。看“壁纸”一栏的原因；有组策略时请改组策略，否则注销后重新登录一次，仍不行请把这一行的内容告诉技术支持。</li>
<li><b>出错</b>：看“最近错误”一栏，第一句就是该怎么做。</li>
<li><b>记录无法读取</b>：状态文件夹里这个文件不是本程序写的，请删除它。</li>
<li><b>没有天气预报</b>：看“天气”一栏的原因，检查城市名称和网络；这台电脑的 data\mivo.log 有详情。</li>
<li><b>今天未登录</b>：这台电脑今天还没有启动过，或者没有连上共享目录。</li>
</ul>
<p>本页由每台电脑登录时根据“状态”文件夹里的记录重新生成，删除或损坏后下次登录会自动恢复。超过 30 天没有登录的电脑不再列出。</p>
</body>
</html>
)";

}  // namespace

std::filesystem::path StatusRecordIn(const std::filesystem::path& sharedFolder,
                                     std::string_view computer) {
    const auto logName = SharedRunLogIn(sharedFolder, computer).filename();
    auto name = logName.stem();
    name += ".ini";
    return RecordsFolderIn(sharedFolder) / name;
}

std::filesystem::path StatusPageIn(const std::filesystem::path& sharedFolder) {
    return sharedFolder / PathFromUtf8("状态.html");
}

std::string RecordWithFields(std::string_view recordText, std::string_view section,
                             const StatusFields& fields) {
    std::vector<std::string> lines;
    for (const auto line : SplitLines(recordText)) lines.emplace_back(line);
    while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
    // The section's lines: from its header to the next header.
    std::size_t begin = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (name && *name == section) {
            begin = i;
            break;
        }
    }
    if (begin == lines.size()) {
        if (!lines.empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        begin = lines.size() - 1;
    }
    std::size_t end = begin + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    for (const auto& [key, value] : fields) {
        const std::string line = key + "=" + OneLine(value);
        bool replaced = false;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const auto equals = lines[i].find('=');
            if (equals != std::string::npos && TrimBlanks(lines[i].substr(0, equals)) == key) {
                lines[i] = line;
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        // After the section's last key, before the blank lines that end it.
        std::size_t at = end;
        while (at > begin + 1 && TrimBlanks(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        ++end;
    }
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::optional<std::string> RecordValue(std::string_view recordText, std::string_view section,
                                       std::string_view key) {
    bool inSection = false;
    for (const auto line : SplitLines(recordText)) {
        if (const auto name = SectionName(line)) {
            inSection = *name == section;
            continue;
        }
        if (!inSection) continue;
        const auto equals = line.find('=');
        if (equals != std::string_view::npos && TrimBlanks(line.substr(0, equals)) == key) {
            return std::string(TrimBlanks(line.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

std::vector<StatusRecordFile> ReadStatusRecords(const std::filesystem::path& sharedFolder) {
    std::vector<StatusRecordFile> records;
    const auto folder = RecordsFolderIn(sharedFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return {};
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return {};
    std::size_t room = kStatusRecordsLimit;
    // Past this many names the folder is not a café's: the rest is not looked at.
    std::size_t namesLeft = 4096;
    for (; entries != std::filesystem::directory_iterator() && namesLeft > 0;
         entries.increment(error), --namesLeft) {
        if (error) break;
        const auto& path = entries->path();
        if (FileExtensionLower(path) != ".ini") continue;
        StatusRecordFile record;
        record.computer = PathToUtf8(path.stem());
        record.text = ReadRecord(path, room);
        if (record.text) room -= record.text->size();
        records.push_back(std::move(record));
    }
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.computer < b.computer; });
    return records;
}

std::string StatusPageHtml(const std::vector<StatusRecordFile>& records, std::string_view now) {
    std::vector<Row> rows;
    for (const auto& record : records) {
        if (auto row = RowOf(record, now)) rows.push_back(std::move(*row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.trouble != b.trouble) return a.trouble < b.trouble;
        return a.computer < b.computer;
    });
    const auto troubled = std::count_if(
        rows.begin(), rows.end(), [](const Row& row) { return row.trouble != Trouble::None; });
    std::string html = kPageHead;
    html += "<h1>网吧电脑状态</h1>\n<p>生成时间 " + Escaped(now) + "，共 " +
            std::to_string(rows.size()) + " 台电脑，其中 " + std::to_string(troubled) +
            " 台需要注意。</p>\n";
    html +=
        "<table id=\"status\">\n<thead><tr><th>电脑</th><th>状况</th><th>上次登录</th>"
        "<th>壁纸</th><th>背景图片</th><th>天气</th><th>屏幕</th><th>版本</th>"
        "<th>最近错误</th><th>上次正常结束</th></tr></thead>\n<tbody>\n";
    for (const auto& row : rows) html += "<tr>" + row.text + "</tr>\n";
    html += "</tbody>\n</table>\n";
    html += kPageHelp;
    return html;
}

namespace {

// The records' folder, made when missing; an error when something else stands there.
std::error_code RecordsFolderMade(const std::filesystem::path& folder) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // Every computer writes its own record there, maybe under a user of its own: the folder
        // the first one makes is open to all, and sticky, so none removes another's record.
        std::error_code made;
        if (std::filesystem::create_directory(folder, made)) {
            std::filesystem::permissions(
                folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
            return {};
        }
        std::error_code ignored;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, ignored))) {
            return {};  // another computer made it meanwhile
        }
        // Why it could not be made (a folder the computer may only read), not what the look
        // after found.
        return made ? made : std::make_error_code(std::errc::not_a_directory);
    }
    if (error) return error;
    if (!std::filesystem::is_directory(status)) return FileRefusal::NotARegularFile;
    return {};
}

bool SameRecords(const std::vector<StatusRecordFile>& a, const std::vector<StatusRecordFile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.computer == y.computer && x.text == y.text;
    });
}

void WaitABit(std::mt19937& random) {
    // Spread out, so computers that met at the page do not meet again at once.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random)));
}

StatusUpdate UpdateNow(const std::filesystem::path& sharedFolder, const std::string& computer,
                       const std::string& section, const StatusFields& fields,
                       const std::string& now, Clock::time_point giveUp) {
    StatusUpdate update;
    std::mt19937 random(std::random_device{}());
    const auto folder = RecordsFolderIn(sharedFolder);
    if (const std::error_code error = RecordsFolderMade(folder)) {
        update.trouble = "cannot make " + PathToUtf8(folder) + ": " + SystemErrorText(error);
        return update;
    }
    const auto recordFile = StatusRecordIn(sharedFolder, computer);
    const std::string record =
        RecordWithFields(ReadRecord(recordFile, kStatusRecordLimit).value_or(""), section, fields);
    std::error_code error;
    // Busy only while this computer's other program writes it.
    for (;;) {
        error = ReplaceWholeFile(recordFile, record);
        if (!error || Clock::now() >= giveUp) break;
        WaitABit(random);
    }
    update.recordWritten = !error;
    if (error) {
        update.trouble = "cannot write " + PathToUtf8(recordFile) + ": " + SystemErrorText(error);
    }

    const auto page = StatusPageIn(sharedFolder);
    auto records = ReadStatusRecords(sharedFolder);
    for (;;) {
        error = ReplaceWholeFile(page, StatusPageHtml(records, now));
        if (!error) {
            update.pageWritten = true;
            // A record that came while the page was built is on it only after another round:
            // of the computers of a wave, the last to put its page in place finds none.
            auto after = ReadStatusRecords(sharedFolder);
            if (SameRecords(after, records) || Clock::now() >= giveUp) break;
            records = std::move(after);
            continue;
        }
        // Another computer is putting its page in place: it may lack this record, so the
        // page is built again once it is done.
        if (Clock::now() >= giveUp) break;
        WaitABit(random);
        records = ReadStatusRecords(sharedFolder);
    }
    if (!update.pageWritten && update.trouble.empty()) {
        update.trouble = "cannot write " + PathToUtf8(page) + ": " + SystemErrorText(error);
    }
    return update;
}

}  // namespace

namespace {

// The update as the bytes an abandonable call hands back.
std::string UpdateAsBytes(const StatusUpdate& update) {
    AnswerWriter out;
    out.Number(update.recordWritten);
    out.Number(update.pageWritten);
    out.Text(update.trouble);
    return std::move(out.bytes);
}

StatusUpdate UpdateFromBytes(std::string_view bytes) {
    AnswerReader in{bytes};
    long long recordWritten = 0;
    long long pageWritten = 0;
    StatusUpdate update;
    if (!in.Number(recordWritten) || !in.Number(pageWritten) || !in.Text(update.trouble)) {
        return {false, false, "the status page's update gave no answer"};
    }
    update.recordWritten = recordWritten != 0;
    update.pageWritten = pageWritten != 0;
    return update;
}

}  // namespace

StatusUpdate UpdateStatus(const std::filesystem::path& sharedFolder, std::string_view computer,
                          std::string_view section, const StatusFields& fields,
                          std::string_view now, std::chrono::milliseconds limit) noexcept {
    try {
        // The rounds stop a little before the wait does, so a slow page is not cut off mid-write
        // more often than a file server that hangs.
        const auto giveUp = Clock::now() + limit * 3 / 4;
        // Where the run can leave it: a file server that hangs inside the system would otherwise
        // keep a thread of this process, and the process with it, from ever ending.
        auto done = CallAbandonably(
            limit, [sharedFolder, computer = std::string(computer), section = std::string(section),
                    fields, now = std::string(now), giveUp]() {
                try {
                    return UpdateAsBytes(
                        UpdateNow(sharedFolder, computer, section, fields, now, giveUp));
                } catch (const std::exception& error) {
                    return UpdateAsBytes({false, false, error.what()});
                }
            });
        if (!done) {
            return {false, false,
                    "the shared folder " + PathToUtf8(sharedFolder) + " did not answer within " +
                        std::to_string((limit.count() + 999) / 1000) + " s (the status page)",
                    true};
        }
        return UpdateFromBytes(*done);
    } catch (...) {
        return {false, false, "the status page could not be written", false};
    }
}

}  // namespace mivo::platform
