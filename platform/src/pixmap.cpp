/*
 * Stores pixel images in several formats and cuts them into RGBA cells. Sizes are worked out in 64
 * bits and checked against kMaxPixmapBytes before memory is taken, with negative sizes counted as
 * zero. Pixels pass between formats as 32-bit ARGB values: getargb reads one and setargb writes
 * one, and both torgba and the CellImage constructor convert through them. Both expect coordinates
 * inside the image.
 */
#include <platform/pixmap.h>

#include <io/error.h>

#include <atomic>
#include <cassert>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Row length in bytes, padded to `align`; 64-bit, so no int size can overflow it.
std::int64_t pitchof(int width, PixelFormat format, int align) {
    // Rounds up to a multiple of the alignment: 5 pixels of 3 bytes at align 4 give 15, then (15 +
    // 3) / 4 * 4 = 16.
    const std::int64_t a = align < 1 ? 1 : align;
    const std::int64_t raw = std::int64_t{width > 0 ? width : 0} * bytesperpixel(format);
    return (raw + a - 1) / a * a;
}

[[noreturn]] void toolarge(const std::string& what) {
    throw io::RuntimeError(what + " exceeds the limit of " + std::to_string(kMaxPixmapBytes >> 20) + " MiB of pixels");
}

}  // namespace

std::int64_t pixmapbytes(int width, int height, PixelFormat format, int align) {
    const std::int64_t pitch = pitchof(width, format, align);
    const std::int64_t rows = height > 0 ? height : 0;
    // pitch <= 2^31 * 4 + align and rows < 2^31: compare by division so nothing overflows.
    if (pitch > kMaxPixmapBytes || (pitch > 0 && rows > kMaxPixmapBytes / pitch))
        toolarge("A pixmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    return pitch * rows;
}

int bytesperpixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Grey8:
        case PixelFormat::Alpha8: return 1;
        case PixelFormat::BGR24:
        case PixelFormat::RGB24: return 3;
        case PixelFormat::BGRA32:
        case PixelFormat::RGBA32: return 4;
    }
    return 4;
}

Pixmap::Pixmap(int width, int height, PixelFormat format, int align)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), format_(format) {
    // Raises for an oversized image before the pitch is narrowed to int and before the buffer is
    // allocated. The pitch is checked even when the height is 0.
    const std::int64_t bytes = pixmapbytes(width_, height_, format, align);
    pitch_ = static_cast<int>(pitchof(width_, format, align));
    data_.assign(static_cast<std::size_t>(bytes), 0);
}

std::uint32_t Pixmap::getargb(int x, int y) const {
    assert(inside(x, y));
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesperpixel(format_);
    switch (format_) {
        case PixelFormat::Grey8: return 0xFF000000u | (p[0] << 16) | (p[0] << 8) | p[0];
        // Alpha8 reads as white with the stored alpha. The cast comes before the shift because a
        // byte of 128 or more would otherwise reach the sign bit of an int.
        case PixelFormat::Alpha8: return (static_cast<std::uint32_t>(p[0]) << 24) | 0x00FFFFFFu;
        case PixelFormat::BGR24: return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
        case PixelFormat::RGB24: return 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
        case PixelFormat::BGRA32:
            return (static_cast<std::uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        case PixelFormat::RGBA32:
            return (static_cast<std::uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    }
    return 0;
}

void Pixmap::setargb(int x, int y, std::uint32_t argb) {
    assert(inside(x, y));
    std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesperpixel(format_);
    std::uint8_t a = argb >> 24, r = argb >> 16, g = argb >> 8, b = argb;
    switch (format_) {
        // Plain mean, truncated: 10, 20, 31 give 61 / 3 = 20. A grey read by getargb comes back
        // unchanged, since 3g / 3 = g.
        case PixelFormat::Grey8: p[0] = static_cast<std::uint8_t>((r + g + b) / 3); break;
        case PixelFormat::Alpha8: p[0] = a; break;
        case PixelFormat::BGR24: p[0] = b; p[1] = g; p[2] = r; break;
        case PixelFormat::RGB24: p[0] = r; p[1] = g; p[2] = b; break;
        case PixelFormat::BGRA32: p[0] = b; p[1] = g; p[2] = r; p[3] = a; break;
        case PixelFormat::RGBA32: p[0] = r; p[1] = g; p[2] = b; p[3] = a; break;
    }
}

Pixmap Pixmap::torgba() const {
    Pixmap out(width_, height_, PixelFormat::RGBA32, 4);
    if (format_ == PixelFormat::RGBA32) {
        // Copied row by row because the source may be padded to another alignment, while the
        // output rows have no padding.
        for (int y = 0; y < height_; ++y) std::memcpy(out.row(y), row(y), static_cast<std::size_t>(width_) * 4);
        return out;
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.setargb(x, y, getargb(x, y));
    return out;
}

namespace {
// Atomic, so images built on different threads still get different ids.
std::atomic<std::uint64_t> nextcellid{1};
}

CellImage::CellImage(const Pixmap& source, int cellw, int cellh, int first, int count)
    : cellw_(cellw > 0 ? cellw : 0), cellh_(cellh > 0 ? cellh : 0), id_(nextcellid++) {
    if (count < 0) count = 0;
    if (count > kMaxCells)
        throw io::RuntimeError("A cell image of " + std::to_string(count) + " cells exceeds the limit of " +
                           std::to_string(kMaxCells) + " cells");
    // One cell is checked first, then the total by division, so the product is never formed.
    const std::int64_t cellbytes = pixmapbytes(cellw_, cellh_, PixelFormat::RGBA32, 4);
    if (cellbytes > 0 && count > kMaxPixmapBytes / cellbytes)
        toolarge("A cell image of " + std::to_string(count) + " cells of " + std::to_string(cellw_) + " x " +
                 std::to_string(cellh_) + " pixels");
    // Cells are cut in 64 bits: first + n and the cell origins may pass the int range.
    int cols = cellw_ > 0 ? source.width() / cellw_ : 0;
    cells_.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        const std::int64_t i = std::int64_t{first} + n;
        Pixmap cell(cellw_, cellh_, PixelFormat::RGBA32, 4);
        // cols is 0 when a cell is wider than the source or has no width; such cells stay all
        // zero.
        if (cols > 0) {
            // Cells are numbered along each row of whole cells. A source 10 wide with cells 3 wide
            // has 3 columns, so cell 4 starts at x = 3, one cell down. A negative index gives a
            // negative remainder or quotient, which puts the whole cell outside the source.
            const std::int64_t ox = cellw_ * (i % cols), oy = cellh_ * (i / cols);
            for (int y = 0; y < cellh_; ++y)
                for (int x = 0; x < cellw_; ++x) {
                    const std::int64_t sx = ox + x, sy = oy + y;
                    // Pixels beyond the source are skipped and stay zero, so a cell over the edge
                    // is partly blank instead of an error.
                    if (sx >= 0 && sy >= 0 && sx < source.width() && sy < source.height())
                        cell.setargb(x, y, source.getargb(static_cast<int>(sx), static_cast<int>(sy)));
                }
        }
        cells_.push_back(std::move(cell));
    }
}

}  // namespace platform
