#include <platform/display.h>

#include <gtest/gtest.h>

TEST(Headless, FillsWholePixelRectanglesInTheDrawingColour) {
    auto d = platform::openheadless(64, 32);
    d->clear();
    platform::setdrawcolor(255, 128, 0);
    platform::fillrect(8, 4, 16, 8);
    platform::Pixmap frame = d->readback();
    EXPECT_EQ(frame.getargb(8, 4), 0xFFFF8000u);
    EXPECT_EQ(frame.getargb(23, 11), 0xFFFF8000u);
    EXPECT_EQ(frame.getargb(7, 4), 0xFF000000u);
    EXPECT_EQ(frame.getargb(24, 4), 0xFF000000u);
    EXPECT_EQ(frame.getargb(8, 12), 0xFF000000u);
    EXPECT_EQ(frame.getargb(8, 3), 0xFF000000u);
}

TEST(Headless, GlyphCellsDrawOpaqueWhereAlphaIsAtLeastHalfInColourTimesPixel) {
    auto d = platform::openheadless(16, 16);
    platform::Pixmap sheet(8, 4);
    sheet.setargb(0, 0, 0xFFFFFFFF);  // opaque white
    sheet.setargb(1, 0, 0x80FFFFFF);  // alpha 128: drawn opaque
    sheet.setargb(2, 0, 0x7FFFFFFF);  // alpha 127: skipped
    sheet.setargb(3, 0, 0xFF808080);  // grey: colour multiplied
    sheet.setargb(4, 0, 0xFFFFFFFF);  // belongs to cell 1
    platform::CellImage cells(sheet, 4, 4, 0, 2);
    d->clear();
    platform::setdrawcolor(255, 255, 255);
    platform::fillrect(0, 0, 16, 1);
    platform::setdrawcolor(0, 255, 255);
    platform::drawcell(cells, 0, 2, 0);
    platform::drawcell(cells, 7, 0, 8);  // out of range: nothing
    platform::Pixmap f = d->readback();
    EXPECT_EQ(f.getargb(2, 0), 0xFF00FFFFu);
    EXPECT_EQ(f.getargb(3, 0), 0xFF00FFFFu);
    EXPECT_EQ(f.getargb(4, 0), 0xFFFFFFFFu);  // untouched background
    EXPECT_EQ(f.getargb(5, 0), 0xFF008080u);
    EXPECT_EQ(f.getargb(6, 0), 0xFFFFFFFFu);  // cell 1 not drawn
    EXPECT_EQ(f.getargb(2, 1), 0xFF000000u);  // transparent pixels leave black
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(f.getargb(x, y), 0xFF000000u);
}

TEST(Headless, PresentAdvancesTheVirtualClockLikeTheFrameTimer) {
    auto d = platform::openheadless(8, 8);
    EXPECT_EQ(platform::millis(), 0u);
    for (int i = 0; i < 60; ++i) d->present();
    EXPECT_EQ(platform::millis(), 1000u);
    EXPECT_FALSE(d->closerequested());
    d->requestclose();
    EXPECT_TRUE(d->closerequested());
    EXPECT_FALSE(d->closerequested());
    platform::MouseSample m;
    m.x = 5;
    m.down[3] = true;
    d->setmouse(m);
    EXPECT_EQ(d->mouse().x, 5);
    EXPECT_TRUE(d->mouse().down[3]);
}

TEST(Headless, KeepsTheLastPresentedFrame) {
    auto d = platform::openheadless(8, 8);
    d->keeplastframe(true);
    d->clear();
    platform::setdrawcolor(10, 20, 30);
    platform::fillrect(0, 0, 8, 8);
    d->present();
    ASSERT_NE(d->lastframe(), nullptr);
    EXPECT_EQ(d->lastframe()->getargb(7, 7), 0xFF0A141Eu);
}
