#include <platform/clock.h>

#include <SDL.h>

#include <random>

namespace platform {

std::uint32_t RealClock::now() { return SDL_GetTicks(); }

void RealClock::waituntil(std::uint32_t t) {
    // Sleep in whole milliseconds; SDL_Delay never returns early, so this never spins.
    for (;;) {
        auto remaining = static_cast<std::int32_t>(t - SDL_GetTicks());
        if (remaining <= 0) return;
        SDL_Delay(static_cast<Uint32>(remaining));
    }
}

void FrameTimer::wait(Clock& clock) {
    std::uint32_t now = clock.now();
    if (!started_) {
        started_ = true;
        start_ = now;
        ticks_ = 0;
    }
    ++ticks_;
    auto deadline = static_cast<std::uint32_t>(start_ + ticks_ * 1000u / static_cast<unsigned>(rate_));
    if (static_cast<std::int32_t>(now - deadline) > 0) {
        // Late: start counting again from here instead of rushing to catch up.
        start_ = now;
        ticks_ = 0;
        return;
    }
    clock.waituntil(deadline);
}

namespace {
RealClock realclock;
Clock* current = nullptr;
std::mt19937& generator() {
    static std::mt19937 g;  // default seed 5489, never reseeded
    return g;
}
}  // namespace

Clock& clock() { return current ? *current : realclock; }
void setclock(Clock* c) { current = c; }

double randomrange(double lo, double hi) {
    std::uint32_t a = generator()() >> 5, b = generator()() >> 6;
    double u = (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
    return lo + u * (hi - lo);
}

void resetrandom() { generator().seed(std::mt19937::default_seed); }

}  // namespace platform
