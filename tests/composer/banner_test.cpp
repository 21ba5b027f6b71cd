// The banner's text (composer/banner) and the machine number in it (composer/machine_number).
#include <gtest/gtest.h>

#include "composer/banner.hpp"
#include "composer/machine_number.hpp"

namespace mivo::composer {
namespace {

TEST(MachineNumber, DigitsAndDotsOfTheComputerName) {
    EXPECT_EQ(KeepDigitsAndDots("WB-012"), "012");
    EXPECT_EQ(KeepDigitsAndDots("PC.2F"), ".2");
    EXPECT_EQ(KeepDigitsAndDots("错误"), "");
    EXPECT_EQ(BannerText("mivo", "WB-0105"), "mivo0105号机");
    EXPECT_EQ(BannerText("mivo", "SERVER"), "mivo号机");
    EXPECT_FALSE(GetComputerNameText().empty());
}

}  // namespace
}  // namespace mivo::composer
