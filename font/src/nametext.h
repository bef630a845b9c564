// Font names as the font files store them (Latin-1), and the UTF-8 decoding they are made
// from: shared by typeface import (the font_import library) and fontname (the font library,
// so a program that imports no typeface has it without FreeType).
#pragma once
#include <string>
#include <string_view>

namespace font::nametext {

// Appends code point `c` to `out` by the rule of font names; counts replacements.
inline void putnamechar(char32_t c, std::u16string& out, int& replaced) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control || c >= 0xFF) {
        out.push_back(u'?');
        ++replaced;
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Decodes UTF-8; a byte that does not start a well-formed sequence yields U+FFFD, or itself
// as Latin-1 when `latin1fallback`.
inline std::u32string decodeutf8(std::string_view s, bool latin1fallback, bool* valid = nullptr) {
    std::u32string out;
    if (valid) *valid = true;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF ||
                   (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            if (valid) *valid = false;
            out.push_back(latin1fallback ? char32_t{b} : char32_t{0xFFFD});
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace font::nametext
