// Integer triples (`Vector`) and axis-aligned integer rectangles (`rect`), with overlap and
// containment tests and a compact little-endian stream form.
//
// Both are plain values. All arithmetic on components is signed 32-bit with wrapping
// (done in unsigned and cast back), so no input is undefined behaviour.
#pragma once
#include <io/stream.h>

#include <cstdint>
#include <optional>
#include <string>

namespace geom {

struct Vector {
    std::int32_t x = 0, y = 0, z = 0;

    // --- making ---
    // A vector with the three components.
    static Vector Create(std::int32_t x, std::int32_t y, std::int32_t z);

    // --- measuring and ordering ---
    // Square root of x*x + y*y + z*z. The sum of squares wraps modulo 2^32 and is read as a
    // signed 32-bit value; the root is taken in double and returned as float, so a sum that
    // wraps negative gives NaN.
    float Magnitude() const;
    // List comparator for ascending order of magnitude: 1 when a.Magnitude() >= b.Magnitude(),
    // otherwise -1 (never 0; equal magnitudes give 1, a NaN magnitude on either side gives -1).
    static int Sort(const Vector& a, const Vector& b);

    // --- text ---
    // "x,y,z" in decimal with no spaces, e.g. "3,-4,0".
    std::u16string ToString() const;

    // --- stream form ---
    // Writes a count byte (3 if z != 0, else 2 if y != 0, else 1 if x != 0, else 0) followed
    // by that many 32-bit components: 1, 5, 9 or 13 bytes. Raises "Error writing to stream".
    void write(io::Stream& s) const;
    // Reads the form written by write(). A count above 3 reads exactly three components.
    // A stream that ends early raises "Error reading from stream".
    static Vector read(io::Stream& s);

    friend bool operator==(const Vector&, const Vector&) = default;
};

// A rectangle from `pos` extending by `size` (width in size.x, height in size.y; the z
// components are ignored). Nothing is normalised: negative sizes are kept and contain no point.
// The rectangle is closed: its right and bottom edges (pos + size) belong to it.
//
// A plainly made rect has neither `pos` nor `size`. Every operation reads a missing vector as
// (0, 0, 0): the tests treat it as the origin / an empty size, and write() writes it as the zero
// vector's one-byte form, so it reads back with both vectors present and zero.
struct rect {
    std::optional<Vector> pos;
    std::optional<Vector> size;

    // --- making ---
    // A rect with pos (x, y, 0) and size (w, h, 0).
    static rect Create(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    // --- tests (sums wrap at 32 bits) ---
    // True unless the two rectangles are apart on x or on y; touching edges or corners overlap.
    bool Overlaps(const rect& other) const;
    // True when pos.x <= v.x <= pos.x + size.x and pos.y <= v.y <= pos.y + size.y (v.z ignored).
    bool ContainsPoint(const Vector& v) const;
    // The same test on a point given as two integers.
    bool Contains(std::int32_t px, std::int32_t py) const;

    // --- stream form ---
    // pos's form immediately followed by size's form (2 to 26 bytes).
    void write(io::Stream& s) const;
    // Reads two vector forms; raises "Error reading from stream" when the stream ends early.
    static rect read(io::Stream& s);

    friend bool operator==(const rect&, const rect&) = default;
};

}  // namespace geom
