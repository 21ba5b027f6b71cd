#include "platform/process.hpp"
#include "platform/spawn_linux.hpp"

namespace mivo::platform {

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    SpawnOptions options;
    // The program is named by its path, as on Windows: no search of PATH and no shell.
    options.searchPath = false;
    options.workingFolder = workingFolder;
    RunChild(SplitCommandLine(commandLine), options);
}

}  // namespace mivo::platform
