/*
 * Checks one game entity at a time: its starting state, its overlap and centre arithmetic, and
 * what each update does to position, velocity history and sample time. The fixture's tests share a
 * virtual clock that moves only when a test advances it or a frame timer waits on it, so the
 * sample times are exact. Each update reads the clock and the pause flag through a world object
 * that points back at the fixture's own paddle and ball. Expected values are mostly sums of powers
 * of two, which is why doubles are compared for equality.
 */
#include <game/game.h>
#include <platform/clock.h>
#include <platform/display.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using game::solid;

solid box(double x, double y, int w, int h) {
    solid s;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    return s;
}

TEST(Solid, ConstructionIsAllZeroWithTheClockInLms) {
    solid s(1234u);
    EXPECT_EQ(s.lms, 1234);
    EXPECT_EQ(s.x, 0.0);
    EXPECT_EQ(s.w, 0);
    EXPECT_EQ(s.hidden, 0);
    EXPECT_EQ(s.collided, 0);
    EXPECT_EQ(s.hit, 0);
    EXPECT_FALSE(s.link.has_value());
    ASSERT_EQ(s.lx.size(), 64u);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(s.lx[k] + s.ly[k], 0.0);
    EXPECT_EQ(solid::vh, 64);
}

TEST(Solid, ConstructionFromAClockReadingKeepsItInLms) {
    // The largest reading does not fit a signed 32-bit value, so the comparison casts back to
    // unsigned and checks that the same bits survive.
    for (std::uint32_t now : {0u, 77u, 0xFFFFFFFFu}) {
        solid s(now);
        EXPECT_EQ(static_cast<std::uint32_t>(s.lms), now);
        EXPECT_EQ(s.y, 0.0);
        EXPECT_EQ(s.realxv, 0.0);
    }
}

TEST(Solid, OverlapNeedsPositiveArea) {
    // Ordered comparisons with NaN are false, so a box with a NaN coordinate must come out as not
    // overlapping.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        solid a, b;
        int expected;
        const char* what;
    } cases[] = {
        {box(0, 0, 1, 1), box(1, 0, 1, 1), 0, "touching on the right"},
        {box(0, 0, 1, 1), box(0.5, 0, 1, 1), 1, "half overlapping"},
        {box(1, 0, 1, 1), box(0, 0, 1, 1), 0, "touching on the left"},
        {box(0, 0, 1, 1), box(0, 1, 1, 1), 0, "touching below"},
        {box(0, 1, 1, 1), box(0, 0, 1, 1), 0, "touching above"},
        {box(0, 0, 1, 1), box(1, 1, 1, 1), 0, "touching at a corner"},
        {box(0, 0, 8, 2), box(3, 1.5, 1, 1), 1, "ball inside a brick's lower edge"},
        {box(0, 0, 8, 2), box(-0.999, -0.999, 1, 1), 1, "sliver at the top-left"},
        {box(0, 0, 8, 2), box(nan, 0, 1, 1), 0, "NaN x"},
        {box(0, 0, 8, 2), box(0, nan, 1, 1), 0, "NaN y"},
        {box(0, 0, 0, 2), box(0, 0, 1, 1), 0, "zero width"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a.overlaps(c.b), c.expected) << c.what;
}

TEST(Solid, CentresUseRealDivision) {
    // The centre is x + w / 2: 3 + 8 / 2 = 7, and 10 + 1 / 2 = 10.5. Integer division of the int
    // width would give 10 in the second case.
    EXPECT_EQ(box(3, 0, 8, 2).centerx(), 7.0);
    EXPECT_EQ(box(10, 0, 1, 1).centerx(), 10.5);
    EXPECT_EQ(box(0, 60, 8, 2).centery(), 61.0);
    EXPECT_EQ(box(0, 4, 1, 1).centery(), 4.5);
}

// The paddle, the ball and a brick reading their own virtual clock, paced as a 60 Hz display paces frames.
struct Measured : ::testing::Test {
    platform::VirtualClock clock;
    platform::FrameTimer timer{60};
    solid paddle = box(0, 60, 8, 2);
    solid ball = box(0, 0, 1, 1);
    solid brick = box(8, 4, 8, 2);
    // Holds addresses of the members above, so it is declared after them. The brick is not among
    // them, and a test below expects it never to measure.
    game::World world{false, &paddle, &ball, &clock};
};

TEST_F(Measured, SamplesFallDueEverySecondFrameAt60Hz) {
    // Frames presented at 16/17 ms steps: a sample needs more than 32 ms.
    paddle.lms = 0;
    std::vector<std::uint32_t> samples;
    for (int frame = 0; frame < 12; ++frame) {
        // A sample shows only as a change of lms, so the old value is read before the update. The
        // timer waits after it, which makes the first update run at clock 0.
        std::int32_t before = paddle.lms;
        paddle.update(world);
        if (paddle.lms != before) samples.push_back(static_cast<std::uint32_t>(paddle.lms));
        timer.wait(clock);
    }
    // Clock at frames 0..11: 0 16 33 50 66 83 100 116 133 150 166 183.
    EXPECT_EQ(samples, (std::vector<std::uint32_t>{33, 66, 100, 133, 166}));
}

// Measured velocity is a weighted sum of steps back through the history, with weights 1/2, 1/4,
// 1/8 and so on. The single jump from 0 to 28 gives 28 / 2 = 14, and each new sample pushes it one
// place older and halves its share.
TEST_F(Measured, FalseStartHalvesWithEverySample) {
    // A paddle standing at x = 28 against a history of zeros measures 14 until samples arrive.
    paddle.x = 28;
    paddle.lms = 0;
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 14.0);
    clock.advance(10);
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 14.0);  // 10 ms: no sample yet
    clock.advance(30);   // 40 ms: the first sample is taken (after measuring)
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 14.0);
    EXPECT_EQ(paddle.lx[0], 28.0);
    // The clock has not moved, so no new sample is taken. This call only measures against the one
    // stored by the call before.
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 7.0);  // the step from 0 to 28 now weighs 1/4
    // The clock now reads 73, which is 33 ms after the sample at 40 and so just past the 32 ms a
    // sample needs.
    clock.advance(33);
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 7.0);
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 3.5);
}

TEST_F(Measured, VelocityIsTheWeightedSumOfSteps) {
    // History (newest first) 6, 4, 1, then zeros; x now 7.
    paddle.lx[0] = 6;
    paddle.lx[1] = 4;
    paddle.lx[2] = 1;
    paddle.x = 7;
    // Matches the history to the paddle's y of 60. Against zeros the vertical velocity would
    // measure 30, not 0.
    paddle.ly.fill(60);
    paddle.lms = 0;  // the clock reads 0: no sample
    paddle.update(world);
    EXPECT_EQ(paddle.realxv, 0.5 * 1 + 0.25 * 2 + 0.125 * 3 + 0.0625 * 1);
    EXPECT_EQ(paddle.realyv, 0.0);
    // Leftward movement measures negative.
    ball.x = 10;
    ball.lx.fill(12);
    ball.update(world);
    EXPECT_EQ(ball.realxv, -1.0);
}

TEST_F(Measured, OldestStepWeighsTwoToTheMinus64) {
    paddle.lx.fill(0);
    paddle.lx[62] = 1;  // a step of 1 between entries 62 and 63 only... and of -1 between 61 and 62
    paddle.lms = 0;
    paddle.update(world);
    // The step from entry 62 to 61 is -1 with weight 2^-63, and the one from 63 to 62 is +1 with
    // weight 2^-64. Both terms and their sum are exact in a double.
    EXPECT_EQ(paddle.realxv, -std::ldexp(1.0, -63) + std::ldexp(1.0, -64));
}

TEST_F(Measured, HistoryShiftsTowardTheOldEnd) {
    for (int k = 0; k < 64; ++k) paddle.lx[k] = 100 + k;
    paddle.x = 5;
    paddle.xv = 1;
    clock.advance(40);
    paddle.update(world);
    // The move is xv once per update, not scaled by the 40 ms that passed. It comes before the
    // sample, so the newest entry is 6 and not 5.
    EXPECT_EQ(paddle.x, 6.0);
    EXPECT_EQ(paddle.lx[0], 6.0);
    EXPECT_EQ(paddle.lx[1], 100.0);
    // The former entry 62 lands here, and the former entry 63, which held 163, drops out.
    EXPECT_EQ(paddle.lx[63], 162.0);
    EXPECT_EQ(paddle.ly[0], 60.0);
    EXPECT_EQ(paddle.lms, 40);
}

TEST_F(Measured, PausedUpdateChangesNothingAndMeasuringResumesAfterwards) {
    paddle.x = 20;
    paddle.xv = 1;
    clock.advance(40);
    world.paused = true;
    solid before = paddle;
    paddle.update(world);
    EXPECT_EQ(paddle.x, before.x);
    EXPECT_EQ(paddle.lms, before.lms);
    EXPECT_EQ(paddle.realxv, before.realxv);
    EXPECT_EQ(paddle.lx, before.lx);
    world.paused = false;
    // The clock still reads 40, so the first update after the pause moves, measures 21 / 2 = 10.5
    // and then takes the overdue sample.
    paddle.update(world);
    EXPECT_EQ(paddle.x, 21.0);
    EXPECT_EQ(paddle.realxv, 10.5);  // measured against the old (zero) history
    EXPECT_EQ(paddle.lx[0], 21.0);
}

TEST_F(Measured, BricksMoveButNeverMeasure) {
    brick.xv = 0.5;
    brick.lms = 0;
    clock.advance(100);
    brick.update(world);
    EXPECT_EQ(brick.x, 8.5);
    EXPECT_EQ(brick.realxv, 0.0);
    EXPECT_EQ(brick.realyv, 0.0);
    EXPECT_EQ(brick.lms, 0);
    EXPECT_EQ(brick.lx[0], 0.0);
}

}  // namespace
