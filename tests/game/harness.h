// A game with its own clock, random source and tracker, stepped one frame at a time with
// mouse samples from a table; no display is opened. Frames are paced on the game's virtual
// clock as a 60 Hz display would pace them, and drawn only when a test asks for the picture.
#pragma once
#include <game/game.h>
#include <platform/canvas.h>
#include <platform/clock.h>

#include <iterator>
#include <memory>

namespace gametest {

inline platform::MouseSample cursor(int x, bool left = false, bool right = false, bool middle = false) {
    platform::MouseSample m;
    m.x = x;
    m.y = 300;
    m.down[1] = left;
    m.down[2] = right;
    m.down[3] = middle;
    return m;
}

struct Harness {
    game::Game game;
    platform::FrameTimer timer{60};

    explicit Harness(std::shared_ptr<font::Font> font = nullptr) : game(std::move(font)) { game.setup(); }
    // One frame's rules with the given mouse, then the wait for the next 60 Hz tick.
    void step(const platform::MouseSample& m = cursor(0)) {
        game.update(m);
        timer.wait(game.clock());
    }
    void steps(int n, const platform::MouseSample& m = cursor(0)) {
        for (int i = 0; i < n; ++i) step(m);
    }
    // The latest frame drawn onto a fresh 512 x 512 canvas, in white (the colour in force
    // whenever a frame draws text).
    platform::Pixmap picture() const {
        platform::PixmapCanvas canvas(512, 512);
        platform::Colour pen;
        game.draw(canvas, pen);
        return canvas.readback();
    }
    game::solid& brick(int column, int row) {
        auto it = game.entities.begin();
        std::advance(it, column * 8 + row);
        return **it;
    }
    // Puts the ball in play at (x, y) with the velocity given.
    void placeball(double x, double y, double xv, double yv) {
        game.ball->hidden = 0;
        game.ball->x = x;
        game.ball->y = y;
        game.ball->xv = xv;
        game.ball->yv = yv;
    }
};

}  // namespace gametest
