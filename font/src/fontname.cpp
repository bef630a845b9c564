// fontname in the font library, apart from typeface import (font_import): naming a font needs
// no FreeType.
#include <font/import.h>

#include "nametext.h"

namespace font {

std::u16string fontname(std::string_view utf8, int* replaced) {
    std::u16string out;
    int count = 0;
    for (char32_t c : nametext::decodeutf8(utf8, false)) nametext::putnamechar(c, out, count);
    if (replaced) *replaced = count;
    return out;
}

}  // namespace font
