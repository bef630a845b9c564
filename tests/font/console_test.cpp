// Console fonts and code pages: PSF1/PSF2 made here byte by byte (plain and gzip), .hex
// lines, the code pages iconv gives, the PSF2 writer read back, and hostile files.
#include <gtest/gtest.h>

#include <font/anyfont.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/import.h>
#include <io/error.h>
#include <io/stream.h>

#include "fixtures.h"

#include <iconv.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as PSF1 stores the characters of its table: 0x2591 becomes 91 25.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low byte first: 4096 becomes 00 10 00 00. The tests that damage a PSF2 header patch single bytes
// of fields written this way.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The byte of row y of glyph g in the fixtures: distinct per glyph and row.
std::uint8_t fixturerow(int g, int y) { return static_cast<std::uint8_t>((g * 7 + y * 13 + 1) & 0xFF); }

// A PSF1 of `count` glyphs of 8 x height; `table[g]` the characters of glyph g (a table is
// written when any glyph has some, or when `withtable`).
Bytes makepsf1(int count, int height, const std::vector<std::vector<char16_t>>& table = {}, bool withtable = false) {
    // The two magic bytes of PSF1; the mode byte and the glyph height follow, which makes a header
    // of 4 bytes.
    Bytes b = {0x36, 0x04};
    const bool hastable = withtable || !table.empty();
    // Bit 0 of the mode stands for 512 glyphs and bit 1 for a Unicode table. The format has no
    // other counts, so a file marked without bit 0 is read as 256 glyphs and count should be one
    // of the two.
    b.push_back(static_cast<std::uint8_t>((count == 512 ? 1 : 0) | (hastable ? 2 : 0)));
    b.push_back(static_cast<std::uint8_t>(height));
    for (int g = 0; g < count; ++g)
        for (int y = 0; y < height; ++y) b.push_back(fixturerow(g, y));
    // The table is matched to glyphs by position, so a glyph without characters still needs its
    // 0xFFFF terminator; leaving it out would shift the entries after it. A glyph with just 'A' is
    // written as 41 00 FF FF.
    if (hastable)
        for (int g = 0; g < count; ++g) {
            if (static_cast<std::size_t>(g) < table.size())
                for (char16_t c : table[static_cast<std::size_t>(g)]) put16(b, c);
            put16(b, 0xFFFF);
        }
    return b;
}

// Encodes one character in one to four bytes by its range. U+0416 gives 0xC0 | 0x10 and 0x80 |
// 0x16, that is D0 96; U+1F600 gives F0 9F 98 80. Surrogates and values past U+10FFFF are not
// checked, so callers pass real characters.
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

// A PSF2 of `count` glyphs of width x height, rows of (width + 7) / 8 bytes.
Bytes makepsf2(int count, int width, int height, const std::vector<std::vector<char32_t>>& table = {}) {
    // Rows are padded to whole bytes: 12 pixels take 2 bytes, 5 pixels take 1.
    const int rowbytes = (width + 7) / 8;
    Bytes b = {0x72, 0xB5, 0x4A, 0x86};
    // After the four magic bytes come 32-bit fields at fixed offsets: version at 4, header size at
    // 8, flags at 12, glyph count at 16, bytes per glyph at 20, height at 24 and width at 28.
    // Tests patch them by these offsets, so the order must stay.
    put32(b, 0);
    put32(b, 32);
    put32(b, table.empty() ? 0 : 1);
    put32(b, static_cast<std::uint32_t>(count));
    put32(b, static_cast<std::uint32_t>(rowbytes * height));
    put32(b, static_cast<std::uint32_t>(height));
    put32(b, static_cast<std::uint32_t>(width));
    for (int g = 0; g < count; ++g)
        for (int y = 0; y < height; ++y)
            for (int k = 0; k < rowbytes; ++k) {
                // Numbered by byte and not by row, so the two bytes of a wide row differ and
                // swapping them would show.
                std::uint8_t v = fixturerow(g, y * rowbytes + k);
                // Clears the padding bits of the last byte: for width 12 the mask is 0xF0. Padding
                // has no pixel to live in, so it would not survive import and writing, and the bit
                // comparison of the round trip would fail.
                if (k == rowbytes - 1 && width % 8) v &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
                b.push_back(v);
            }
    // Each entry ends with 0xFF, a byte that UTF-8 does not use, so it cannot be part of a
    // character.
    if (!table.empty())
        for (int g = 0; g < count; ++g) {
            if (static_cast<std::size_t>(g) < table.size())
                for (char32_t c : table[static_cast<std::size_t>(g)]) {
                    const std::string s = utf8(c);
                    b.insert(b.end(), s.begin(), s.end());
                }
            b.push_back(0xFF);
        }
    return b;
}

// Compresses in a single deflate call. The buffer is sized by deflateBound beforehand, so Z_FINISH
// can complete at once and is expected to return Z_STREAM_END. Adding 16 to the window bits asks
// zlib for a gzip wrapper in place of its own.
Bytes gzip(const Bytes& in) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, in.size()) + 64);
    // zlib may declare next_in without const, though deflate does not write to its input.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down to the bytes produced; trailing zeros would otherwise follow the gzip
    // data.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// True when pixel (x, y) of `code`'s cell is opaque.
bool inked(const font::Font& f, int code, int x, int y) { return (f.image->cell(code).getargb(x, y) >> 24) != 0; }

// The font's cell `code` holds exactly the bits of PSF glyph g (rows of rowbytes bytes).
void expectglyph(const font::Font& f, int code, const font::ConsoleGlyphs& g, int glyph) {
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            // Finds the byte by glyph, row and column; bit 7 is the leftmost pixel. In a glyph 12
            // wide, x = 9 is in the second byte of its row, at bit 7 - 1 = 6.
            const std::uint8_t byte = g.bits[g.glyphbytes() * static_cast<std::size_t>(glyph) + g.rowbytes() * static_cast<std::size_t>(y) +
                                             static_cast<std::size_t>(x / 8)];
            // An ASSERT, so the first differing pixel ends this helper and a wrong glyph gives one
            // message instead of one per pixel.
            ASSERT_EQ(inked(f, code, x, y), ((byte >> (7 - x % 8)) & 1) != 0)
                << "code " << code << " glyph " << glyph << " at " << x << "," << y;
        }
}

TEST(CodePage, IconvGivesTheCharacters) {
    struct Case {
        const char* name;
        int code;
        char32_t character;
    };
    // Pairs of a page's code and its character. The name is accepted in either case, code 1 of
    // cp437 stays a control character, and the entries with kNoCharacter are codes their page
    // leaves unassigned.
    const Case cases[] = {
        {"latin1", 0xE9, 0xE9},          {"latin1", 0x41, 'A'},         {"cp437", 0x82, 0xE9},
        {"cp437", 0xDB, 0x2588},         {"CP437", 0xB0, 0x2591},       {"cp437", 0x01, 0x01},
        {"koi8-r", 0xC1, 0x0430},        {"cp1251", 0xC0, 0x0410},      {"iso-8859-5", 0xB0, 0x0410},
        {"cp850", 0x9B, 0xF8},           {"iso-8859-3", 0xA5, font::kNoCharacter},
        {"cp1251", 0x98, font::kNoCharacter},
    };
    for (const Case& c : cases) {
        const font::CodePage page(c.name);
        EXPECT_EQ(page.character(c.code), c.character) << c.name << " code " << c.code;
        // The way back is asked for assigned codes only, since kNoCharacter is a marker and not a
        // character.
        if (c.character != font::kNoCharacter) {
            EXPECT_EQ(page.code(c.character), c.code) << c.name;
        }
    }
    EXPECT_EQ(font::CodePage("cp437").code(0x263A), std::nullopt);  // iconv's cp437 has no smiley
    EXPECT_EQ(font::CodePage().name(), "latin1");
}

TEST(CodePage, RefusesUnknownAndMultiByteEncodings) {
    struct Case {
        const char* name;
        const char* message;
    };
    // Two kinds of refusal: names not accepted as an encoding, among them one with an iconv
    // suffix, and encodings that iconv knows but that need more than one byte for some characters.
    const Case cases[] = {
        {"no-such-page", "unknown encoding \"no-such-page\""},
        {"", "unknown encoding \"\""},
        {"latin1//TRANSLIT", "unknown encoding"},
        {"utf-8", "is not a single-byte code page"},
        {"UTF-16LE", "is not a single-byte code page"},
        {"SHIFT_JIS", "is not a single-byte code page"},
    };
    for (const Case& c : cases) {
        try {
            font::CodePage page(c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const io::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A name of 100 characters is refused with the same exception type.
    EXPECT_THROW(font::CodePage(std::string(100, 'a')), io::RuntimeError);
}

TEST(CodePage, TextIsMappedAndMissingCharactersReported) {
    const font::CodePage cp437("cp437");
    // The last byte, 0xFF, is not valid UTF-8 and is read as U+FFFD. That makes three characters
    // cp437 lacks, two of them the same.
    const font::EncodedText t = font::encodetext("é\u2591A\u263A\u263A\xFF", cp437, 0);
    EXPECT_EQ(t.codes, (std::u16string{0x82, 0xB0, 'A', 0, 0, 0}));
    // Counts occurrences, while missingset below lists each character once: two U+263A and one
    // U+FFFD give 3 and 2.
    EXPECT_EQ(t.missing, 3u);
    EXPECT_EQ(t.missingset, (std::vector<char32_t>{0x263A, 0xFFFD}));
    EXPECT_EQ(font::describecharacters(t.missingset), "U+263A, U+FFFD");
    const font::EncodedText k = font::encodetext("Съешь", font::CodePage("koi8-r"), '?');
    EXPECT_EQ(k.codes, (std::u16string{0xF3, 0xDF, 0xC5, 0xDB, 0xD8}));
    EXPECT_EQ(k.missing, 0u);
    // The replacement is the one the caller gives: '?' here and 0 above.
    EXPECT_EQ(font::encodetext("Д", font::CodePage("latin1"), '?').codes, u"?");
}

// Pages whose converters hold a letter back until they know no combining mark follows: every
// letter of these texts is a code of the page.
TEST(CodePage, PagesThatHoldLettersBackKeepThem) {
    struct Case {
        const char* page;
        const char* text;
        std::u16string codes;
    };
    // Beside the pages with combining marks, the cp1251 and koi8-r texts use code 0xFF, the
    // highest there is, which must not be taken for an error or an end mark.
    const Case cases[] = {
        {"cp1258", "Hello", u"Hello"},
        {"TCVN", "Hello", u"Hello"},
        {"cp1255", "שלום", {0xF9, 0xEC, 0xE5, 0xED}},
        {"cp1251", "моя земля", {0xEC, 0xEE, 0xFF, ' ', 0xE7, 0xE5, 0xEC, 0xEB, 0xFF}},
        {"koi8-r", "Ъ", {0xFF}},
    };
    for (const Case& c : cases) {
        const font::EncodedText t = font::encodetext(c.text, font::CodePage(c.page), '?');
        EXPECT_EQ(t.missing, 0u) << c.page << ": " << font::describecharacters(t.missingset);
        EXPECT_EQ(t.codes, c.codes) << c.page;
    }
}

// The pages iconv lists on this machine ("iconv -l"), names only.
std::vector<std::string> iconvpages() {
    std::vector<std::string> names;
    // If the command cannot be started the list stays empty, and the test that uses it is skipped
    // and not failed.
    FILE* p = popen("iconv -l 2>/dev/null", "r");
    if (p == nullptr) return names;
    std::string all;
    char buf[4096];
    // The output may be longer than the buffer, so it is gathered in pieces until a read gives
    // nothing.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
    pclose(p);
    std::string name;
    for (char ch : all) {
        if (ch == ',' || ch == '\n' || ch == ' ') {
            // Page names are printed with "//" behind them: "CP437//" becomes "CP437". Words
            // without that ending are dropped, and the size test keeps a bare "//" from giving an
            // empty name.
            if (name.size() > 2 && name.ends_with("//")) names.push_back(name.substr(0, name.size() - 2));
            name.clear();
        } else {
            name += ch;
        }
    }
    return names;
}

// Every single-byte page iconv lists: each code the page assigns maps to its character and the
// page gives that character back that code (or another code holding it); and iconv asked the
// other way, each code followed by a space in one call, agrees with the character.
TEST(CodePage, EveryEightBitPageMapsEachCodeToItsCharacterAndBack) {
    const std::vector<std::string> names = iconvpages();
    if (names.empty()) GTEST_SKIP() << "iconv -l lists nothing here";
    int pages = 0;
    for (const std::string& name : names) {
        // An optional lets the page be built inside the try block and used after it.
        std::optional<font::CodePage> page;
        try {
            page.emplace(name);
        } catch (const io::RuntimeError&) {
            continue;  // multi-byte or stateful, or a name outside the accepted spelling
        }
        ++pages;
        // The space can have another code than 0x20 in some pages, so its code is taken from the
        // page itself.
        const std::optional<int> space = page->code(U' ');
        // A second converter opened directly by name, so the table in CodePage is checked against
        // iconv in a different way from a lookup in itself.
        iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
        int assigned = 0, compared = 0;
        for (int code = 0; code < 256; ++code) {
            const char32_t ch = page->character(code);
            if (ch != font::kNoCharacter) {
                ++assigned;
                // A page may hold one character at two codes. The code given back can then be
                // lower than the one asked about, but it must hold the same character.
                const std::optional<int> again = page->code(ch);
                ASSERT_TRUE(again.has_value()) << name << " code " << code;
                EXPECT_EQ(page->character(*again), ch) << name << " code " << code;
                EXPECT_LE(*again, code) << name << ": the lowest code holding a character is given";
            }
            // Without a code for the space the comparison below has nothing to put behind the
            // letter.
            if (!space) continue;
            // Resets the converter, so a letter held back or an error from the previous code does
            // not leak into this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // The space forces out a letter that the converter would hold while waiting for a
            // combining mark. Two input bytes should then give two UTF-32 characters, which is 8
            // bytes.
            char in[2] = {static_cast<char>(code), static_cast<char>(*space)};
            unsigned char out[32] = {};
            char* inp = in;
            char* outp = reinterpret_cast<char*>(out);
            std::size_t inleft = sizeof in, outleft = sizeof out;
            const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
            // A code that iconv rejects, or one that does not give exactly two characters, has
            // nothing to compare.
            if (r == static_cast<std::size_t>(-1) || sizeof out - outleft != 8) continue;
            // Puts the character together from four bytes, lowest first. The top byte is widened
            // to an unsigned type before the shift, as shifting it by 24 as an int could overflow.
            const auto at = [&](int i) {
                return static_cast<char32_t>(out[4 * i] | (out[4 * i + 1] << 8) | (out[4 * i + 2] << 16) |
                                             (static_cast<std::uint32_t>(out[4 * i + 3]) << 24));
            };
            if (at(1) != U' ') continue;
            ++compared;
            EXPECT_EQ(page->character(code), at(0)) << name << " code " << code;
        }
        iconv_close(cd);
        // Both counters guard against a loop that skipped everything and so passed without
        // checking.
        EXPECT_GT(assigned, 0) << name << " assigns no code";
        if (space) {
            EXPECT_GT(compared, 0) << name;
        }
    }
    EXPECT_GT(pages, 0) << "iconv lists no single-byte page";
    std::cout << "single-byte pages iconv lists: " << pages << "\n";
}

TEST(ConsoleFont, Psf1WithoutTableKeepsGlyphOrder) {
    const Bytes b = makepsf1(256, 14);
    const font::ConsoleGlyphs g = font::readpsf(b, "plain.psf");
    EXPECT_EQ(g.version, 1);
    EXPECT_EQ(g.width, 8);
    EXPECT_EQ(g.height, 14);
    EXPECT_EQ(g.count, 256);
    EXPECT_FALSE(g.hastable);
    // Whatever page is named, glyph i is code i.
    const font::ConsoleImport r = font::consolefont(g, font::CodePage("koi8-r"), "/x/plain.psf");
    const font::Font& f = *r.font;
    EXPECT_EQ(f.charh, 14);
    EXPECT_EQ(f.maxw, 8);
    // The name comes from the path, without its folder and ending.
    EXPECT_EQ(f.name, u"plain");
    for (int code : {0, 1, 65, 200, 255}) {
        expectglyph(f, code, g, code);
        EXPECT_EQ(f.charw[static_cast<std::size_t>(code)], 8);
    }
    // Without a table no character is looked up, so nothing can be reported as replaced or left
    // empty.
    EXPECT_TRUE(r.notdef.empty());
    EXPECT_TRUE(r.empty.empty());
}

TEST(ConsoleFont, UnicodeTableChoosesGlyphsUnderThePage) {
    // 512 glyphs: glyph 300 holds é (and a sequence that must choose nothing), glyph 10 holds
    // U+2591, glyph 5 U+FFFD (the notdef), glyph 65 'A', glyph 66 holds only a sequence.
    std::vector<std::vector<char16_t>> table(512);
    // 0xFFFE opens a sequence: the 'e' and the combining accent after it belong together and must
    // not map the plain letter 'e' to this glyph.
    table[300] = {0xE9, 0xFFFE, 'e', 0x301};
    table[10] = {0x2591};
    table[5] = {0xFFFD};
    // One glyph may serve several characters, here the Latin A and the Greek Alpha.
    table[65] = {'A', 0x391};
    table[66] = {0xFFFE, 'B', 0x300};
    // Compressed, so the gzip path of the reader is covered by the same checks.
    const Bytes b = gzip(makepsf1(512, 16, table));
    const font::ConsoleGlyphs g = font::readpsf(b, "t.psf.gz");
    EXPECT_TRUE(g.hastable);
    EXPECT_EQ(g.count, 512);
    const font::ConsoleImport cp = font::consolefont(g, font::CodePage("cp437"), "t.psf.gz");
    expectglyph(*cp.font, 0x82, g, 300);
    expectglyph(*cp.font, 0xB0, g, 10);
    expectglyph(*cp.font, 'A', g, 65);
    expectglyph(*cp.font, 'B', g, 5);  // only a sequence holds B: the notdef shows
    // The codes that fell back to the notdef glyph are reported, and a code with a glyph of its
    // own is not among them.
    EXPECT_NE(std::find(cp.notdef.begin(), cp.notdef.end(), 'B'), cp.notdef.end());
    EXPECT_EQ(std::find(cp.notdef.begin(), cp.notdef.end(), 'A'), cp.notdef.end());
    EXPECT_TRUE(cp.empty.empty());
    const font::ConsoleImport l1 = font::consolefont(g, font::CodePage("latin1"), "t.psf.gz");
    expectglyph(*l1.font, 0xE9, g, 300);
    // 0x82 is é in cp437 but a control character in latin1. The table holds no such character, so
    // the notdef glyph shows.
    expectglyph(*l1.font, 0x82, g, 5);
    // Without any notdef glyph a missing character leaves its code empty.
    table[5].clear();
    const font::ConsoleImport bare =
        font::consolefont(font::readpsf(makepsf1(512, 16, table), "t.psf"), font::CodePage("latin1"), "t.psf");
    // A code left empty has width 0, while one with a glyph takes the full cell width of 8.
    EXPECT_EQ(bare.font->charw['B'], 0);
    EXPECT_EQ(bare.font->charw['A'], 8);
    EXPECT_NE(std::find(bare.empty.begin(), bare.empty.end(), 'B'), bare.empty.end());
}

TEST(ConsoleFont, Psf2WideGlyphsAndUtf8Table) {
    std::vector<std::vector<char32_t>> table(3);
    table[0] = {0xFFFD};
    table[1] = {0x416};            // Ж
    table[2] = {'x', 0x1F600};     // a character beyond the 16-bit range is read too
    const Bytes b = makepsf2(3, 12, 20, table);
    const font::ConsoleGlyphs g = font::readpsf(b, "w.psf");
    EXPECT_EQ(g.version, 2);
    EXPECT_EQ(g.width, 12);
    // Twelve pixels need two bytes per row.
    EXPECT_EQ(g.rowbytes(), 2u);
    EXPECT_EQ(g.chars[2], (std::vector<char32_t>{'x', 0x1F600}));
    const font::ConsoleImport r = font::consolefont(g, font::CodePage("cp1251"), "w.psf");
    EXPECT_EQ(r.font->maxw, 12);
    EXPECT_EQ(r.font->charh, 20);
    // The glyph is found through its character and not its position: glyph 1 ends up at code 0xC6.
    expectglyph(*r.font, 0xC6, g, 1);  // Ж in cp1251
    expectglyph(*r.font, 'x', g, 2);
    // No glyph holds 'y', so glyph 0 is drawn, the one whose table entry is U+FFFD.
    expectglyph(*r.font, 'y', g, 0);
}

TEST(ConsoleFont, HostileFilesAreRefusedWithTheirReason) {
    // Offset 16 is the glyph count, lowest byte first: 00 10 is 4096, while the file holds four
    // glyphs.
    Bytes lyingcount = makepsf2(4, 8, 8);
    lyingcount[16] = 0x00, lyingcount[17] = 0x10;  // claims 4096 glyphs
    Bytes hugecell = makepsf2(1, 8, 8);
    // The bytes per glyph are raised along with the height, so that 4096 rows of one byte agree
    // with the glyph size and the refusal is about the size of the cell.
    hugecell[24] = 0x00, hugecell[25] = 0x10;  // 4096 rows
    hugecell[20] = 0x00, hugecell[21] = 0x10;
    Bytes overflow = makepsf2(1, 8, 8);
    // Times 8 bytes per glyph this no longer fits 32 bits, so a size worked out in 32 bits would
    // wrap around.
    for (int i : {16, 17, 18, 19}) overflow[static_cast<std::size_t>(i)] = 0xFF;  // 2^32 - 1 glyphs
    Bytes charsize = makepsf2(2, 8, 8);
    // An 8 x 8 glyph takes 8 bytes; a claim of 9 contradicts the cell size.
    charsize[20] = 9;
    Bytes version = makepsf2(1, 8, 8);
    version[4] = 1;
    Bytes header = makepsf2(1, 8, 8);
    // Offset 9 is the second byte of the header size, so 32 grows by 16 * 256 to 4128, more than
    // the whole file.
    header[9] = 0x10;  // header of 4128 bytes
    Bytes zero = makepsf2(1, 8, 8);
    zero[28] = 0;  // width 0
    // Every entry is one character and its terminator, 4 bytes. Taking 3 bytes away leaves the
    // last entry incomplete, so 255 of the 256 were read when the data ends.
    std::vector<std::vector<char16_t>> t1(256, std::vector<char16_t>{'a'});
    Bytes tablecut = makepsf1(256, 8, t1);
    tablecut.resize(tablecut.size() - 3);
    std::vector<std::vector<char32_t>> t2(2, std::vector<char32_t>{'a'});
    Bytes table2cut = makepsf2(2, 8, 8, t2);
    // Removes the terminator of the second entry, so just one entry is complete.
    table2cut.pop_back();
    // A table of more characters than any font needs: 1,048,577 'a's for one glyph.
    Bytes bigtable = makepsf2(1, 8, 8);
    // The file was made without a table, so the flag at offset 12 is set by hand before the table
    // is appended.
    bigtable[12] = 1;
    bigtable.insert(bigtable.end(), (std::size_t{1} << 20) + 1, 'a');
    bigtable.push_back(0xFF);
    Bytes psf1cut = makepsf1(256, 16);
    // 1000 bytes less the header of 4 leave 996, where 256 glyphs of 16 bytes need 4096.
    psf1cut.resize(1000);
    Bytes gzcut = gzip(makepsf1(256, 16));
    gzcut.resize(gzcut.size() / 2);
    Bytes gzbad = gzip(makepsf1(256, 16));
    // The damage is in the middle, behind the gzip header, so the data is still recognised as gzip
    // and fails while it is being inflated.
    gzbad[gzbad.size() / 2] ^= 0x55;
    gzbad[gzbad.size() / 2 + 1] ^= 0xAA;
    // A gzip bomb: 80 MiB of zeros behind a PSF header, which inflates past the budget.
    Bytes bomb = makepsf1(256, 16);
    // Zeros compress to almost nothing, which the assertion below confirms: under 1 MiB of input
    // stands for 80 MiB. The limit therefore has to apply to the inflated bytes, and the expected
    // 67108864 is 64 MiB.
    bomb.resize(std::size_t{80} << 20, 0);
    const Bytes bombgz = gzip(bomb);
    ASSERT_LT(bombgz.size(), std::size_t{1} << 20);

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Each case names a part of the message it expects, so a file refused for some other reason
    // than the intended one fails the test.
    const std::vector<Case> cases = {
        {"empty", {}, "not a PSF font"},
        {"wrong magic", {'P', 'S', 'F', '2', 0, 0, 0, 0}, "not a PSF font"},
        {"PSF2 header cut short", Bytes{0x72, 0xB5, 0x4A, 0x86, 0, 0}, "header cut short"},
        {"glyph count that lies", lyingcount, "claims 4096 glyphs of 8 bytes but holds"},
        {"glyph count past the budget", overflow, "claims 4294967295 glyphs"},
        {"huge cell", hugecell, "glyphs of 8 x 4096 pixels"},
        {"glyph size not the cell's", charsize, "PSF2 glyphs of 9 bytes"},
        {"unknown version", version, "PSF2 version 1"},
        {"header past the end", header, "PSF2 header size 4128"},
        {"zero width", zero, "glyphs of 0 x 8 pixels"},
        {"PSF1 table past the end", tablecut, "Unicode table runs past the end of the file (after 255 of 256"},
        {"PSF2 table past the end", table2cut, "Unicode table runs past the end of the file (after 1 of 2"},
        {"table past its budget", bigtable, "Unicode table holds more than 1048576 characters"},
        {"PSF1 glyphs cut short", psf1cut, "claims 256 glyphs of 16 bytes but holds 996 bytes"},
        {"gzip cut short", gzcut, "gzip data cut short"},
        {"corrupt gzip", gzbad, "corrupt gzip data"},
        {"gzip bomb", bombgz, "inflates to more than the 67108864 bytes"},
    };
    for (const Case& c : cases) {
        try {
            font::readpsf(c.bytes, "bad.psf");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const io::RuntimeError& e) {
            const std::string m = e.what();
            // Messages start with the name passed to readpsf, so a user with several files can
            // tell which one was refused.
            EXPECT_EQ(m.rfind("bad.psf: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(ConsoleFont, Psf2WrittenReadsBackWithTheSameBits) {
    // Without a table: glyph i is code i both ways.
    for (const Bytes& source : {makepsf1(256, 16), makepsf2(256, 12, 22), makepsf2(300, 5, 9)}) {
        const font::ConsoleGlyphs g = font::readpsf(source, "in.psf");
        const font::ConsoleImport r = font::consolefont(g, font::CodePage("latin1"), "in.psf");
        // Imported as latin1 and written as cp437 on purpose: the glyphs go by code, and the page
        // given to the writer decides the characters in the table and not the pictures.
        const Bytes written = font::writepsf2(*r.font, font::CodePage("cp437"));
        const font::ConsoleGlyphs back = font::readpsf(written, "out.psf");
        EXPECT_EQ(back.version, 2);
        EXPECT_EQ(back.width, g.width);
        EXPECT_EQ(back.height, g.height);
        // A font has 256 codes, so of the source with 300 glyphs the first 256 are written.
        EXPECT_EQ(back.count, 256);
        // Walks over the bits read back, not over the source's, since the source may hold more
        // glyphs. Glyphs are stored in order, so the first 256 line up.
        EXPECT_TRUE(std::equal(back.bits.begin(), back.bits.end(), g.bits.begin()));
        // The table gives each code its cp437 character, so the page reads it back in place.
        EXPECT_EQ(back.chars[0x82], (std::vector<char32_t>{0xE9}));
        EXPECT_EQ(back.chars[0xDB], (std::vector<char32_t>{0x2588}));
        // This time the glyphs are chosen through the table, so the test covers the written
        // characters as well as the bits.
        const font::ConsoleImport again = font::consolefont(back, font::CodePage("cp437"), "out.psf");
        for (int code = 0; code < 256; ++code) expectglyph(*again.font, code, g, code);
    }
    // A page with unassigned codes writes empty entries for them.
    const font::ConsoleGlyphs g = font::readpsf(makepsf1(256, 8), "in.psf");
    const Bytes written = font::writepsf2(*font::consolefont(g, font::CodePage(), "in").font, font::CodePage("iso-8859-3"));
    // iso-8859-3 assigns nothing to 0xA5: the entry is there, to keep the later ones in place, but
    // holds no character.
    EXPECT_TRUE(font::readpsf(written, "o").chars[0xA5].empty());
    EXPECT_THROW(font::writepsf2(font::Font{}, font::CodePage()), io::RuntimeError);
}

// Makes one line of a .hex file: the code point in at least four digits, a colon and sixteen rows
// of bits. That is 32 digits for width 8 and 64 for width 16. The digits step by 5 from the seed,
// so seed 1 begins 1, 6, B, 0.
std::string hexline(char32_t cp, int width, int seed) {
    static const char* d = "0123456789ABCDEF";
    char head[16];
    std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(cp));
    std::string s = head;
    for (int i = 0; i < width * 2 * 16 / 8; ++i) s += d[(seed + i * 5) & 15];
    return s + "\n";
}

TEST(HexFont, NarrowAndWideGlyphsByCodePoint) {
    // The comment and the blank line must be skipped, and the second line for 'A' has another
    // seed, so its bits would show if it replaced the first.
    const std::string text = "# a comment\n" + hexline('A', 8, 1) + hexline(0x410, 16, 2) + hexline(0xFFFD, 8, 3) +
                             hexline(0x2588, 8, 4) + "\n" + hexline('A', 8, 9);
    const Bytes b(text.begin(), text.end());
    const font::ConsoleImport r = font::importhex(b, "u.hex", font::CodePage("koi8-r"));
    const font::Font& f = *r.font;
    EXPECT_EQ(f.charh, 16);
    EXPECT_EQ(f.maxw, 16);  // a wide glyph was chosen
    EXPECT_EQ(f.charw['A'], 8);
    EXPECT_EQ(f.charw[0xE1], 16);  // А in koi8-r
    EXPECT_EQ(f.charw[0x8B], 8);   // █ in koi8-r
    // Counts glyph lines and not characters: the four different code points and the repeated 'A'.
    EXPECT_EQ(r.glyphs, 5);
    // The first 'A' wins: its first row is the digits 1, 6 -> 0x16.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(inked(f, 'A', x, 0), ((0x16 >> (7 - x)) & 1) != 0) << x;
    // The file has no line for 'B', so the U+FFFD glyph stands in and the code is reported.
    EXPECT_NE(std::find(r.notdef.begin(), r.notdef.end(), 'B'), r.notdef.end());
    // The same lines gzip-compressed read the same.
    const font::ConsoleImport z = font::importhex(gzip(b), "u.hex.gz", font::CodePage("koi8-r"));
    EXPECT_EQ(z.font->charw, f.charw);

    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Bad lines of each kind, with the line number where the message gives one. 48 digits match
    // neither the 32 of a narrow glyph nor the 64 of a wide one.
    const Case cases[] = {
        {"no colon", "0041\n", "line 1 is not CODEPOINT:BITS"},
        {"odd width", "0041:" + std::string(48, '0') + "\n", "line 1: 48 hex digits"},
        {"code point not hex", "00G1:" + std::string(32, '0') + "\n", "is not hex"},
        {"code point too large", "110000:" + std::string(32, '0') + "\n", "beyond U+10FFFF"},
        {"bits not hex", "0041:" + std::string(31, '0') + "Z\n", "not all hex digits"},
        {"line too long", "0041:" + std::string(2000, '0') + "\n", "longer than 1024 bytes"},
        {"no glyphs", "# nothing\n\n", "holds no glyph lines"},
    };
    for (const Case& c : cases) {
        try {
            font::importhex(Bytes(c.text.begin(), c.text.end()), "bad.hex", font::CodePage());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const io::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(ConsoleFont, NamesDropFolderAndEndings) {
    EXPECT_EQ(font::consolefontname("/usr/share/consolefonts/Lat15-Fixed16.psf.gz"), u"Lat15-Fixed16");
    // The ending is matched without regard to case.
    EXPECT_EQ(font::consolefontname("a/b/x.PSFU"), u"x");
    EXPECT_EQ(font::consolefontname("unifont.hex"), u"unifont");
    // Dropping the ending would leave no name at all, so it is kept.
    EXPECT_EQ(font::consolefontname(".psf"), u".psf");
}

}  // namespace

namespace {

Bytes textbytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A scratch folder of this test's own.
struct Folder {
    std::filesystem::path dir;
    // Named by the process id, so every Folder in one process is the same directory, and the
    // destructor of one would delete the files of another. Keep one alive at a time.
    Folder() {
        dir = std::filesystem::temp_directory_path() / ("tessavo_anyfont_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // Uses the error_code form, because a failed removal must not throw out of a destructor.
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes the bytes unchanged and returns the full path. The stream is a temporary, closed at
    // the end of its statement, so the file is complete when the caller opens it.
    std::string write(const std::string& name, const Bytes& b) const {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return p;
    }
};

// Two 8 x 16 glyphs, A and B, and no U+FFFD line: other characters have no glyph and no notdef to
// fall back on.
const char* kHexLines = "# a comment\n0041:00000000182424427E42424242000000\n0042:0000007C4242427C424242427C000000\n";

}  // namespace

// The format comes from the contents first, the name only when the contents say nothing.
TEST(AnyFont, FormatFromTheContentsThenTheName) {
    io::MemoryStream ift;
    fonttest::makefont(4, 4, 3)->Write(ift);
    Bytes bomb = gzip(Bytes(std::size_t{8} << 20, 0));  // 8 MiB of zeros: only the head is inflated
    struct Case {
        const char* what;
        Bytes bytes;
        const char* name;
        font::FontFormat format;
    };
    // The first rows give contents that can be recognised under misleading names. The cut-short
    // and empty files say nothing, so their names decide. What neither settles, such as the
    // inflated zeros in z.gz, is left to the typeface reader.
    const Case cases[] = {
        {".ift under any name", ift.bytes(), "font.bin", font::FontFormat::ift},
        {"PSF1", makepsf1(256, 8), "x.dat", font::FontFormat::psf},
        {"PSF2", makepsf2(256, 9, 10), "x", font::FontFormat::psf},
        {"gzip PSF", gzip(makepsf1(256, 8)), "x.gz", font::FontFormat::psf},
        {"hex in capitals", textbytes(kHexLines), "B.HEX", font::FontFormat::hex},
        {"hex under another name", textbytes(kHexLines), "glyphs.txt", font::FontFormat::hex},
        {"gzip hex", gzip(textbytes(kHexLines)), "u.gz", font::FontFormat::hex},
        {"cut-short PSF named .psf", Bytes{0x36}, "cut.PSF", font::FontFormat::psf},
        {"empty file named .hex.gz", Bytes{}, "e.hex.gz", font::FontFormat::hex},
        {"empty file named .ift", Bytes{}, "e.ift", font::FontFormat::ift},
        {"TrueType bytes", Bytes{0, 1, 0, 0, 0, 0x0B, 0x00, 0x80}, "x.ttf", font::FontFormat::typeface},
        {"BDF text", textbytes("STARTFONT 2.1\nFONT x\n"), "x.bdf", font::FontFormat::typeface},
        {"a colon line that is not hex", textbytes("hello:world\n"), "x.txt", font::FontFormat::typeface},
        {"gzip bomb", bomb, "z.gz", font::FontFormat::typeface},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font::detectfontformat(c.bytes, c.name), c.format) << c.what;
    EXPECT_EQ(font::iftvariant(ift.bytes()), "gont");
    EXPECT_EQ(font::iftvariant(textbytes("font....")), "font");
    // The variant is a four-letter tag, and three bytes are too few to hold one.
    EXPECT_EQ(font::iftvariant(textbytes("gon")), std::nullopt);
}

// One importer for every format: what each front end calls.
TEST(AnyFont, ImportsEachFormatAndRefusesOptionsThatDoNotApply) {
    Folder d;
    io::MemoryStream ift;
    fonttest::makefont(4, 4, 3)->Write(ift);
    const std::string hex = d.write("B.HEX", textbytes(kHexLines));
    const std::string psf = d.write("c.psf.gz", gzip(makepsf1(256, 8)));
    const std::string iftpath = d.write("m.ift", ift.bytes());

    font::ImportOptions o;
    o.encoding = "cp437";
    const font::AnyImport h = font::importanyfont(hex, o);
    EXPECT_EQ(h.format, font::FontFormat::hex);
    EXPECT_GT(h.font->charw['A'], 0);
    EXPECT_EQ(h.font->charw['C'], 0);  // the file has no C
    // The reader for console files alone must agree with the general importer on the same file and
    // page.
    EXPECT_EQ(font::importconsolefile(hex, font::CodePage("cp437")).font->charw['B'], h.font->charw['B']);
    const font::AnyImport p = font::importanyfont(psf, o);
    EXPECT_EQ(p.format, font::FontFormat::psf);
    EXPECT_EQ(p.console.version, 1);
    // Set after the .hex and PSF imports, so it affects only the .ift import; the widths below
    // show that renaming changes nothing but the name.
    o.name = u"renamed";
    const font::AnyImport i = font::importanyfont(iftpath, o);
    EXPECT_EQ(i.format, font::FontFormat::ift);
    EXPECT_EQ(i.font->name, u"renamed");
    EXPECT_EQ(i.font->charw, fonttest::makefont(4, 4, 3)->charw);

    struct Refusal {
        const char* what;
        std::string path;
        font::ImportOptions options;
        const char* message;
    };
    // Each of the first three sets a single option that applies to typefaces only, so the refusal
    // can be traced to that option.
    font::ImportOptions sized, face, mono, none;
    sized.size = 12;
    face.face = 1;
    mono.render = font::ImportOptions::Render::mono;
    // The .ttf is just four bytes, not a usable typeface, yet the expected complaint is about the
    // pixel size: it has to be raised before the font itself is read.
    const Refusal refusals[] = {
        {"size for a .hex", hex, sized, "a pixel size is for typefaces; a .hex font"},
        {"face for a PSF", psf, face, "a face number is for typefaces; a PSF font"},
        {"mono for an .ift", iftpath, mono, "mono rendering is for typefaces"},
        {"no size for a typeface", d.write("t.ttf", Bytes{0, 1, 0, 0}), none, "a pixel size is required"},
        {"no such file", (d.dir / "absent.psf").string(), none, "absent.psf: cannot open"},
    };
    for (const Refusal& r : refusals) {
        try {
            font::importanyfont(r.path, r.options);
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const io::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << r.what << ": " << e.what();
        }
    }
    // The console reader names the format it recognised, so the user learns what the file is and
    // not only that it was refused.
    try {
        font::importconsolefile(iftpath, font::CodePage("cp437"));
        ADD_FAILURE() << "an .ift read as a console font";
    } catch (const io::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("not a console font (PSF) or .hex file (it reads as .ift)"), std::string::npos)
            << e.what();
    }
}

// A typeface goes to the reader the caller gives (a program's own route to FreeType), and only
// a typeface: the bitmap formats never reach it; without a reader a typeface is refused.
int readercalls = 0;
// Counts the call and hands it on to the library's own importer, so the font should equal the one
// imported without a given reader.
font::ImportResult countingreader(const std::string& path, const font::ImportOptions& options) {
    ++readercalls;
    return font::importfont(path, options);
}

TEST(AnyFont, TypefacesGoToTheGivenReader) {
    Folder d;
    const std::string hex = d.write("a.hex", textbytes(kHexLines));
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font::ImportOptions o;
    o.size = 12;
    const font::TypefaceReader reader{&countingreader};
    // The counter is global and keeps its value between tests, so it is reset before it is relied
    // on.
    readercalls = 0;
    const font::AnyImport t = font::importanyfont(ttf, o, reader);
    EXPECT_EQ(readercalls, 1);
    EXPECT_EQ(t.format, font::FontFormat::typeface);
    // Leaving the argument out uses the library's own reader, which gives the same widths.
    EXPECT_EQ(t.font->charw, font::importanyfont(ttf, o).font->charw);
    font::ImportOptions plain;
    EXPECT_EQ(font::importanyfont(hex, plain, reader).format, font::FontFormat::hex);
    // Still 1: the .hex import with the reader at hand did not call it.
    EXPECT_EQ(readercalls, 1);
    try {
        // An empty reader is not the same as leaving the argument out: it means that there is no
        // way to read typefaces.
        font::importanyfont(ttf, o, font::TypefaceReader{});
        ADD_FAILURE() << "a typeface imported without a reader";
    } catch (const io::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("typefaces cannot be imported by this program"), std::string::npos) << e.what();
    }
}

// The import report is the library's: every format gets one, its first line naming the file
// written and the font ("OUT: \"NAME\", ..."), then what the format's reader found.
TEST(AnyFont, EveryFormatHasAReportNamingTheOutputAndTheFont) {
    Folder d;
    io::MemoryStream ift;
    fonttest::makefont(4, 4, 3)->Write(ift);
    font::ImportOptions plain;
    const std::string hexpath = d.write("r.hex", textbytes(kHexLines));
    const std::string uiftpath = (d.dir / "r.uift").string();
    // The .uift fixture has to be made first: the .hex file is imported as a Unicode font and
    // written out in that format.
    font::importanyunicode(hexpath, plain).font.write(uiftpath);
    // One fixture a format: a format without one fails here.
    auto fixture = [&](font::FontFormat format) -> std::string {
        // There is no default case: a format added to the list without a fixture falls through to
        // the empty string, which the loop's first assertion reports.
        switch (format) {
            case font::FontFormat::ift: return d.write("r.ift", ift.bytes());
            case font::FontFormat::psf: return d.write("r.psf.gz", gzip(makepsf1(256, 8)));
            case font::FontFormat::hex: return hexpath;
            case font::FontFormat::typeface: return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
            case font::FontFormat::uift: return uiftpath;
        }
        return {};
    };
    const std::string out = "out/x.ift";
    for (const font::FontFormat format : font::kFontFormats) {
        const std::string what = font::fontformatname(format);
        const std::string path = fixture(format);
        ASSERT_FALSE(path.empty()) << what << ": no fixture";
        // Makes sure that each fixture is recognised as the format it stands for; otherwise the
        // report checked below would belong to another one.
        ASSERT_EQ(font::detectfontformat(path), format) << what;
        font::ImportOptions o;
        o.name = u"Report Font";
        // A typeface needs a size and the other formats refuse one.
        if (format == font::FontFormat::typeface) o.size = 12;
        const std::string first = out + ": \"Report Font\", ";

        // The 256-code import: every format but a Unicode font, which it refuses.
        if (format == font::FontFormat::uift) {
            EXPECT_THROW(font::importanyfont(path, o), io::RuntimeError) << what;
        } else {
            const font::AnyImport any = font::importanyfont(path, o);
            const std::vector<std::string> lines = font::importreport(any, out, o);
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_EQ(lines[0].rfind(first, 0), 0u) << what << ": " << lines[0];
            // A report is a list of single lines, so no entry may contain a line break of its own.
            for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << what << ": " << line;
            // A name given with characters replaced gets its own line, after the first.
            const std::vector<std::string> named = font::importreport(any, out, o, 2, 1);
            // The two counts given are 2 and 1, and each count above zero adds one line to the
            // report.
            ASSERT_EQ(named.size(), lines.size() + 2) << what;
            EXPECT_EQ(named[0], lines[0]);
            EXPECT_NE(std::find(named.begin(), named.end(),
                                "name: 2 characters Latin-1 cannot hold (or control characters) stored as '?': "
                                "\"Report Font\""),
                      named.end())
                << what;
        }

        // The Unicode import: every format.
        const font::AnyUnicodeImport u = font::importanyunicode(path, o);
        const std::vector<std::string> ulines = font::importreport(u, out);
        ASSERT_FALSE(ulines.empty()) << what;
        EXPECT_EQ(ulines[0].rfind(first + "Unicode font of ", 0), 0u) << what << ": " << ulines[0];
        // The first line also says which format the font was read from.
        EXPECT_NE(ulines[0].find(", from " + what), std::string::npos) << what << ": " << ulines[0];
        EXPECT_EQ(ulines.back().rfind("notdef: ", 0), 0u) << what << ": " << ulines.back();
    }
}

// What each format's reader found, in the report's own words.
TEST(AnyFont, ReportsSayWhatTheReaderFound) {
    Folder d;
    font::ImportOptions o;
    o.encoding = "cp437";
    const font::AnyImport h = font::importanyfont(d.write("b.hex", textbytes(kHexLines)), o);
    const std::vector<std::string> hex = font::importreport(h, "h.ift", o, 1, 0);
    ASSERT_GE(hex.size(), 3u);
    // A console font lists its missing codes before the replaced name.
    EXPECT_EQ(hex[0], "h.ift: \"b\", cells 8 x 16, from .hex of 2 glyphs, code page cp437");
    // The file holds codes 65 and 66 alone, so the gaps begin with 0 to 64 and go on from 67.
    EXPECT_EQ(hex[1].rfind("missing, left empty: 0-64,67-", 0), 0u) << hex[1];
    // A count of one takes the singular, and the second count of 0 adds no line.
    EXPECT_EQ(hex.back().rfind("name: 1 character ", 0), 0u) << hex.back();

    font::ImportOptions t;
    t.size = 12;
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const font::AnyImport a = font::importanyfont(ttf, t);
    const std::vector<std::string> plain = font::importreport(a, "t.ift", t, 1, 0);
    EXPECT_NE(plain[0].find(", from outlines"), std::string::npos) << plain[0];
    EXPECT_EQ(plain[0].find(", face"), std::string::npos) << plain[0];
    // A typeface lists its missing codes after the replaced name.
    EXPECT_EQ(plain[1].rfind("name: 1 character ", 0), 0u) << plain[1];
    EXPECT_EQ(plain.back().rfind("missing, drawn as ", 0), 0u) << plain.back();
    t.face = 0;  // a face asked for is named, even the first
    // The same import is reported again with only the options changed, so the face in the line
    // comes from what was asked for.
    const std::string faced = font::importreport(a, "t.ift", t)[0];
    // ", face 0" is 8 characters long, so this compares the end of the line.
    EXPECT_EQ(faced.substr(faced.size() - 8), ", face 0") << faced;

    struct Runs {
        std::vector<int> codes;
        const char* text;
    };
    // Neighbouring codes are joined into a range from two on: 3 and 4 become "3-4", a lone 5 stays
    // "5", and an empty list gives an empty text.
    const Runs runs[] = {{{}, ""}, {{7}, "7"}, {{0, 1, 2, 5, 7, 8, 255}, "0-2,5,7-8,255"}, {{3, 4}, "3-4"}};
    for (const Runs& r : runs) EXPECT_EQ(font::coderanges(r.codes), r.text);
}
