/*
 * Chooses the text face by asking fontconfig for each candidate in order, and keeps the answer for
 * the life of the process.
 */
#include "platform/cairo/font_family.h"

#include <fontconfig/fontconfig.h>

bool fontFamilyInstalled(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // The null ends the variable argument list.
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing matches family names as given, without fontconfig's
    // substitutions, which would answer some other face for a missing one.
    FcFontSet* found = FcFontList(nullptr, pattern, wanted);
    const bool installed = found && found->nfont > 0;
    if (found) FcFontSetDestroy(found);
    if (wanted) FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return installed;
}

const char* firstInstalledFamily(const char* const* families, int count) {
    for (int i = 0; i < count; ++i)
        if (fontFamilyInstalled(families[i])) return families[i];
    // The last entry is returned without being found installed, leaving cairo to substitute a
    // face.
    return count > 0 ? families[count - 1] : "";
}

const char* panelFontFamily() {
    static const char* const kFamilies[] = {"Liberation Sans", "DejaVu Sans"};
    // Initialised on the first call only, so a font installed later goes unnoticed.
    static const char* const family = firstInstalledFamily(kFamilies, 2);
    return family;
}
