// --version, --help and /?: both programs show their version and usage and do nothing else.
// On Windows both also carry a version resource.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/about.hpp"
#include "common/text.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

// The name is the word the output must start with and, with ".exe" added, the OriginalFilename
// expected in the version resource.
struct Program {
    const char* name;
    std::filesystem::path file;
};

std::vector<Program> Programs() {
    return {{"mivodesk", PathFromUtf8(MIVO_MIVODESK)}, {"wmivo", PathFromUtf8(MIVO_WMIVO_FILE)}};
}

TEST(About, VersionAndUsageAndNothingElse) {
    for (const Program& program : Programs()) {
        for (const char* request : {"--version", "--help", "/?"}) {
            SCOPED_TRACE(std::string(program.name) + " " + request);
            // Alone in a folder without data/ or pictures: a real run would fail and write.
            TempDir folder;
            const auto copy = folder / PathToUtf8(program.file.filename());
            std::filesystem::copy_file(program.file, copy);
            ProgramOptions options;
            options.workingFolder = folder.Path();
            options.standardOutput = folder.Path().parent_path() /
                                     (PathToUtf8(folder.Path().filename()) + "-output.txt");
            const ProgramRun run = RunProgram(copy, {request, "福州"}, options);
            EXPECT_EQ(run.exitCode, 0);
            // Standard output was redirected to a file, so the text goes there on Windows too
            // and no box is shown.
            EXPECT_TRUE(run.errorTexts.empty()) << run.standardError;
            const std::string shown = ReadBytes(options.standardOutput);
            std::filesystem::remove(options.standardOutput);
            EXPECT_TRUE(shown.starts_with(std::string(program.name) + " " + std::string(Version())))
                << shown;
            // Chinese first, then English; the paths as this system writes them.
            const std::size_t chinese = shown.find(std::string("用法：") + program.name);
            EXPECT_NE(chinese, std::string::npos) << shown;
            EXPECT_LT(chinese, shown.find(std::string("Usage: ") + program.name)) << shown;
            EXPECT_NE(shown.find(PathToUtf8(std::filesystem::path("data") / "mivo.ini")),
                      std::string::npos)
                << shown;
#ifndef _WIN32
            EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
#endif
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                left.push_back(PathToUtf8(entry.path().filename()));
            }
            EXPECT_EQ(left, std::vector<std::string>{PathToUtf8(copy.filename())});
        }
    }
}

// What the programs write into the café's files names what the café has: this version and the
// guide beside the programs, no web address.
TEST(About, TheStampsNameTheVersionAndTheGuideAndNoAddress) {
    for (const std::string& stamp : {CreditLine(), LatestVersionNote()}) {
        EXPECT_NE(stamp.find(std::string(Version())), std::string::npos) << stamp;
        EXPECT_NE(stamp.find("使用说明.txt"), std::string::npos) << stamp;
        EXPECT_EQ(stamp.find("://"), std::string::npos) << stamp;
        EXPECT_EQ(stamp.find('='), std::string::npos) << stamp;  // one key's value, whole
    }
}

#ifdef _WIN32
std::string VersionString(const std::filesystem::path& file, const wchar_t* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    return PathToUtf8(std::filesystem::path(static_cast<const wchar_t*>(value)));
}

TEST(About, BothProgramsCarryAVersionResource) {
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.name);
        // A program without the resource fails here too, since the empty result differs from the
        // version.
        EXPECT_EQ(VersionString(program.file, L"FileVersion"), Version());
        EXPECT_EQ(VersionString(program.file, L"OriginalFilename"),
                  std::string(program.name) + ".exe");
        EXPECT_FALSE(VersionString(program.file, L"FileDescription").empty());
    }
}
#endif

}  // namespace
}  // namespace mivo::test
