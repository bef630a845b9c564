// The frame's rules: driven through scripted headless play and checked on its trace, or on
// a game stepped directly where a precise starting position is needed.
#include "harness.h"

#include <game/play.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using gametest::cursor;
using gametest::Harness;

// Runs a script without a display and returns one record per frame, so t[i] describes frame i + 1.
// Without a frame count the run ends at the script's last frame. A count lets it go on with the
// last mouse state held.
std::vector<game::FrameRecord> playscript(const std::string& text, std::optional<std::int64_t> frames = std::nullopt) {
    std::istringstream in(text);
    game::PlayOptions o;
    o.headless = true;
    o.frames = frames;
    o.script = game::Script::parse(in, "test");
    std::vector<game::FrameRecord> records;
    o.onframe = [&](const game::Game&, const game::FrameRecord& r) { records.push_back(r); };
    auto result = game::play(o);
    EXPECT_EQ(result.frames, static_cast<std::int64_t>(records.size()));
    return records;
}

TEST(Rules, PaddleFollowsTheCursorWithinTheWalls) {
    auto t = playscript("1 0 300\n2 511 300\n3 256 300\n4 -40 300\n5 100 300\n");
    // The paddle's left edge is the cursor's x / 8 - 4, kept between 0 and 56: 100 / 8 - 4 = 8.5.
    // The upper end is the 64-unit field less the paddle's width of 8.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].paddlex, 0.0);   // unclamped -4
    EXPECT_EQ(t[1].paddlex, 56.0);  // unclamped 59.875
    EXPECT_EQ(t[2].paddlex, 28.0);
    EXPECT_EQ(t[3].paddlex, 0.0);
    EXPECT_EQ(t[4].paddlex, 8.5);
}

// A button acts in the frame where it goes down, not while it is held. That is why frame 7, with
// right still down, restarts the game but does not resume it.
TEST(Rules, PauseResumeAndRestartWhilePaused) {
    auto t = playscript(
        "1 100 300\n"
        "2 100 300 right\n"   // pause
        "3 200 300\n"         // paused: the paddle stays
        "4 200 300 right\n"   // resume
        "5 200 300\n"
        "6 200 300 right\n"   // pause again
        "7 200 300 right middle\n"  // restart while paused (right held: no second toggle)
        "8 200 300\n"
        "9 200 300 left\n"    // launch while paused: the ball waits above the paddle
        "10 200 300\n"
        "11 200 300 right\n"  // resume: the ball starts moving
        "12 200 300\n");
    ASSERT_EQ(t.size(), 12u);
    const int paused[] = {0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(t[i].paused, paused[i]) << "frame " << i + 1;
    EXPECT_EQ(t[1].paddlex, 8.5);
    EXPECT_EQ(t[2].paddlex, 8.5);
    // The resuming frame already moves the paddle: 200 / 8 - 4 = 21.
    EXPECT_EQ(t[3].paddlex, 21.0);
    EXPECT_EQ(t[6].paddlex, 0.0) << "a new game made while paused keeps the paddle at 0";
    EXPECT_EQ(t[7].paddlex, 0.0);
    EXPECT_EQ(t[8].ballhidden, 0);
    // The ball is centred on the paddle, at 0 + 4 - 0.5, with its top 1.5 units above the paddle's
    // top at 60.
    EXPECT_EQ(t[8].ballx, 3.5);
    EXPECT_EQ(t[8].bally, 58.5);
    EXPECT_EQ(t[9].bally, 58.5);
    EXPECT_EQ(t[10].paddlex, 21.0);
    EXPECT_EQ(t[10].bally, 58.25);
    EXPECT_EQ(t[11].bally, 58.0);
}

// The paddle first rests for 200 frames. At one sample every second frame the 64 history entries
// need about 128, so by then the start at 0 has left the history and only the last few moves shape
// the launch.
TEST(Rules, LaunchTakesThePaddlesMeasuredVelocity) {
    struct Case {
        const char* what;
        std::string script;
        double xv;
    } cases[] = {
        {"resting", "1 256 300\n200 256 300 left\n", 0.0},
        {"moving right", "1 0 300\n201 40 300\n202 80 300\n203 120 300\n204 160 300\n205 200 300 left\n", 0.75},
        {"moving left", "1 511 300\n201 471 300\n202 431 300\n203 391 300\n204 351 300\n205 311 300 left\n", -1.0},
    };
    for (const auto& c : cases) {
        auto t = playscript(c.script);
        const auto& last = t.back();
        EXPECT_EQ(last.ballhidden, 0) << c.what;
        EXPECT_EQ(last.ballxv, c.xv) << c.what;
        EXPECT_EQ(last.ballyv, -0.25) << c.what;
        EXPECT_EQ(last.bally, 58.25) << c.what;  // launched at 58.5, then moved once
        EXPECT_EQ(last.ballx, last.paddlex + 3.5 + c.xv) << c.what;
        // The frame before the click still has the ball hidden, so the launch happened in the last
        // frame and not earlier.
        EXPECT_EQ(t[t.size() - 2].ballhidden, 1) << c.what;
    }
}

TEST(Rules, ALeftClickWhileTheBallIsInPlayDoesNothing) {
    Harness h;
    h.step(cursor(256));
    h.step(cursor(256, true));
    ASSERT_EQ(h.game.ball->hidden, 0);
    // Releases the button, so that the next step is a fresh press and not the first one still
    // held.
    h.step(cursor(256));
    const double y = h.game.ball->y;
    h.step(cursor(256, true));
    EXPECT_EQ(h.game.ball->y, y - 0.25) << "no relaunch from the paddle";
}

// A ball exactly at 66 stays in play, and anything beyond it is lost. Halving is integer division,
// so 250 becomes 125 and 1 becomes 0.
TEST(Rules, LossLineIsExclusiveAndHalvesTheScore) {
    struct Case {
        double y;
        std::int32_t score, score_after, deaths_after;
        bool lost;
    } cases[] = {
        {66.0, 250, 250, 0, false},
        {66.5, 250, 125, 1, true},
        {66.0000000001, 1, 0, 1, true},
        {70.0, 0, 0, 1, true},
        {65.9, 3, 3, 0, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.placeball(30, c.y, 0, 0.0);
        // A lost ball needs some speed to show the slowdown. One that stays in play gets none, so
        // its y can be compared unchanged afterwards.
        h.game.ball->yv = c.lost ? 0.3 : 0.0;
        if (!c.lost) h.game.ball->yv = 0.0;
        h.game.score = c.score;
        h.step(cursor(0));
        EXPECT_EQ(h.game.score, c.score_after) << c.y;
        EXPECT_EQ(h.game.deaths, c.deaths_after) << c.y;
        EXPECT_EQ(h.game.ball->hidden, c.lost ? 1 : 0) << c.y;
        if (c.lost) {
            // The ball is put back at 1 and does not move in that frame although it still has a
            // velocity, because it is hidden by then.
            EXPECT_EQ(h.game.ball->y, 1.0);
            EXPECT_EQ(h.game.ball->yv, 0.3 * 0.949999988079071);
        } else {
            EXPECT_EQ(h.game.ball->y, c.y);
        }
    }
}

TEST(Rules, LostBallOnTheTrace) {
    // Launched from the right edge, then the paddle goes to the far left and the ball falls past it.
    auto t = playscript("1 511 300\n2 511 300 left\n3 0 300\n", 2000);
    std::size_t lost = 0;
    // Starts at 2 because the checks below read the record two frames before the loss. Zero can
    // then mean that no loss was found.
    for (std::size_t i = 2; i < t.size() && !lost; ++i)
        if (t[i].ballhidden && !t[i - 1].ballhidden) lost = i;
    ASSERT_GT(lost, 0u) << "the ball was never lost";
    const auto& before = t[lost - 1];
    const auto& after = t[lost];
    // Moved below the line at the end of one frame, found lost at the start of the next.
    EXPECT_GT(before.bally, 66.0);
    EXPECT_LE(t[lost - 2].bally, 66.0);
    EXPECT_EQ(before.ballhidden, 0);
    EXPECT_EQ(after.bally, 1.0);
    EXPECT_EQ(after.deaths, 1);
    EXPECT_EQ(after.score, before.score / 2);
    EXPECT_EQ(after.ballyv, before.ballyv * 0.949999988079071);
    EXPECT_EQ(t[lost + 1].bally, 1.0) << "the hidden ball rests";
}

TEST(Rules, SpeedLimitActsBeforeTheMove) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is neither above nor below a limit, yet it has to come out as -1, so that the ball keeps
    // a usable position.
    for (auto [xv, limited] : {std::pair{1.7, 1.0}, std::pair{-3.0, -1.0}, std::pair{0.4, 0.4}, std::pair{nan, -1.0}}) {
        Harness h;
        h.placeball(30, 40, xv, 0.0);
        h.step(cursor(0));
        EXPECT_EQ(h.game.ball->xv, limited) << xv;
        // The position already reflects the limited speed: 1.7 moves the ball to 31 and not to
        // 31.7.
        EXPECT_EQ(h.game.ball->x, 30 + limited) << xv;
    }
}

TEST(Rules, StruckBrickFlashesAndGoesInThe63rdUnpausedFrame) {
    Harness h;
    // Rising into brick (0, 7) (y 18..20) from below; the paddle is out of the way.
    h.placeball(3, 20.2, 0, -0.25);
    game::solid& brick = h.brick(0, 7);
    // This pixel lies in the brick's rows, 144 to 159, but well to the right of the ball, which
    // covers columns 24 to 31. The ball cannot hide the colour.
    const auto colour = [&] { return h.picture().getargb(60, 146); };
    // Contact is tested before the move, so the ball enters the brick at the end of this step and
    // the strike is found in the next.
    h.step(cursor(500));  // ball moves to 19.95
    EXPECT_EQ(brick.collided, 0);
    h.step(cursor(500));  // struck
    EXPECT_EQ(brick.collided, 1);
    EXPECT_EQ(brick.hit, 1);
    EXPECT_EQ(colour(), 0xFFAE3ADBu) << "drawn in its own colour in the frame of the strike";
    // Frame k after the strike draws the brick with counter k: blocks of four, own colour first.
    for (int k = 1; k <= 62; ++k) {
        // Seven steps pass here but only the resuming one counts, which takes the counter from 30
        // to 31.
        if (k == 30) {
            h.step(cursor(500, false, true));  // pause: the counter stops
            h.steps(5, cursor(500));
            h.step(cursor(500, false, true));  // resume: this frame counts again
            EXPECT_EQ(brick.collided, 31);
            continue;
        }
        h.step(cursor(500));
        // Counters 4 to 7 are white, 8 to 11 the brick's own colour again, and so on. At 62 the
        // quotient is 15, so the flash ends on white.
        const bool white = (k / 4) % 2 == 1;
        EXPECT_EQ(colour(), white ? 0xFFFFFFFFu : 0xFFAE3ADBu) << "counter " << k;
        EXPECT_EQ(brick.collided, k + 1);
        ASSERT_EQ(h.game.entities.count(), 66u) << "counter " << k;
    }
    // The strike itself pays nothing. The 200 points come when the brick is removed.
    EXPECT_EQ(h.game.score, 0);
    h.step(cursor(500));  // the 63rd unpaused frame after the strike
    EXPECT_EQ(h.game.entities.count(), 65u);
    EXPECT_EQ(h.game.score, 200);
    EXPECT_EQ(colour(), 0xFF000000u) << "not drawn in the frame of its removal";
}

TEST(Rules, AtMostOneResponsePerFrameInListOrder) {
    Harness h;
    // The ball straddles bricks (0, 7) and (1, 7).
    h.placeball(7.5, 19.9, 0, -0.25);
    h.step(cursor(500));
    EXPECT_EQ(h.brick(0, 7).collided, 1);
    EXPECT_EQ(h.brick(1, 7).collided, 0) << "the second overlapping brick waits for the next frame";
}

TEST(Rules, StrikingAFlashingBrickRestartsItsFlashWithoutSpeedUp) {
    Harness h;
    game::solid& brick = h.brick(2, 7);
    // Sets up a brick in the middle of its flash that already counts as struck.
    brick.collided = 40;
    brick.hit = 1;
    h.placeball(20, 19.9, 0, -0.25);
    h.step(cursor(0));
    EXPECT_EQ(brick.collided, 1);
    EXPECT_EQ(h.game.ball->yv, 0.25) << "reversed, not sped up";
}

TEST(Rules, WinnerIsSetFromTheFrameAfterTheLastBrickGoes) {
    Harness h;
    for (int n = 0; n < 63; ++n) h.game.entities.remove(*(*h.game.entities.begin())->link);
    ASSERT_EQ(h.game.entities.count(), 3u);
    // The next step removes this brick, so the reference is used only before it.
    game::solid& last = **h.game.entities.begin();
    last.collided = 63;
    h.step(cursor(0));
    EXPECT_EQ(h.game.entities.count(), 2u);
    EXPECT_EQ(h.game.score, 200);
    EXPECT_EQ(h.game.winner, 0);
    h.step(cursor(0));
    EXPECT_EQ(h.game.winner, 1);
    // No launch after the wall is cleared, and a loss costs nothing.
    h.step(cursor(0, true));
    EXPECT_EQ(h.game.ball->hidden, 1);
    // Already below the loss line. The ball is hidden again, but with the wall cleared the score,
    // the deaths and the velocity stay as they are.
    h.placeball(30, 67, 0, 0.5);
    h.step(cursor(0));
    EXPECT_EQ(h.game.ball->hidden, 1);
    EXPECT_EQ(h.game.score, 200);
    EXPECT_EQ(h.game.deaths, 0);
    EXPECT_EQ(h.game.ball->yv, 0.5);
    EXPECT_EQ(h.game.winner, 1);
    // The middle button builds a new game: the winner flag clears and all 64 bricks are back
    // beside the paddle and ball.
    h.step(cursor(0, false, false, true));  // restart
    EXPECT_EQ(h.game.winner, 0);
    EXPECT_EQ(h.game.entities.count(), 66u);
}

TEST(Rules, FrameDrawsEveryVisibleEntityAsAFilledRectangle) {
    Harness h;
    h.step(cursor(256));
    auto f = h.picture();
    // A unit is 8 pixels, so a brick covers 64 by 16 and the wall spans rows 32 to 159. Corner
    // pixels and their outside neighbours are probed, which catches an edge that is off by one.
    EXPECT_EQ(f.getargb(0, 32), 0xFFFF0000u);      // brick (0, 0)
    EXPECT_EQ(f.getargb(63, 47), 0xFFFF0000u);
    EXPECT_EQ(f.getargb(64, 32), 0xFFED0000u);     // brick (1, 0), darkened
    EXPECT_EQ(f.getargb(511, 159), 0xFFC040FFu);   // brick (7, 7)
    EXPECT_EQ(f.getargb(0, 160), 0xFF000000u);
    EXPECT_EQ(f.getargb(0, 31), 0xFF000000u);
    EXPECT_EQ(f.getargb(224, 480), 0xFFFFFFFFu);   // paddle 224..287 x 480..495
    EXPECT_EQ(f.getargb(287, 495), 0xFFFFFFFFu);
    EXPECT_EQ(f.getargb(223, 480), 0xFF000000u);
    EXPECT_EQ(f.getargb(288, 480), 0xFF000000u);
    EXPECT_EQ(f.getargb(0, 0), 0xFF000000u) << "the hidden ball is not drawn";
}

}  // namespace
