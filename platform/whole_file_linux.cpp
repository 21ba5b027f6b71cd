#include <fcntl.h>

#include <cerrno>

#include "platform/linux_fd.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::error_code(errno, std::generic_category());
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::error_code(errno, std::generic_category());
        if (count == 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace mivo::platform
