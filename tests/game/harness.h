// A game on a headless display with its own tracker record, stepped one frame at a time.
#pragma once
#include <game/game.h>
#include <platform/clock.h>
#include <platform/display.h>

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
    std::unique_ptr<platform::HeadlessDisplay> display = platform::openheadless(512, 512, 60);
    input::MouseState mouse;
    game::Game game;

    explicit Harness(std::shared_ptr<font::Font> font = nullptr) : game(mouse, std::move(font)) {
        platform::resetrandom();
        platform::setdrawcolor(255, 255, 255);
        game.setup();
    }
    // One frame with the given mouse, presented.
    void step(const platform::MouseSample& m = cursor(0)) {
        display->setmouse(m);
        game.frame();
        display->present();
    }
    void steps(int n, const platform::MouseSample& m = cursor(0)) {
        for (int i = 0; i < n; ++i) step(m);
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
