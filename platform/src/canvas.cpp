#include <platform/canvas.h>
#include <platform/error.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace platform {

int canvascoordinate(float v) {
    // NaN fails both comparisons; 2^31 is exactly representable as a float.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(v);
}

PixmapCanvas::PixmapCanvas(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    static std::atomic<std::uint64_t> serial{0};
    id_ = ++serial;
    if (width_ > kMaxCanvasSide || height_ > kMaxCanvasSide)
        throw RuntimeError("canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is larger than " + std::to_string(kMaxCanvasSide) + " on a side");
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u);
    drawn_.assign(static_cast<std::size_t>(height_), 0);
    changed_.assign(static_cast<std::size_t>(height_), 1);  // nothing shown yet
}

void PixmapCanvas::clear() {
    ++revision_;
    // Only rows drawn on since the last clear can hold anything but black.
    for (int row = 0; row < height_; ++row) {
        if (!drawn_[row]) continue;
        std::uint32_t* p = pixels_.data() + static_cast<std::size_t>(row) * width_;
        std::fill(p, p + width_, 0xFF000000u);
        drawn_[row] = 0;
        changed_[row] = 1;
    }
}

namespace {

// The part of [start, start + length) inside [0, limit), in 64 bits so nothing wraps.
struct Span {
    int begin, end;
};
Span clip(std::int64_t start, std::int64_t length, int limit) {
    const std::int64_t b = std::max<std::int64_t>(start, 0);
    const std::int64_t e = std::min<std::int64_t>(start + length, limit);
    if (e <= b) return {0, 0};
    return {static_cast<int>(b), static_cast<int>(e)};
}

}  // namespace

void PixmapCanvas::fillrect(float x, float y, float w, float h, Colour colour) {
    ++revision_;
    const int x0 = canvascoordinate(x), y0 = canvascoordinate(y);
    const int cw = std::max(canvascoordinate(w), 1), ch = std::max(canvascoordinate(h), 1);
    const Span xs = clip(x0, cw, width_), ys = clip(y0, ch, height_);
    if (xs.begin == xs.end || ys.begin == ys.end) return;
    const std::uint32_t argb = 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
    touch(ys.begin, ys.end);
    for (int row = ys.begin; row < ys.end; ++row) {
        std::uint32_t* p = pixels_.data() + static_cast<std::size_t>(row) * width_;
        std::fill(p + xs.begin, p + xs.end, argb);
    }
}

const std::vector<std::uint32_t>& PixmapCanvas::masked(const CellImage& cells) {
    auto it = cellcache_.find(cells.id());
    if (it != cellcache_.end()) return it->second;
    // Fonts and tests make a handful of cell images; a program that keeps making new ones
    // must not grow the cache without end.
    if (cellcache_.size() >= 64) cellcache_.clear();
    const int cw = cells.cellwidth(), ch = cells.cellheight(), n = cells.count();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(cw) * ch * n);
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
        const Pixmap& cell = cells.cell(i);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const std::uint32_t p = cell.getargb(x, y);
                out[k++] = (p >> 24) >= 128 ? (p | 0xFF000000u) : 0u;
            }
    }
    return cellcache_.emplace(cells.id(), std::move(out)).first->second;
}

void PixmapCanvas::drawcell(const CellImage& cells, int index, float x, float y, Colour colour) {
    ++revision_;
    if (index < 0 || index >= cells.count()) return;
    const int cw = cells.cellwidth(), ch = cells.cellheight();
    if (cw <= 0 || ch <= 0) return;
    const int x0 = canvascoordinate(x), y0 = canvascoordinate(y);
    const Span xs = clip(x0, cw, width_), ys = clip(y0, ch, height_);
    if (xs.begin == xs.end || ys.begin == ys.end) return;
    const std::uint32_t* src = masked(cells).data() + static_cast<std::size_t>(index) * cw * ch;
    const bool plain = colour == Colour{};
    touch(ys.begin, ys.end);
    for (int row = ys.begin; row < ys.end; ++row) {
        const std::uint32_t* s = src + static_cast<std::size_t>(row - y0) * cw;
        std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(row) * width_;
        for (int col = xs.begin; col < xs.end; ++col) {
            const std::uint32_t p = s[col - x0];
            if (p == 0) continue;
            if (plain) {
                d[col] = p;
                continue;
            }
            const std::uint32_t r = ((p >> 16) & 0xFF) * colour.r / 255;
            const std::uint32_t g = ((p >> 8) & 0xFF) * colour.g / 255;
            const std::uint32_t b = (p & 0xFF) * colour.b / 255;
            d[col] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

Pixmap PixmapCanvas::readback() const {
    Pixmap out(width_, height_, PixelFormat::RGBA32, 4);
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* s = pixels_.data() + static_cast<std::size_t>(y) * width_;
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < width_; ++x, d += 4) {
            d[0] = static_cast<std::uint8_t>(s[x] >> 16);
            d[1] = static_cast<std::uint8_t>(s[x] >> 8);
            d[2] = static_cast<std::uint8_t>(s[x]);
            d[3] = 0xFF;
        }
    }
    return out;
}

}  // namespace platform
