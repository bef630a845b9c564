// BMFont text export: glyph rectangles from the inked pixels of each cell, the .fnt lines,
// and an all-or-nothing write of the .fnt and its page.
#include <font/bmfont.h>
#include <pngcodec/codec.h>

#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace font {

namespace {

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inked pixels: [x0, x1) x [y0, y1); empty when x1 == x0
};

Rect inked(const platform::Pixmap& cell, int cols, int rows) {
    Rect r{cols, rows, 0, 0};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if ((cell.getargb(x, y) >> 24) != 0) {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x + 1);
                r.y1 = std::max(r.y1, y + 1);
            }
    if (r.x1 == 0) return {};
    return r;
}

// A quoted value of the text format, which has no escapes: a double quote becomes a single
// quote and every control character a space.
std::string quoted(std::u16string_view s) {
    std::u16string t(s);
    for (char16_t& c : t) {
        if (c == u'"') c = u'\'';
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = u' ';
    }
    return "\"" + io::toutf8(t) + "\"";
}

// Refuses a page file name the text format cannot carry: it has no escape for a double
// quote, and a control byte would break or hide the line.
void checkpagefile(const std::string& pagefile) {
    if (pagefile.empty()) throw io::RuntimeError("the BMFont page needs a file name");
    for (char ch : pagefile) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c < 0x20 || c == 0x7F)
            throw io::RuntimeError("the page file name \"" + io::printable(pagefile) +
                                         "\" holds a double quote or a control character, which a BMFont "
                                         "text file cannot carry");
    }
}

}  // namespace

namespace {

void checkoptions(int spacing, const std::optional<int>& size) {
    if (spacing < 0 || spacing > kBmfontMaxSpacing)
        throw io::RuntimeError("a BMFont page spacing of " + std::to_string(spacing) + " is outside 0.." +
                               std::to_string(kBmfontMaxSpacing));
    if (size && *size < 1) throw io::RuntimeError("a BMFont size of " + std::to_string(*size) + " is below 1");
}

// Where a code's glyph lies on its page: the inked rectangle on the page and its corner in the cell.
struct CellRect {
    int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0;
    bool empty() const { return width == 0; }
};

// One font's sheet laid out as a BMFont page: the cells `spacing` pixels apart on a picture
// of at least minw x minh (transparent beyond the cells), and each code's rectangle. At
// spacing 0 with no size asked the page is the sheet itself.
struct SheetPage {
    platform::PixmapPtr pixmap;
    std::array<CellRect, 256> cells{};
};

// The page's size before any padding.
std::pair<std::int64_t, std::int64_t> pagesize(const Font& f, int spacing) {
    return {16 * static_cast<std::int64_t>(f.image->cellwidth()) + 15 * spacing,
            16 * static_cast<std::int64_t>(f.image->cellheight()) + 15 * spacing};
}

SheetPage layoutpage(const Font& f, int spacing, int minw = 0, int minh = 0) {
    auto sheet = f.constructpixmap();
    if (!sheet || !f.image || f.image->cellwidth() <= 0 || f.image->cellheight() <= 0)
        throw io::RuntimeError("Font has no glyph image");
    const int cw = f.image->cellwidth(), ch = f.image->cellheight();
    const int cols = std::clamp<std::int32_t>(f.maxw, 0, cw), rows = std::clamp<std::int32_t>(f.charh, 0, ch);
    // The page: the cells with `spacing` pixels between neighbours (the sheet itself at 0
    // without padding). The sheet is within the glyph-sheet budget, so the page is within it
    // plus 15 gaps a side; padding is bounded by the caller.
    const int pitchx = cw + spacing, pitchy = ch + spacing;
    SheetPage out;
    const int w = std::max(16 * cw + 15 * spacing, minw), h = std::max(16 * ch + 15 * spacing, minh);
    if (spacing > 0 || minw > 0 || minh > 0) {
        out.pixmap = std::make_shared<platform::Pixmap>(w, h, platform::PixelFormat::RGBA32, 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.pixmap->setargb(x, y, 0);
        for (int c = 0; c < 256; ++c)
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    out.pixmap->setargb(pitchx * (c % 16) + x, pitchy * (c / 16) + y,
                                        sheet->getargb(cw * (c % 16) + x, ch * (c / 16) + y));
    } else {
        out.pixmap = sheet;
    }
    for (int c = 0; c < 256 && c < f.image->count(); ++c) {
        const Rect r = inked(f.image->cell(c), cols, rows);
        out.cells[static_cast<std::size_t>(c)] = {pitchx * (c % 16) + r.x0, pitchy * (c / 16) + r.y0, r.x1 - r.x0,
                                                  r.y1 - r.y0, r.x0, r.y0};
    }
    return out;
}

void charline(std::ostream& out, char32_t id, const CellRect& r, std::int64_t advance, std::size_t page) {
    out << "char id=" << static_cast<std::uint32_t>(id) << " x=" << r.x << " y=" << r.y << " width=" << r.width
        << " height=" << r.height << " xoffset=" << r.xoffset << " yoffset=" << r.yoffset << " xadvance=" << advance
        << " page=" << page << " chnl=15\n";
}

// The info and common lines, the page lines and the chars count.
void header(std::ostream& fnt, const std::string& face, int size, int spacing, std::int64_t lineheight, int base,
            std::int64_t scalew, std::int64_t scaleh, const std::vector<std::string>& pagefiles, int count) {
    fnt << "info face=" << face << " size=" << size
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 spacing=" << spacing
        << "," << spacing << " outline=0\n"
        << "common lineHeight=" << lineheight << " base=" << base << " scaleW=" << scalew << " scaleH=" << scaleh
        << " pages=" << pagefiles.size() << " packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\n";
    for (std::size_t i = 0; i < pagefiles.size(); ++i) fnt << "page id=" << i << " file=\"" << pagefiles[i] << "\"\n";
    fnt << "chars count=" << count << "\n";
}

std::vector<std::uint8_t> encodepage(const platform::Pixmap& page) {
    io::MemoryStream png;
    if (pngcodec::writepng(&png, page, 9) != 1) throw io::RuntimeError("cannot encode the BMFont page as PNG");
    return png.bytes();
}

}  // namespace

BmfontFiles makebmfont(const Font& f, const std::string& pagefile, const BmfontOptions& o) {
    checkpagefile(pagefile);
    checkoptions(o.spacing, o.size);
    const CodePage page(o.encoding);
    const SheetPage sheet = layoutpage(f, o.spacing);

    std::ostringstream chars;
    int count = 0;
    std::array<char32_t, 256> idof{};
    idof.fill(kNoCharacter);
    for (int c = 0; c < 256 && c < f.image->count(); ++c) {
        const char32_t id = page.character(c);
        // Unassigned codes have no character to be; a character given twice is written once.
        if (id == kNoCharacter || page.code(id) != c) continue;
        const CellRect& r = sheet.cells[static_cast<std::size_t>(c)];
        const std::int64_t advance = static_cast<std::int64_t>(f.charw[static_cast<std::size_t>(c)]) + f.hspacing;
        if (r.empty() && f.charw[static_cast<std::size_t>(c)] == 0) continue;
        ++count;
        idof[static_cast<std::size_t>(c)] = id;
        charline(chars, id, r, advance, 0);
    }
    std::ostringstream kernings;
    int kerningcount = 0;
    for (const KerningPair& k : o.kerning) {
        if (k.first < 0 || k.first > 255 || k.second < 0 || k.second > 255 || k.amount == 0) continue;
        const char32_t a = idof[static_cast<std::size_t>(k.first)], b = idof[static_cast<std::size_t>(k.second)];
        if (a == kNoCharacter || b == kNoCharacter) continue;
        ++kerningcount;
        kernings << "kerning first=" << static_cast<std::uint32_t>(a) << " second=" << static_cast<std::uint32_t>(b)
                 << " amount=" << k.amount << "\n";
    }

    const std::int64_t lineheight = std::max<std::int64_t>(1, static_cast<std::int64_t>(f.charh) + f.vspacing);
    const int base = (f.base < 0 || f.base > f.charh) ? f.charh : f.base;
    std::ostringstream fnt;
    header(fnt, quoted(std::u16string_view(f.name)), o.size.value_or(f.charh), o.spacing, lineheight, base,
           sheet.pixmap->width(), sheet.pixmap->height(), {pagefile}, count);
    fnt << chars.str();
    if (kerningcount > 0) fnt << "kernings count=" << kerningcount << "\n" << kernings.str();

    BmfontFiles files;
    files.fnt = fnt.str();
    files.page = encodepage(*sheet.pixmap);
    return files;
}

UnicodeBmfontFiles makebmfont(const UnicodeFont& f, const std::vector<std::string>& pagefiles,
                              const UnicodeBmfontOptions& o) {
    f.check();
    if (pagefiles.size() != f.pages.size())
        throw io::RuntimeError("the BMFont export of " + std::to_string(f.pages.size()) + " pages was given " +
                               std::to_string(pagefiles.size()) + " page file names");
    for (const std::string& p : pagefiles) checkpagefile(p);
    checkoptions(o.spacing, o.size);
    // Every page is padded to the largest one's size (the format has one page size), so the
    // padded pages together are checked against the budget before any is drawn.
    std::int64_t w = 1, h = 1;
    for (const FontPtr& p : f.pages) {
        const auto [pw, ph] = pagesize(*p, o.spacing);
        w = std::max(w, pw);
        h = std::max(h, ph);
    }
    if (w * h > kBmfontMaxPagePixels / static_cast<std::int64_t>(f.pages.size()))
        throw io::RuntimeError("the " + std::to_string(f.pages.size()) + " BMFont pages of " + std::to_string(w) +
                               " x " + std::to_string(h) + " pixels exceed the budget of " +
                               std::to_string(kBmfontMaxPagePixels) + " pixels together");

    UnicodeBmfontFiles files;
    std::vector<std::array<CellRect, 256>> cells;
    cells.reserve(f.pages.size());
    files.pages.reserve(f.pages.size());
    for (const FontPtr& p : f.pages) {
        // One page's picture at a time: only the encoded pages are kept.
        const SheetPage sheet = layoutpage(*p, o.spacing, static_cast<int>(w), static_cast<int>(h));
        cells.push_back(sheet.cells);
        files.pages.push_back(encodepage(*sheet.pixmap));
    }
    std::ostringstream chars;
    int count = 0;
    for (const auto& [id, ref] : f.map) {
        const Font& page = *f.pages[ref.page];
        const std::int64_t advance = static_cast<std::int64_t>(page.charw[ref.code]) + f.hspacing;
        charline(chars, id, cells[ref.page][ref.code], advance, ref.page);
        ++count;
    }
    const std::int64_t lineheight = std::max<std::int64_t>(1, static_cast<std::int64_t>(f.charh) + f.vspacing);
    const std::int32_t firstbase = f.pages.front()->base;
    const int base = (firstbase < 0 || firstbase > f.charh) ? f.charh : firstbase;
    std::ostringstream fnt;
    // A view, as above: a std::u16string argument would let lookup find std::quoted.
    const std::u16string face = io::fromutf8(f.name);
    header(fnt, quoted(std::u16string_view(face)), o.size.value_or(f.charh), o.spacing, lineheight, base, w, h,
           pagefiles, count);
    fnt << chars.str();
    files.fnt = fnt.str();
    return files;
}

BmfontPaths bmfontpaths(const std::string& out) {
    std::string stem = out;
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".fnt") == 0) stem.resize(stem.size() - 4);
    // "", ".fnt", "dir/" and "dir/.fnt" name no file: the export would make hidden files.
    if (stem.empty() || stem.back() == '/')
        throw io::RuntimeError("the output \"" + io::printable(out) + "\" names no file");
    BmfontPaths p;
    p.fnt = stem + ".fnt";
    p.page = stem + "_0.png";
    const auto slash = p.page.find_last_of('/');
    p.pagefile = slash == std::string::npos ? p.page : p.page.substr(slash + 1);
    return p;
}

BmfontPaths exportbmfont(const Font& f, const std::string& out, const BmfontOptions& options) {
    const BmfontPaths paths = bmfontpaths(out);
    const BmfontFiles files = makebmfont(f, paths.pagefile, options);
    const std::span<const std::uint8_t> fnt(reinterpret_cast<const std::uint8_t*>(files.fnt.data()), files.fnt.size());
    // Both files or neither: a failure on either puts back what was there.
    io::writefiles({{paths.fnt, fnt}, {paths.page, files.page}});
    return paths;
}

}  // namespace font

namespace font {

BmfontPageSet bmfontpaths(const std::string& out, std::size_t pages) {
    const BmfontPaths first = bmfontpaths(out);
    BmfontPageSet set;
    set.fnt = first.fnt;
    const std::string stem = first.page.substr(0, first.page.size() - 6);  // without "_0.png"
    const std::string filestem = first.pagefile.substr(0, first.pagefile.size() - 6);
    for (std::size_t i = 0; i < pages; ++i) {
        set.pages.push_back(stem + "_" + std::to_string(i) + ".png");
        set.pagefiles.push_back(filestem + "_" + std::to_string(i) + ".png");
    }
    return set;
}

BmfontPageSet exportbmfont(const UnicodeFont& f, const std::string& out, const UnicodeBmfontOptions& options) {
    const BmfontPageSet paths = bmfontpaths(out, f.pages.size());
    const UnicodeBmfontFiles files = makebmfont(f, paths.pagefiles, options);
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> writes;
    writes.reserve(files.pages.size() + 1);
    writes.emplace_back(paths.fnt, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(files.fnt.data()), files.fnt.size()));
    for (std::size_t i = 0; i < files.pages.size(); ++i) writes.emplace_back(paths.pages[i], files.pages[i]);
    // The .fnt and every page or none of them.
    io::writefiles(writes);
    return paths;
}

}  // namespace font
