/*
 * Builds the tree in the constructor: the kit's contents go straight into the temporary folder,
 * then the program lands beside them under its own file name.
 */
#include "tests/support/demo_tree.hpp"

#include "common/text.hpp"

namespace mivo::test {

DemoTree::DemoTree(std::string_view kit, std::string_view program) {
    std::filesystem::copy(PathFromUtf8(kit), dir_.Path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir_ / ".made");
    const auto source = PathFromUtf8(program);
    program_ = dir_.Path() / source.filename();
    std::filesystem::copy_file(source, program_);
}

}  // namespace mivo::test
