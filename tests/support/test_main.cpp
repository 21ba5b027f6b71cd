// The tests' entry point: wmain on Windows (the programs link with -municode), main elsewhere.
#include <gtest/gtest.h>

#include <clocale>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
