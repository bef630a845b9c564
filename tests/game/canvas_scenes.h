// Drawing scenes for the pixel-exact comparison of the drawing layer with frames recorded
// from an earlier build: fractional, negative, degenerate and off-canvas rectangles; glyph
// cells at every alpha around the threshold and every (pixel, colour) modulation pair.
// Each scene is one frame drawn onto the canvas it is given.
#pragma once
#include <platform/canvas.h>
#include <platform/pixmap.h>

#include <cstdint>

namespace gametest {

inline constexpr int kSceneSide = 256;

// A colour from channel values 0..255.
inline platform::Colour colour(int r, int g, int b) {
    return platform::Colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Rectangles: coordinates and sizes with fractions, negative and zero sizes, partly and
// wholly outside the canvas; then glyph cells at fractional and clipped positions.
inline void drawshapes(platform::Canvas& canvas) {
    struct R {
        float x, y, w, h;
        int r, g, b;
    };
    const R rects[] = {
        {1.5f, 2.25f, 3.75f, 4.9f, 255, 0, 0},     {-3.5f, -2.5f, 6.2f, 5.1f, 0, 255, 0},
        {250.6f, 250.3f, 10, 10, 0, 0, 255},       {10, 10, 0, 0, 255, 255, 0},
        {20, 20, -5, 3, 0, 255, 255},              {30.99f, 5.01f, 0.4f, 0.6f, 255, 0, 255},
        {40.2f, 40.8f, 17.999f, 0.999f, 200, 100, 50}, {-0.99f, 60.5f, 1.5f, 2.5f, 10, 20, 30},
        {255.9f, 100, 4, 4, 128, 128, 128},        {100, -10.5f, 3, 10.7f, 77, 66, 55},
        {300, 10, 5, 5, 1, 2, 3},                  {-20, -20, 5, 5, 4, 5, 6},
        {60.5f, 70.5f, 8.5f, 8.5f, 255, 255, 255}, {80.01f, 70.99f, -0.5f, -0.5f, 90, 91, 92},
    };
    canvas.clear();
    for (const R& r : rects) canvas.fillrect(r.x, r.y, r.w, r.h, colour(r.r, r.g, r.b));
    // A 4-cell sheet of 8 x 8 cells: alpha rising across each cell, colours varying.
    platform::Pixmap sheet(32, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t a = static_cast<std::uint32_t>((x % 8) * 8 + y + 124);  // 124..187
            const std::uint32_t rgb = static_cast<std::uint32_t>(x * 37 + y * 91) * 0x010305u & 0xFFFFFFu;
            sheet.setargb(x, y, (a << 24) | rgb);
        }
    sheet.setargb(9, 1, 0x00FFFFFFu);
    sheet.setargb(10, 1, 0x7FFFFFFFu);
    sheet.setargb(11, 1, 0x80FFFFFFu);
    platform::CellImage cells(sheet, 8, 8, 0, 4);
    struct C {
        int index;
        float x, y;
        int r, g, b;
    };
    const C draws[] = {
        {0, 120.7f, 120.2f, 255, 255, 255}, {1, 130.5f, 120.5f, 255, 128, 0}, {2, -3.5f, 130.9f, 0, 255, 255},
        {3, 252.6f, 140.1f, 90, 180, 255},  {1, 140, -4.5f, 255, 255, 255},    {2, 150.99f, 252.99f, 17, 34, 51},
        {0, -7.99f, -7.99f, 255, 0, 0},     {3, -8.5f, 150, 255, 255, 255},    {1, 256.0f, 10, 255, 255, 255},
        {5, 10, 200, 255, 255, 255},        {-1, 20, 200, 255, 255, 255},      {2, 160.25f, 160.75f, 0, 0, 0},
    };
    for (const C& c : draws) canvas.drawcell(cells, c.index, c.x, c.y, colour(c.r, c.g, c.b));
}

// Every pixel value 0..255 under every colour 0..255: cell k (16 x 16, values 0..255 in
// each channel) drawn with colour (k, 255 - k, 7k mod 256) at (16 (k mod 16), 16 (k div 16)).
inline void drawmodulation(platform::Canvas& canvas) {
    platform::Pixmap sheet(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(y * 16 + x);
            sheet.setargb(x, y, 0xFF000000u | (v << 16) | ((255 - v) << 8) | ((v * 13) & 255));
        }
    platform::CellImage cells(sheet, 16, 16, 0, 1);
    canvas.clear();
    for (int k = 0; k < 256; ++k)
        canvas.drawcell(cells, 0, static_cast<float>(16 * (k % 16)), static_cast<float>(16 * (k / 16)),
                        colour(k, 255 - k, (k * 7) & 255));
}

}  // namespace gametest
