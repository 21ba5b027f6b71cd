// The one-step replacement, on top of each backend's FileReplacement.

#include "platform/whole_file.hpp"

namespace mivo::platform {

namespace {

class FileRefusalCategory : public std::error_category {
  public:
    // Identifies the category in logs only; codes are compared by the category object's address,
    // not by this text.
    const char* name() const noexcept override { return "mivo file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::NotARegularFile:
                return "It is not a regular file";
            case FileRefusal::LinkInDataFolder:
                return "It is a link to another file, which is not followed in this folder";
            case FileRefusal::LargerThanItMayBe:
                return "It is larger than a file of its kind can be";
        }
        // Reached only by a number that matches no enumerator, such as 0 or 4, since an error_code
        // can carry any int.
        return "It was refused";
    }
};

}  // namespace

// With the is_error_code_enum specialisation in the header, this lets a FileRefusal convert
// implicitly to std::error_code. The enumerators start at 1 because a code of 0 tests as success.
std::error_code make_error_code(FileRefusal refusal) {
    // One static object, because each error_code keeps only a pointer to its category.
    static const FileRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

std::filesystem::path ReplacedFileAside(const std::filesystem::path& target) {
    // Appending to the name keeps the extension: "data/list.bin" gives "data/list.bin.old", not
    // "data/list.old".
    auto name = target.filename();
    name += ".old";
    return target.parent_path() / name;
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce,
                                 FileReaders readers) {
    FileReplacement replacement(target, readers);
    if (const std::error_code error = replacement.Write(produce)) return error;
    return replacement.Commit();
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    // The lambda selects the overload that takes a producer, which gets all bytes as one piece.
    return ReplaceWholeFile(target, [bytes](const ByteSink& sink) { sink(bytes); });
}

std::error_code ReplaceWholeFileIfUnchanged(const std::filesystem::path& target,
                                            std::string_view expected, std::string_view bytes) {
    FileReplacement replacement(target);
    if (const std::error_code error =
            replacement.Write([bytes](const ByteSink& sink) { sink(bytes); })) {
        return error;
    }
    // Looked at once the new bytes are ready, so that only the rename is left after the look.
    std::string now;
    // A read error counts as a change too, so a target that is missing is refused even when
    // expected is empty.
    if (ReadWholeFile(target, now) || now != expected) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return replacement.Commit();
}

}  // namespace mivo::platform
