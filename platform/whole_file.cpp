// The one-step replacement, on top of each backend's FileReplacement.

#include "platform/whole_file.hpp"

namespace mivo::platform {

std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce) {
    FileReplacement replacement(target);
    if (const std::error_code error = replacement.Write(produce)) return error;
    return replacement.Commit();
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceWholeFile(target, [bytes](const ByteSink& sink) { sink(bytes); });
}

}  // namespace mivo::platform
