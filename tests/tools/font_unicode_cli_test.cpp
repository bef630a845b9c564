// `tessavo font` with Unicode fonts: import --unicode of a PSF of 512 glyphs and a BDF in a
// CJK charset, measure and render of UTF-8 text in two scripts, export-psf with the whole
// table, and the usage errors of the new options.
#include <font/console.h>
#include <font/unicodefont.h>
#include <pngcodec/codec.h>
#include <io/stream.h>

#include <gtest/gtest.h>

#include "process.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

testing_process::Result font(const std::vector<std::string>& args) { return testing_process::tessavo("font", args); }

struct Scratch {
    fs::path dir;
    Scratch() {
        static int serial = 0;
        dir = fs::temp_directory_path() / ("font_unicode_cli_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& b) const {
        std::ofstream(dir / name, std::ios::binary) << b;
        return path(name);
    }
};

void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else
        s += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return s;
}

// A PSF2 of 512 glyphs 8 x 8: glyphs 0-255 Latin-1 (glyph c is U+00c), 256-511 Cyrillic and
// more (glyph 256 + k is U+0400 + k); glyph 'A' is also Cyrillic А and Greek Α. Glyph g's rows
// are all g's low byte, so each glyph's width in pixels tells which one was drawn.
std::string psf512() {
    std::string b = "\x72\xB5\x4A\x86";
    for (std::uint32_t v : {0u, 32u, 1u, 512u, 8u, 8u, 8u}) put32(b, v);
    for (int g = 0; g < 512; ++g)
        for (int y = 0; y < 8; ++y) b.push_back(static_cast<char>(g & 0xFF));
    for (int g = 0; g < 512; ++g) {
        const char32_t c = g < 256 ? static_cast<char32_t>(g) : 0x400 + static_cast<char32_t>(g - 256);
        if (c != 0x410) b += utf8(c);
        if (g == 'A') b += utf8(0x410) + utf8(0x391);
        b.push_back(static_cast<char>(0xFF));
    }
    return b;
}

TEST(FontUnicodeCli, PsfImportsWholeMeasuresRendersAndExportsBack) {
    Scratch s;
    const std::string psf = psf512();
    const std::string in = s.write("f.psf", psf), uift = s.path("f.uift"), png = s.path("t.png"), out = s.path("o.psf");
    auto r = font({"import", in, uift, "--unicode"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Glyph 272, whose character U+0410 is listed on A, is kept on its page but reached by none.
    EXPECT_NE(r.out.find("Unicode font of 513 characters, 511 glyphs on 2 pages"), std::string::npos) << r.out;
    // Two scripts in one text: 8 pixels a character, nothing missing.
    r = font({"measure", "--font", uift, "Aб\\nмир!"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "32 16 7\n");  // the line feed counts, as for 256-code text
    EXPECT_EQ(r.err, "");
    // A character the font lacks is reported and drawn as its notdef ('?').
    r = font({"measure", "--font", uift, "世"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "8 8 1\n");
    EXPECT_NE(r.err.find("1 character the font lacks, shown as its notdef glyph: U+4E16"), std::string::npos) << r.err;
    // Rendered: glyph 'A' (0x41 rows) for Greek Α, glyph 0x431 - 0x400 + 256 for б.
    r = font({"render", "--font", uift, "Αб", png});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pic = pngcodec::readpng(io::openread(png).get());
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->width(), 16);
    for (int x = 0; x < 16; ++x) {
        const unsigned row = x < 8 ? 0x41 : 0x31;
        EXPECT_EQ((pic->getargb(x, 3) >> 24) != 0, ((row >> (7 - x % 8)) & 1) != 0) << x;
    }
    // Out as BDF: a char for every character.
    r = font({"export-bdf", uift, s.path("o.bdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("BDF, 513 characters"), std::string::npos) << r.out;
    const std::string bdf = testing_process::readfile(s.path("o.bdf"));
    std::size_t chars = 0;
    for (std::size_t at = 0; (at = bdf.find("STARTCHAR", at)) != std::string::npos; ++at) ++chars;
    EXPECT_EQ(chars, 513u);
    // Back out as PSF2: all 512 glyphs, every character of the table.
    r = font({"export-psf", uift, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("512 glyphs of 8 x 8, 513 characters"), std::string::npos) << r.out;
    const Bytes back(std::istreambuf_iterator<char>(std::ifstream(out, std::ios::binary).rdbuf()), {});
    const font::ConsoleGlyphs a = font::readpsf(Bytes(psf.begin(), psf.end()), "in"), b = font::readpsf(back, "out");
    EXPECT_EQ(a.bits, b.bits);
    for (int g = 0; g < 512; ++g) {
        std::vector<char32_t> want = a.chars[static_cast<std::size_t>(g)];
        std::sort(want.begin(), want.end());
        EXPECT_EQ(b.chars[static_cast<std::size_t>(g)], want) << g;
    }
}

// The char line of `id` in a .fnt without its id, or "" when there is none.
std::string charline(const std::string& fnt, int id) {
    const std::string key = "\nchar id=" + std::to_string(id) + " ";
    const std::size_t at = fnt.find(key);
    if (at == std::string::npos) return "";
    return fnt.substr(at + key.size(), fnt.find('\n', at + 1) - at - key.size());
}

TEST(FontUnicodeCli, ExportBmfontWritesAPagePerFontPage) {
    Scratch s;
    const std::string in = s.write("f.psf", psf512()), uift = s.path("f.uift");
    ASSERT_EQ(font({"import", in, uift, "--unicode"}).status, 0);
    auto r = font({"export-bmfont", uift, s.path("game"), "--spacing", "2", "--size", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.path("game.fnt") + "\n" + s.path("game_0.png") + "\n" + s.path("game_1.png") + "\n");
    const std::string fnt = testing_process::readfile(s.path("game.fnt"));
    EXPECT_NE(fnt.find(" size=8 "), std::string::npos) << fnt.substr(0, 200);
    EXPECT_NE(fnt.find(" unicode=1 "), std::string::npos);
    EXPECT_NE(fnt.find(" spacing=2,2 "), std::string::npos);
    EXPECT_NE(fnt.find(" pages=2 "), std::string::npos);
    EXPECT_NE(fnt.find("\npage id=1 file=\"game_1.png\"\n"), std::string::npos);
    EXPECT_NE(fnt.find("\nchars count=513\n"), std::string::npos);
    // Latin A, Cyrillic А and Greek Α are one glyph: one rectangle.
    ASSERT_NE(charline(fnt, 0x41), "");
    EXPECT_EQ(charline(fnt, 0x410), charline(fnt, 0x41));
    EXPECT_EQ(charline(fnt, 0x391), charline(fnt, 0x41));
    EXPECT_NE(charline(fnt, 0x401).find(" page=1 "), std::string::npos) << charline(fnt, 0x401);
    for (const char* page : {"game_0.png", "game_1.png"}) {
        auto st = io::openread(s.path(page));
        ASSERT_TRUE(st) << page;
        const platform::PixmapPtr pic = pngcodec::readpng(st.get());
        ASSERT_TRUE(pic) << page;
        EXPECT_EQ(pic->width(), 16 * 8 + 15 * 2) << page;
    }

    // --encoding has no meaning for a Unicode font: a usage error naming it, nothing written.
    r = font({"export-bmfont", uift, s.path("enc"), "--encoding", "cp437"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--encoding"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(s.path("enc.fnt")));
    EXPECT_FALSE(fs::exists(s.path("enc_0.png")));

    // The second page cannot be written: the export fails naming it and leaves nothing new.
    fs::create_directories(s.path("bad_1.png"));
    r = font({"export-bmfont", uift, s.path("bad")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad_1.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(s.path("bad.fnt")));
    EXPECT_FALSE(fs::exists(s.path("bad_0.png")));
}

TEST(FontUnicodeCli, CjkCharsetBdfImportsThroughIconv) {
    Scratch s;
    // Two GB2312 glyphs, 啊 (0x3021) and 阿 (0x2122 is 、, used here as the second).
    std::string bdf = "STARTFONT 2.1\nFONT -t-cjk-medium-r-normal--8-80-75-75-c-80-gb2312.1980-0\nSIZE 8 75 75\n"
                      "FONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
                      "CHARSET_REGISTRY \"GB2312.1980\"\nCHARSET_ENCODING \"0\"\nENDPROPERTIES\nCHARS 2\n";
    for (int code : {0x3021, 0x2122})
        bdf += "STARTCHAR c\nENCODING " + std::to_string(code) +
               "\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n";
    bdf += "ENDFONT\n";
    const std::string in = s.write("gb.bdf", bdf), uift = s.path("gb.uift");
    auto r = font({"import", in, uift, "--unicode", "--size", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 characters"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("charset GB2312.1980-0"), std::string::npos) << r.out;
    r = font({"measure", "--font", uift, "啊、"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "16 8 2\n");
    EXPECT_EQ(r.err, "");
    // A range keeps only its characters.
    r = font({"import", in, uift, "--unicode", "--size", "8", "--range", "U+3000-U+303F"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 characters"), std::string::npos) << r.out;
}

TEST(FontUnicodeCli, UsageErrorsAndFailures) {
    Scratch s;
    const std::string in = s.write("f.psf", psf512()), uift = s.path("f.uift");
    ASSERT_EQ(font({"import", in, uift, "--unicode"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"import", in, s.path("x.uift"), "--range", "U+0-U+FF"}, 2, "--range is for --unicode imports"},
        {{"import", in, s.path("x.uift"), "--unicode", "--range", "U+FF-U+0"}, 2, "a character range is FIRST-LAST"},
        {{"import", in, s.path("x.uift"), "--unicode", "--range", "zz"}, 2, "not \"zz\""},
        {{"measure", "--font", uift, "--encoding", "cp437", "x"}, 2, "--encoding is for 256-code fonts"},
        {{"export-psf", uift, s.path("x.psf"), "--encoding", "cp437"}, 2, "is a Unicode font"},
        {{"import", uift, s.path("x.ift")}, 1, "a Unicode font (.uift)"},
        {{"export-bdf", uift, s.path("x.psf"), "--encoding", "cp437"}, 2, "is a Unicode font"},
    };
    for (const Case& c : cases) {
        const auto r = font(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(s.path("x.uift")));
    EXPECT_FALSE(fs::exists(s.path("x.psf")));
    EXPECT_FALSE(fs::exists(s.path("x.ift")));
    // A damaged .uift fails with the file and the reason.
    std::string bytes = testing_process::readfile(uift);
    bytes.resize(bytes.size() / 2);
    const std::string cut = s.write("cut.uift", bytes);
    const auto r = font({"measure", "--font", cut, "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.uift: cut short"), std::string::npos) << r.err;
}

}  // namespace
