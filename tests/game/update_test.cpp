// The frame split in two: the update (the rules) runs with no display open and draws nothing,
// recording what the frame draws; the draw replays that record onto any canvas and gives the
// frame the display path gives.
#include "harness.h"

#include <assets/embedded.h>
#include <font/font.h>
#include <game/play.h>
#include <platform/display.h>
#include <platform/drawcolor.h>
#include <io/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using game::DrawOp;
using gametest::cursor;

// A frame of a rule case: the mouse sample of that frame, then an optional change to the
// game before it runs.
struct Step {
    platform::MouseSample mouse;
    std::function<void(game::Game&)> before;
};

std::vector<Step> repeat(int n, const platform::MouseSample& m) { return std::vector<Step>(n, Step{m, nullptr}); }

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Step> one(const platform::MouseSample& m, std::function<void(game::Game&)> before = nullptr) {
    return {Step{m, std::move(before)}};
}

void placeball(game::Game& g, double x, double y, double xv, double yv) {
    g.ball->hidden = 0;
    g.ball->x = x;
    g.ball->y = y;
    g.ball->xv = xv;
    g.ball->yv = yv;
}

struct Expect {
    std::int32_t score, deaths, paused, winner;
    std::size_t entities;
    std::int32_t ballhidden;
    double paddlex;
    std::function<void(const game::Game&)> more;  // further checks, or nullptr
};

// Runs the steps on a game fed by the table as its mouse source, paced at 60 Hz on the
// game's own clock, with no display open and the program's drawing colour untouched.
void run(const char* what, const std::vector<Step>& steps, const Expect& e) {
    SCOPED_TRACE(what);
    ASSERT_EQ(platform::display(), nullptr) << "a display is open";
    int r0, g0, b0;
    platform::getdrawcolor(r0, g0, b0);
    std::size_t next = 0;
    game::Game g(nullptr, nullptr, [&] { return steps[next].mouse; });
    g.setup();
    platform::FrameTimer timer(60);
    for (next = 0; next < steps.size(); ++next) {
        if (steps[next].before) steps[next].before(g);
        g.update();
        timer.wait(g.clock());
    }
    int r, gr, b;
    platform::getdrawcolor(r, gr, b);
    EXPECT_EQ(r * 65536 + gr * 256 + b, r0 * 65536 + g0 * 256 + b0) << "the update set the drawing colour";
    EXPECT_EQ(platform::display(), nullptr);
    EXPECT_EQ(g.score, e.score);
    EXPECT_EQ(g.deaths, e.deaths);
    EXPECT_EQ(g.paused, e.paused);
    EXPECT_EQ(g.winner, e.winner);
    EXPECT_EQ(g.entities.count(), e.entities);
    EXPECT_EQ(g.ball->hidden, e.ballhidden);
    EXPECT_EQ(g.paddle->x, e.paddlex);
    if (e.more) e.more(g);
}

TEST(Update, FrameRulesWithoutADisplay) {
    const auto launched = [](const game::Game& g) {
        EXPECT_EQ(g.ball->x, 28.0 + 3.5 + g.ball->xv) << "launched above the paddle's centre, then moved once";
        EXPECT_GT(g.ball->xv, 0.0) << "the paddle's false start carries over";
        EXPECT_LE(g.ball->xv, 0.75);
        EXPECT_EQ(g.ball->y, 58.5 - 0.25);
        EXPECT_EQ(g.ball->yv, -0.25);
    };
    const auto removebricks = [](int keep) {
        return [keep](game::Game& g) {
            while (g.entities.count() > static_cast<std::size_t>(2 + keep))
                g.entities.remove(*(*g.entities.begin())->link);
        };
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Expect expect;
    } cases[] = {
        {"steering: x / 8 - 4, within the walls", one(cursor(100)), {0, 0, 0, 0, 66, 1, 8.5, nullptr}},
        {"steering left past the wall", one(cursor(-40)), {0, 0, 0, 0, 66, 1, 0.0, nullptr}},
        {"steering right past the wall", one(cursor(511)), {0, 0, 0, 0, 66, 1, 56.0, nullptr}},
        {"launch on a left press", repeat(3, cursor(256)) + one(cursor(256, true)),
         {0, 0, 0, 0, 66, 0, 28.0, launched}},
        {"holding the left button launches once", repeat(3, cursor(256)) + repeat(2, cursor(256, true)),
         {0, 0, 0, 0, 66, 0, 28.0,
          [](const game::Game& g) { EXPECT_EQ(g.ball->y, 58.5 - 0.5) << "moved on, not relaunched"; }}},
        {"pause on a right press: the paddle stays",
         one(cursor(100)) + one(cursor(100, false, true)) + repeat(3, cursor(300)),
         {0, 0, 1, 0, 66, 1, 8.5, nullptr}},
        {"resume on the next right press", one(cursor(100, false, true)) + one(cursor(100)) +
                                                one(cursor(300, false, true)),
         {0, 0, 0, 0, 66, 1, 33.5, nullptr}},
        {"restart on a middle press: a fresh wall, score and deaths 0",
         one(cursor(0), [](game::Game& g) {
             g.score = 999;
             g.deaths = 4;
             g.entities.remove(*(*g.entities.begin())->link);
         }) + one(cursor(0, false, false, true)),
         {0, 0, 0, 0, 66, 1, 0.0, nullptr}},
        {"restart while paused keeps the pause", one(cursor(0, false, true)) + one(cursor(0, false, true, true)),
         {0, 0, 1, 0, 66, 1, 0.0, nullptr}},
        {"a lost ball halves the score",
         one(cursor(0), [](game::Game& g) {
             g.score = 601;
             placeball(g, 30, 66.5, 0, 0.3);
         }),
         {300, 1, 0, 0, 66, 1, 0.0,
          [](const game::Game& g) {
              EXPECT_EQ(g.ball->y, 1.0);
              EXPECT_EQ(g.ball->yv, 0.3 * 0.949999988079071);
          }}},
        {"a ball exactly on the loss line stays in play",
         one(cursor(0), [](game::Game& g) {
             g.score = 601;
             placeball(g, 30, 66.0, 0, 0.0);
         }),
         {601, 0, 0, 0, 66, 0, 0.0, nullptr}},
        {"a brick struck from below: hit, reversed, sped up",
         one(cursor(500), [](game::Game& g) { placeball(g, 3, 19.9, 0, -0.25); }),
         {0, 0, 0, 0, 66, 0, 56.0,
          [](const game::Game& g) {
              const game::solid& b = **std::next(g.entities.begin(), 7);
              EXPECT_EQ(b.collided, 1);
              EXPECT_EQ(b.hit, 1);
              EXPECT_EQ(g.ball->yv, 0.25 * 1.0149999856948853);
          }}},
        {"a struck brick goes, paying 200, in the 63rd frame after the strike",
         one(cursor(500), [](game::Game& g) { placeball(g, 3, 19.9, 0, -0.25); }) +
             one(cursor(500), [](game::Game& g) { placeball(g, 30, 40, 0, 0); }) + repeat(62, cursor(500)),
         {200, 0, 0, 0, 65, 0, 56.0,
          [](const game::Game& g) {
              for (const auto& e : g.entities) EXPECT_FALSE(e->x == 0.0 && e->y == 18.0) << "brick (0, 7) is gone";
          }}},
        {"the struck brick is still there one frame earlier",
         one(cursor(500), [](game::Game& g) { placeball(g, 3, 19.9, 0, -0.25); }) +
             one(cursor(500), [](game::Game& g) { placeball(g, 30, 40, 0, 0); }) + repeat(61, cursor(500)),
         {0, 0, 0, 0, 66, 0, 56.0,
          [](const game::Game& g) { EXPECT_EQ((**std::next(g.entities.begin(), 7)).collided, 63); }}},
        {"winner from the frame after the last brick goes",
         one(cursor(0), [&](game::Game& g) {
             removebricks(1)(g);
             g.deaths = 2;
             (**g.entities.begin()).collided = 63;
         }) + one(cursor(0)),
         {200, 2, 0, 1, 2, 1, 0.0, nullptr}},
        {"no winner in the frame of the last removal",
         one(cursor(0), [&](game::Game& g) {
             removebricks(1)(g);
             (**g.entities.begin()).collided = 63;
         }),
         {200, 0, 0, 0, 2, 1, 0.0, nullptr}},
        {"no launch once the wall is gone", one(cursor(0), removebricks(0)) + one(cursor(0, true)),
         {0, 0, 0, 1, 2, 1, 0.0, nullptr}},
    };
    for (const auto& c : cases) run(c.what, c.steps, c.expect);
}

TEST(Update, TheGameReadsItsOwnClockAndMouseSource) {
    ASSERT_EQ(platform::display(), nullptr);
    // Its own virtual clock, moved only by its owner.
    game::Game own;
    ASSERT_NE(own.virtualclock(), nullptr);
    own.virtualclock()->advance(4321);
    own.setup();
    EXPECT_EQ(own.paddle->lms, 4321) << "entities are made at the game's clock reading";
    own.setmousesource([] { return cursor(200, true); });
    own.update();
    EXPECT_EQ(own.mouse.x, 200);
    EXPECT_EQ(own.mouse.pressed[1], 1);
    EXPECT_EQ(own.mouse.presstime[1], 4321);
    EXPECT_EQ(own.paddle->x, 21.0);

    // A clock shared with whoever paces the frames.
    platform::VirtualClock shared(90000);
    game::Game given(nullptr, &shared, [] { return cursor(8, false, true); });
    EXPECT_EQ(given.virtualclock(), nullptr);
    EXPECT_EQ(&given.clock(), &shared);
    given.setup();
    EXPECT_EQ(given.ball->lms, 90000);
    shared.advance(50);
    given.update();
    EXPECT_EQ(given.mouse.presstime[2], 90050);
    EXPECT_EQ(given.paused, 1);
    EXPECT_EQ(own.mouse.x, 200) << "each game has its own tracker";
}

TEST(Update, RecordsTheFrameInTheOrderItDraws) {
    ASSERT_EQ(platform::display(), nullptr);
    gametest::Harness h;
    h.step(cursor(256));
    const auto& ops = h.game.drawing();
    ASSERT_EQ(ops.size(), 1u + 64 + 1 + 1) << "clear, the wall, the paddle (the ball waits hidden), the score";
    EXPECT_EQ(ops.front().kind, DrawOp::Kind::clear);
    for (int k = 0; k < 64; ++k) {
        const DrawOp& op = ops[1 + k];
        ASSERT_EQ(op.kind, DrawOp::Kind::rect) << k;
        EXPECT_EQ(op.x, 64.0f * (k / 8)) << k;
        EXPECT_EQ(op.y, 16.0f * (k % 8) + 32) << k;
        EXPECT_EQ(op.w, 64.0f);
        EXPECT_EQ(op.h, 16.0f);
    }
    EXPECT_EQ(ops[1].colour, (platform::Colour{255, 0, 0}));
    EXPECT_EQ(ops[2].colour, (platform::Colour{237, 122, 0})) << "brick (0, 1) darkened";
    const DrawOp& paddle = ops[65];
    EXPECT_EQ(paddle.kind, DrawOp::Kind::rect);
    EXPECT_EQ(paddle.x, 224.0f);
    EXPECT_EQ(paddle.y, 480.0f);
    EXPECT_EQ(paddle.colour, (platform::Colour{255, 255, 255}));
    EXPECT_EQ(ops.back().kind, DrawOp::Kind::text);
    EXPECT_EQ(ops.back().text, u"SCORE: 0");
    EXPECT_EQ(ops.back().texty, 501);

    // Once launched, the ball follows the paddle in the record; the winner lines come right
    // after the clear, before any rectangle.
    h.step(cursor(256, true));
    ASSERT_EQ(h.game.drawing().size(), 68u);
    const DrawOp& ball = h.game.drawing()[66];
    EXPECT_EQ(ball.kind, DrawOp::Kind::rect);
    EXPECT_EQ(ball.x, 252.0f) << "drawn where it was launched, before it moves";
    EXPECT_EQ(ball.y, 468.0f);
    EXPECT_EQ(ball.w, 8.0f);
    for (int n = 0; n < 64; ++n) h.game.entities.remove(*(*h.game.entities.begin())->link);
    h.game.deaths = 7;
    h.step(cursor(256));
    const auto& won = h.game.drawing();
    ASSERT_GE(won.size(), 4u);
    EXPECT_EQ(won[1].kind, DrawOp::Kind::text);
    EXPECT_EQ(won[1].text, u"WINNER!");
    EXPECT_EQ(won[1].texty, 250);
    EXPECT_EQ(won[2].text, u"DIED 7 TIMES");
    EXPECT_EQ(won[2].texty, 258);
    EXPECT_EQ(won[3].kind, DrawOp::Kind::rect);
    EXPECT_EQ(won.back().text, u"SCORE: 0");
}

TEST(Update, FlashIsRecordedInTheBricksColourAndWhiteByTurns) {
    gametest::Harness h;
    h.placeball(3, 19.9, 0, -0.25);
    h.step(cursor(500));  // struck
    h.placeball(30, 40, 0, 0);
    for (int k = 1; k <= 62; ++k) {
        h.step(cursor(500));
        const DrawOp& op = h.game.drawing()[8];  // brick (0, 7)
        ASSERT_EQ(op.y, 144.0f);
        const bool white = (k / 4) % 2 == 1;
        EXPECT_EQ(op.colour, white ? (platform::Colour{255, 255, 255}) : (platform::Colour{174, 58, 219}))
            << "counter " << k;
    }
    h.step(cursor(500));
    for (const DrawOp& op : h.game.drawing())
        EXPECT_FALSE(op.kind == DrawOp::Kind::rect && op.x == 0.0f && op.y == 144.0f) << "drawn after its removal";
}

TEST(Update, DrawLeavesThePenAtTheLastRectanglesColour) {
    gametest::Harness h;
    h.step(cursor(256));
    platform::PixmapCanvas canvas(512, 512);
    platform::Colour pen{9, 9, 9};
    h.game.draw(canvas, pen);
    EXPECT_EQ(pen, (platform::Colour{255, 255, 255})) << "the paddle is drawn last";
    auto p = canvas.readback();
    EXPECT_EQ(p.getargb(0, 32), 0xFFFF0000u);
    EXPECT_EQ(p.getargb(224, 480), 0xFFFFFFFFu);
    EXPECT_EQ(p.getargb(0, 0), 0xFF000000u);
}

// The record drawn onto a fresh canvas gives, pixel for pixel, the frame the headless display
// showed, text included (the autopilot run clears the wall, so the winner lines are covered).
// The game runs as play() runs it: frame() on the display, then present().
TEST(Update, DrawingTheRecordEqualsTheDisplayedFrame) {
    assets::registerembedded();
    auto display = platform::openheadless(512, 512);
    platform::MouseSample next;
    game::Game game(font::loadfont("incbin::font_data/mentor.ift"), &display->clock(), [&next] { return next; });
    ASSERT_NE(game.gamefont, nullptr);
    game.setup();
    int compared = 0, withwinner = 0, mismatched = 0;
    for (std::int64_t frame = 1; frame <= 10400; ++frame) {
        next = game::autopilot(game, frame);
        game.frame(*display);
        display->present();
        const game::Game& g = game;
        if (!(frame == 1 || frame % 400 == 0)) continue;
        const game::FrameRecord r = game::record(g, frame, display->clock().now());
        platform::Display* d = display.get();
        platform::PixmapCanvas canvas(512, 512);
        platform::Colour pen;  // white: the colour in force whenever a frame draws text
        g.draw(canvas, pen);
        const platform::Pixmap shown = d->readback(), drawn = canvas.readback();
        int differing = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) differing += shown.getargb(x, y) != drawn.getargb(x, y);
        EXPECT_EQ(differing, 0) << "frame " << r.frame;
        mismatched += differing != 0;
        ++compared;
        withwinner += r.winner;
    }
    EXPECT_EQ(compared, 27);
    EXPECT_GT(withwinner, 0) << "no compared frame showed the winner lines";
    EXPECT_EQ(mismatched, 0);
}

// The game draws every frame whole; on a frame canvas (what a display draws on) that redraws
// only the rows whose drawing changed, frame after frame, the pixels are exactly those of a
// full redraw: through launches, flashes, pauses, a restart, a lost ball, the winner lines
// appearing and someone else drawing on the canvas between frames. A frame that draws what
// the last one drew changes no row at all, and a moving frame only a few.
TEST(Update, AFrameCanvasRedrawingOnlyTheChangesEqualsRedrawingEverything) {
    assets::registerembedded();
    gametest::Harness h(font::loadfont("incbin::font_data/mentor.ift"));
    ASSERT_NE(h.game.gamefont, nullptr);
    platform::FrameCanvas kept(512, 512);
    platform::Colour keptpen{1, 2, 3};
    auto scribble = [&kept](game::Game&) { kept.fillrect(100, 300, 40, 9, platform::Colour{9, 99, 199}); };
    auto clearwall = [](game::Game& g) {
        for (auto it = g.entities.begin(); it != g.entities.end();) {
            auto e = *it++;
            if (g.isbrick(*e)) g.entities.remove(*e->link);
        }
    };
    const std::vector<Step> steps = repeat(20, cursor(40)) + repeat(30, cursor(300)) + one(cursor(300, true)) +
                                    repeat(400, cursor(256)) + one(cursor(256, false, true)) +
                                    repeat(30, cursor(100)) + one(cursor(100, false, true)) +
                                    repeat(200, cursor(480)) + one(cursor(480), scribble) + repeat(40, cursor(20)) +
                                    one(cursor(20, false, false, true)) + repeat(10, cursor(200)) +
                                    one(cursor(200, true)) + repeat(500, cursor(0)) + one(cursor(0), clearwall) +
                                    repeat(120, cursor(256)) + one(cursor(256), scribble) + repeat(5, cursor(256));
    int unchanged = 0, moving = 0;  // frames that drew what the last one drew, and the others
    long movingrows = 0, fullrows = 0;  // rows they changed; rows a full redraw of them touches
    std::vector<DrawOp> previous;
    platform::Colour previouspen = keptpen;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].before) steps[i].before(h.game);
        h.step(steps[i].mouse);
        platform::PixmapCanvas fresh(512, 512);
        platform::Colour freshpen = keptpen;  // texts before the first rectangle use the pen in force
        fresh.fillrect(0, 0, 512, 512, platform::Colour{5, 5, 5});  // every row drawn on before
        fresh.takechanges();
        h.game.draw(fresh, freshpen);
        const platform::Colour penbefore = keptpen;
        kept.takechanges();
        h.game.draw(kept, keptpen);
        ASSERT_EQ(keptpen, freshpen) << "frame " << i;
        ASSERT_EQ(std::memcmp(kept.pixels(), fresh.pixels(), 512u * 512u * 4u), 0) << "frame " << i;
        const long touched = std::count(kept.changes().begin(), kept.changes().end(), std::uint8_t{1});
        if (steps[i].before) continue;
        if (h.game.drawing() == previous && penbefore == previouspen) {
            EXPECT_EQ(touched, 0) << "frame " << i << " drew what the last one drew";
            ++unchanged;
        } else {
            ++moving;
            movingrows += touched;
            fullrows += std::count(fresh.changes().begin(), fresh.changes().end(), std::uint8_t{1});
        }
        previous = h.game.drawing();
        previouspen = penbefore;
    }
    EXPECT_GT(unchanged, 100) << "the paused and waiting stretches repeat their frame";
    EXPECT_GT(moving, 500);
    EXPECT_LT(movingrows * 10, fullrows) << "a moving frame redraws a tenth of the rows or fewer";
    EXPECT_EQ(h.game.winner, 1);
}

}  // namespace
