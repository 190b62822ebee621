// The panel's face is found by family name: Liberation Sans, which has the
// widths of the face the layout was made for, else DejaVu Sans.
#include <gtest/gtest.h>

#include <string>

#include "platform/cairo/font_family.h"

namespace {

TEST(FontFamily, OnlyFamiliesInstalledUnderTheirOwnNameCount) {
    EXPECT_TRUE(fontFamilyInstalled("DejaVu Sans"));
    EXPECT_TRUE(fontFamilyInstalled("Liberation Sans"));  // the setup installs both
    // fontconfig would substitute a face for it; the lookup must not.
    EXPECT_FALSE(fontFamilyInstalled("Zel No Such Family"));
}

TEST(FontFamily, TheFirstInstalledOfTheListIsTaken) {
    const char* const missingFirst[] = {"Zel No Such Family", "DejaVu Sans"};
    EXPECT_EQ(std::string(firstInstalledFamily(missingFirst, 2)), "DejaVu Sans");
    const char* const bothThere[] = {"Liberation Sans", "DejaVu Sans"};
    EXPECT_EQ(std::string(firstInstalledFamily(bothThere, 2)), "Liberation Sans");
    const char* const noneThere[] = {"Zel No Such Family", "Zel Nor This"};
    EXPECT_EQ(std::string(firstInstalledFamily(noneThere, 2)), "Zel Nor This");
}

TEST(FontFamily, ThePanelDrawsInLiberationSans) {
    EXPECT_EQ(std::string(panelFontFamily()), "Liberation Sans");
}

}  // namespace
