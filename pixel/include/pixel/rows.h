// Converting rows of pixels between byte layouts: three-byte pixels widened to four and
// narrowed back, ARGB words to and from R,G,B,A bytes, and four-byte pixels between straight
// and premultiplied alpha. These are the staging steps of the front ends (three-channel numpy
// images through the four-channel compositing rows, the game's frame handed to a web canvas,
// a picture of text composited premultiplied and saved straight).
//
// Every conversion runs through the library's one instruction-set choice (vectorlevel() in
// <pixel/simd.h>, capped by capvector()): the AVX2 form at the avx2 and avx512 levels where a
// conversion has one, plain loops otherwise. Every level gives the same bytes.
//
// Layouts:
// - three-byte pixels: any channel order (R,G,B or B,G,R); widening keeps it and appends
//   alpha 255, narrowing drops the fourth byte. So RGB24 <-> RGBA32 and BGR24 <-> BGRA32 are
//   the same two conversions.
// - ARGB words: native 32-bit words, alpha in bits 24-31, red 16-23, green 8-15, blue 0-7
//   (the library's pixmap pixels), read and written through bytes, so no alignment is needed.
// - R,G,B,A bytes: four bytes per pixel in that order.
// - straight and premultiplied: four bytes per pixel, alpha the fourth, the first three colour
//   in any order. Premultiplying scales each colour byte c by alpha a: (c * a + 127) / 255.
//   Un-premultiplying divides it back: min(255, (c * 255 + a / 2) / a); pixels of alpha 0 and
//   255 are kept as they are.
//
// Nothing is read or written outside the `count` pixels of the input and output. The output
// may be the input itself (out == in) for every conversion whose output pixel is no larger
// than its input pixel (narrow and the four-to-four conversions); otherwise input and output
// must not overlap. Any other partial overlap is not supported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pixel {

enum class RowConversion {
    widen,       // 3-byte pixels -> 4-byte pixels, the three bytes kept, alpha 255
    narrow,      // 4-byte pixels -> 3-byte pixels, the fourth byte dropped
    argbtorgba,  // ARGB words -> R,G,B,A bytes
    xrgbtorgba,  // ARGB words -> R,G,B,A bytes with alpha 255 whatever the word's alpha
    rgbatoargb,  // R,G,B,A bytes -> ARGB words
    premultiply,    // straight 4-byte pixels -> premultiplied
    unpremultiply,  // premultiplied 4-byte pixels -> straight
};

struct RowConversionInfo {
    RowConversion conversion;
    std::string_view name;  // the enumerator's name
    int inbytes, outbytes;  // bytes per pixel read and written
};

// Every conversion, in the enum's order.
std::span<const RowConversionInfo> rowconversions();
// The table entry of `conversion`.
const RowConversionInfo& rowconversioninfo(RowConversion conversion);

// Converts `count` pixels from `in` to `out` (see the layouts above). `count` 0 touches
// nothing. Raises std::invalid_argument for an unknown conversion or, when count is not 0,
// a null pointer.
void convertrow(RowConversion conversion, const void* in, void* out, std::size_t count);

}  // namespace pixel
