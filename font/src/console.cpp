// Console fonts: gzip inflation within a budget, the PSF1 and PSF2 readers, the .hex reader,
// the Font made of their glyphs under a code page, and the PSF2 writer.
#include <font/build.h>
#include <font/console.h>
#include <font/import.h>

#include <io/error.h>
#include <io/text.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "nametext.h"

namespace font {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& why) { throw io::RuntimeError(name + ": " + why); }

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The file's bytes, refused past the budget before they are read.
std::vector<std::uint8_t> readfilebudgeted(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kConsoleMaxFileBytes)
        fail(path, "file of " + std::to_string(st.st_size) + " bytes, more than the " +
                       std::to_string(kConsoleMaxFileBytes) + " a font file may have");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) fail(path, "cannot read the whole file");
    return bytes;
}

// The bytes themselves, or inflated when they are gzip.
std::vector<std::uint8_t> plainbytes(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (isgzip(bytes)) return gunzip(bytes, name);
    if (bytes.size() > kConsoleMaxFileBytes)
        fail(name, std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(kConsoleMaxFileBytes) +
                       " a font file may have");
    return {bytes.begin(), bytes.end()};
}

void checkcell(const std::string& name, std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1 || width > kImportMaxCellSide || height > kImportMaxCellSide ||
        width * height > kImportMaxCellPixels)
        fail(name, "glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; a glyph must be 1 to " + std::to_string(kImportMaxCellSide) + " pixels a side and at most " +
                       std::to_string(kImportMaxCellPixels) + " pixels");
}

void checkcount(const std::string& name, std::int64_t count) {
    if (count < 1 || count > kConsoleMaxGlyphs)
        fail(name, "claims " + std::to_string(count) + " glyphs; a console font holds 1 to " +
                       std::to_string(kConsoleMaxGlyphs));
}

// One UTF-8 character of a PSF2 table at `at`; advances `at`. Returns kNoCharacter for a
// malformed one (skipped a byte at a time).
char32_t utf8at(std::span<const std::uint8_t> b, std::size_t& at, std::size_t end) {
    const std::uint8_t lead = b[at];
    int len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || at + static_cast<std::size_t>(len) > end) {
        ++at;
        return kNoCharacter;
    }
    const std::string_view s(reinterpret_cast<const char*>(b.data() + at), static_cast<std::size_t>(len));
    bool valid = true;
    const std::u32string c = nametext::decodeutf8(s, false, &valid);
    if (!valid || c.size() != 1) {
        ++at;
        return kNoCharacter;
    }
    at += static_cast<std::size_t>(len);
    return c[0];
}

}  // namespace

bool isgzip(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> bytes, const std::string& name, std::size_t limit) {
    if (bytes.size() > kConsoleMaxFileBytes)
        fail(name, "compressed file of " + std::to_string(bytes.size()) + " bytes, more than the " +
                       std::to_string(kConsoleMaxFileBytes) + " a file may have");
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) fail(name, "cannot start zlib");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    std::uint8_t chunk[65536];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            fail(name, std::string("corrupt gzip data (") + (z.msg ? z.msg : "zlib error " + std::to_string(r)) + ")");
        const std::size_t got = sizeof chunk - z.avail_out;
        if (out.size() + got > limit)
            fail(name, "inflates to more than the " + std::to_string(limit) + " bytes a font file may have");
        out.insert(out.end(), chunk, chunk + got);
        if (r == Z_STREAM_END) {
            // Another member may follow (concatenated gzip files inflate to their concatenation).
            if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
                if (inflateReset(&z) != Z_OK) fail(name, "cannot restart zlib");
                continue;
            }
            break;
        }
        if (r == Z_BUF_ERROR && got == 0) fail(name, "gzip data cut short");
    }
    return out;
}

bool ispsf(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> head;
    if (isgzip(raw)) {
        // Only the first four bytes are needed: inflate no more than that.
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
        std::uint8_t buf[4] = {};
        z.next_in = const_cast<Bytef*>(raw.data());
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(raw.size(), 1u << 20));
        z.next_out = buf;
        z.avail_out = sizeof buf;
        while (z.avail_out > 0 && inflate(&z, Z_NO_FLUSH) == Z_OK) {
        }
        inflateEnd(&z);
        head.assign(buf, buf + (sizeof buf - z.avail_out));
    } else {
        head.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(raw.size(), 4)));
    }
    if (head.size() >= 2 && head[0] == 0x36 && head[1] == 0x04) return true;
    return head.size() >= 4 && head[0] == 0x72 && head[1] == 0xB5 && head[2] == 0x4A && head[3] == 0x86;
}

ConsoleGlyphs readpsf(std::span<const std::uint8_t> raw, const std::string& name) {
    const std::vector<std::uint8_t> data = plainbytes(raw, name);
    const std::span<const std::uint8_t> b(data);
    ConsoleGlyphs g;
    std::size_t at = 0, tableend = b.size();
    bool table = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        g.version = 1;
        const std::uint8_t mode = b[2];
        g.height = b[3];
        g.width = 8;
        g.count = (mode & 0x01) ? 512 : 256;
        table = (mode & 0x06) != 0;
        at = 4;
    } else if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86) {
        g.version = 2;
        const std::uint32_t version = le32(b, 4), headersize = le32(b, 8), flags = le32(b, 12);
        const std::uint32_t length = le32(b, 16), charsize = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
        if (version != 0) fail(name, "PSF2 version " + std::to_string(version) + "; only version 0 is known");
        if (headersize < 32 || headersize > b.size())
            fail(name, "PSF2 header size " + std::to_string(headersize) + " outside 32 to the file's " +
                           std::to_string(b.size()) + " bytes");
        checkcount(name, length);
        checkcell(name, width, height);
        g.width = static_cast<int>(width);
        g.height = static_cast<int>(height);
        g.count = static_cast<int>(length);
        if (charsize != g.glyphbytes())
            fail(name, "PSF2 glyphs of " + std::to_string(charsize) + " bytes, but " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels take " + std::to_string(g.glyphbytes()));
        table = (flags & 1u) != 0;
        at = headersize;
    } else if (b.size() >= 2 && ((b[0] == 0x36 && b[1] == 0x04) || (b[0] == 0x72 && b[1] == 0xB5))) {
        fail(name, "a PSF header cut short (" + std::to_string(b.size()) + " bytes)");
    } else {
        fail(name, "not a PSF font (no PSF1 or PSF2 magic)");
    }
    checkcell(name, g.width, g.height);
    // The glyphs' size in 64 bits, against what the file holds, before anything is copied.
    const std::uint64_t need = std::uint64_t{g.glyphbytes()} * static_cast<std::uint64_t>(g.count);
    if (need > b.size() - at)
        fail(name, "claims " + std::to_string(g.count) + " glyphs of " + std::to_string(g.glyphbytes()) +
                       " bytes but holds " + std::to_string(b.size() - at) + " bytes after its header");
    g.bits.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + need));
    at += need;
    g.chars.assign(static_cast<std::size_t>(g.count), {});
    g.hastable = table;
    if (!table) return g;

    std::size_t entries = 0;
    for (int glyph = 0; glyph < g.count; ++glyph) {
        bool sequence = false;
        for (;;) {
            if (g.version == 1) {
                if (at + 2 > tableend)
                    fail(name, "its Unicode table runs past the end of the file (after " + std::to_string(glyph) +
                                   " of " + std::to_string(g.count) + " glyphs)");
                const std::uint16_t v = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
                at += 2;
                if (v == 0xFFFF) break;
                if (v == 0xFFFE) {
                    sequence = true;
                    continue;
                }
                if (++entries > kConsoleMaxTableEntries)
                    fail(name, "its Unicode table holds more than " + std::to_string(kConsoleMaxTableEntries) + " characters");
                if (!sequence) g.chars[static_cast<std::size_t>(glyph)].push_back(v);
            } else {
                if (at >= tableend)
                    fail(name, "its Unicode table runs past the end of the file (after " + std::to_string(glyph) +
                                   " of " + std::to_string(g.count) + " glyphs)");
                if (b[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (b[at] == 0xFE) {
                    ++at;
                    sequence = true;
                    continue;
                }
                const char32_t c = utf8at(b, at, tableend);
                if (++entries > kConsoleMaxTableEntries)
                    fail(name, "its Unicode table holds more than " + std::to_string(kConsoleMaxTableEntries) + " characters");
                if (!sequence && c != kNoCharacter) g.chars[static_cast<std::size_t>(glyph)].push_back(c);
            }
        }
    }
    return g;
}

namespace {

// Builds the Font from one glyph source: `glyphfor(code)` gives the glyph bits (rows of
// (w + 7) / 8 bytes) and the glyph's width, or nullptr.
struct Pick {
    const std::uint8_t* bits = nullptr;
    int width = 0;
};

ConsoleImport makefont(int cellw, int cellh, const std::array<Pick, 256>& picks, const std::u16string& name) {
    platform::Pixmap sheet(16 * cellw, 16 * cellh, platform::PixelFormat::RGBA32, 4);
    auto f = std::make_shared<Font>();
    for (int code = 0; code < 256; ++code) {
        const Pick& p = picks[static_cast<std::size_t>(code)];
        if (!p.bits) continue;
        const std::size_t rowbytes = static_cast<std::size_t>((p.width + 7) / 8);
        for (int y = 0; y < cellh; ++y)
            for (int x = 0; x < p.width; ++x)
                if ((p.bits[static_cast<std::size_t>(y) * rowbytes + static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1)
                    sheet.setargb(cellw * (code % 16) + x, cellh * (code / 16) + y, 0xFFFFFFFFu);
        f->charw[static_cast<std::size_t>(code)] = p.width;
    }
    f->image = std::make_shared<platform::CellImage>(sheet, cellw, cellh, 0, 256);
    f->charh = cellh;
    f->maxw = cellw;
    f->base = cellh;
    f->top = 0;
    f->name = name;
    f->author = u"unknown";
    checkreadable(*f);
    ConsoleImport r;
    r.font = f;
    return r;
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::u16string consolefontname(const std::string& path) {
    std::string n = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (const char* tail : {".gz", ".psfu", ".psf", ".hex"}) {
        const std::string t = tail;
        if (n.size() > t.size() && lowered(n.substr(n.size() - t.size())) == t) n.resize(n.size() - t.size());
    }
    return fontname(n.empty() ? "console font" : n);
}

ConsoleImport consolefont(const ConsoleGlyphs& g, const CodePage& page, const std::string& name) {
    checkcell(name, g.width, g.height);
    std::array<Pick, 256> picks{};
    ConsoleImport r;
    auto glyph = [&](int i) { return g.bits.data() + g.glyphbytes() * static_cast<std::size_t>(i); };
    if (!g.hastable) {
        for (int code = 0; code < 256 && code < g.count; ++code) picks[static_cast<std::size_t>(code)] = {glyph(code), g.width};
        for (int code = g.count; code < 256; ++code) r.empty.push_back(code);
    } else {
        // Each character's glyph: the first glyph the table gives it.
        std::map<char32_t, int> byChar;
        for (int i = 0; i < g.count; ++i)
            for (char32_t c : g.chars[static_cast<std::size_t>(i)]) byChar.emplace(c, i);
        int notdef = -1;
        for (char32_t c : {char32_t{0xFFFD}, char32_t{'?'}})
            if (notdef < 0 && byChar.count(c)) notdef = byChar[c];
        for (int code = 0; code < 256; ++code) {
            const char32_t c = page.character(code);
            const auto it = c == kNoCharacter ? byChar.end() : byChar.find(c);
            if (it != byChar.end()) {
                picks[static_cast<std::size_t>(code)] = {glyph(it->second), g.width};
            } else if (notdef >= 0) {
                picks[static_cast<std::size_t>(code)] = {glyph(notdef), g.width};
                r.notdef.push_back(code);
            } else {
                r.empty.push_back(code);
            }
        }
    }
    ConsoleImport made = makefont(g.width, g.height, picks, consolefontname(name));
    made.notdef = std::move(r.notdef);
    made.empty = std::move(r.empty);
    made.glyphs = g.count;
    made.width = g.width;
    made.height = g.height;
    made.hastable = g.hastable;
    made.version = g.version;
    return made;
}

ConsoleImport importpsf(const std::string& path, const CodePage& page) {
    const std::vector<std::uint8_t> bytes = readfilebudgeted(path);
    return consolefont(readpsf(bytes, path), page, path);
}

namespace {

// Every glyph line of a .hex file, in file order, passed to `take(code point, bits)`; returns
// how many there were.
template <class Take>
std::size_t readhexlines(std::string_view text, const std::string& name, Take take) {
    std::size_t lineno = 0, glyphs = 0;
    auto hexdigit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineno;
        if (line.size() > kHexMaxLine)
            fail(name, "line " + std::to_string(lineno) + " is longer than " + std::to_string(kHexMaxLine) + " bytes");
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t colon = line.find(':');
        const std::string where = "line " + std::to_string(lineno);
        if (colon == std::string_view::npos || colon < 4 || colon > 6)
            fail(name, where + " is not CODEPOINT:BITS (4 to 6 hex digits, a colon, the glyph's hex digits)");
        char32_t cp = 0;
        for (char c : line.substr(0, colon)) {
            const int d = hexdigit(c);
            if (d < 0) fail(name, where + ": the code point \"" + io::printable(line.substr(0, colon)) + "\" is not hex");
            cp = cp * 16 + static_cast<char32_t>(d);
        }
        if (cp > 0x10FFFF) fail(name, where + ": code point beyond U+10FFFF");
        const std::string_view digits = line.substr(colon + 1);
        if (digits.size() != 32 && digits.size() != 64)
            fail(name, where + ": " + std::to_string(digits.size()) +
                           " hex digits; a glyph has 32 (8 x 16 pixels) or 64 (16 x 16)");
        std::vector<std::uint8_t> bits(digits.size() / 2);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            const int hi = hexdigit(digits[2 * i]), lo = hexdigit(digits[2 * i + 1]);
            if (hi < 0 || lo < 0) fail(name, where + ": the glyph's bits are not all hex digits");
            bits[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        ++glyphs;
        take(cp, std::move(bits));
    }
    return glyphs;
}

}  // namespace

ConsoleImport importhex(std::span<const std::uint8_t> raw, const std::string& name, const CodePage& page) {
    const std::vector<std::uint8_t> data = plainbytes(raw, name);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // Only the glyphs some code may show are kept: the page's characters and the notdef's.
    std::map<char32_t, std::vector<std::uint8_t>> kept;  // character -> 16 rows of 1 or 2 bytes
    auto wanted = [&](char32_t c) { return c == 0xFFFD || c == '?' || page.code(c).has_value(); };
    const std::size_t glyphs = readhexlines(text, name, [&](char32_t cp, std::vector<std::uint8_t> bits) {
        if (wanted(cp)) kept.emplace(cp, std::move(bits));  // the first glyph given a code point wins
    });
    if (glyphs == 0) fail(name, "holds no glyph lines");
    const std::vector<std::uint8_t>* notdef = nullptr;
    for (char32_t c : {char32_t{0xFFFD}, char32_t{'?'}})
        if (!notdef && kept.count(c)) notdef = &kept[c];
    std::array<Pick, 256> picks{};
    ConsoleImport r;
    int cellw = 8;
    for (int code = 0; code < 256; ++code) {
        const char32_t c = page.character(code);
        const auto it = c == kNoCharacter ? kept.end() : kept.find(c);
        const std::vector<std::uint8_t>* bits = it != kept.end() ? &it->second : notdef;
        if (!bits) {
            r.empty.push_back(code);
            continue;
        }
        if (it == kept.end()) r.notdef.push_back(code);
        const int width = bits->size() == 16 ? 8 : 16;
        cellw = std::max(cellw, width);
        picks[static_cast<std::size_t>(code)] = {bits->data(), width};
    }
    ConsoleImport made = makefont(cellw, 16, picks, consolefontname(name));
    made.notdef = std::move(r.notdef);
    made.empty = std::move(r.empty);
    made.glyphs = static_cast<int>(std::min<std::size_t>(glyphs, INT32_MAX));
    made.width = cellw;
    made.height = 16;
    made.hastable = true;
    return made;
}

ConsoleImport importhex(const std::string& path, const CodePage& page) {
    return importhex(readfilebudgeted(path), path, page);
}

std::vector<std::uint8_t> writepsf2(const Font& f, const CodePage& page) {
    if (!f.image || f.image->count() < 1) throw io::RuntimeError("the font has no glyph image to write as PSF");
    const int width = std::min(f.maxw, f.image->cellwidth());
    const int height = std::min(f.charh, f.image->cellheight());
    if (width < 1 || height < 1)
        throw io::RuntimeError("the font draws glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels (maxw and charh); a PSF glyph has at least one pixel");
    const std::size_t rowbytes = static_cast<std::size_t>((width + 7) / 8);
    const std::size_t charsize = rowbytes * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(0);    // version
    put32(32);   // header size
    put32(1);    // flags: a Unicode table follows
    put32(256);  // glyphs
    put32(static_cast<std::uint32_t>(charsize));
    put32(static_cast<std::uint32_t>(height));
    put32(static_cast<std::uint32_t>(width));
    out.reserve(out.size() + 256 * charsize + 256 * 5);
    for (int code = 0; code < 256; ++code) {
        const std::size_t start = out.size();
        out.resize(start + charsize, 0);
        if (code >= f.image->count()) continue;
        const platform::Pixmap& cell = f.image->cell(code);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((cell.getargb(x, y) >> 24) >= 128)
                    out[start + static_cast<std::size_t>(y) * rowbytes + static_cast<std::size_t>(x >> 3)] |=
                        static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    for (int code = 0; code < 256; ++code) {
        const char32_t c = page.character(code);
        // The lowest code holding a character takes it, so each character names one glyph.
        if (c != kNoCharacter && page.code(c) == code) {
            const std::string u = io::toutf8(c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                                         : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                                                          static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
            out.insert(out.end(), u.begin(), u.end());
        }
        out.push_back(0xFF);
    }
    return out;
}

namespace {

// Refuses, before any page is made, glyphs more than a Unicode font holds: their count, and
// the glyph sheets of their pages (256 cells of w x h each) against the sheet budget.
void checkunicodeglyphs(const std::string& name, std::size_t count, int w, int h) {
    if (count > kUnicodeMaxEntries)
        fail(name, "holds more than " + std::to_string(kUnicodeMaxEntries) + " glyphs, the most a Unicode font may have");
    const std::int64_t pages = static_cast<std::int64_t>((count + 255) / 256);
    if (pages * 256 * w * h > kUnicodeMaxSheetPixels)
        fail(name, std::to_string(count) + " glyphs of " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels take glyph sheets of more than the " + std::to_string(kUnicodeMaxSheetPixels) +
                       " pixels a Unicode font may hold");
}

// The notdef of a font by its characters: U+FFFD's glyph, else '?''s.
void setnotdef(UnicodeFont& f) {
    for (char32_t c : {char32_t{0xFFFD}, char32_t{'?'}})
        if (!f.notdef) f.notdef = f.glyph(c);
}

}  // namespace

ConsoleUnicode consoleunicode(const ConsoleGlyphs& g, const CodePage& page, const std::string& name) {
    checkcell(name, g.width, g.height);
    checkunicodeglyphs(name, static_cast<std::size_t>(g.count), g.width, g.height);
    ConsoleUnicode r;
    UnicodeFont& f = r.font;
    const std::u16string fname = consolefontname(name);
    auto glyph = [&](int i) { return g.bits.data() + g.glyphbytes() * static_cast<std::size_t>(i); };
    for (int first = 0; first < std::max(g.count, 1); first += 256) {
        std::array<Pick, 256> picks{};
        for (int code = 0; code < 256 && first + code < g.count; ++code)
            picks[static_cast<std::size_t>(code)] = {glyph(first + code), g.width};
        f.pages.push_back(makefont(g.width, g.height, picks, fname).font);
    }
    for (int i = 0; i < g.count; ++i) {
        const GlyphRef ref{static_cast<std::uint32_t>(i / 256), static_cast<std::uint8_t>(i % 256)};
        if (g.hastable) {
            for (char32_t c : g.chars[static_cast<std::size_t>(i)])
                if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && !f.map.emplace(c, ref).second)
                    f.further.emplace_back(c, ref);
        } else if (i < 256) {
            const char32_t c = page.character(i);
            if (c != kNoCharacter) f.map.emplace(c, ref);
        }
    }
    setnotdef(f);
    f.charh = g.height;
    f.name = io::toutf8(fname);
    r.glyphs = g.count;
    r.width = g.width;
    r.height = g.height;
    r.hastable = g.hastable;
    r.version = g.version;
    return r;
}

ConsoleUnicode importpsfunicode(const std::string& path, const CodePage& page) {
    const std::vector<std::uint8_t> bytes = readfilebudgeted(path);
    return consoleunicode(readpsf(bytes, path), page, path);
}

ConsoleUnicode importhexunicode(std::span<const std::uint8_t> raw, const std::string& name) {
    const std::vector<std::uint8_t> data = plainbytes(raw, name);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::map<char32_t, std::vector<std::uint8_t>> glyphs;
    const std::size_t lines = readhexlines(text, name, [&](char32_t cp, std::vector<std::uint8_t> bits) {
        glyphs.emplace(cp, std::move(bits));  // the first glyph given a code point wins
    });
    if (lines == 0) fail(name, "holds no glyph lines");
    checkunicodeglyphs(name, glyphs.size(), 16, 16);
    ConsoleUnicode r;
    UnicodeFont& f = r.font;
    const std::u16string fname = consolefontname(name);
    int widest = 8;
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        std::array<Pick, 256> picks{};
        int cellw = 8;
        const auto pagestart = it;
        for (int code = 0; code < 256 && it != glyphs.end(); ++code, ++it) {
            const int width = it->second.size() == 16 ? 8 : 16;
            cellw = std::max(cellw, width);
            picks[static_cast<std::size_t>(code)] = {it->second.data(), width};
        }
        const auto page = static_cast<std::uint32_t>(f.pages.size());
        int code = 0;
        for (auto k = pagestart; k != it; ++k, ++code) f.map.emplace(k->first, GlyphRef{page, static_cast<std::uint8_t>(code)});
        f.pages.push_back(makefont(cellw, 16, picks, fname).font);
        widest = std::max(widest, cellw);
    }
    setnotdef(f);
    f.charh = 16;
    f.name = io::toutf8(fname);
    r.glyphs = static_cast<int>(std::min<std::size_t>(lines, INT32_MAX));
    r.width = widest;
    r.height = 16;
    r.hastable = true;
    return r;
}

ConsoleUnicode importhexunicode(const std::string& path) { return importhexunicode(readfilebudgeted(path), path); }

std::vector<std::uint8_t> writepsf2(const UnicodeFont& f) {
    if (f.pages.empty() || !f.pages[0] || !f.pages[0]->image) throw io::RuntimeError("the font has no pages to write as PSF");
    const Font& first = *f.pages[0];
    const int width = std::min(first.maxw, first.image->cellwidth());
    const int height = std::min(first.charh, first.image->cellheight());
    if (width < 1 || height < 1)
        throw io::RuntimeError("the font draws glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels (maxw and charh); a PSF glyph has at least one pixel");
    if (f.pages.size() * 256 > static_cast<std::size_t>(kConsoleMaxGlyphs))
        throw io::RuntimeError("the font's " + std::to_string(f.pages.size()) + " pages hold more than the " +
                               std::to_string(kConsoleMaxGlyphs) + " glyphs a PSF may have");
    const std::size_t rowbytes = static_cast<std::size_t>((width + 7) / 8);
    const std::size_t charsize = rowbytes * static_cast<std::size_t>(height);
    // Each glyph's characters, in order of code point.
    std::vector<std::vector<char32_t>> chars(f.pages.size() * 256);
    for (const auto& [c, g] : f.map)
        if (g.page < f.pages.size()) chars[g.page * 256u + g.code].push_back(c);
    for (const auto& [c, g] : f.further)
        if (g.page < f.pages.size()) chars[g.page * 256u + g.code].push_back(c);
    for (auto& list : chars) std::sort(list.begin(), list.end());
    std::vector<std::uint8_t> glyphs;
    glyphs.reserve(chars.size() * charsize);
    std::size_t count = 0;  // one past the last glyph with pixels or characters
    for (std::size_t p = 0; p < f.pages.size(); ++p) {
        const Font& page = *f.pages[p];
        for (int code = 0; code < 256; ++code) {
            const std::size_t start = glyphs.size();
            glyphs.resize(start + charsize, 0);
            bool ink = false;
            if (page.image && code < page.image->count()) {
                const platform::Pixmap& cell = page.image->cell(code);
                const int w = std::min({width, page.maxw, cell.width()}), h = std::min({height, page.charh, cell.height()});
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if ((cell.getargb(x, y) >> 24) >= 128) {
                            glyphs[start + static_cast<std::size_t>(y) * rowbytes + static_cast<std::size_t>(x >> 3)] |=
                                static_cast<std::uint8_t>(0x80 >> (x & 7));
                            ink = true;
                        }
            }
            const std::size_t index = p * 256 + static_cast<std::size_t>(code);
            const bool isnotdef = f.notdef && f.notdef->page * 256u + f.notdef->code == index;
            if (ink || !chars[index].empty() || isnotdef || p + 1 < f.pages.size()) count = index + 1;
        }
    }
    count = std::max<std::size_t>(count, 1);
    std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(0);    // version
    put32(32);   // header size
    put32(1);    // flags: a Unicode table follows
    put32(static_cast<std::uint32_t>(count));
    put32(static_cast<std::uint32_t>(charsize));
    put32(static_cast<std::uint32_t>(height));
    put32(static_cast<std::uint32_t>(width));
    out.insert(out.end(), glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(count * charsize));
    for (std::size_t i = 0; i < count; ++i) {
        for (char32_t c : chars[i]) {
            const std::string u = io::toutf8(c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                                         : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                                                          static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
            out.insert(out.end(), u.begin(), u.end());
        }
        out.push_back(0xFF);
    }
    return out;
}

}  // namespace font
