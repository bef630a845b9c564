#include <game/game.h>

#include <platform/clock.h>

namespace game {

solid::solid() : solid(platform::millis()) {}

solid::solid(std::uint32_t now) : lms(static_cast<std::int32_t>(now)) {}

int solid::update(const World& world) {
    if (world.paused) return 0;
    x += xv;
    y += yv;
    if (this != world.paddle && this != world.ball) return 0;  // bricks never measure

    platform::Clock& clock = world.clock ? *world.clock : platform::clock();
    const std::uint32_t now = clock.now();
    const bool due = static_cast<std::int32_t>(now - static_cast<std::uint32_t>(lms)) > 32;
    if (due) lms = static_cast<std::int32_t>(clock.now());

    // Smoothed movement per sample: the newest step weighs 1/2, each older one half as much,
    // down to 2^-64 for the step between the two oldest samples.
    double sx = 0.5 * (x - lx[0]);
    double sy = 0.5 * (y - ly[0]);
    double weight = 0.5;
    for (int k = 1; k < vh; ++k) {
        weight *= 0.5;
        sx += weight * (lx[k - 1] - lx[k]);
        sy += weight * (ly[k - 1] - ly[k]);
    }
    realxv = sx;
    realyv = sy;

    if (due) {
        for (int k = vh - 1; k >= 1; --k) {
            lx[k] = lx[k - 1];
            ly[k] = ly[k - 1];
        }
        lx[0] = x;
        ly[0] = y;
    }
    return 0;
}

int solid::overlaps(const solid& o) const {
    if (!(x + w > o.x)) return 0;
    if (!(x < o.x + o.w)) return 0;
    if (!(y + h > o.y)) return 0;
    if (!(y < o.y + o.h)) return 0;
    return 1;
}

}  // namespace game
