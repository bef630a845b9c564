#include <game/game.h>
#include <game/session.h>

#include <cstdio>

namespace game {

int rungame(const platform::WindowOptions& options) {
    SessionOptions o;
    o.window = options;
    // The font is part of the program; should it ever be missing the game still runs, without text.
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(std::move(o));
    } catch (const platform::WindowError& e) {
        std::fprintf(stderr, "tessavo: %s; use `tessavo play --headless` to run without one\n", e.what());
        return 1;
    }
    while (session->step()) {
    }
    return 0;
}

}  // namespace game
