#pragma once
// Each program defines MivoMain; the platform's entry point (wWinMain on Windows, main on Linux)
// turns the command line into UTF-8 arguments, by the platform's own splitting rules, and calls it.

#include <string>
#include <vector>

// The arguments after the program name.
int MivoMain(const std::vector<std::string>& arguments);
