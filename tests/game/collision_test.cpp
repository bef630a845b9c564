/*
 * Checks how the ball rebounds from bricks, the paddle and the walls, mostly by placing it in a
 * new Harness, calling collide() or walls() directly and comparing the resulting velocity exactly.
 * Each collision response takes two random draws, so expected values are computed from the same
 * two draws of a fresh platform::Random. That works only while the game's own sequence is still at
 * its start. Two tests also run a whole frame through step(), to see the speed limit and the
 * hidden ball.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gametest::Harness;

// The two draws every response makes, in order, from a fresh sequence.
std::pair<double, double> freshdraws() {
    // The bounds must equal the game's constants to the last bit and the draws must keep this
    // order, or the exact comparisons fail.
    platform::Random fresh;
    double r1 = fresh.range(-0.014999999664723873, 0.014999999664723873);
    double r2 = fresh.range(0.949999988079071, 1.0499999523162842);
    return {r1, r2};
}

// Values such as 1.015 are held as floats widened to double; the plain double literal would differ
// in the last digits and change every computed velocity.
TEST(Collision, ConstantsAreTheSinglePrecisionValues) {
    EXPECT_EQ(game::kSpeedUp, 1.0149999856948853);
    EXPECT_EQ(game::kDeflect, 0.014999999664723873);
    EXPECT_EQ(game::kCarryLow, 0.949999988079071);
    EXPECT_EQ(game::kCarryHigh, 1.0499999523162842);
    EXPECT_EQ(game::kLossSlowdown, 0.949999988079071);
}

// In the first case undoing the y step gives 19.8 + 0.25 = 20.05, clear of the underside at 20, so
// only yv turns. In the corner case either step alone frees the ball (y 20.15 or x 6.8), so both
// components turn.
TEST(Collision, AxisOfTheHitFromUndoingOneStepAtATime) {
    // Brick (1, 7) spans x 8..16, y 18..20.
    struct Case {
        const char* what;
        double x, y, xv, yv;
        double xv_sign, yv_sign;  // expected signs of the reversed components
    } cases[] = {
        {"rising into its underside", 10, 19.8, 0.3, -0.25, +1, +1},
        {"entering from the left side", 7.2, 19.0, 0.5, -0.25, -1, -1},
        {"entering from the right side", 15.7, 18.5, -0.5, 0.25, +1, +1},
        {"falling onto its top", 12, 17.2, 0.2, 0.25, +1, -1},
        {"across the lower-left corner", 7.3, 19.9, 0.5, -0.25, -1, +1},
    };
    for (const auto& c : cases) {
        // A new game for each case gives an unstruck brick and an unused random sequence.
        Harness h;
        game::solid& brick = h.brick(1, 7);
        h.placeball(c.x, c.y, c.xv, c.yv);
        ASSERT_EQ(brick.overlaps(*h.game.ball), 1) << c.what;
        auto [r1, r2] = freshdraws();
        h.game.collide(brick);
        const double yv = c.yv_sign * std::fabs(c.yv) * 1.0149999856948853;
        // The deflection uses yv after its reversal and speed-up. The brick stands still, so the
        // second draw is multiplied by zero. The grouping matters, because the result is compared
        // exactly.
        const double xv = c.xv_sign * std::fabs(c.xv) + (r1 * yv + 0.0 * r2);
        EXPECT_EQ(h.game.ball->yv, yv) << c.what;
        EXPECT_EQ(h.game.ball->xv, xv) << c.what;
        EXPECT_NEAR(h.game.ball->x, c.x, 1e-12) << c.what << ": the ball stays where it was";
        EXPECT_NEAR(h.game.ball->y, c.y, 1e-12) << c.what;
        EXPECT_EQ(brick.collided, 1);
        EXPECT_EQ(brick.hit, 1);
    }
}

TEST(Collision, SpeedUpOnlyAtABricksFirstStrike) {
    Harness h;
    game::solid& brick = h.brick(4, 7);
    h.placeball(35, 19.8, 0, -0.5);
    h.game.collide(brick);
    EXPECT_EQ(h.game.ball->yv, 0.5 * 1.0149999856948853);
    // The brick now counts as struck before. The second hit keeps the speed at 0.5 and sets
    // collided back from 20 to 1.
    brick.collided = 20;
    h.placeball(35, 19.8, 0, -0.5);
    h.game.collide(brick);
    EXPECT_EQ(h.game.ball->yv, 0.5);
    EXPECT_EQ(brick.collided, 1);
}

TEST(Collision, PaddleCarriesItsMeasuredVelocityWithoutSpeedUp) {
    Harness h;
    game::solid& paddle = *h.game.paddle;
    paddle.x = 20;
    paddle.realxv = 2.0;
    h.placeball(23, 59.3, 0.1, 0.4);  // came down from 58.9: undoing the vertical step separates them
    auto [r1, r2] = freshdraws();
    h.game.collide(paddle);
    EXPECT_EQ(h.game.ball->yv, -0.4);
    EXPECT_EQ(h.game.ball->xv, 0.1 + (r1 * -0.4 + 2.0 * r2));
    // The second draw lies in about 0.95 to 1.05, so a paddle speed of 2 adds 1.9 to 2.1, and the
    // deflection adds at most 0.4 * 0.015 = 0.006 either way.
    EXPECT_GE(h.game.ball->xv - 0.1, 1.9 - 0.4 * 0.015);
    EXPECT_LE(h.game.ball->xv - 0.1, 2.1 + 0.4 * 0.015);
    EXPECT_EQ(paddle.collided, 1);
    EXPECT_EQ(paddle.hit, 1);
    // The next frame's speed limit brings the carried speed back to 1.
    h.game.ball->y = 50;
    // At y 50 the ball is clear of the paddle, so no second response changes xv during this frame.
    h.step(gametest::cursor(184));
    EXPECT_EQ(h.game.ball->xv, 1.0);
}

TEST(Collision, BothDrawsAreTakenAtEveryResponse) {
    Harness h;
    h.placeball(35, 19.8, 0, -0.5);
    h.game.collide(h.brick(4, 7));
    h.game.collide(h.brick(4, 7));
    // Four draws used from the game's own source: its next draw matches a fresh sequence's fifth.
    const double next = h.game.random().range(0, 1);
    platform::Random fresh;
    // One call to range() uses up one value whatever its bounds, so four calls with other bounds
    // still reach the same point in the sequence.
    for (int i = 0; i < 4; ++i) fresh.range(0, 1);
    EXPECT_EQ(next, fresh.range(0, 1));
}

TEST(Walls, BallBouncesOffLeftRightAndTop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y, xv, yv;
        // Past a wall the ball is put back on the edge and its velocity made to point inwards, so
        // one already heading inwards is not turned round again. Exactly on an edge (0 or 63)
        // nothing changes. NaN counts as past the left or top wall, although a plain x < 0 is
        // false for it.
        double x2, y2, xv2, yv2;
    } cases[] = {
        {-0.3, 30, -0.5, 0.2, 0, 30, 0.5, 0.2},
        {-0.3, 30, 0.5, 0.2, 0, 30, 0.5, 0.2},
        {63.2, 30, 0.4, 0.2, 63, 30, -0.4, 0.2},
        {63.0, 30, 0.4, 0.2, 63.0, 30, 0.4, 0.2},
        {0.0, 0.0, -0.4, -0.2, 0.0, 0.0, -0.4, -0.2},
        {10, -0.1, 0.3, -0.2, 10, 0, 0.3, 0.2},
        {-1, -1, -0.3, -0.2, 0, 0, 0.3, 0.2},
        {nan, 20, 0.3, 0.2, 0, 20, 0.3, 0.2},
        {20, nan, 0.3, -0.2, 20, 0, 0.3, 0.2},
    };
    for (const auto& c : cases) {
        Harness h;
        h.placeball(c.x, c.y, c.xv, c.yv);
        h.game.walls();
        const game::solid& b = *h.game.ball;
        EXPECT_EQ(b.x, c.x2) << c.x << "," << c.y;
        EXPECT_EQ(b.y, c.y2) << c.x << "," << c.y;
        EXPECT_EQ(b.xv, c.xv2) << c.x << "," << c.y;
        EXPECT_EQ(b.yv, c.yv2) << c.x << "," << c.y;
    }
}

TEST(Walls, AppliedEveryFrameAlsoToTheHiddenBall) {
    Harness h;
    // The ball of a new game is hidden; the frame still moves it back to the edge and leaves it
    // hidden.
    h.game.ball->x = -5;
    h.step(gametest::cursor(0));
    EXPECT_EQ(h.game.ball->x, 0.0);
    EXPECT_EQ(h.game.ball->hidden, 1);
}

}  // namespace
