// Pixmaps: rectangular pixel buffers in six formats with ARGB access, and cell images
// cut from them. A new pixmap's pixels are zero (transparent black).
// Out-of-range coordinates are the caller's fault: getargb/setargb check them only in
// debug builds; use inside() to clip.
//
// Limits: sizes are computed in 64 bits; a pixmap of more than kMaxPixmapBytes of pixel
// data (row padding included) and a cell image of more than kMaxCells cells or
// kMaxPixmapBytes in all raise RuntimeError naming the size and the limit, before anything
// is allocated.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class PixelFormat { Grey8, Alpha8, BGR24, RGB24, BGRA32, RGBA32 };

// Most bytes of pixel data one pixmap (or one cell image, all cells together) may hold: 1 GiB.
inline constexpr std::int64_t kMaxPixmapBytes = std::int64_t{1} << 30;
// Most cells one cell image may hold.
inline constexpr int kMaxCells = 65536;

// Bytes per pixel of a format (1, 3 or 4).
int bytesperpixel(PixelFormat format);
// Bytes a pixmap of that size needs (rows padded to `align`, negative sizes as 0), computed
// without overflow; raises RuntimeError when that is more than kMaxPixmapBytes.
std::int64_t pixmapbytes(int width, int height, PixelFormat format = PixelFormat::RGBA32, int align = 4);

class Pixmap {
public:
    // Rows are aligned to `align` bytes (4 unless asked otherwise). Negative sizes count as 0.
    // Raises RuntimeError above kMaxPixmapBytes (see pixmapbytes).
    Pixmap(int width, int height, PixelFormat format = PixelFormat::RGBA32, int align = 4);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int pitch() const { return pitch_; }  // bytes per row, including padding
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * pitch_; }
    const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * pitch_; }
    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }

    // Reads pixel (x, y) as ARGB: grey v -> FF,v,v,v; alpha a -> a,FF,FF,FF; 24-bit -> alpha FF.
    std::uint32_t getargb(int x, int y) const;
    // Writes an ARGB pixel: grey stores (R+G+B) div 3, alpha stores A, 24-bit drops A.
    void setargb(int x, int y, std::uint32_t argb);
    // A 32-bit R,G,B,A copy with the same pixels (rows aligned to 4).
    Pixmap torgba() const;

private:
    int width_, height_;
    PixelFormat format_;
    int pitch_;
    std::vector<std::uint8_t> data_;
};

using PixmapPtr = std::shared_ptr<Pixmap>;

// Equally sized cells cut from a pixmap row by row; each cell is its own RGBA copy.
// Cells are immutable once made, so a display may cache them by id().
class CellImage {
public:
    // Cuts `count` cells starting at cell `first`; cell i sits at
    // (cellw * (i mod cols), cellh * (i div cols)) with cols = source width div cellw.
    // Parts of a cell outside the source stay transparent. cellw/cellh <= 0 give empty cells.
    // Raises RuntimeError for more than kMaxCells cells or kMaxPixmapBytes of cells in all.
    CellImage(const Pixmap& source, int cellw, int cellh, int first = 0, int count = 256);

    int cellwidth() const { return cellw_; }
    int cellheight() const { return cellh_; }
    int count() const { return static_cast<int>(cells_.size()); }
    // Cell i as a pixmap (RGBA); i must be in 0..count()-1.
    const Pixmap& cell(int i) const { return cells_.at(static_cast<std::size_t>(i)); }
    // Unique serial number of this cell image, for caches that must not be fooled by reused addresses.
    std::uint64_t id() const { return id_; }

private:
    int cellw_, cellh_;
    std::vector<Pixmap> cells_;
    std::uint64_t id_;
};

using CellImagePtr = std::shared_ptr<CellImage>;

}  // namespace platform
