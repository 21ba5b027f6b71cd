/*
 * Joins the paths without looking at the disk; make_preferred changes a path in place, hence the
 * copy of relative.
 */
#include "platform/file_names.hpp"

namespace mivo::platform {

std::filesystem::path FindIgnoringCase(const std::filesystem::path& base,
                                       const std::filesystem::path& relative) {
    auto native = relative;
    return base / native.make_preferred();  // "data/gg.txt" as "data\gg.txt"
}

}  // namespace mivo::platform
