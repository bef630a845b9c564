// Random sources owned by their users, and pointing the drawing layer's free functions at a canvas.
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

TEST(DrawTarget, RedirectsTheFreeFunctionsInItsColourAndNests) {
    auto display = platform::openheadless(16, 16);
    platform::setdrawcolor(10, 20, 30);
    platform::PixmapCanvas outer(16, 16), inner(16, 16);
    platform::Pixmap sheet(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) sheet.setargb(x, y, 0xFFFFFFFFu);
    platform::CellImage cells(sheet, 2, 2, 0, 1);
    {
        platform::DrawTarget a(outer, platform::Colour{255, 0, 0});
        platform::fillrect(0, 0, 4, 4);
        {
            platform::DrawTarget b(inner, platform::Colour{0, 0, 255});
            platform::fillrect(8, 8, 2, 2);
            platform::drawcell(cells, 0, 12, 12);
        }
        platform::drawcell(cells, 0, 5, 5);
    }
    platform::fillrect(14, 0, 2, 2);  // back on the display, in the drawing colour

    const auto o = outer.readback(), i = inner.readback(), d = display->readback();
    const struct {
        const platform::Pixmap* p;
        int x, y;
        std::uint32_t argb;
        const char* what;
    } cases[] = {
        {&o, 0, 0, 0xFFFF0000u, "outer rectangle"},     {&o, 5, 5, 0xFFFF0000u, "outer cell after the inner scope"},
        {&o, 8, 8, 0xFF000000u, "inner drawing not on the outer canvas"},
        {&i, 8, 8, 0xFF0000FFu, "inner rectangle"},     {&i, 13, 13, 0xFF0000FFu, "inner cell"},
        {&i, 0, 0, 0xFF000000u, "outer drawing not on the inner canvas"},
        {&d, 0, 0, 0xFF000000u, "display untouched while redirected"},
        {&d, 5, 5, 0xFF000000u, "display untouched while redirected"},
        {&d, 15, 1, 0xFF0A141Eu, "display drawn on again afterwards"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.p->getargb(c.x, c.y), c.argb) << c.what;

    int r, g, b;
    platform::getdrawcolor(r, g, b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 0x0A141E) << "the drawing colour is left alone";
}

TEST(DrawTarget, WorksWithNoDisplayOpenAndClears) {
    ASSERT_EQ(platform::display(), nullptr);
    platform::PixmapCanvas canvas(8, 8);
    platform::DrawTarget t(canvas, platform::Colour{1, 2, 3});
    platform::fillrect(0, 0, 8, 8);
    EXPECT_EQ(canvas.readback().getargb(7, 7), 0xFF010203u);
    platform::cleardisplay();
    EXPECT_EQ(canvas.readback().getargb(7, 7), 0xFF000000u);
}

}  // namespace
