// Drawing targets. A Canvas is what a frame is drawn onto: clear it, fill rectangles and
// draw glyph cells in a colour, read its pixels back. PixmapCanvas is the pure in-memory
// implementation that headless play, every test and the window itself draw into; the window
// only shows its pixels.
//
// Pixel rules (the same for every canvas, fixed so that frames repeat bit for bit):
//  - Coordinates are window pixels, (0, 0) top-left. A float coordinate or size becomes an
//    int by truncation toward zero; a value that is NaN or outside the int range counts as
//    INT_MIN (so such a rectangle or cell lands off the canvas and draws nothing).
//  - fillrect: the rectangle (trunc x, trunc y) of trunc w x trunc h, where a width or
//    height below 1 counts as 1, clipped to the canvas, is set to the colour (opaque).
//  - drawcell: the cell's top-left lands at (trunc x, trunc y), clipped. A cell pixel with
//    alpha 128 or more is drawn opaque with each channel (pixel * colour) div 255; a pixel
//    with alpha below 128 leaves the canvas as it was. An index outside the image draws nothing.
//  - clear: every pixel to opaque black. A new canvas is opaque black.
#pragma once
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <platform/pixmap.h>

namespace platform {

// A drawing colour: three channels 0..255.
struct Colour {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Colour&) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Every pixel to opaque black.
    virtual void clear() = 0;
    // Fills a rectangle in `colour` (rules above).
    virtual void fillrect(float x, float y, float w, float h, Colour colour) = 0;
    // Draws cell `index` of `cells` with its top-left at (x, y), modulated by `colour`.
    virtual void drawcell(const CellImage& cells, int index, float x, float y, Colour colour) = 0;
    // The pixels as they are now (RGBA, width x height, alpha 255 everywhere).
    virtual Pixmap readback() const = 0;
};

// A canvas in memory: width x height ARGB words (alpha always 255), row after row.
// Sizes below 0 count as 0; a canvas larger than 16384 on a side raises RuntimeError.
class PixmapCanvas final : public Canvas {
public:
    PixmapCanvas(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void clear() override;
    void fillrect(float x, float y, float w, float h, Colour colour) override;
    void drawcell(const CellImage& cells, int index, float x, float y, Colour colour) override;
    Pixmap readback() const override;

    // The pixels themselves: width() words per row, 0xFFRRGGBB.
    const std::uint32_t* pixels() const { return pixels_.data(); }
    // One flag per row: 1 when the row may have changed since the last takechanges() (drawn
    // on, or cleared after being drawn on). A presenter copies only those rows.
    const std::vector<std::uint8_t>& changes() const { return changed_; }
    void takechanges() { std::fill(changed_.begin(), changed_.end(), std::uint8_t{0}); }
    // Counts the calls that may have changed pixels (clear, fillrect, drawcell): a drawer that
    // keeps what it drew last can tell whether anyone else has drawn since.
    std::uint64_t revision() const { return revision_; }
    // A number no other canvas of this process has had (a new canvas may reuse an old address).
    std::uint64_t id() const { return id_; }

private:
    void touch(int begin, int end) {
        for (int row = begin; row < end; ++row) drawn_[row] = changed_[row] = 1;
    }

    // Thresholded copy of a cell image: 0 for skipped pixels, 0xFFRRGGBB for drawn ones.
    const std::vector<std::uint32_t>& masked(const CellImage& cells);

    int width_, height_;
    std::vector<std::uint32_t> pixels_;
    // Rows drawn on since the last clear (the others are black already, so clear skips them).
    std::vector<std::uint8_t> drawn_, changed_;
    std::uint64_t revision_ = 0;
    std::uint64_t id_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cellcache_;
};

// Largest side of a canvas.
inline constexpr int kMaxCanvasSide = 16384;

// The int a float coordinate becomes (rules above).
int canvascoordinate(float v);

}  // namespace platform
