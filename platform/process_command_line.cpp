// Splitting a Windows command line into words, as CommandLineToArgvW does. Portable: the Linux
// backend of RunAndWait uses it, and the tests check it on both targets.

#include "platform/process.hpp"

namespace mivo::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program's own word follows simpler rules than the rest: no escapes, and a leading double
// quote runs to the next double quote whatever lies between.
std::string_view TakeProgramWord(std::string_view& line, std::string& word) {
    std::size_t end = 0;
    if (!line.empty() && line.front() == '"') {
        const std::size_t closing = line.find('"', 1);
        word = line.substr(
            1, closing == std::string_view::npos ? std::string_view::npos : closing - 1);
        end = closing == std::string_view::npos ? line.size() : closing + 1;
    } else {
        while (end < line.size() && !IsBlank(line[end])) ++end;
        word = line.substr(0, end);
    }
    return line = line.substr(end);
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    if (line.empty()) return words;
    std::string word;
    TakeProgramWord(line, word);
    words.push_back(word);

    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    bool inWord = i < line.size();
    bool quoted = false;
    std::size_t backslashes = 0;
    word.clear();
    while (i < line.size()) {
        const char c = line[i];
        if (IsBlank(c) && !quoted) {
            words.push_back(word);
            word.clear();
            while (i < line.size() && IsBlank(line[i])) ++i;
            inWord = i < line.size();
            backslashes = 0;
        } else if (c == '\\') {
            word += c;
            ++backslashes;
            ++i;
        } else if (c == '"') {
            // 2n backslashes and a quote: n backslashes, and the quote toggles grouping.
            // 2n+1 backslashes and a quote: n backslashes and a literal quote.
            word.erase(word.size() - (backslashes + 1) / 2);
            int quotes = quoted ? 1 : 0;
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                word += '"';
            }
            backslashes = 0;
            ++i;
            // A run of quotes: every third one is a literal quote.
            while (i < line.size() && line[i] == '"') {
                if (++quotes == 3) {
                    word += '"';
                    quotes = 0;
                }
                ++i;
            }
            quoted = quotes == 1;
        } else {
            word += c;
            backslashes = 0;
            ++i;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace mivo::platform
