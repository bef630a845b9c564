// The .ift font file: header, glyph sheet PNG, inverted name and author, metrics, width
// table PNG. Also the inverted strings and the glyph sheet rebuilt from a font's cells.
#include <font/font.h>
#include <pngcodec/codec.h>

#include <io/error.h>

namespace font {

namespace {

constexpr std::int32_t kMagicGont = 0x746E6F67;  // "gont": with base and top
constexpr std::int32_t kMagicFont = 0x746E6F66;  // "font": without them
constexpr const char* kFailedToRead = "Failed to read font";

}  // namespace

void writeinvertedstring(io::Stream& stream, std::u16string_view s) {
    std::string bytes;
    bytes.reserve(s.size() + 1);
    for (char16_t c : s) {
        // A low byte of 0xFF would complement to the terminator and cut the string short,
        // shifting every later field; store '?' for it instead.
        const unsigned low = (c & 0xFF) == 0xFF ? '?' : (c & 0xFF);
        bytes.push_back(static_cast<char>(~low & 0xFF));
    }
    bytes.push_back('\0');
    stream.writeexact(bytes.data(), bytes.size());
}

std::u16string readinvertedstring(io::Stream& stream) {
    std::u16string s;
    for (;;) {
        const int b = stream.readbyte();
        if (b == 0) return s;
        s.push_back(static_cast<char16_t>(~b & 0xFF));
    }
}

platform::PixmapPtr Font::constructpixmap() const {
    if (!image) return nullptr;
    const int cw = image->cellwidth(), ch = image->cellheight();
    auto sheet = std::make_shared<platform::Pixmap>(16 * cw, 16 * ch, platform::PixelFormat::RGBA32, 4);
    for (int i = 0; i < image->count(); ++i) {
        const platform::Pixmap& cell = image->cell(i);
        const int ox = cw * (i % 16), oy = ch * (i / 16);
        for (int x = 0; x < cw; ++x)
            for (int y = 0; y < ch; ++y)
                if (sheet->inside(ox + x, oy + y)) sheet->setargb(ox + x, oy + y, cell.getargb(x, y));
    }
    return sheet;
}

int Font::Write(io::Stream& stream, int compression) const {
    // Without cells of at least one pixel there is no sheet a PNG can hold, and the file
    // would be unreadable; refuse before writing anything.
    auto sheet = constructpixmap();
    if (!sheet || sheet->width() == 0 || sheet->height() == 0) throw io::RuntimeError("Font has no glyph image");
    stream.writeint(kMagicGont);
    stream.writeshort(base);
    stream.writeshort(top);
    pngcodec::writepng(&stream, *sheet, compression);
    writeinvertedstring(stream, name);
    writeinvertedstring(stream, author);
    stream.writeint(charh);
    stream.writeint(maxw);
    stream.writeint(hspacing);
    stream.writeint(vspacing);
    stream.writebyte(0);
    pngcodec::writeintspng(&stream, charw);
    return 0;
}

FontPtr Font::Read(io::Stream& stream) {
    const std::int32_t magic = stream.readint();
    bool hasbasetop = false;
    int s1 = 0, s2 = 0;
    if (magic == kMagicGont) {
        s1 = stream.readshort();
        s2 = stream.readshort();
        hasbasetop = true;
    } else if (magic != kMagicFont) {
        throw io::RuntimeError(kFailedToRead);
    }

    auto font = std::make_shared<Font>();
    // Both images are held to budgets checked from their headers before decoding, so a
    // small file cannot claim a huge sheet or table.
    auto sheet =
        pngcodec::readpng(&stream, pngcodec::PngLimits{pngcodec::kMaxPngSide, kMaxGlyphSheetPixels, "glyph sheet"});
    // A sheet that is no image, or too small to hold 16 x 16 cells of at least one pixel,
    // cannot make a font.
    if (!sheet || sheet->width() < 16 || sheet->height() < 16) throw io::RuntimeError(kFailedToRead);
    font->image = std::make_shared<platform::CellImage>(*sheet, sheet->width() / 16, sheet->height() / 16, 0, 256);
    sheet.reset();

    font->name = readinvertedstring(stream);
    font->author = readinvertedstring(stream);
    font->charh = stream.readint();
    if (hasbasetop) {
        font->base = s1;
        font->top = s2;
    } else {
        font->base = font->charh;
        font->top = 0;
    }
    font->maxw = stream.readint();
    font->hspacing = stream.readint();
    font->vspacing = stream.readint();
    stream.readbyte();  // separator, any value

    const auto widths =
        pngcodec::readintspng(&stream, pngcodec::PngLimits{pngcodec::kMaxPngSide, kWidthTableEntries, "width table"});
    if (widths.size() != font->charw.size()) throw io::RuntimeError(kFailedToRead);
    std::copy(widths.begin(), widths.end(), font->charw.begin());
    return font;
}

}  // namespace font
