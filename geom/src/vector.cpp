/*
 * Integer vectors of three components, and rectangles made of two of them, a position and a size
 * that may each be unset. The rectangle tests and writes go through orzero, so an unset part
 * counts as the zero vector. Sums and squares wrap in 32 bits by way of unsigned arithmetic, since
 * signed overflow is undefined in C++.
 */
#include <geom/vector.h>

#include <io/text.h>

#include <cmath>

namespace geom {

namespace {

std::int32_t wrapadd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::uint32_t wrapsquare(std::int32_t a) {
    auto u = static_cast<std::uint32_t>(a);
    return u * u;
}

// The zero vector is static so that the returned reference stays valid after the call.
const Vector& orzero(const std::optional<Vector>& v) {
    static const Vector zero{};
    return v ? *v : zero;
}

}  // namespace

Vector Vector::Create(std::int32_t x, std::int32_t y, std::int32_t z) { return Vector{x, y, z}; }

float Vector::Magnitude() const {
    auto sum = static_cast<std::int32_t>(wrapsquare(x) + wrapsquare(y) + wrapsquare(z));
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

int Vector::Sort(const Vector& a, const Vector& b) { return a.Magnitude() >= b.Magnitude() ? 1 : -1; }

std::u16string Vector::ToString() const {
    return io::decimal(x) + u"," + io::decimal(y) + u"," + io::decimal(z);
}

void Vector::write(io::Stream& s) const {
    // Trailing zeros are dropped: (5, 0, 0) is stored as 1, 5, but (0, 0, 7) needs 3, 0, 0, 7.
    int count = z != 0 ? 3 : y != 0 ? 2 : x != 0 ? 1 : 0;
    s.writebyte(count);
    if (count >= 1) s.writeint(x);
    if (count >= 2) s.writeint(y);
    if (count >= 3) s.writeint(z);
}

Vector Vector::read(io::Stream& s) {
    int count = s.readbyte();
    // Components beyond the count keep their initial value, which must be zero to match what write
    // left out.
    Vector v;
    if (count >= 1) v.x = s.readint();
    if (count >= 2) v.y = s.readint();
    if (count >= 3) v.z = s.readint();
    return v;
}

rect rect::Create(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return rect{Vector{x, y, 0}, Vector{w, h, 0}};
}

bool rect::Overlaps(const rect& other) const {
    const Vector& ap = orzero(pos);
    const Vector& as = orzero(size);
    const Vector& bp = orzero(other.pos);
    const Vector& bs = orzero(other.size);
    // Touching edges overlap: for spans 0..10 and 10..20, both 0 > 20 and 10 > 10 are false.
    if (ap.x > wrapadd(bp.x, bs.x) || bp.x > wrapadd(ap.x, as.x)) return false;
    if (ap.y > wrapadd(bp.y, bs.y) || bp.y > wrapadd(ap.y, as.y)) return false;
    return true;
}

bool rect::ContainsPoint(const Vector& v) const { return Contains(v.x, v.y); }

bool rect::Contains(std::int32_t px, std::int32_t py) const {
    const Vector& p = orzero(pos);
    const Vector& s = orzero(size);
    return p.x <= px && px <= wrapadd(p.x, s.x) && p.y <= py && py <= wrapadd(p.y, s.y);
}

void rect::write(io::Stream& s) const {
    orzero(pos).write(s);
    orzero(size).write(s);
}

// A part that was unset when written comes back set, to zero.
rect rect::read(io::Stream& s) {
    rect r;
    Vector p = Vector::read(s);
    Vector sz = Vector::read(s);
    r.pos = p;
    r.size = sz;
    return r;
}

}  // namespace geom
