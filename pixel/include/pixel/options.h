// The compositing options as people write them — a blend member's name, channel flags, a
// colour in hex — each read and checked here, once, for every front end (the command line,
// Python). A front end maps its argument onto these and reports an OptionError as it
// reports any bad argument, with the name of its own option before the message, so every
// front end accepts and refuses the same texts with the same words.
//
// Limits: names are compared on their first 64 characters for suggestions (no member name
// is longer); messages show at most 40 characters of a value, control bytes escaped.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pixel/blend.h>

namespace pixel {

// A value that is not a usable option: what() is one sentence naming the value, without
// the option's name (the front end puts its own before it).
class OptionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// --- blend selection ---
// The member names without the "blend" prefix ("normal", "multiply", ...), in library order.
std::vector<std::string> blendnames();
// Up to `count` member names (without the prefix) nearest to `name`: by edit distance,
// except that a name containing it (three letters or more) counts as 1 plus a quarter of
// the letters it adds; among equals, names that contain it come first, then library order.
std::vector<std::string> closestblendnames(std::string_view name, std::size_t count = 3);
// The member called `name`, with or without the "blend" prefix, in any letter case.
// Raises OptionError: unknown blend mode "NAME"; did you mean a, b, c?
BlendFunction blendbyname(std::string_view name);

// --- channel flags ---
// Which channels take part: a whole number -1..15 (decimal, or hex after "0x"; 8 alpha,
// 4 red, 2 green, 1 blue; -1 is all of them, 15) or letters from "argb" in any case.
// Raises OptionError: expected -1..15 or letters from "argb", not "TEXT"
int blendflags(std::string_view text);
// The same for a number given as a number (Python's int).
int blendflags(long long number);

// --- colours in hex ---
enum class HexColour {
    argb,  // AARRGGBB, 8 digits
    rgb,   // RRGGBB, 6 digits; the colour is opaque (alpha 255)
};
// A colour written as hex digits, optionally after "#" or "0x"; returns the ARGB pixel.
// Raises OptionError: expected 8 hex digits AARRGGBB, not "TEXT" (6 digits RRGGBB for rgb)
std::uint32_t hexcolour(std::string_view text, HexColour form);

}  // namespace pixel
