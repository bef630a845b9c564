// Text helpers shared by the typeface import and the font-name rule (font/import.h).
#pragma once
#include <string>
#include <string_view>

namespace font::names {

// Appends code point `c` to `out` by the rule of font names; counts replacements.
void putnamechar(char32_t c, std::u16string& out, int& replaced);
// Decodes UTF-8; a byte that does not start a well-formed sequence yields U+FFFD, or itself
// as Latin-1 when `latin1fallback`. `valid`, when given, is cleared on the first such byte.
std::u32string decodeutf8(std::string_view s, bool latin1fallback, bool* valid = nullptr);
// True when `s` is well-formed UTF-8.
bool validutf8(std::string_view s);

}  // namespace font::names
