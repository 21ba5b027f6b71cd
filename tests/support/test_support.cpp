/*
 * File helpers for tests: a temporary folder bound to an object's life, reading and writing of
 * whole files, and paths beside the test executables. ReadText and WriteUtf16Text do their file
 * access through ReadBytes and WriteBytes, so they too work in binary mode, keep line ends as they
 * are and throw std::runtime_error when a file cannot be opened.
 */
#include "tests/support/test_support.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/text.hpp"
#include "platform/program.hpp"

namespace mivo::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto parent = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    // Test programs run side by side, each counting from 0, and under Wine the clock ticks in
    // 100 ns: a folder another program made at the same tick is never shared (its end would
    // remove this one's files), the next name is taken instead.
    do {
        // create_directory returns false for a folder that exists, and the next round takes a new
        // stamp and count. Other failures throw.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = parent / ("mivo-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    // A destructor must not throw, so errors are dropped. The owner's rights come back first,
    // because a test may have taken them from the folder and its files could then not be removed.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::operator/(std::string_view utf8Name) const {
    return path_ / PathFromUtf8(utf8Name);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + PathToUtf8(path));
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too: the stream is then already in its failed state and write does
    // nothing.
    if (!file) throw std::runtime_error("cannot write " + PathToUtf8(path));
}

std::filesystem::path TestDataFile(std::string_view name) {
    return platform::ProgramFolder() / PathFromUtf8(name);
}

}  // namespace mivo::test

namespace mivo::test {

std::string ReadText(const std::filesystem::path& path) {
    const std::string bytes = ReadBytes(path);
    if (bytes.starts_with("\xFF\xFE")) {
        std::u16string units;
        // Starts behind the mark and takes whole pairs only: FF FE 41 00 42 gives the single unit
        // 0x0041. The casts to unsigned char keep bytes from 0x80 up from being extended with
        // their sign.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return Utf16ToUtf8(units);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    return bytes;
}

}  // namespace mivo::test

namespace mivo::test {

void WriteUtf16Text(const std::filesystem::path& path, std::string_view utf8) {
    std::string bytes = "\xFF\xFE";
    // Low byte first, as the mark announces: 福, U+798F, is written as 8F 79.
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteBytes(path, bytes);
}

}  // namespace mivo::test

namespace mivo::test {

std::filesystem::path TestProgram(std::string_view name) {
#ifdef _WIN32
    return TestDataFile(std::string(name) + ".exe");
#else
    return TestDataFile(name);
#endif
}

}  // namespace mivo::test
