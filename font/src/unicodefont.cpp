// Fonts of any set of Unicode characters: lookups, the ".uift" file form and pictures of text.
#include <font/unicodefont.h>

#include <io/error.h>
#include <io/output.h>
#include <io/stream.h>
#include <io/text.h>
#include <pixel/rows.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "textcanvas.h"
#include "nametext.h"

namespace font {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'u', 'i', 'f', 't'};
constexpr std::uint32_t kVersion = 1;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void fail(const std::string& name, const std::string& why) { throw io::RuntimeError(name + ": " + why); }

bool validcodepoint(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

std::uint32_t packref(const GlyphRef& g) { return g.page * 256u + g.code; }
GlyphRef unpackref(std::uint32_t v) { return GlyphRef{v / 256u, static_cast<std::uint8_t>(v % 256u)}; }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::string hexname(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// Bounds-checked reading of the file form; every short read names the file.
class Reader {
public:
    Reader(std::span<const std::uint8_t> b, const std::string& name) : b_(b), name_(name) {}
    std::size_t left() const { return b_.size() - at_; }
    std::size_t at() const { return at_; }
    void need(std::size_t n, const char* what) const {
        if (n > left())
            fail(name_, std::string("cut short in ") + what + " (" + std::to_string(n) + " bytes needed, " +
                            std::to_string(left()) + " left)");
    }
    std::uint32_t u32(const char* what) {
        need(4, what);
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(b_[at_ + static_cast<std::size_t>(k)]) << (8 * k);
        at_ += 4;
        return v;
    }
    std::span<const std::uint8_t> take(std::size_t n, const char* what) {
        need(n, what);
        const auto s = b_.subspan(at_, n);
        at_ += n;
        return s;
    }

private:
    std::span<const std::uint8_t> b_;
    const std::string& name_;
    std::size_t at_ = 0;
};

// The glyph sheet's pixel count from an .ift page's PNG header, before anything is decoded;
// nullopt when the bytes do not start like an .ift with a PNG sheet.
std::optional<std::int64_t> sheetpixels(std::span<const std::uint8_t> page) {
    if (page.size() < 4) return std::nullopt;
    std::size_t at = 0;
    if (std::equal(page.begin(), page.begin() + 4, std::begin("gont")))
        at = 8;
    else if (std::equal(page.begin(), page.begin() + 4, std::begin("font")))
        at = 4;
    else
        return std::nullopt;
    // signature, chunk length, "IHDR", width and height (big-endian)
    if (page.size() < at + 24) return std::nullopt;
    if (!std::equal(kPngSignature.begin(), kPngSignature.end(), page.begin() + static_cast<std::ptrdiff_t>(at)))
        return std::nullopt;
    if (!std::equal(page.begin() + static_cast<std::ptrdiff_t>(at + 12), page.begin() + static_cast<std::ptrdiff_t>(at + 16),
                    std::begin("IHDR")))
        return std::nullopt;
    const auto be32 = [&](std::size_t p) {
        return (std::int64_t{page[p]} << 24) | (std::int64_t{page[p + 1]} << 16) | (std::int64_t{page[p + 2]} << 8) |
               std::int64_t{page[p + 3]};
    };
    return be32(at + 16) * be32(at + 20);
}

// A Font's name (Latin-1 code units) as UTF-8.
std::string latin1toutf8(std::u16string_view s) {
    std::string out;
    for (char16_t u : s) {
        const unsigned c = u & 0xFF;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

std::optional<GlyphRef> UnicodeFont::glyph(char32_t c) const {
    const auto it = map.find(c);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::optional<GlyphRef> UnicodeFont::drawn(char32_t c) const {
    if (auto g = glyph(c)) return g;
    return notdef;
}

std::int32_t UnicodeFont::advance(char32_t c) const {
    const std::optional<GlyphRef> g = drawn(c);
    if (!g || g->page >= pages.size() || !pages[g->page]) return 0;
    return pages[g->page]->charw[g->code];
}

std::size_t UnicodeFont::glyphcount() const {
    std::set<std::uint32_t> distinct;
    for (const auto& [c, g] : map) distinct.insert(packref(g));
    return distinct.size();
}

void UnicodeFont::check() const {
    if (pages.empty()) throw io::RuntimeError("a Unicode font needs at least one page");
    if (pages.size() > kUnicodeMaxPages)
        throw io::RuntimeError(std::to_string(pages.size()) + " pages, more than the " + std::to_string(kUnicodeMaxPages) +
                               " a Unicode font may have");
    if (map.size() > kUnicodeMaxEntries)
        throw io::RuntimeError(std::to_string(map.size()) + " characters, more than the " +
                               std::to_string(kUnicodeMaxEntries) + " a Unicode font may map");
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (!pages[i] || !pages[i]->image || pages[i]->image->count() != 256)
            throw io::RuntimeError("page " + std::to_string(i) + " has no glyph image of 256 cells");
    if (further.size() > kUnicodeMaxEntries)
        throw io::RuntimeError(std::to_string(further.size()) + " further listings, more than " +
                               std::to_string(kUnicodeMaxEntries));
    std::vector<std::pair<char32_t, GlyphRef>> all(map.begin(), map.end());
    all.insert(all.end(), further.begin(), further.end());
    for (const auto& [c, g] : all) {
        if (!validcodepoint(c)) throw io::RuntimeError("code point " + hexname(c) + " is not a Unicode character");
        if (g.page >= pages.size())
            throw io::RuntimeError(hexname(c) + " maps to page " + std::to_string(g.page) + " of " +
                                   std::to_string(pages.size()));
    }
    if (notdef && notdef->page >= pages.size())
        throw io::RuntimeError("the notdef glyph is on page " + std::to_string(notdef->page) + " of " +
                               std::to_string(pages.size()));
    if (name.size() > kUnicodeMaxName || author.size() > kUnicodeMaxName)
        throw io::RuntimeError("a name or author longer than " + std::to_string(kUnicodeMaxName) + " bytes");
}

std::vector<std::uint8_t> UnicodeFont::bytes() const {
    check();
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    put32(out, kVersion);
    put32(out, static_cast<std::uint32_t>(pages.size()));
    put32(out, static_cast<std::uint32_t>(map.size()));
    put32(out, static_cast<std::uint32_t>(charh));
    put32(out, static_cast<std::uint32_t>(hspacing));
    put32(out, static_cast<std::uint32_t>(vspacing));
    put32(out, notdef ? packref(*notdef) : kUnicodeNoGlyph);
    for (const std::string* s : {&name, &author}) {
        put32(out, static_cast<std::uint32_t>(s->size()));
        out.insert(out.end(), s->begin(), s->end());
    }
    out.reserve(out.size() + 8 * map.size());
    for (const auto& [c, g] : map) {
        put32(out, static_cast<std::uint32_t>(c));
        put32(out, packref(g));
    }
    put32(out, static_cast<std::uint32_t>(further.size()));
    for (const auto& [c, g] : further) {
        put32(out, static_cast<std::uint32_t>(c));
        put32(out, packref(g));
    }
    for (const FontPtr& page : pages) {
        io::MemoryStream ms;
        page->Write(ms, 6);  // thousands of pages: zlib's default level, not its slowest
        const std::vector<std::uint8_t>& b = ms.bytes();
        if (out.size() + 4 + b.size() > kUnicodeMaxFileBytes)
            throw io::RuntimeError("the font would take more than " + std::to_string(kUnicodeMaxFileBytes) +
                                   " bytes, the most a Unicode font file may have");
        put32(out, static_cast<std::uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

void UnicodeFont::write(const std::string& path) const {
    const std::vector<std::uint8_t> b = bytes();
    io::writefileatomic(path, b);
}

bool UnicodeFont::ismagic(std::span<const std::uint8_t> head) {
    return head.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), head.begin());
}

UnicodeFont UnicodeFont::read(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.size() > kUnicodeMaxFileBytes)
        fail(name, std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(kUnicodeMaxFileBytes) +
                       " a Unicode font file may have");
    Reader r(bytes, name);
    if (!ismagic(bytes)) fail(name, "not a Unicode font (no \"uift\" magic)");
    r.take(4, "the magic");
    const std::uint32_t version = r.u32("the header");
    if (version != kVersion) fail(name, "version " + std::to_string(version) + " (only version 1 is read)");
    const std::uint32_t npages = r.u32("the header"), nentries = r.u32("the header");
    if (npages == 0 || npages > kUnicodeMaxPages)
        fail(name, std::to_string(npages) + " pages (1.." + std::to_string(kUnicodeMaxPages) + ")");
    if (nentries > kUnicodeMaxEntries)
        fail(name, std::to_string(nentries) + " map entries, more than " + std::to_string(kUnicodeMaxEntries));
    UnicodeFont font;
    font.charh = static_cast<std::int32_t>(r.u32("the header"));
    font.hspacing = static_cast<std::int32_t>(r.u32("the header"));
    font.vspacing = static_cast<std::int32_t>(r.u32("the header"));
    const std::uint32_t notdef = r.u32("the header");
    for (std::string* s : {&font.name, &font.author}) {
        const std::uint32_t n = r.u32("the names");
        if (n > kUnicodeMaxName) fail(name, "a name of " + std::to_string(n) + " bytes, more than " + std::to_string(kUnicodeMaxName));
        const auto b = r.take(n, "the names");
        s->assign(b.begin(), b.end());
    }
    // The map's size against the bytes that hold it, before any entry is stored.
    r.need(std::size_t{8} * nentries, "the character map");
    char32_t previous = 0;
    for (std::uint32_t i = 0; i < nentries; ++i) {
        const char32_t c = r.u32("the character map");
        const std::uint32_t ref = r.u32("the character map");
        if (!validcodepoint(c)) fail(name, "map entry " + std::to_string(i) + ": " + hexname(c) + " is not a Unicode character");
        if (i > 0 && c <= previous)
            fail(name, "map entry " + std::to_string(i) + ": " + hexname(c) + " does not follow " + hexname(previous));
        const GlyphRef g = unpackref(ref);
        if (g.page >= npages)
            fail(name, hexname(c) + " maps to page " + std::to_string(g.page) + " of " + std::to_string(npages));
        font.map.emplace_hint(font.map.end(), c, g);
        previous = c;
    }
    if (notdef != kUnicodeNoGlyph) {
        const GlyphRef g = unpackref(notdef);
        if (g.page >= npages) fail(name, "the notdef glyph is on page " + std::to_string(g.page) + " of " + std::to_string(npages));
        font.notdef = g;
    }
    const std::uint32_t nfurther = r.u32("the further listings");
    if (nfurther > kUnicodeMaxEntries)
        fail(name, std::to_string(nfurther) + " further listings, more than " + std::to_string(kUnicodeMaxEntries));
    r.need(std::size_t{8} * nfurther, "the further listings");
    font.further.reserve(nfurther);
    for (std::uint32_t i = 0; i < nfurther; ++i) {
        const char32_t c = r.u32("the further listings");
        const GlyphRef g = unpackref(r.u32("the further listings"));
        if (!validcodepoint(c)) fail(name, "further listing " + std::to_string(i) + ": " + hexname(c) + " is not a Unicode character");
        if (g.page >= npages)
            fail(name, hexname(c) + " is listed on page " + std::to_string(g.page) + " of " + std::to_string(npages));
        font.further.emplace_back(c, g);
    }
    std::int64_t pixels = 0;
    font.pages.reserve(npages);
    for (std::uint32_t i = 0; i < npages; ++i) {
        const std::string which = "page " + std::to_string(i);
        const std::uint32_t length = r.u32("the page lengths");
        const auto page = r.take(length, "a page");
        const std::optional<std::int64_t> sheet = sheetpixels(page);
        if (!sheet) fail(name, which + " is not an .ift font with a PNG glyph sheet");
        if (*sheet > kMaxGlyphSheetPixels || pixels + *sheet > kUnicodeMaxSheetPixels)
            fail(name, which + "'s glyph sheet of " + std::to_string(*sheet) + " pixels passes the budget (" +
                           std::to_string(kMaxGlyphSheetPixels) + " a page, " + std::to_string(kUnicodeMaxSheetPixels) +
                           " in all)");
        pixels += *sheet;
        auto stream = io::MemoryStream::view(page);
        try {
            font.pages.push_back(Font::Read(*stream));
        } catch (const io::RuntimeError& e) {
            fail(name, which + ": " + e.what());
        }
        if (stream->position() != page.size()) fail(name, which + " has bytes after its font");
    }
    if (r.left() != 0) fail(name, std::to_string(r.left()) + " bytes after the last page");
    return font;
}

UnicodeFont UnicodeFont::read(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kUnicodeMaxFileBytes)
        fail(path, "file of " + std::to_string(st.st_size) + " bytes, more than the " +
                       std::to_string(kUnicodeMaxFileBytes) + " a Unicode font file may have");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    std::vector<std::uint8_t> b(static_cast<std::size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (static_cast<std::size_t>(in.gcount()) != b.size()) fail(path, "cannot read the whole file");
    return read(b, path);
}

UnicodeFont UnicodeFont::frompage(FontPtr page, const std::array<char32_t, 256>& codes, std::optional<int> notdefcode) {
    UnicodeFont font;
    font.charh = page->charh;
    font.hspacing = page->hspacing;
    font.vspacing = page->vspacing;
    for (int code = 0; code < 256; ++code) {
        const char32_t c = codes[static_cast<std::size_t>(code)];
        if (c != kNoCharacter && validcodepoint(c)) font.map.emplace(c, GlyphRef{0, static_cast<std::uint8_t>(code)});
    }
    if (notdefcode && *notdefcode >= 0 && *notdefcode < 256) font.notdef = GlyphRef{0, static_cast<std::uint8_t>(*notdefcode)};
    font.name = latin1toutf8(page->name);
    font.author = latin1toutf8(page->author);
    font.pages.push_back(std::move(page));
    return font;
}

std::pair<char32_t, char32_t> parsecharrange(std::string_view text) {
    const auto bad = [&] {
        return io::RuntimeError("a character range is FIRST-LAST in hex (U+0400-U+04FF), not \"" + io::printable(text) +
                                "\"");
    };
    const auto one = [&](std::string_view v) {
        if (v.size() >= 2 && (v[0] == 'U' || v[0] == 'u') && v[1] == '+') v.remove_prefix(2);
        if (v.empty() || v.size() > 6) throw bad();
        std::uint32_t c = 0;
        for (char ch : v) {
            const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
            if (d < 0) throw bad();
            c = c * 16 + static_cast<std::uint32_t>(d);
        }
        if (c > 0x10FFFF) throw bad();
        return static_cast<char32_t>(c);
    };
    const std::size_t dash = text.find('-');
    const char32_t first = one(text.substr(0, dash));
    const char32_t last = dash == std::string_view::npos ? first : one(text.substr(dash + 1));
    if (first > last) throw bad();
    return {first, last};
}

std::u32string decodeutf8(std::string_view utf8) {
    if (utf8.size() > kMaxEncodedText)
        throw io::RuntimeError("a text of " + std::to_string(utf8.size()) + " bytes is longer than the " +
                               std::to_string(kMaxEncodedText) + " laid out at once");
    return nametext::decodeutf8(utf8, false);
}

UnicodePicture unicodepicture(const UnicodeFont& font, std::string_view utf8, const TextOptions& options) {
    UnicodePicture p;
    p.layout = layoutunicode(font, utf8, options);
    const geom::Vector measured = p.layout.size;
    const std::optional<std::int32_t>& wrapwidth = options.wrapwidth;
    std::int64_t width = std::max(1, measured.x);
    if (wrapwidth && *wrapwidth == 0 && options.align != Align::left)
        p.x = options.align == Align::right ? measured.x : measured.x / 2;
    else if (wrapwidth && *wrapwidth > 0 && options.align != Align::left)
        width = std::max<std::int64_t>(width, *wrapwidth);
    std::int64_t height = std::max<std::int64_t>(1, std::int64_t{measured.y} + font.vspacing);
    // The ink of each glyph drawn (its pixels within the page's maxw x charh), found once.
    std::map<std::uint32_t, std::optional<std::array<int, 4>>> ink;
    const auto inkof = [&](const GlyphRef& g) -> const std::optional<std::array<int, 4>>& {
        const std::uint32_t key = g.page * 256u + g.code;
        auto it = ink.find(key);
        if (it != ink.end()) return it->second;
        std::optional<std::array<int, 4>> found;
        const Font& page = *font.pages[g.page];
        if (page.image && g.code < page.image->count()) {
            const platform::Pixmap& cell = page.image->cell(g.code);
            const int cols = std::min(page.maxw, cell.width()), rows = std::min(page.charh, cell.height());
            std::array<int, 4> box{cols, rows, 0, 0};
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    if ((cell.getargb(x, y) >> 24) != 0)
                        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
            if (box[2] > box[0]) found = box;
        }
        return ink.emplace(key, found).first->second;
    };
    std::int64_t left = 0, top = 0, right = width, bottom = height;
    for (const UnicodeLine& line : p.layout.lines)
        for (std::size_t k = 0; k < line.t.size(); ++k) {
            const std::optional<GlyphRef> g = font.drawn(line.t[k]);
            if (!g || g->page >= font.pages.size()) continue;
            const auto& box = inkof(*g);
            if (!box) continue;
            const std::int64_t gx = std::int64_t{p.x} + line.left + p.layout.glyphx[line.first + k], gy = line.y;
            left = std::min(left, gx + (*box)[0]);
            top = std::min(top, gy + (*box)[1]);
            right = std::max(right, gx + (*box)[2]);
            bottom = std::max(bottom, gy + (*box)[3]);
        }
    p.x = static_cast<int>(p.x - left);
    p.y = static_cast<int>(-top);
    p.width = right - left;
    p.height = bottom - top;
    return p;
}

platform::Pixmap renderunicode(const UnicodeFont& font, const UnicodePicture& picture, std::int64_t w, std::int64_t h,
                               std::uint32_t background, const pixel::Blend& blend) {
    platform::Pixmap canvas = textcanvas::filled(w, h, background);
    drawunicode(font, picture.layout, picture.x, picture.y, canvas, blend);
    return canvas;
}

platform::Pixmap renderunicode(const UnicodeFont& font, const UnicodePicture& picture, std::int64_t w, std::int64_t h,
                               std::uint32_t background, const pixel::Blend& blend, PictureAlpha alpha) {
    platform::Pixmap canvas = renderunicode(font, picture, w, h, textcanvas::premultiplied(background), blend);
    if (alpha == PictureAlpha::straight) textcanvas::straighten(canvas, background);
    return canvas;
}

}  // namespace font
