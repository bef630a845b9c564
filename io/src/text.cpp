/*
 * Converts between byte strings and UTF-16, and prepares paths and text for output. The functions
 * share no state, and malformed text is not reported as an error: fromutf8 falls back to single
 * bytes, toutf8 substitutes U+FFFD, and printable writes escapes.
 */
#include <io/text.h>

namespace io {

std::u16string decimal(std::int64_t value) {
    std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

std::u16string widen(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    // The unsigned loop variable matters: a signed char 0xE9 would widen to 0xFFE9 instead of
    // U+00E9.
    for (unsigned char c : s) out.push_back(c);
    return out;
}

std::u16string fromutf8(std::string_view s) {
    std::u16string out;
    std::size_t i = 0;
    // The bounds test comes first, so a sequence cut off by the end of the string fails here and
    // is never read past.
    auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        unsigned char c = s[i];
        char32_t cp;
        std::size_t len;
        // The lead byte picks the length and each continuation byte adds six bits: C3 A9 gives (3
        // << 6) | 0x29 = U+00E9. A byte that starts no complete sequence becomes the code point of
        // its own value, and decoding resumes at the next byte.
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0 && cont(i + 1)) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); len = 2; }
        else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); len = 3;
        } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        } else { cp = c; len = 1; }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits the 20 bits left after the subtraction into a surrogate pair: U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string toutf8(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            // The low half was consumed with the high one. A surrogate without its partner takes
            // the next branch and consumes one unit.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
        else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string stripextension(std::string_view path) {
    std::string p(path);
    // Separators are normalised first, so the result has forward slashes even when no extension is
    // removed.
    for (char& c : p)
        if (c == '\\') c = '/';
    auto dot = p.rfind('.');
    if (dot == std::string::npos) return p;
    // A slash after the last dot means the dot belongs to a directory: "a.b/c" is kept whole,
    // while "d/x.tar.gz" becomes "d/x.tar".
    if (p.find('/', dot) != std::string::npos) return p;
    return p.substr(0, dot);
}

std::string printable(std::string_view text, std::size_t limit, bool keepbackslashes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    std::size_t shown = 0, i = 0;
    auto cont = [&](std::size_t k) { return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
    while (i < text.size()) {
        // The limit counts input characters, not output bytes, and is tested only while text
        // remains: with limit 3, "abc" stays as it is and "abcd" becomes "abc...".
        if (shown == limit) return out + "...";
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;  // a whole UTF-8 sequence of this many bytes, else 0
        if (c >= 0x20 && c < 0x7F) len = 1;
        else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) len = 2;
        else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) len = 3;
        else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) len = 4;
        // Must precede the len test, because a backslash is itself printable. Doubling it keeps a
        // literal backslash distinct from the escapes produced below.
        if (c == '\\' && !keepbackslashes) {
            out += "\\\\";
        } else if (len > 0) {
            out.append(text.substr(i, len));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
        // A byte outside any accepted sequence advances by one, so each stray byte gets its own
        // escape and counts once towards the limit.
        i += len > 0 ? len : 1;
        ++shown;
    }
    return out;
}

}  // namespace io
