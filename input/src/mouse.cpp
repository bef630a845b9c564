/*
 * Turns one mouse sample per update into deltas, button edges, double clicks and a drag anchor.
 * The record still holds the previous update when a sample arrives, so each old value is used or
 * saved before it is overwritten. The overloads without a record apply the same code to
 * mousestate, fed by samplemouse() and the platform clock.
 */
#include <input/mouse.h>

#include <platform/display.h>

#include <utility>

namespace input {

MouseState mousestate;

namespace {

// A function-level static is built on first use, so a source can be set even during static
// initialisation.
MouseSource& source() {
    static MouseSource s;
    return s;
}

// Wrapping difference of two clock values, read as signed.
std::int32_t elapsed(std::uint32_t later, std::int32_t earlier) {
    // Across the wrap, later 5 and earlier -6 give 11.
    return static_cast<std::int32_t>(later - static_cast<std::uint32_t>(earlier));
}

std::int32_t wrapsub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

void setmousesource(MouseSource s) { source() = std::move(s); }

platform::MouseSample samplemouse() {
    if (source()) return source()();
    if (auto* d = platform::display()) return d->mouse();
    return {};
}

void updatemouse(MouseState& s, const platform::MouseSample& m, platform::Clock& clock) {
    const std::uint32_t t0 = clock.now();
    // Subtracting -1 adds one with wrap-around; a release further down resets the count to 0.
    s.sincerelease = wrapsub(s.sincerelease, -1);

    s.dx = wrapsub(m.x, s.x);
    s.dy = wrapsub(m.y, s.y);
    s.x = m.x;
    s.y = m.y;

    // Edges come from comparing this copy with the new state, so it must be taken before down is
    // overwritten.
    std::int32_t before[4] = {0, s.down[1], s.down[2], s.down[3]};
    for (int b = 1; b <= 3; ++b) s.down[b] = m.down[b] ? 1 : 0;

    s.z = m.wheel;
    s.dz = wrapsub(s.prevz, s.z);
    s.prevz = s.z;

    for (int b = 1; b <= 3; ++b) s.pressed[b] = 0;
    for (int b = 1; b <= 3; ++b) s.released[b] = before[b] > s.down[b] ? 1 : 0;
    for (int b = 1; b <= 3; ++b) s.doubleclick[b] = 0;
    for (int b = 1; b <= 3; ++b) {
        if (before[b] >= s.down[b]) continue;
        // A sequence starts at its first press; every press within the window measured
        // from that first press is a double click.
        if (elapsed(t0, s.clickstart[b]) <= s.doubleclicktime) {
            s.doubleclick[b] = 1;
        } else {
            // With a window of 320, presses at 1000, 1200 and 1310 make the last two double
            // clicks; one at 1400 is 400 past the start and opens a new sequence.
            s.clickstart[b] = static_cast<std::int32_t>(t0);
        }
        s.pressed[b] = 1;
        s.presstime[b] = static_cast<std::int32_t>(clock.now());
    }
    if (s.released[1] || s.released[2] || s.released[3]) s.sincerelease = 0;
    // During a drag the anchor stays at the last position seen before the press; the update that
    // releases the last button already moves it.
    if (!s.down[1] && !s.down[2] && !s.down[3]) {
        s.anchorx = s.x;
        s.anchory = s.y;
    }
}

int mousein(const MouseState& s, int rx, int ry, int rw, int rh) {
    // Computed in 64 bits so that a rectangle reaching past the int range cannot wrap.
    if (!(rx <= s.x)) return 0;
    // Widening rx is enough, as rw is then converted to 64 bits for the sum.
    if (!(static_cast<std::int64_t>(s.x) < static_cast<std::int64_t>(rx) + rw)) return 0;
    if (!(ry <= s.y)) return 0;
    if (!(static_cast<std::int64_t>(s.y) < static_cast<std::int64_t>(ry) + rh)) return 0;
    return 1;
}

void updatemouse() {
    updatemouse(mousestate, samplemouse(), platform::clock());
}

int mousein(int rx, int ry, int rw, int rh) { return mousein(mousestate, rx, ry, rw, rh); }

}  // namespace input
