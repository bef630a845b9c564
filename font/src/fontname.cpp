// fontname apart from typeface import: the program calls it without loading the typeface
// module, whose copy of import.cpp stands in for the font library's.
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
