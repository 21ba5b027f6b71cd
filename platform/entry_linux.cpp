#include "platform/entry.hpp"

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The user's locale for regional date and time texts; arguments arrive as UTF-8 bytes.
    std::setlocale(LC_ALL, "");
    return MivoMain(std::vector<std::string>(argv + 1, argv + argc));
}
