#include "platform/file_names.hpp"

#include "common/text.hpp"

namespace mivo::platform {

std::filesystem::path DataFolderOf(const std::filesystem::path& installFolder) {
    return FindIgnoringCase(installFolder, PathFromUtf8(kDataFolderName));
}

std::filesystem::path DataFile(const std::filesystem::path& dataFolder, std::string_view name) {
    return FindIgnoringCase(dataFolder, PathFromUtf8(name));
}

}  // namespace mivo::platform
