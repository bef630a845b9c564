// Drawing targets. A Canvas is what a frame is drawn onto: clear it, fill rectangles and
// draw glyph cells in a colour, read its pixels back. PixmapCanvas is the pure in-memory
// implementation; FrameCanvas, what a display draws on (headless or in a window), holds one
// and redraws on it only the rows whose drawing changed from one frame to the next; the
// window only shows its pixels.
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
#include <memory>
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

private:
    friend class FrameCanvas;
    using Masked = std::shared_ptr<const std::vector<std::uint32_t>>;

    void touch(int begin, int end) {
        for (int row = begin; row < end; ++row) drawn_[row] = changed_[row] = 1;
    }
    // Thresholded copy of a cell image: 0 for skipped pixels, 0xFFRRGGBB for drawn ones,
    // cell after cell. Shared, so a drawing kept for later outlives the cache and the image.
    Masked masked(const CellImage& cells);
    // The drawing steps with their coordinates already made ints, drawn only on the rows
    // [rowbegin, rowend) (and within the canvas): what a frame redraws of a band of rows.
    void fillrows(int x0, int y0, int w, int h, Colour colour, int rowbegin, int rowend);
    void cellrows(const std::uint32_t* cell, int cw, int ch, int x0, int y0, Colour colour, int rowbegin,
                  int rowend);

    int width_, height_;
    std::vector<std::uint32_t> pixels_;
    // Rows drawn on since the last clear (the others are black already, so clear skips them).
    std::vector<std::uint8_t> drawn_, changed_;
    std::unordered_map<std::uint64_t, Masked> cellcache_;
};

// A canvas for frames drawn whole: each frame starts with clear() and draws everything it
// shows. Between a clear() and the end of the frame (finish(), or anything that reads the
// pixels) the drawing is only noted; at the end the noted steps are compared, row by row,
// with the steps of the frame before, and only the rows whose steps differ are redrawn on the
// pixmap canvas underneath. So a frame that draws what the last one drew changes no pixel and
// marks no row changed, a moving ball costs the rows it crosses, and the pixels are always
// exactly those of a full redraw. Drawing that does not follow a clear() is done at once (and
// the next frame is then drawn whole). Drawers need to know nothing of rows.
class FrameCanvas final : public Canvas {
public:
    // Sizes as PixmapCanvas (which raises RuntimeError beyond kMaxCanvasSide).
    FrameCanvas(int width, int height);

    int width() const override { return pixels_.width(); }
    int height() const override { return pixels_.height(); }
    // Starts a frame (everything noted so far in this frame is dropped: it would be covered).
    void clear() override;
    void fillrect(float x, float y, float w, float h, Colour colour) override;
    void drawcell(const CellImage& cells, int index, float x, float y, Colour colour) override;
    // Ends the frame first.
    Pixmap readback() const override;

    // Ends the frame: the rows whose drawing changed are redrawn. Does nothing outside a frame.
    void finish() const;
    // The pixels with the frame ended: width() words per row, 0xFFRRGGBB.
    const std::uint32_t* pixels() const {
        finish();
        return pixels_.pixels();
    }
    // With the frame ended, one flag per row: 1 when the row's pixels may have changed since
    // the last takechanges() (all rows of a new canvas). A presenter copies only those rows.
    const std::vector<std::uint8_t>& changes() const {
        finish();
        return pixels_.changes();
    }
    void takechanges() { pixels_.takechanges(); }

private:
    // One drawing step with its coordinates as the canvas uses them.
    struct Step {
        int x0 = 0, y0 = 0, w = 0, h = 0;
        Colour colour;
        std::uint64_t cells = 0;  // the cell image's id(); 0 for a rectangle
        int index = 0;
        PixmapCanvas::Masked pixels;  // a cell's thresholded pixels (not compared: cells and index say it)
        int begin = 0, end = 0;       // rows covered, within the canvas
        bool operator==(const Step& o) const {
            return x0 == o.x0 && y0 == o.y0 && w == o.w && h == o.h && colour == o.colour && cells == o.cells &&
                   index == o.index;
        }
    };
    void note(Step step) const;
    void draw(const Step& step, int rowbegin, int rowend) const;
    // Per row, the indices of the steps covering it, as offsets into one array.
    struct RowIndex {
        std::vector<int> start, steps, fill_;
        void build(const std::vector<Step>& list, int height);
    };

    mutable PixmapCanvas pixels_;
    mutable bool framing_ = false;           // a clear() started a frame not yet finished
    mutable bool shownvalid_ = false;        // the pixels are exactly shown_ drawn on black
    mutable std::vector<Step> frame_, shown_;
    mutable RowIndex rowsframe_, rowsshown_;  // kept for their capacity
    mutable std::vector<std::uint8_t> dirty_;
};

// Largest side of a canvas.
inline constexpr int kMaxCanvasSide = 16384;

// The int a float coordinate becomes (rules above).
int canvascoordinate(float v);

}  // namespace platform
