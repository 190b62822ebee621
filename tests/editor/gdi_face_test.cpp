// The face Windows gives the panel's fonts (no face name asked for) has
// Arial's widths: Arial itself, or Liberation Sans in the Wine test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string faceOf(HDC dc, HFONT font) {
    HGDIOBJ kept = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    SelectObject(dc, kept);
    return face;
}

TEST(GdiFace, ARequestWithoutAFaceNameGetsArialsWidths) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(25, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    HGDIOBJ kept = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    const std::string name = face;
    EXPECT_TRUE(name == "Arial" || name == "Liberation Sans") << name;
    SIZE size{};
    GetTextExtentPoint32A(dc, "5 1/3'", 6, &size);
    EXPECT_NEAR(size.cx, 52, 1);  // DejaVu Sans: 57 of the caption frame's 58
    SelectObject(dc, kept);

    // Condensed text asks for the same font narrower: still that face.
    HFONT narrow = CreateFontA(25, 6, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(faceOf(dc, narrow), name);
    DeleteObject(narrow);
    DeleteObject(font);
    DeleteDC(dc);
}

}  // namespace
