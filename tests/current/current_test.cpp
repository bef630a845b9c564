// The thin "current" layer: the functions that read or set one piece of program-wide state
// (the current display, the drawing colour, the program's clock and random sequence, the
// selected blend, the program's mouse tracker) and call the explicit forms. Every other test
// uses the explicit forms; each test here puts back what it changed, whatever the outcome.
#include <font/build.h>
#include <font/font.h>
#include <game/game.h>
#include <input/mouse.h>
#include <pixel/blend.h>
#include <pixel/composite.h>
#include <platform/clock.h>
#include <platform/display.h>
#include <platform/drawcolor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

namespace {

// Puts the program-wide state back as it found it.
struct Restore {
    int r = 0, g = 0, b = 0;
    platform::Display* display = platform::display();
    platform::Clock* clock = &platform::clock();
    pixel::Blend blend = pixel::selectedblend();
    Restore() { platform::getdrawcolor(r, g, b); }
    ~Restore() {
        platform::setdrawcolor(r, g, b);
        platform::setdisplay(display);
        platform::setclock(clock);
        pixel::setblend(blend.function, blend.flags);
    }
};

std::tuple<int, int, int> drawcolour() {
    int r, g, b;
    platform::getdrawcolor(r, g, b);
    return {r, g, b};
}

TEST(CurrentDisplay, OpeningMakesNothingCurrentAndDestroyingTheCurrentOneLeavesNone) {
    Restore restore;
    platform::setdisplay(nullptr);
    platform::setclock(nullptr);
    auto a = platform::openheadless(8, 8);
    EXPECT_EQ(platform::display(), nullptr);
    EXPECT_NE(&platform::clock(), &a->clock());
    platform::setdisplay(a.get());
    platform::setclock(&a->clock());
    EXPECT_EQ(platform::display(), a.get());
    a->virtualclock().advance(250);
    EXPECT_EQ(platform::millis(), 250u);
    auto b = platform::openheadless(8, 8);
    EXPECT_EQ(platform::display(), a.get()) << "a second display changes nothing either";
    a.reset();
    EXPECT_EQ(platform::display(), nullptr);
    EXPECT_NE(&platform::clock(), nullptr);
    EXPECT_EQ(dynamic_cast<platform::VirtualClock*>(&platform::clock()), nullptr) << "back on the real clock";
}

// The free drawing functions draw on the current display in the drawing colour, read at each
// call, and do nothing while no display is current.
TEST(CurrentDisplay, FreeFunctionsDrawOnItInTheDrawingColourAndNowhereWithoutOne) {
    Restore restore;
    platform::setdisplay(nullptr);
    platform::Pixmap sheet(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) sheet.setargb(x, y, 0xFFFFFFFFu);
    platform::CellImage cells(sheet, 2, 2, 0, 1);

    platform::setdrawcolor(1, 2, 3);
    platform::fillrect(0, 0, 8, 8);  // no display: nothing to draw on, no failure
    platform::drawcell(cells, 0, 0, 0);
    platform::cleardisplay();

    auto display = platform::openheadless(16, 16);
    platform::fillrect(0, 0, 4, 4);
    EXPECT_EQ(display->readback().getargb(0, 0), 0xFF000000u) << "not current yet";
    platform::setdisplay(display.get());
    platform::fillrect(0, 0, 4, 4);
    platform::setdrawcolor(10, 20, 30);
    platform::drawcell(cells, 0, 5, 5);
    const auto d = display->readback();
    EXPECT_EQ(d.getargb(0, 0), 0xFF010203u) << "the colour set before";
    EXPECT_EQ(d.getargb(6, 6), 0xFF0A141Eu) << "the colour at the time of the call";
    EXPECT_EQ(d.getargb(10, 10), 0xFF000000u);
    platform::cleardisplay();
    EXPECT_EQ(display->readback().getargb(0, 0), 0xFF000000u);
    display.reset();
    EXPECT_EQ(platform::display(), nullptr);
    platform::fillrect(0, 0, 8, 8);
}

TEST(DrawingColour, FromRealsTruncatedAndClamped) {
    Restore restore;
    platform::setdrawcolorf(1.5f, -0.2f, 0.5f);
    EXPECT_EQ(drawcolour(), std::make_tuple(255, 0, 127));
    platform::setdrawcolor(std::array<float, 3>{0.2f, 1, NAN});
    EXPECT_EQ(drawcolour(), std::make_tuple(51, 255, 0));
    platform::setdrawcolorf(1e30f, -1e30f, 0.999f);
    EXPECT_EQ(drawcolour(), std::make_tuple(255, 0, 254));
    platform::setdrawcolor(300, -4, 9);
    EXPECT_EQ(drawcolour(), std::make_tuple(255, 0, 9));
}

TEST(ProgramRandom, IsOneSuchSourceAndOthersLeaveItAlone) {
    platform::Random fresh;
    const double expected = fresh.range(0.25, 0.75);
    platform::resetrandom();
    platform::Random other;
    for (int i = 0; i < 5; ++i) other.range(-1.0, 1.0);
    EXPECT_EQ(platform::randomrange(0.25, 0.75), expected);
    platform::resetrandom();
}

TEST(ProgramClock, ANewEntityReadsIt) {
    Restore restore;
    platform::VirtualClock clock(1234);
    platform::setclock(&clock);
    game::solid s;
    EXPECT_EQ(s.lms, 1234);
    EXPECT_EQ(s.x, 0.0);
    EXPECT_EQ(s.hidden, 0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(s.lx[k] + s.ly[k], 0.0);
}

TEST(ProgramMouse, TheTrackerReadsTheCurrentDisplayAndTheProgramsClock) {
    Restore restore;
    auto d = platform::openheadless(64, 64);
    platform::setdisplay(d.get());
    platform::setclock(&d->clock());
    d->virtualclock().advance(5000);
    platform::MouseSample m;
    m.x = 12;
    m.y = 34;
    m.down[1] = true;
    d->setmouse(m);
    input::updatemouse();
    EXPECT_EQ(input::mousestate.x, 12);
    EXPECT_EQ(input::mousestate.y, 34);
    EXPECT_EQ(input::mousestate.pressed[1], 1);
    EXPECT_EQ(input::mousestate.presstime[1], 5000);
    EXPECT_EQ(input::mousein(12, 34, 1, 1), 1);
    EXPECT_EQ(input::mousein(13, 34, 1, 1), 0);

    // A replaced source wins over the display until it is cleared again.
    input::setmousesource([] {
        platform::MouseSample s;
        s.x = 7;
        s.y = 8;
        return s;
    });
    input::updatemouse();
    EXPECT_EQ(input::mousestate.x, 7);
    EXPECT_EQ(input::mousestate.released[1], 1);
    input::setmousesource(nullptr);
    input::updatemouse();
    EXPECT_EQ(input::mousestate.x, 12);
}

// The font library's on-screen forms draw on the current display in the drawing colour, the
// same pixels as the canvas form given that colour.
TEST(ScreenText, DrawsOnTheCurrentDisplayInTheDrawingColour) {
    Restore restore;
    const char* grid =
        "cell 3 2\n"
        "glyph A\n"
        "X.X\n"
        ".X.\n";
    auto f = font::buildfromgrid(grid);
    f->hspacing = 1;
    auto d = platform::openheadless(16, 8);
    platform::setdisplay(d.get());
    platform::setdrawcolor(255, 0, 0);
    const geom::Vector size = f->Draw(u"AA", 2, 3, font::Font::LALIGN, std::nullopt, 1, 0, nullptr);
    EXPECT_EQ(size.x, 7);
    const platform::Pixmap frame = d->readback();
    platform::PixmapCanvas canvas(16, 8);
    font::drawlayout(*f, font::layouttext(*f, u"AA"), 2, 3, canvas, platform::Colour{255, 0, 0});
    const platform::Pixmap expected = canvas.readback();
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(frame.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
            lit += frame.getargb(x, y) == 0xFFFF0000u;
        }
    EXPECT_EQ(lit, 6);

    // drawtext truncates its position: row 3 of this glyph at y = -3.7 lands on row 0.
    auto low = font::buildfromgrid("cell 2 5\nglyph A\n..\n..\n..\nX.\n..\n");
    auto d2 = platform::openheadless(16, 16);
    platform::setdisplay(d2.get());
    platform::setdrawcolor(255, 255, 255);
    font::drawtext(u"A", 10.9f, -3.7f, low);
    const platform::Pixmap f2 = d2->readback();
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 14; ++x)
            EXPECT_EQ(f2.getargb(x, y) & 0xFFFFFFu, (x == 10 && y == 0) ? 0xFFFFFFu : 0u) << x << "," << y;
}

// The compositing forms without a Blend use the selection, and -1 flags its flags.
TEST(SelectedBlend, StartsNormalWithAllFlagsAndServesTheFormsWithoutABlend) {
    Restore restore;
    EXPECT_EQ(pixel::blendfunction(), &pixel::blendnormal);
    EXPECT_EQ(pixel::blendflags(), 15);
    const pixel::BlendFunction multiply = pixel::findblend("blendmultiply");
    ASSERT_NE(multiply, nullptr);
    for (int flags : {0, 1, 8, 9, 15}) {
        pixel::setblend(multiply, flags);
        const pixel::Blend explicitblend{multiply, flags};
        EXPECT_EQ(pixel::compositeargb(0xC0123456u, 0xFF654321u, 200, -1),
                  pixel::compositeargb(0xC0123456u, 0xFF654321u, 200, explicitblend))
            << flags;
        platform::Pixmap a(3, 2), b(3, 2), src(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                a.setargb(x, y, 0xFF808080u + static_cast<std::uint32_t>(x * 9 + y));
                b.setargb(x, y, a.getargb(x, y));
                if (x < 2) src.setargb(x, y, 0xA0C01020u + static_cast<std::uint32_t>(x * 3 + y * 5));
            }
        pixel::blendpixmap(a, 1, 0, src, 255);
        pixel::blendpixel(a, 0, 0, 0x80FFFFFFu, 255);
        pixel::blendpixmap(b, 1, 0, src, 255, explicitblend);
        pixel::blendpixel(b, 0, 0, 0x80FFFFFFu, 255, explicitblend);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(a.getargb(x, y), b.getargb(x, y)) << flags << " " << x << "," << y;
    }
}

// Red and blue of the source swapped: a blend function outside the catalogue.
void swapped(int sr, int sg, int sb, int, int, int, int& r, int& g, int& b) {
    r = sb;
    g = sg;
    b = sr;
}

// The explicit forms composite through the Blend they are given, whatever is selected, and
// leave the selection alone; the forms without one are the same operations on the selection.
TEST(SelectedBlend, ExplicitFormsIgnoreAndKeepTheSelection) {
    Restore restore;
    std::mt19937 rng(31);
    std::uniform_int_distribution<std::uint32_t> any;
    platform::Pixmap src(19, 6), base(21, 8);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setargb(x, y, any(rng));
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x) base.setargb(x, y, any(rng));
    const pixel::Blend cases[] = {{pixel::blendmultiply, 15},
                                  {pixel::blendhslhue, pixel::BLENDRED | pixel::BLENDALPHA},
                                  {swapped, 6},
                                  {pixel::blenddifference, 0},
                                  {nullptr, 15}};
    for (const pixel::Blend& b : cases) {
        SCOPED_TRACE(b.function ? std::string(pixel::blendname(b.function)) : "null function");
        const pixel::BlendFunction fn = b.function ? b.function : pixel::blendnormal;
        // The reference: the same operation through the selection.
        pixel::setblend(fn, b.flags);
        platform::Pixmap expected = base;
        pixel::blendpixmap(expected, 1, 1, src, 180);
        const std::uint32_t one = pixel::compositeargb(0xC0123456u, 0xFF654321u, 300, -1);
        // A different selection is in force while the explicit forms run.
        pixel::setblend(pixel::blendscreen, 9);
        platform::Pixmap bulk = base, parallel = base, perpixel = base;
        pixel::blendpixmap(bulk, 1, 1, src, 180, b);
        pixel::blendpixmapparallel(parallel, 1, 1, src, 180, b, 3);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                pixel::blendpixel(perpixel, x + 1, y + 1, src.getargb(x, y), 180, b);
        EXPECT_EQ(pixel::compositeargb(0xC0123456u, 0xFF654321u, 300, b), one);
        for (int y = 0; y < base.height(); ++y)
            for (int x = 0; x < base.width(); ++x) {
                ASSERT_EQ(bulk.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
                ASSERT_EQ(parallel.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
                ASSERT_EQ(perpixel.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
            }
        EXPECT_EQ(pixel::blendfunction(), &pixel::blendscreen);
        EXPECT_EQ(pixel::blendflags(), 9);
        EXPECT_EQ(pixel::selectedblend().function, &pixel::blendscreen);
    }
}

}  // namespace
