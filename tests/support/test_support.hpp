#pragma once
// Small helpers the tests share.

#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::test {

// A fresh, empty folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view utf8Name) const;

  private:
    std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// A file that the build copied next to the test executables.
std::filesystem::path TestDataFile(std::string_view name);

}  // namespace mivo::test

namespace mivo::test {

// A text file's content as UTF-8: a UTF-16LE or UTF-8 byte-order mark is honoured and dropped.
std::string ReadText(const std::filesystem::path& path);

}  // namespace mivo::test

namespace mivo::test {

// Writes UTF-8 text as UTF-16LE with a byte-order mark: the one encoding in which both profile
// backends read Chinese, whatever the Windows code page is.
void WriteUtf16Text(const std::filesystem::path& path, std::string_view utf8);

}  // namespace mivo::test

namespace mivo::test {

// A program the build put next to the test executables, by its name without extension.
std::filesystem::path TestProgram(std::string_view name);

}  // namespace mivo::test
