// String helpers: 16-bit code-unit strings, decimal text and path handling.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace io {

// Decimal text of an int: optional "-" and digits, no leading zeros or grouping.
std::u16string decimal(std::int64_t value);
// Widens each byte of an ASCII/Latin-1 string to one code unit.
std::u16string widen(std::string_view s);
// UTF-8 text to 16-bit code units (invalid bytes are taken as Latin-1).
std::u16string fromutf8(std::string_view s);
// 16-bit code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string toutf8(std::u16string_view s);
// Reads backslashes as slashes and drops the extension: the part from the last "." on,
// when no "/" follows that "."; a path without such a dot comes back whole.
std::string stripextension(std::string_view path);

// A piece of outside text made safe to show in a message: at most `limit` characters (then
// "..." marks the cut), control bytes as \n, \t, \r or \xNN, backslashes doubled (unless
// `keepbackslashes`, for text already made printable), and bytes that are not valid UTF-8 as
// \xNN. Whatever the input, the result is short and printable.
std::string printable(std::string_view text, std::size_t limit = 40, bool keepbackslashes = false);

}  // namespace io
