// Fonts beyond 256 glyphs: the ".uift" file form read back and refused when hostile, UTF-8
// text laid out and drawn across pages, and console fonts imported and written whole.
#include <gtest/gtest.h>

#include <font/codepage.h>
#include <font/console.h>
#include <font/unicodefont.h>
#include <io/error.h>
#include <pixel/composite.h>

#include "fixtures.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using font::GlyphRef;
using font::UnicodeFont;

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Two pages: Latin on page 0 (5-pixel advances, 6 x 8 cells), Cyrillic on page 1 (7-pixel
// advances, 8 x 8 cells). A and Cyrillic А share one glyph; '?' is the notdef.
UnicodeFont twoscripts() {
    UnicodeFont f;
    f.pages.push_back(fonttest::makefont(6, 8, 5));
    f.pages.push_back(fonttest::makefont(8, 8, 7));
    for (char32_t c = 0x20; c < 0x7F; ++c) f.map[c] = GlyphRef{0, static_cast<std::uint8_t>(c)};
    for (char32_t c = 0x431; c <= 0x44F; ++c) f.map[c] = GlyphRef{1, static_cast<std::uint8_t>(c - 0x400)};
    f.map[0x410] = f.map[U'A'];  // Cyrillic А is Latin A's glyph
    f.notdef = f.map[U'?'];
    f.further = {{U's', GlyphRef{1, 5}}};  // a second glyph listed for 's'
    f.charh = 8;
    f.hspacing = 1;
    f.vspacing = 2;
    f.name = "Zwei Schriften \xD0\x9A";  // UTF-8, beyond Latin-1
    f.author = "tests";
    return f;
}

void expectsamefont(const UnicodeFont& a, const UnicodeFont& b) {
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.notdef, b.notdef);
    EXPECT_EQ(a.further, b.further);
    EXPECT_EQ(a.charh, b.charh);
    EXPECT_EQ(a.hspacing, b.hspacing);
    EXPECT_EQ(a.vspacing, b.vspacing);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.author, b.author);
    ASSERT_EQ(a.pages.size(), b.pages.size());
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
        const font::Font &x = *a.pages[p], &y = *b.pages[p];
        EXPECT_EQ(x.charw, y.charw);
        EXPECT_EQ(x.charh, y.charh);
        EXPECT_EQ(x.maxw, y.maxw);
        ASSERT_EQ(x.image->cellwidth(), y.image->cellwidth());
        ASSERT_EQ(x.image->cellheight(), y.image->cellheight());
        for (int c = 0; c < 256; ++c)
            for (int j = 0; j < x.image->cellwidth(); ++j)
                for (int k = 0; k < x.image->cellheight(); ++k)
                    ASSERT_EQ(x.image->cell(c).getargb(j, k), y.image->cell(c).getargb(j, k))
                        << "page " << p << " cell " << c << " at " << j << "," << k;
    }
}

std::string tempfile(const char* tag) {
    return (std::filesystem::temp_directory_path() /
            ("tessavo-uift-" + std::to_string(::getpid()) + "-" + tag))
        .string();
}

TEST(UnicodeFontFile, RoundTripsPagesMapAliasesAndNames) {
    const UnicodeFont f = twoscripts();
    const Bytes b = f.bytes();
    ASSERT_TRUE(UnicodeFont::ismagic(b));
    expectsamefont(f, UnicodeFont::read(b, "mem"));
    // Through a file, written atomically (no staging file left beside it).
    const std::string path = tempfile("roundtrip.uift");
    f.write(path);
    expectsamefont(f, UnicodeFont::read(path));
    std::size_t beside = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (e.path().filename().string().rfind("tessavo-uift-" + std::to_string(::getpid()), 0) == 0) ++beside;
    EXPECT_EQ(beside, 1u);
    std::filesystem::remove(path);
    // The alias is one glyph reached twice.
    EXPECT_EQ(f.glyphcount(), f.map.size() - 1);
}

TEST(UnicodeFontFile, HostileFilesAreRefusedWithTheirReason) {
    const Bytes good = twoscripts().bytes();
    // Offsets of the header fields and of the first map entry.
    constexpr std::size_t kPages = 8, kEntries = 12, kNotdef = 28, kName = 32;
    const std::uint32_t namelen = 17;  // "Zwei Schriften К" in UTF-8
    const std::size_t author = kName + 4 + namelen;
    const std::size_t entry0 = author + 4 + 5;
    const std::size_t entries = twoscripts().map.size();
    const std::size_t further = entry0 + 8 * entries;
    const std::size_t page0 = further + 4 + 8;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bad magic", [](Bytes& b) { b[0] = 'x'; }, "no \"uift\" magic"},
        {"empty", [](Bytes& b) { b.clear(); }, "no \"uift\" magic"},
        {"version 2", [](Bytes& b) { set32(b, 4, 2); }, "version 2"},
        {"no pages", [](Bytes& b) { set32(b, kPages, 0); }, "0 pages"},
        {"too many pages", [](Bytes& b) { set32(b, kPages, font::kUnicodeMaxPages + 1); }, "4353 pages"},
        {"too many entries", [](Bytes& b) { set32(b, kEntries, font::kUnicodeMaxEntries + 1); }, "map entries, more than"},
        {"entries past the end", [](Bytes& b) { set32(b, kEntries, 1000000); }, "cut short in the character map"},
        {"notdef off the pages", [](Bytes& b) { set32(b, kNotdef, 5 * 256); }, "notdef glyph is on page 5"},
        {"name too long", [](Bytes& b) { set32(b, kName, font::kUnicodeMaxName + 1); }, "a name of 1025 bytes"},
        {"name past the end", [](Bytes& b) { set32(b, kName, 1000); b.resize(kName + 40); }, "cut short in the names"},
        {"code point beyond Unicode", [&](Bytes& b) { set32(b, entry0, 0x110000); }, "U+110000 is not a Unicode character"},
        {"surrogate", [&](Bytes& b) { set32(b, entry0, 0xD800); }, "U+D800 is not a Unicode character"},
        {"out of order", [&](Bytes& b) { set32(b, entry0 + 8, 0x10); }, "U+0010 does not follow U+0020"},
        {"entry off the pages", [&](Bytes& b) { set32(b, entry0 + 4, 2 * 256); }, "maps to page 2 of 2"},
        {"further listing off the pages", [&](Bytes& b) { set32(b, further + 8, 7 * 256); }, "U+0073 is listed on page 7"},
        {"further listings past the end", [&](Bytes& b) { set32(b, further, 5000); }, "cut short in the further listings"},
        {"page cut short", [](Bytes& b) { b.resize(b.size() - 10); }, "cut short in a page"},
        {"page length past the end", [&](Bytes& b) { set32(b, page0, 0x7FFFFFFF); }, "cut short in a page"},
        {"page not an .ift", [&](Bytes& b) { b[page0 + 4] = 'x'; }, "page 0 is not an .ift font"},
        {"sheet past the page budget", [&](Bytes& b) { set32(b, page0 + 4 + 24, 0x00000100); },
         "page 0's glyph sheet of"},
        {"bytes after the last page", [](Bytes& b) { b.push_back(0); }, "1 bytes after the last page"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.spoil(b);
        try {
            UnicodeFont::read(b, "hostile.uift");
            ADD_FAILURE() << c.what << ": read";
        } catch (const io::RuntimeError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("hostile.uift: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(UnicodeFontFile, FontsThatBreakTheRulesAreNotWritten) {
    struct Case {
        const char* what;
        std::function<void(UnicodeFont&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no pages", [](UnicodeFont& f) { f.pages.clear(); }, "at least one page"},
        {"page without image", [](UnicodeFont& f) { f.pages[1] = std::make_shared<font::Font>(); }, "page 1 has no glyph image"},
        {"entry off the pages", [](UnicodeFont& f) { f.map[U'x'] = GlyphRef{2, 0}; }, "U+0078 maps to page 2 of 2"},
        {"surrogate", [](UnicodeFont& f) { f.map[0xDFFF] = GlyphRef{0, 0}; }, "U+DFFF is not a Unicode character"},
        {"notdef off the pages", [](UnicodeFont& f) { f.notdef = GlyphRef{9, 0}; }, "notdef glyph is on page 9"},
        {"long author", [](UnicodeFont& f) { f.author.assign(2000, 'a'); }, "longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        UnicodeFont f = twoscripts();
        c.spoil(f);
        try {
            f.bytes();
            ADD_FAILURE() << c.what << ": written";
        } catch (const io::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// --- layout ---

TEST(UnicodeLayout, OnePageFontLaysOutAsTheCodeUnitsDo) {
    // A one-page font whose codes are their own characters: every option gives the layout
    // the 256-code layout gives the same text.
    auto page = fonttest::makefont(6, 8, 5, 1, 2);
    for (int c = 0; c < 256; ++c) page->charw[static_cast<std::size_t>(c)] = 2 + c % 7;
    std::array<char32_t, 256> codes{};
    for (int c = 0; c < 256; ++c) codes[static_cast<std::size_t>(c)] = static_cast<char32_t>(c);
    const UnicodeFont uf = UnicodeFont::frompage(page, codes);
    const std::string text = "The quick brown fox\njumps over  the lazy dog;\r\rpack my box";
    std::vector<font::TextOptions> options(8);
    options[1].wrapwidth = 40;
    options[2].wrapwidth = 40;
    options[2].wrap = font::Wrap::words;
    options[3].wrapwidth = 60;
    options[3].align = font::Align::right;
    options[4].wrapwidth = 0;
    options[4].align = font::Align::center;
    options[5].wrapwidth = 50;
    options[5].maxheight = 25;
    options[6].maxchars = 23;
    options[7].scalex = 1.5f;
    options[7].scaley = 0.75f;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const font::TextLayout want = font::layouttext(*page, std::u16string(text.begin(), text.end()), options[i]);
        const font::UnicodeLayout got = font::layoutunicode(uf, text, options[i]);
        EXPECT_EQ(got.size, want.size) << "options " << i;
        EXPECT_EQ(got.glyphx, want.glyphx) << "options " << i;
        ASSERT_EQ(got.lines.size(), want.lines.size()) << "options " << i;
        for (std::size_t k = 0; k < got.lines.size(); ++k) {
            EXPECT_EQ(got.lines[k].t, std::u32string(want.lines[k].t.begin(), want.lines[k].t.end())) << i << "/" << k;
            EXPECT_EQ(got.lines[k].l, want.lines[k].l) << i << "/" << k;
            EXPECT_EQ(got.lines[k].y, want.lines[k].y) << i << "/" << k;
            EXPECT_EQ(got.lines[k].left, want.lines[k].left) << i << "/" << k;
        }
        EXPECT_EQ(got.missing, 0u);
    }
}

TEST(UnicodeLayout, TwoScriptsInOneStringTakeEachPagesAdvances) {
    const UnicodeFont f = twoscripts();
    // "Hi мир": H i (5 + 1 each), space, м и р (7 + 1 each), less the last spacing.
    const font::UnicodeLayout one = font::layoutunicode(f, "Hi \xD0\xBC\xD0\xB8\xD1\x80");
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.size.x, 3 * 6 + 3 * 8 - 1);
    EXPECT_EQ(one.size.y, 6);  // the last line's vspacing left out, as layouttext does
    EXPECT_EQ(one.size.z, 6);  // characters, not bytes
    EXPECT_EQ(one.glyphx, (std::vector<std::int32_t>{0, 6, 12, 18, 26, 34}));
    // Line feed and carriage return break; U+00FF and U+0085 do not.
    const font::UnicodeLayout lines = font::layoutunicode(f, "A\r\n\xD0\x90\xC3\xBF\xC2\x85");
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[2].t, U"\u0410\u00FF\u0085");
    EXPECT_EQ(lines.lines[2].y, 20);
    EXPECT_EQ(lines.size.y, 26);
    // ÿ and U+0085 are missing: counted, listed once each, drawn as the notdef ('?', 5 wide).
    EXPECT_EQ(lines.missing, 2u);
    EXPECT_EQ(lines.missingset, (std::vector<char32_t>{0xFF, 0x85}));
    EXPECT_EQ(lines.lines[2].l, 3 * 6 - 1);
    // Word wrap at a width that holds "Hi" but not "Hi мир".
    font::TextOptions o;
    o.wrapwidth = 30;
    o.wrap = font::Wrap::words;
    const font::UnicodeLayout wrapped = font::layoutunicode(f, "Hi \xD0\xBC\xD0\xB8\xD1\x80", o);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    EXPECT_EQ(wrapped.lines[0].t, U"Hi");
    EXPECT_EQ(wrapped.lines[1].t, U"\u043C\u0438\u0440");
    // A character limit counts characters.
    o = {};
    o.maxchars = 4;
    EXPECT_EQ(font::layoutunicode(f, "\xD0\xBC\xD0\xB8\xD1\x80\xD0\xBC\xD0\xB8", o).lines[0].t.size(), 4u);
    // Bytes that are not UTF-8 are U+FFFD: missing, shown as the notdef.
    const font::UnicodeLayout bad = font::layoutunicode(f, "a\xFF" "b");
    EXPECT_EQ(bad.missingset, (std::vector<char32_t>{0xFFFD}));
    EXPECT_EQ(bad.size.x, 3 * 6 - 1);
}

TEST(UnicodeLayout, WithoutNotdefMissingCharactersTakeNoWidth) {
    UnicodeFont f = twoscripts();
    f.notdef.reset();
    const font::UnicodeLayout l = font::layoutunicode(f, "a\xE4\xB8\x96" "b");  // a 世 b
    EXPECT_EQ(l.missing, 1u);
    EXPECT_EQ(l.size.x, 6 + 1 + 5);  // the spacing after it stays, as for a code of width 0
    EXPECT_EQ(font::layoutunicode(UnicodeFont{}, "abc").size, (geom::Vector{0, 0, 0}));
}

TEST(UnicodeDraw, EachGlyphComesFromItsPage) {
    const UnicodeFont f = twoscripts();
    const font::UnicodePicture pic = font::unicodepicture(f, "A\xD0\xB1?", {});  // A б ?
    // The picture holds all ink: the Cyrillic cell is 8 wide though its advance is 7.
    EXPECT_EQ(pic.width, 6 + 8 + 6);
    EXPECT_EQ(pic.height, 8);
    const platform::Pixmap img = font::renderunicode(f, pic, pic.width, pic.height, 0, pixel::Blend{});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(img.getargb(x, y), fonttest::cellpixel('A', x, y)) << x << "," << y;
        // б is code 0x31 of page 1, drawn at 6; the '?' at 14 overdraws its last column.
        for (int x = 0; x < 8; ++x)
            if (6 + x < 14) {
                EXPECT_EQ(img.getargb(6 + x, y), fonttest::cellpixel(0x31, x, y)) << x << "," << y;
            }
        for (int x = 0; x < 6; ++x) EXPECT_EQ(img.getargb(14 + x, y), fonttest::cellpixel('?', x, y)) << x << "," << y;
    }
}

// --- console fonts, whole ---

std::uint8_t fixturerow(int g, int y) { return static_cast<std::uint8_t>((g * 7 + y * 13 + 1) & 0xFF); }

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
        s += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    else
        s += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return s;
}

// A PSF2 of `count` 8 x 12 glyphs with a Unicode table (`table[g]` the characters of glyph g).
Bytes makepsf2(int count, const std::vector<std::vector<char32_t>>& table) {
    Bytes b = {0x72, 0xB5, 0x4A, 0x86};
    for (std::uint32_t v : {0u, 32u, table.empty() ? 0u : 1u, static_cast<std::uint32_t>(count), 12u, 12u, 8u}) put32(b, v);
    for (int g = 0; g < count; ++g)
        for (int y = 0; y < 12; ++y) b.push_back(fixturerow(g, y));
    if (!table.empty())
        for (int g = 0; g < count; ++g) {
            for (char32_t c : table[static_cast<std::size_t>(g)]) {
                const std::string s = utf8(c);
                b.insert(b.end(), s.begin(), s.end());
            }
            b.push_back(0xFF);
        }
    return b;
}

TEST(ConsoleUnicode, FiveHundredTwelveGlyphsAndTheWholeTableRoundTrip) {
    // Glyph g holds character 0x100 + g, glyphs divisible by 3 an alias beyond the BMP too,
    // glyph 511 U+FFFD (the notdef).
    std::vector<std::vector<char32_t>> table(512);
    for (int g = 0; g < 512; ++g) {
        table[static_cast<std::size_t>(g)].push_back(0x100 + static_cast<char32_t>(g));
        if (g % 3 == 0) table[static_cast<std::size_t>(g)].push_back(0x10000 + static_cast<char32_t>(g));
    }
    table[511] = {0xFFFD};
    const Bytes psf = makepsf2(512, table);
    const font::ConsoleGlyphs in = font::readpsf(psf, "f.psf");
    const font::ConsoleUnicode u = font::consoleunicode(in, font::CodePage(), "f.psf");
    EXPECT_EQ(u.font.pages.size(), 2u);
    EXPECT_EQ(u.glyphs, 512);
    EXPECT_EQ(u.font.glyphcount(), 512u);
    EXPECT_EQ(u.font.notdef, (GlyphRef{1, 255}));
    EXPECT_EQ(u.font.glyph(0x100 + 300), (GlyphRef{1, 44}));
    EXPECT_EQ(u.font.glyph(0x10000 + 300), (GlyphRef{1, 44}));
    // Out as PSF2: the same bytes of glyphs, every glyph's characters.
    const font::ConsoleGlyphs out = font::readpsf(font::writepsf2(u.font), "out.psf");
    EXPECT_EQ(out.count, 512);
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 12);
    EXPECT_EQ(out.bits, in.bits);
    for (int g = 0; g < 512; ++g) {
        std::vector<char32_t> want = table[static_cast<std::size_t>(g)];
        std::sort(want.begin(), want.end());
        EXPECT_EQ(out.chars[static_cast<std::size_t>(g)], want) << "glyph " << g;
    }
    // And through the file form.
    const UnicodeFont back = UnicodeFont::read(u.font.bytes(), "mem");
    EXPECT_EQ(font::readpsf(font::writepsf2(back), "again.psf").bits, in.bits);
}

TEST(ConsoleUnicode, WithoutATableGlyphsTakeThePagesCharactersAndAllAreKept) {
    const Bytes psf = makepsf2(300, {});
    const font::ConsoleUnicode u = font::consoleunicode(font::readpsf(psf, "t.psf"), font::CodePage("cp437"), "t.psf");
    EXPECT_EQ(u.font.pages.size(), 2u);
    EXPECT_EQ(u.font.glyph(U'\u2554'), (GlyphRef{0, 201}));  // cp437's ╔
    EXPECT_FALSE(u.font.glyph(U'\u00C0'));  // not in cp437
    // Glyphs 256..299 stay on page 1, so the PSF2 written keeps all 300.
    const font::ConsoleGlyphs out = font::readpsf(font::writepsf2(u.font), "out.psf");
    EXPECT_EQ(out.count, 300);
    EXPECT_EQ(out.bits, font::readpsf(psf, "t.psf").bits);
}

TEST(ConsoleUnicode, HexFontKeepsEveryGlyphAtItsWidth) {
    std::string hex = "# comment\n";
    const std::vector<char32_t> points = {0x41, 0x4E16, 0xFFFD, 0x1F600};
    for (char32_t cp : points) {
        char head[16];
        std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(cp));
        hex += head;
        const int bytes = cp == 0x41 ? 16 : 32;
        for (int i = 0; i < bytes; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", fixturerow(static_cast<int>(cp & 0xFF), i));
            hex += two;
        }
        hex += "\n";
    }
    const font::ConsoleUnicode u =
        font::importhexunicode(Bytes(hex.begin(), hex.end()), "t.hex");
    EXPECT_EQ(u.glyphs, 4);
    EXPECT_EQ(u.font.map.size(), 4u);
    EXPECT_EQ(u.font.advance(U'A'), 8);
    EXPECT_EQ(u.font.advance(U'\u4E16'), 16);
    EXPECT_EQ(u.font.advance(U'\U0001F600'), 16);
    EXPECT_EQ(u.font.notdef, u.font.glyph(0xFFFD));
    const font::UnicodeLayout l = font::layoutunicode(u.font, "A\xE4\xB8\x96\xF0\x9F\x98\x80z");
    EXPECT_EQ(l.size.x, 8 + 16 + 16 + 16);
    EXPECT_EQ(l.missingset, (std::vector<char32_t>{U'z'}));
    // Row 3 of 世: bytes 6 and 7 of its bits, the leftmost pixel in the high bit.
    const GlyphRef g = *u.font.glyph(0x4E16);
    const platform::Pixmap& cell = u.font.pages[g.page]->image->cell(g.code);
    for (int x = 0; x < 16; ++x) {
        const std::uint8_t byte = fixturerow(0x16, 6 + x / 8);
        EXPECT_EQ((cell.getargb(x, 3) >> 24) != 0, ((byte >> (7 - x % 8)) & 1) != 0) << x;
    }
}

// --- the system's own fonts, when installed (reported, not failed, when absent) ---

TEST(ConsoleUnicode, SystemFontsKeepEveryMapping) {
    const std::string terminus = "/usr/share/consolefonts/Lat2-Terminus16.psf.gz";
    if (std::filesystem::exists(terminus)) {
        const font::ConsoleUnicode u = font::importpsfunicode(terminus, font::CodePage());
        gzFile z = gzopen(terminus.c_str(), "rb");
        ASSERT_NE(z, nullptr);
        Bytes raw;
        char buf[65536];
        for (int n; (n = gzread(z, buf, sizeof buf)) > 0;) raw.insert(raw.end(), buf, buf + n);
        gzclose(z);
        const font::ConsoleGlyphs g = font::readpsf(raw, terminus);
        std::size_t mappings = 0;
        for (const auto& chars : g.chars) mappings += chars.size();
        EXPECT_EQ(u.font.map.size() + u.font.further.size(), mappings);
        EXPECT_EQ(u.font.pages.size(), static_cast<std::size_t>((g.count + 255) / 256));
        const font::ConsoleGlyphs back = font::readpsf(font::writepsf2(u.font), "back.psf");
        EXPECT_EQ(back.bits, g.bits);
        std::size_t written = 0;
        for (const auto& chars : back.chars) written += chars.size();
        EXPECT_EQ(written, mappings);
        std::cout << "Lat2-Terminus16: " << g.count << " glyphs, " << mappings << " mappings kept\n";
    } else {
        std::cout << "report: " << terminus << " not installed\n";
    }
    const std::string unifont = "/usr/share/unifont/unifont.hex";
    if (std::filesystem::exists(unifont)) {
        const font::ConsoleUnicode u = font::importhexunicode(unifont);
        EXPECT_EQ(u.font.map.size(), static_cast<std::size_t>(u.glyphs));
        const font::UnicodeLayout l = font::layoutunicode(u.font, "Hello, \xE4\xB8\x96\xE7\x95\x8C \xD0\xBC\xD0\xB8\xD1\x80");
        EXPECT_EQ(l.missing, 0u);
        EXPECT_EQ(l.size.x, 7 * 8 + 2 * 16 + 8 + 3 * 8);
        std::cout << "unifont.hex: " << u.glyphs << " glyphs on " << u.font.pages.size() << " pages\n";
    } else {
        std::cout << "report: " << unifont << " not installed\n";
    }
}

}  // namespace

namespace {

// The fuzz corpus's file-form seeds (after the target's selector byte): the good ones read
// with their map and notdef, the lying one is refused.
TEST(UnicodeFontFile, CorpusSeedsReadOrAreRefused) {
    const auto seed = [](const char* name) {
        std::ifstream in(std::string(TESSAVO_SOURCE_DIR) + "/fuzz/corpus/unicode_read/" + name, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(b.empty()) << name;
        return b.empty() ? b : Bytes(b.begin() + 1, b.end());
    };
    const UnicodeFont small = UnicodeFont::read(seed("uift_small"), "uift_small");
    EXPECT_EQ(small.glyph(0x410), (GlyphRef{0, 'A'}));
    EXPECT_EQ(small.notdef, (GlyphRef{0, '?'}));
    EXPECT_EQ(small.further.size(), 1u);
    const UnicodeFont two = UnicodeFont::read(seed("uift_two_pages"), "uift_two_pages");
    EXPECT_EQ(two.pages.size(), 2u);
    EXPECT_EQ(two.glyph(0x1F600), (GlyphRef{1, 1}));
    EXPECT_THROW(UnicodeFont::read(seed("uift_lying_pages"), "uift_lying_pages"), io::RuntimeError);
}

}  // namespace

// --- typefaces, every character ---
#include <font/import.h>

namespace {

// A BDF of 8 x 8 glyphs under `registry`-`encoding` holding the codes given, each glyph a
// different row pattern (row y of the glyph for the k-th code is k + y + 1).
std::string charsetbdf(const std::string& registry, const std::string& encoding, const std::vector<unsigned>& codes,
                       bool defaultchar = false) {
    std::string s = "STARTFONT 2.1\nFONT -fixture-cs-medium-r-normal--8-80-75-75-c-80-" + registry + "-" + encoding +
                    "\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES " + std::to_string(defaultchar ? 6 : 5) +
                    "\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\nCHARSET_REGISTRY \"" + registry +
                    "\"\nCHARSET_ENCODING \"" + encoding + "\"\n" +
                    (defaultchar ? "DEFAULT_CHAR " + std::to_string(codes[0]) + "\n" : std::string()) +
                    "ENDPROPERTIES\nCHARS " + std::to_string(codes.size()) + "\n";
    for (std::size_t k = 0; k < codes.size(); ++k) {
        s += "STARTCHAR c" + std::to_string(codes[k]) + "\nENCODING " + std::to_string(codes[k]) +
             "\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n";
        for (int y = 0; y < 8; ++y) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>((k + static_cast<std::size_t>(y) + 1) & 0xFF));
            s += two;
            s += "\n";
        }
        s += "ENDCHAR\n";
    }
    return s + "ENDFONT\n";
}

TEST(UnicodeImport, CharsetsBecomeCharactersThroughIconv) {
    struct Case {
        const char* registry;
        const char* encoding;
        std::vector<unsigned> codes;
        std::vector<char32_t> chars;
    };
    const std::vector<Case> cases = {
        {"GB2312.1980", "0", {0x3021, 0x2121}, {0x554A, 0x3000}},        // 啊, ideographic space
        {"JISX0208.1983", "0", {0x2422, 0x3021}, {0x3042, 0x4E9C}},      // あ, 亜
        {"KSC5601.1987", "0", {0x3021}, {0xAC00}},                       // 가
        {"JISX0201.1976", "0", {0x41, 0xB1}, {U'A', 0xFF71}},            // A, halfwidth ｱ
        {"KOI8", "R", {0xC1, 0xFF}, {0x0430, 0x042A}},                   // а, Ъ
        {"ISO10646", "1", {0x4E16, 0x1F600}, {0x4E16, 0x1F600}},         // as they are
        {"misc", "fontspecific", {0x00, 0x941}, {0xF0000, 0xF0941}},     // the Private Use Area
    };
    const std::string path = tempfile("charset.bdf");
    for (const Case& c : cases) {
        {
            std::ofstream out(path, std::ios::binary);
            out << charsetbdf(c.registry, c.encoding, c.codes);
        }
        font::ImportOptions o;
        o.size = 8;
        o.render = font::ImportOptions::Render::mono;
        const font::UnicodeImport r = font::importunicodefont(path, o);
        ASSERT_EQ(r.font.map.size(), c.chars.size()) << c.registry;
        for (std::size_t k = 0; k < c.chars.size(); ++k) {
            const std::optional<GlyphRef> g = r.font.glyph(c.chars[k]);
            ASSERT_TRUE(g) << c.registry << " " << std::hex << static_cast<unsigned>(c.chars[k]);
            // Its glyph is the k-th of the file: row y holds k + y + 1 (in code order).
            const std::size_t order = static_cast<std::size_t>(
                std::distance(c.codes.begin(), std::find(c.codes.begin(), c.codes.end(), c.codes[k])));
            const platform::Pixmap& cell = r.font.pages[g->page]->image->cell(g->code);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const unsigned row = static_cast<unsigned>((order + static_cast<std::size_t>(y) + 1) & 0xFF);
                    EXPECT_EQ((cell.getargb(x, y) >> 24) != 0, ((row >> (7 - x)) & 1) != 0)
                        << c.registry << " char " << k << " at " << x << "," << y;
                }
        }
        EXPECT_EQ(r.privateuse, std::string(c.encoding) == "fontspecific") << c.registry;
        EXPECT_TRUE(r.drawnnotdef) << c.registry;  // no DEFAULT_CHAR: the drawn box
        EXPECT_TRUE(r.font.notdef) << c.registry;
    }
    std::filesystem::remove(path);
}

TEST(UnicodeImport, ARangeKeepsOnlyItsCharactersAndAliasesShareAGlyph) {
    const std::string path = tempfile("range.bdf");
    {
        std::ofstream out(path, std::ios::binary);
        out << charsetbdf("ISO10646", "1", {0x41, 0x42, 0x410, 0x4E16}, true);
    }
    font::ImportOptions o;
    o.size = 8;
    const font::UnicodeImport all = font::importunicodefont(path, o);
    EXPECT_EQ(all.font.map.size(), 4u);
    EXPECT_FALSE(all.drawnnotdef);  // DEFAULT_CHAR names A
    const font::UnicodeImport some = font::importunicodefont(path, o, 0x400, 0x4FF);
    EXPECT_EQ(some.font.map.size(), 1u);
    EXPECT_TRUE(some.font.glyph(0x410));
    EXPECT_THROW(font::importunicodefont(path, o, 0x3000, 0x3001), io::RuntimeError);  // nothing in range
    EXPECT_THROW(font::importunicodefont(path, o, 5, 4), io::RuntimeError);
    std::filesystem::remove(path);
}

// The CJK fonts of xfonts-base, when installed (reported when absent): every character of
// each, text in its script with nothing missing.
TEST(UnicodeImport, XfontsBaseCjkFontsKeepEveryCharacter) {
    struct Case {
        const char* file;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"/usr/share/fonts/X11/misc/gb16fs.pcf.gz", "\xE4\xB8\xAD\xE6\x96\x87"},            // 中文
        {"/usr/share/fonts/X11/misc/jiskan16.pcf.gz", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
        {"/usr/share/fonts/X11/misc/hanglg16.pcf.gz", "\xED\x95\x9C\xEA\xB8\x80"},          // 한글
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.file)) {
            std::cout << "report: " << c.file << " not installed\n";
            continue;
        }
        font::ImportOptions o;
        o.size = 16;
        o.timebudget = std::chrono::milliseconds(60000);
        const font::UnicodeImport r = font::importunicodefont(c.file, o);
        EXPECT_GT(r.font.map.size(), 2000u) << c.file;
        const font::UnicodeLayout l = font::layoutunicode(r.font, c.text);
        EXPECT_EQ(l.missing, 0u) << c.file;
        std::cout << c.file << ": " << r.font.map.size() << " characters, charset " << r.charset << ", " << r.unmapped
                  << " codes unmapped\n";
    }
}

}  // namespace

// --- BDF out ---
#include <font/bdf.h>

namespace {

std::string writetemp(const std::string& name, const std::string& text) {
    const std::string path = tempfile(name.c_str());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(UnicodeBdf, BdfToFontToBdfKeepsBitmapsAndMetrics) {
    const std::vector<unsigned> codes = {0x41, 0x410, 0x4E16, 0x1F600, 0xFFFD};
    const std::string in = writetemp("in.bdf", charsetbdf("ISO10646", "1", codes, true));
    font::ImportOptions o;
    o.size = 8;
    o.name = u"Fixture";  // the name as given, not the face's family and size again
    const font::UnicodeFont a = font::importunicodefont(in, o).font;
    EXPECT_EQ(a.notdef, a.glyph(U'A'));  // DEFAULT_CHAR's glyph, shared
    const std::string bdf = font::writebdf(a);
    EXPECT_NE(bdf.find("DEFAULT_CHAR 65\n"), std::string::npos);  // DEFAULT_CHAR named A
    const std::string out = writetemp("out.bdf", bdf);
    const font::UnicodeFont b = font::importunicodefont(out, o).font;
    ASSERT_EQ(a.map.size(), b.map.size());
    for (const auto& [c, g] : a.map) {
        const auto h = b.glyph(c);
        ASSERT_TRUE(h) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(a.advance(c), b.advance(c));
        const platform::Pixmap &x = a.pages[g.page]->image->cell(g.code), &y = b.pages[h->page]->image->cell(h->code);
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j) EXPECT_EQ(x.getargb(j, k) >> 31, y.getargb(j, k) >> 31) << std::hex << static_cast<unsigned>(c);
    }
    // Written again, the same text.
    EXPECT_EQ(font::writebdf(b), bdf);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

TEST(UnicodeBdf, Bdf2psfReadsTheSameGlyphsAsThePsfExport) {
    if (std::system("command -v bdf2psf >/dev/null 2>&1") != 0) GTEST_SKIP() << "bdf2psf (Debian bdf2psf) is not installed";
    // 512 glyphs of 8 x 12 with a character each, beyond 256.
    std::vector<std::vector<char32_t>> table(512);
    for (int g = 0; g < 512; ++g) table[static_cast<std::size_t>(g)] = {0x100 + static_cast<char32_t>(g)};
    const UnicodeFont f = font::consoleunicode(font::readpsf(makepsf2(512, table), "f.psf"), font::CodePage(), "f.psf").font;
    const std::string bdf = writetemp("f.bdf", font::writebdf(f));
    std::string set;
    for (const auto& [c, g] : f.map) {
        char line[16];
        std::snprintf(line, sizeof line, "U+%04X\n", static_cast<unsigned>(c));
        set += line;
    }
    const std::string setfile = writetemp("all.set", set), equiv = writetemp("none.equivalents", "");
    const std::string out = tempfile("b.psf");
    const std::string cmd = "bdf2psf --fb '" + bdf + "' '" + equiv + "' '" + setfile + "' 512 '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    const Bytes theirs{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const font::ConsoleGlyphs b = font::readpsf(theirs, out);
    const font::ConsoleGlyphs mine = font::readpsf(font::writepsf2(f), "mine.psf");
    ASSERT_EQ(b.height, mine.height);
    std::map<char32_t, int> mineglyph;
    for (int g = 0; g < mine.count; ++g)
        for (char32_t c : mine.chars[static_cast<std::size_t>(g)]) mineglyph[c] = g;
    std::size_t compared = 0;
    for (int g = 0; g < b.count; ++g)
        for (char32_t ch : b.chars[static_cast<std::size_t>(g)]) {
            ASSERT_TRUE(mineglyph.count(ch)) << std::hex << static_cast<unsigned>(ch);
            const int m = mineglyph[ch];
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < std::min(b.width, mine.width); ++x) {
                    const auto bit = [](const font::ConsoleGlyphs& gl, int glyph, int xx, int yy) {
                        return (gl.bits[gl.glyphbytes() * static_cast<std::size_t>(glyph) + gl.rowbytes() * static_cast<std::size_t>(yy) +
                                        static_cast<std::size_t>(xx / 8)] >> (7 - xx % 8)) & 1;
                    };
                    ASSERT_EQ(bit(b, g, x, y), bit(mine, m, x, y)) << std::hex << static_cast<unsigned>(ch) << " at " << std::dec << x << "," << y;
                }
            ++compared;
        }
    EXPECT_EQ(compared, f.map.size());
    for (const std::string& p : {bdf, setfile, equiv, out}) std::filesystem::remove(p);
}

}  // namespace

namespace {

// Glyphs whose pages' sheets would pass the Unicode font's budget are refused before any page
// is made: 131,072 PSF glyphs of 32 x 32 (a file of 16 MiB) would take 2^27 sheet pixels.
TEST(ConsoleUnicode, SheetBudgetRefusesBeforeThePagesAreMade) {
    font::ConsoleGlyphs g;
    g.version = 2;
    g.width = g.height = 32;
    g.count = 131072;
    g.bits.assign(g.glyphbytes() * static_cast<std::size_t>(g.count), 0);
    g.chars.assign(static_cast<std::size_t>(g.count), {});
    try {
        font::consoleunicode(g, font::CodePage(), "big.psf");
        ADD_FAILURE() << "imported";
    } catch (const io::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("big.psf: 131072 glyphs of 32 x 32 pixels take glyph sheets"), std::string::npos)
            << e.what();
    }
}

}  // namespace

namespace {

// A TrueType face whole within a range, or all of it within the budgets (DejaVu, from
// fonts-dejavu-core, which the test setup installs; reported when absent).
TEST(UnicodeImport, TrueTypeRangeAndWholeFace) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejavu)) {
        std::cout << "report: " << dejavu << " not installed\n";
        return;
    }
    font::ImportOptions o;
    o.size = 16;
    o.timebudget = std::chrono::milliseconds(120000);
    const font::UnicodeImport greek = font::importunicodefont(dejavu, o, 0x370, 0x3FF);
    EXPECT_GT(greek.font.map.size(), 100u);
    for (const auto& [c, g] : greek.font.map) EXPECT_TRUE(c >= 0x370 && c <= 0x3FF) << std::hex << static_cast<unsigned>(c);
    EXPECT_TRUE(greek.scalable);
    const font::UnicodeLayout l = font::layoutunicode(greek.font, "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC");  // Γειά
    EXPECT_EQ(l.missing, 0u);
    EXPECT_GT(l.size.x, 20);
    const font::UnicodeImport all = font::importunicodefont(dejavu, o);
    EXPECT_GT(all.font.map.size(), 5000u);
    EXPECT_EQ(font::layoutunicode(all.font, "Hello \xD0\xBC\xD0\xB8\xD1\x80 \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC").missing, 0u);
    // The same glyph of 'A' as the 256-code import draws.
    const font::FontPtr f256 = font::importfont(dejavu, o).font;
    const GlyphRef a = *all.font.glyph(U'A');
    EXPECT_EQ(all.font.pages[a.page]->charw[a.code], f256->charw['A']);
}

}  // namespace
