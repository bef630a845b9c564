// Random sources owned by their users, and the drawing layer's free functions.
#include <platform/canvas.h>
#include <platform/clock.h>
#include <platform/display.h>
#include <platform/drawcolor.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> draws(platform::Random& r, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(r.range(-1.0, 1.0));
    return out;
}

TEST(Random, EachSourceHasItsOwnSequenceFromTheSameStart) {
    platform::Random a, b;
    const auto first = draws(a, 20);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(draws(b, 20), first) << "a new source starts where every source starts";
    EXPECT_NE(draws(a, 20), first) << "a source continues its own sequence";
    a.reset();
    EXPECT_EQ(draws(a, 20), first);
    for (double v : first) {
        EXPECT_GE(v, -1.0);
        EXPECT_LT(v, 1.0);
    }
}

TEST(Random, TheProgramsSequenceIsOneSuchSourceAndOthersLeaveItAlone) {
    platform::Random fresh;
    const double expected = fresh.range(0.25, 0.75);
    platform::resetrandom();
    platform::Random other;
    draws(other, 5);
    EXPECT_EQ(platform::randomrange(0.25, 0.75), expected);
}

// The free drawing functions are a thin layer over the current display: they draw there in
// the drawing colour, read at each call, and do nothing while no display is open.
TEST(DrawingLayer, DrawsOnTheCurrentDisplayInTheDrawingColourAndNowhereWithoutOne) {
    platform::Pixmap sheet(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) sheet.setargb(x, y, 0xFFFFFFFFu);
    platform::CellImage cells(sheet, 2, 2, 0, 1);

    ASSERT_EQ(platform::display(), nullptr);
    platform::setdrawcolor(1, 2, 3);
    platform::fillrect(0, 0, 8, 8);  // no display: nothing to draw on, no failure
    platform::drawcell(cells, 0, 0, 0);
    platform::cleardisplay();

    auto display = platform::openheadless(16, 16);
    platform::fillrect(0, 0, 4, 4);
    platform::setdrawcolor(10, 20, 30);
    platform::drawcell(cells, 0, 5, 5);
    const auto d = display->readback();
    EXPECT_EQ(d.getargb(0, 0), 0xFF010203u) << "the colour set before the display opened";
    EXPECT_EQ(d.getargb(6, 6), 0xFF0A141Eu) << "the colour at the time of the call";
    EXPECT_EQ(d.getargb(10, 10), 0xFF000000u);
    platform::cleardisplay();
    EXPECT_EQ(display->readback().getargb(0, 0), 0xFF000000u);
    display.reset();
    EXPECT_EQ(platform::display(), nullptr);
    platform::fillrect(0, 0, 8, 8);
}

}  // namespace
