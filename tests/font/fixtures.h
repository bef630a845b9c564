// Small fonts and streams made in memory for the font tests.
#pragma once
#include <font/font.h>
#include <platform/pixmap.h>
#include <io/stream.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace fonttest {

// The colour the fixture font gives pixel (j, k) of cell c: opaque, and distinct per cell,
// column and row, so a misplaced pixel shows.
inline std::uint32_t cellpixel(int c, int j, int k) {
    return 0xFF000000u | (static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(j) << 8) |
           static_cast<std::uint32_t>(k);
}

// A font of cellw x cellh cells, every cell filled by cellpixel(), charh and maxw the cell
// size, every advance width `width`.
inline font::FontPtr makefont(int cellw, int cellh, int width, int hspacing = 0, int vspacing = 0) {
    platform::Pixmap sheet(16 * cellw, 16 * cellh);
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < cellw; ++j)
            for (int k = 0; k < cellh; ++k)
                sheet.setargb(cellw * (c % 16) + j, cellh * (c / 16) + k, cellpixel(c, j, k));
    auto f = std::make_shared<font::Font>();
    f->image = std::make_shared<platform::CellImage>(sheet, cellw, cellh, 0, 256);
    f->charh = cellh;
    f->maxw = cellw;
    f->charw.fill(width);
    f->hspacing = hspacing;
    f->vspacing = vspacing;
    return f;
}

// A read stream over a copy of the bytes.
inline std::shared_ptr<io::MemoryStream> reader(const std::vector<std::uint8_t>& bytes) {
    return std::make_shared<io::MemoryStream>(bytes);
}

// A stream that refuses every write (for write-error paths).
class RefusingStream : public io::Stream {
public:
    std::size_t readsome(void*, std::size_t) override { return 0; }
    bool writesome(const void*, std::size_t) override { return false; }
    void close() override { closed_ = true; }
    bool isclosed() const override { return closed_; }

private:
    bool closed_ = false;
};

}  // namespace fonttest
