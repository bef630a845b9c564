// The canvas of a rendered text picture, shared by the 256-code and the Unicode renderers:
// filled with the background, and, for a straight-alpha picture, composited premultiplied and
// un-premultiplied after, a pixel left at alpha 0 keeping the background's colour.
#pragma once
#include <cstdint>

#include <font/font.h>
#include <pixel/rows.h>
#include <platform/pixmap.h>

namespace font::textcanvas {

// A w x h RGBA canvas (checkpicturesize's budget) filled with `background`.
inline platform::Pixmap filled(std::int64_t w, std::int64_t h, std::uint32_t background) {
    checkpicturesize(w, h);
    platform::Pixmap canvas(static_cast<int>(w), static_cast<int>(h), platform::PixelFormat::RGBA32, 4);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) canvas.setargb(x, y, background);
    return canvas;
}

// `background` (ARGB, straight) premultiplied.
inline std::uint32_t premultiplied(std::uint32_t background) {
    std::uint8_t px[4] = {static_cast<std::uint8_t>(background >> 16), static_cast<std::uint8_t>(background >> 8),
                          static_cast<std::uint8_t>(background), static_cast<std::uint8_t>(background >> 24)};
    pixel::convertrow(pixel::RowConversion::premultiply, px, px, 1);
    return std::uint32_t{px[3]} << 24 | std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
}

// A canvas composited onto premultiplied(background), made straight; fully transparent pixels
// take the background's colour.
inline void straighten(platform::Pixmap& canvas, std::uint32_t background) {
    const std::uint8_t r = static_cast<std::uint8_t>(background >> 16), g = static_cast<std::uint8_t>(background >> 8),
                       b = static_cast<std::uint8_t>(background);
    for (int y = 0; y < canvas.height(); ++y) {
        std::uint8_t* row = canvas.row(y);
        pixel::convertrow(pixel::RowConversion::unpremultiply, row, row, static_cast<std::size_t>(canvas.width()));
        for (int x = 0; x < canvas.width(); ++x)
            if (row[4 * x + 3] == 0) {
                row[4 * x] = r;
                row[4 * x + 1] = g;
                row[4 * x + 2] = b;
            }
    }
}

}  // namespace font::textcanvas
