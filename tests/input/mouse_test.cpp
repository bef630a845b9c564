#include <input/mouse.h>
#include <platform/display.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

using input::MouseState;
using platform::MouseSample;

MouseSample at(int x, int y, bool left = false, bool right = false, bool middle = false, int wheel = 0) {
    MouseSample m;
    m.x = x;
    m.y = y;
    m.wheel = wheel;
    m.down[1] = left;
    m.down[2] = right;
    m.down[3] = middle;
    return m;
}

// A tracker with its own record and virtual clock.
struct Tracker {
    MouseState s;
    platform::VirtualClock clock{10000};
    void update(const MouseSample& m) { input::updatemouse(s, m, clock); }
    void updateat(std::uint32_t t, const MouseSample& m) {
        clock = platform::VirtualClock(t);
        update(m);
    }
};

TEST(MouseTracker, FirstUpdateReportsDeltasFromZero) {
    Tracker t;
    t.update(at(100, 40, false, false, false, 3));
    EXPECT_EQ(t.s.x, 100);
    EXPECT_EQ(t.s.y, 40);
    EXPECT_EQ(t.s.dx, 100);
    EXPECT_EQ(t.s.dy, 40);
    EXPECT_EQ(t.s.z, 3);
    EXPECT_EQ(t.s.dz, -3);
    EXPECT_EQ(t.s.prevz, 3);
    t.update(at(90, 50, false, false, false, 3));
    EXPECT_EQ(t.s.dx, -10);
    EXPECT_EQ(t.s.dy, 10);
    EXPECT_EQ(t.s.dz, 0);
}

TEST(MouseTracker, WheelAwayFromUserGivesNegativeDeltaOnce) {
    Tracker t;
    t.update(at(0, 0, false, false, false, 5));
    t.update(at(0, 0, false, false, false, 6));
    EXPECT_EQ(t.s.dz, -1);
    t.update(at(0, 0, false, false, false, 6));
    EXPECT_EQ(t.s.dz, 0);
    t.update(at(0, 0, false, false, false, 4));
    EXPECT_EQ(t.s.dz, 2);
}

TEST(MouseTracker, PressAndReleaseAreReportedInTheirOwnUpdateOnly) {
    Tracker t;
    t.update(at(0, 0));
    // Per update: held state of the left button -> expected down, pressed, released.
    struct Step {
        bool held;
        int down, pressed, released;
    } steps[] = {{true, 1, 1, 0}, {true, 1, 0, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 0, 0}, {true, 1, 1, 0}};
    int i = 0;
    for (const auto& st : steps) {
        t.clock.advance(1000);  // keep double clicks out of the way
        t.update(at(0, 0, st.held));
        EXPECT_EQ(t.s.down[1], st.down) << "step " << i;
        EXPECT_EQ(t.s.pressed[1], st.pressed) << "step " << i;
        EXPECT_EQ(t.s.released[1], st.released) << "step " << i;
        EXPECT_EQ(t.s.pressed[2] + t.s.pressed[3] + t.s.released[2] + t.s.released[3], 0) << "step " << i;
        ++i;
    }
}

TEST(MouseTracker, ButtonsAreTrackedSeparately) {
    Tracker t;
    t.update(at(0, 0, false, true, false));
    EXPECT_EQ(t.s.pressed[2], 1);
    EXPECT_EQ(t.s.pressed[1], 0);
    EXPECT_EQ(t.s.pressed[3], 0);
    t.update(at(0, 0, false, false, true));
    EXPECT_EQ(t.s.released[2], 1);
    EXPECT_EQ(t.s.pressed[3], 1);
    EXPECT_EQ(t.s.down[2], 0);
    EXPECT_EQ(t.s.down[3], 1);
    EXPECT_EQ(t.s.pressed[0] + t.s.down[0] + t.s.released[0], 0);
}

TEST(MouseTracker, DoubleClickWindowIsMeasuredFromTheFirstPressOfTheSequence) {
    // Presses at these offsets from t (releases in between): double click or not.
    struct Press {
        std::uint32_t offset;
        int doubleclick;
        std::uint32_t clickstart;
    } presses[] = {{0, 0, 0}, {200, 1, 0}, {300, 1, 0}, {400, 0, 400}, {600, 1, 400}, {721, 0, 721}};
    Tracker t;
    const std::uint32_t base = 50000;
    t.updateat(base - 10, at(0, 0));
    for (const auto& p : presses) {
        t.updateat(base + p.offset, at(0, 0, true));
        EXPECT_EQ(t.s.pressed[1], 1) << p.offset;
        EXPECT_EQ(t.s.doubleclick[1], p.doubleclick) << p.offset;
        EXPECT_EQ(t.s.clickstart[1], static_cast<std::int32_t>(base + p.clickstart)) << p.offset;
        EXPECT_EQ(t.s.presstime[1], static_cast<std::int32_t>(base + p.offset)) << p.offset;
        t.updateat(base + p.offset + 5, at(0, 0));
        EXPECT_EQ(t.s.doubleclick[1], 0) << "only in the update of the press";
    }
}

TEST(MouseTracker, DoubleClickBoundaryIs320Inclusive) {
    for (auto [gap, expected] : {std::pair{320u, 1}, std::pair{321u, 0}, std::pair{319u, 1}}) {
        Tracker t;
        t.updateat(100000, at(0, 0, false, false, true));
        t.updateat(100000 + 10, at(0, 0));
        t.updateat(100000 + gap, at(0, 0, false, false, true));
        EXPECT_EQ(t.s.doubleclick[3], expected) << gap;
    }
}

TEST(MouseTracker, DoubleClickTimeIsASetting) {
    Tracker t;
    t.s.doubleclicktime = 500;
    t.updateat(100000, at(0, 0, true));
    t.updateat(100010, at(0, 0));
    t.updateat(100450, at(0, 0, true));
    EXPECT_EQ(t.s.doubleclick[1], 1);
}

TEST(MouseTracker, FirstPressEarlyOnTheClockIsADoubleClick) {
    // clickstart starts at 0, so a press while the clock reads 320 or less is a double click.
    for (auto [now, expected] : {std::pair{320u, 1}, std::pair{0u, 1}, std::pair{321u, 0}}) {
        Tracker t;
        t.updateat(now, at(0, 0, true));
        EXPECT_EQ(t.s.doubleclick[1], expected) << now;
    }
}

TEST(MouseTracker, ClockDifferencesWrapAround) {
    Tracker t;
    // A sequence that started 256 ms before the clock wraps to 0.
    t.updateat(0x7FFFFFF0u, at(0, 0, true));  // far from clickstart 0: starts a sequence
    EXPECT_EQ(t.s.doubleclick[1], 0);
    t.s.clickstart[1] = static_cast<std::int32_t>(0xFFFFFF00u);
    t.updateat(0xFFFFFF10u, at(0, 0));
    t.updateat(0x00000010u, at(0, 0, true));  // 272 ms after the first press, across the wrap
    EXPECT_EQ(t.s.doubleclick[1], 1);
    t.updateat(0x00000020u, at(0, 0));
    t.updateat(0x00000100u, at(0, 0, true));  // 512 ms after the first press
    EXPECT_EQ(t.s.doubleclick[1], 0);
    EXPECT_EQ(t.s.clickstart[1], 0x100);
    // A clock behind the sequence start gives a negative difference, which is within the window.
    t.updateat(0x00000110u, at(0, 0));
    t.updateat(0x000000F0u, at(0, 0, true));
    EXPECT_EQ(t.s.doubleclick[1], 1);
}

TEST(MouseTracker, PressTimeIsAFreshReading) {
    // A clock that moves at every reading: t0 is the first reading, presstime a later one.
    struct Ticking : platform::Clock {
        std::uint32_t t = 5000;
        std::uint32_t now() override { return t++; }
        void waituntil(std::uint32_t) override {}
    } clock;
    MouseState s;
    input::updatemouse(s, at(0, 0, true, true), clock);
    EXPECT_EQ(s.clickstart[1], 5000);
    EXPECT_EQ(s.clickstart[2], 5000);
    EXPECT_EQ(s.presstime[1], 5001);
    EXPECT_EQ(s.presstime[2], 5002);
}

TEST(MouseTracker, SinceReleaseCountsUpdatesAndResetsOnceForManyReleases) {
    Tracker t;
    t.update(at(0, 0));
    EXPECT_EQ(t.s.sincerelease, 1);
    t.update(at(0, 0, true, true));
    EXPECT_EQ(t.s.sincerelease, 2);  // held buttons do not stop the count
    t.update(at(0, 0, true, true));
    EXPECT_EQ(t.s.sincerelease, 3);
    t.update(at(0, 0));  // two releases in one update
    EXPECT_EQ(t.s.released[1], 1);
    EXPECT_EQ(t.s.released[2], 1);
    EXPECT_EQ(t.s.sincerelease, 0);
    t.update(at(0, 0));
    EXPECT_EQ(t.s.sincerelease, 1);
}

TEST(MouseTracker, AnchorKeepsThePositionBeforeTheDrag) {
    Tracker t;
    t.update(at(10, 20));
    EXPECT_EQ(t.s.anchorx, 10);
    EXPECT_EQ(t.s.anchory, 20);
    t.update(at(30, 40, true));  // pressed here: anchor stays at the last free position
    EXPECT_EQ(t.s.anchorx, 10);
    EXPECT_EQ(t.s.anchory, 20);
    t.update(at(50, 60, true, false, true));
    EXPECT_EQ(t.s.anchorx, 10);
    t.update(at(70, 80, false, false, true));
    EXPECT_EQ(t.s.anchorx, 10);
    t.update(at(90, 100));
    EXPECT_EQ(t.s.anchorx, 90);
    EXPECT_EQ(t.s.anchory, 100);
}

TEST(MouseTracker, MouseInTreatsLeftAndTopAsInsideRightAndBottomAsOutside) {
    MouseState s;
    struct Case {
        int x, y, rx, ry, rw, rh, expected;
    } cases[] = {
        {10, 10, 10, 10, 5, 5, 1},   // top-left corner
        {14, 14, 10, 10, 5, 5, 1},   // last pixel inside
        {15, 12, 10, 10, 5, 5, 0},   // right edge
        {12, 15, 10, 10, 5, 5, 0},   // bottom edge
        {9, 12, 10, 10, 5, 5, 0},    // left of it
        {12, 9, 10, 10, 5, 5, 0},    // above it
        {10, 10, 10, 10, 0, 5, 0},   // empty width
        {10, 10, 10, 10, 5, 0, 0},   // empty height
        {10, 10, 10, 10, -3, 5, 0},  // negative width
        {-5, -5, -10, -10, 6, 6, 1}, // negative coordinates
        {INT_MAX - 1, 0, INT_MAX - 2, 0, 10, 1, 1},  // a rectangle reaching past the int range
    };
    for (const auto& c : cases) {
        s.x = c.x;
        s.y = c.y;
        EXPECT_EQ(input::mousein(s, c.rx, c.ry, c.rw, c.rh), c.expected)
            << c.x << "," << c.y << " in " << c.rx << "," << c.ry << " " << c.rw << "x" << c.rh;
    }
}

}  // namespace
