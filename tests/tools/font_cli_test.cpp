// `tessavo font`: its subcommands against the font library, and its errors.
#include <font/build.h>
#include <font/font.h>
#include <pngcodec/codec.h>
#include <pixel/composite.h>
#include <io/stream.h>

#include <gtest/gtest.h>

#include "process.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using CliRun = testing_process::Result;
using testing_process::readfile;

fs::path scratch() {
    static int serial = 0;
    auto dir = fs::temp_directory_path() / ("font_cli_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs `tessavo font ARGS...` without a shell, capturing both outputs.
CliRun font(const std::vector<std::string>& args) { return testing_process::tessavo("font", args); }

const std::string kMentorPath = std::string(TESSAVO_SOURCE_DIR) + "/assets/font_data/mentor.ift";

font::FontPtr mentor() {
    auto s = io::openread(kMentorPath);
    return font::Font::Read(*s);
}

void writebytes(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

platform::PixmapPtr readpicture(const fs::path& p) {
    const std::string bytes = readfile(p);
    io::MemoryStream s(Bytes(bytes.begin(), bytes.end()));
    return pngcodec::readpng(&s);
}

TEST(FontCli, InfoOfTheBuiltInFont) {
    const CliRun r = font({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"name: Mentor\n", "magic: gont\n", "charh: 7\n", "maxw: 8\n", "base: 5\n", "top: 0\n",
                             "hspacing: 1\n", "vspacing: 2\n", "cell: 8 x 7\n", "glyphs: 94 (33-126)\n", " 32=3 "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(font({"info", "incbin::font_data/mentor.ift"}).out, r.out);
}

TEST(FontCli, MeasurePrintsWhatSizeReturns) {
    auto f = mentor();
    struct Case {
        std::vector<std::string> args;
        std::u16string text;
        std::optional<geom::Vector> limits;
    };
    const Case cases[] = {
        {{"Hello, World"}, u"Hello, World", std::nullopt},
        {{"--font", kMentorPath, "AB\\r\\nC"}, u"AB\r\nC", std::nullopt},
        {{"\\u0141\\u010ax\\\\"}, u"\u0141\u010Ax\\", std::nullopt},
        {{"The quick brown fox", "--wrap", "40"}, u"The quick brown fox", geom::Vector::Create(40, 0, 0)},
        {{"The quick brown fox", "--wrap", "30", "--max-height", "20"}, u"The quick brown fox",
         geom::Vector::Create(30, 20, 0)},
        {{"ABCDE", "--max-chars", "3"}, u"ABCDE", geom::Vector::Create(0, 0, 3)},
        // The layout reads a character limit of 0 or less as none, and so does the tool.
        {{"ABCDE", "--max-chars", "-1"}, u"ABCDE", geom::Vector::Create(0, 0, -1)},
        {{""}, u"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"measure"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = font(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const geom::Vector v = f->Size(c.text, c.limits);
        EXPECT_EQ(r.out, std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + "\n") << args[1];
    }
    EXPECT_EQ(font({"measure", "AB"}).out, "11 5 2\n");  // 5 + 1 + 5 wide, one line of 7 - 2 high
}

TEST(FontCli, RenderDrawsLikeTheLibrary) {
    const fs::path dir = scratch();
    auto f = mentor();
    const std::u16string text = u"Hi there\nsecond line";
    const geom::Vector size = f->Size(text, std::nullopt);
    platform::Pixmap want(size.x, size.y + f->vspacing);
    f->Draw(text, 0, 0, font::Font::LALIGN, std::nullopt, 1, 1, &want);

    const CliRun r = font({"render", "Hi there\\nsecond line", (dir / "a.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto got = readpicture(dir / "a.png");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->width(), want.width());
    ASSERT_EQ(got->height(), want.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) ASSERT_EQ(got->getargb(x, y), want.getargb(x, y)) << x << "," << y;
    fs::remove_all(dir);
}

TEST(FontCli, RenderOptions) {
    const fs::path dir = scratch();
    const std::string out = (dir / "b.png").string();
    // Centred in a 40-pixel wrap on an opaque blue background, text in red.
    CliRun r = font({"render", "--font", kMentorPath, "I", out, "--wrap", "40", "--align", "center", "--color", "FF0000",
                  "--background", "FF0000FF"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto p = readpicture(out);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), 40);
    EXPECT_EQ(p->height(), 7);
    // "I" is 3 wide: left edge 40 / 2 - 3 / 2 = 19; its top row is solid.
    EXPECT_EQ(p->getargb(18, 0), 0xFF0000FFu);
    EXPECT_EQ(p->getargb(19, 0), 0xFFFF0000u);
    EXPECT_EQ(p->getargb(21, 0), 0xFFFF0000u);
    EXPECT_EQ(p->getargb(22, 0), 0xFF0000FFu);

    r = font({"render", "I", out, "--size", "5x4", "--zoom", "2", "--blend", "multiply", "--background", "FF808080"});
    ASSERT_EQ(r.status, 0) << r.err;
    p = readpicture(out);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), 10);
    EXPECT_EQ(p->height(), 8);
    EXPECT_EQ(p->getargb(0, 0), 0xFF808080u);  // white multiplied onto grey stays grey
    fs::remove_all(dir);
}

// A PNG holds straight alpha: an anti-aliased glyph's edge pixels carry the text's colour
// unscaled (to the precision 8 bits keep), over a transparent background and over a
// translucent one (where the colour is the text's and the background's mixed by coverage,
// divided back out of the alpha).
TEST(FontCli, RenderOfAnAntialiasedTypefaceIsStraightAlpha) {
    const fs::path dir = scratch();
    const std::string ift = (dir / "dejavu.ift").string(), out = (dir / "aa.png").string();
    CliRun r = font({"import", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ift, "--size", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = font({"render", "--font", ift, "--color", "FF2040", "Ag&@", out});
    ASSERT_EQ(r.status, 0) << r.err;
    auto p = readpicture(out);
    ASSERT_TRUE(p);
    int edges = 0;
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); ++x) {
            const std::uint32_t c = p->getargb(x, y), a = c >> 24;
            if (a == 0 || a == 255) continue;
            ++edges;
            // Each channel within what 8-bit premultiplied compositing keeps: a step of
            // c * a / 255, scaled back by 255 / a, and the rounding of that.
            const int slack = static_cast<int>(255 / a) + 1;
            for (const auto& [shift, want] : {std::pair{16, 0xFF}, std::pair{8, 0x20}, std::pair{0, 0x40}})
                ASSERT_LE(std::abs(static_cast<int>((c >> shift) & 0xFF) - want), slack)
                    << x << "," << y << " alpha " << a << " " << std::hex << c;
        }
    EXPECT_GT(edges, 20);

    // White over 50% grey at alpha 128: every pixel's colour lies between the two (the
    // premultiplied picture would hold about 0x40 where nothing covers it).
    r = font({"render", "--font", ift, "--color", "FFFFFF", "--background", "80808080", "Ag&@", out});
    ASSERT_EQ(r.status, 0) << r.err;
    p = readpicture(out);
    ASSERT_TRUE(p);
    edges = 0;
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); ++x) {
            const std::uint32_t c = p->getargb(x, y), a = c >> 24;
            ASSERT_GE(a, 0x80u) << x << "," << y;
            for (int shift : {0, 8, 16})  // a few steps of rounding below the grey at most
                ASSERT_GE((c >> shift) & 0xFF, 0x7Cu) << x << "," << y << " " << std::hex << c;
            if (a > 0x80 && a < 255) ++edges;
        }
    EXPECT_GT(edges, 20);
    fs::remove_all(dir);
}

// The library's table of text options is what measure and render offer: each row as --NAME
// with its description (measure without the rows that only place a text); a value outside a
// row is a usage error: a number out of range names the option, a name the library refuses
// is refused in the library's words.
TEST(FontCli, TextOptionsFollowTheLibrarysTable) {
    const CliRun measurehelp = font({"measure", "--help"}), renderhelp = font({"render", "--help"});
    ASSERT_EQ(measurehelp.status, 0) << measurehelp.err;
    ASSERT_EQ(renderhelp.status, 0) << renderhelp.err;
    for (const font::TextOptionInfo& row : font::kTextOptions) {
        std::string flag = std::string("--") + row.name;
        std::replace(flag.begin(), flag.end(), '_', '-');
        EXPECT_NE(renderhelp.out.find(flag + " "), std::string::npos) << flag;
        EXPECT_NE(renderhelp.out.find(row.doc), std::string::npos) << flag;
        EXPECT_EQ(measurehelp.out.find(flag + " ") != std::string::npos, row.measures) << flag;
        std::string bad;
        switch (row.kind) {
        case font::TextOptionKind::integer:
            bad = std::to_string(row.min > INT64_MIN ? row.min - 1 : row.max + 1);
            break;
        case font::TextOptionKind::flag: continue;
        case font::TextOptionKind::choice: bad = "nonesuch"; break;
        case font::TextOptionKind::codepage: bad = "no-such-code-page"; break;
        }
        const CliRun r = font({"render", flag, bad, "x", (scratch() / "x.png").string()});
        EXPECT_EQ(r.status, 2) << flag << " " << bad << ": " << r.err;
        if (!row.settext) {  // a whole number's range: the command line's own words, naming it
            EXPECT_NE(r.err.find(flag), std::string::npos) << r.err;
            continue;
        }
        font::TextSettings s;
        row.settext(s, bad);
        try {
            font::maketextoptions(s);
            ADD_FAILURE() << flag << " " << bad << " accepted by the library";
        } catch (const font::TextOptionError& e) {
            EXPECT_NE(r.err.find(e.what()), std::string::npos) << flag << ": " << r.err;
        }
    }
}

TEST(FontCli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"render", "x", "/tmp/never.png", "--blend", "nosuchmode"},
        {"render", "x", "/tmp/never.png", "--color", "12345"},
        {"render", "x", "/tmp/never.png", "--background", "zz000000"},
        {"render", "x", "/tmp/never.png", "--size", "0x5"},
        {"render", "x", "/tmp/never.png", "--align", "middle"},
        {"measure", "\\u12"},
        {"measure"},
        {"render", "Hello"},  // the output forgotten
        {"render", "--font", kMentorPath, "Hello"},
        {"sort", "--by", "weight", kMentorPath},
        {"nosuchsubcommand"},
    };
    for (const auto& args : cases) {
        const CliRun r = font(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.back() << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists("/tmp/never.png"));
    const CliRun help = font({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("render"), std::string::npos);
}

TEST(FontCli, MalformedFontsFailWithTheSystemMessage) {
    const fs::path dir = scratch();
    const std::string good = readfile(kMentorPath);
    writebytes(dir / "caps.ift", Bytes{'G', 'O', 'N', 'T', 0, 0, 0, 0});
    writebytes(dir / "short.ift", Bytes(good.begin(), good.begin() + 200));
    struct Case {
        std::string file, message;
    };
    for (const Case& c : {Case{(dir / "caps.ift").string(), "Failed to read font"},
                          Case{(dir / "short.ift").string(), "Error reading from stream"},
                          Case{(dir / "missing.ift").string(), "cannot open font"}}) {
        for (const char* sub : {"info", "measure", "export"}) {
            std::vector<std::string> args = {sub, c.file};
            if (std::string(sub) == "measure") args = {sub, "--font", c.file, "x"};
            if (std::string(sub) == "export") args.push_back((dir / "out").string());
            const CliRun r = font(args);
            EXPECT_EQ(r.status, 1) << sub << " " << c.file;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
    fs::remove_all(dir);
}

TEST(FontCli, ExportWritesBothFiles) {
    const fs::path dir = scratch();
    const CliRun r = font({"export", "incbin::font_data/mentor.ift", (dir / "v1.2/mentor").string()});
    EXPECT_NE(r.status, 0);  // the folder does not exist
    fs::create_directories(dir / "v1.2");
    const CliRun ok = font({"export", "incbin::font_data/mentor.ift", (dir / "v1.2/mentor").string()});
    ASSERT_EQ(ok.status, 0) << ok.err;
    auto f = mentor();
    const std::string dat = readfile(dir / "v1.2/mentor.dat");
    EXPECT_EQ(dat.size(), 1060u + f->name.size() + 1 + f->author.size() + 1);
    EXPECT_EQ(dat.substr(0, 4), "SFNT");
    auto sheet = readpicture(dir / "v1.2/mentor.png");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), 128);
    EXPECT_EQ(sheet->height(), 112);
    fs::remove_all(dir);
}

TEST(FontCli, BuildFromTheArtworkSourceGivesTheCommittedFile) {
    const fs::path dir = scratch();
    const CliRun r = font({"build", std::string(TESSAVO_SOURCE_DIR) + "/assets/font_data/mentor.txt",
                        (dir / "m.ift").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(dir / "m.ift"), readfile(kMentorPath));
    fs::remove_all(dir);
}

TEST(FontCli, BuildFromAPngSheetMeasuresWidths) {
    const fs::path dir = scratch();
    platform::Pixmap sheet(16 * 6, 16 * 4);
    for (int x = 0; x < 4; ++x) sheet.setargb(6 * ('A' % 16) + x, 4 * ('A' / 16) + 1, 0xFFFFFFFFu);  // width 4
    sheet.setargb(6 * ('i' % 16), 4 * ('i' / 16) + 2, 0x10FFFFFFu);                                   // width 1
    io::MemoryStream png;
    ASSERT_EQ(pngcodec::writepng(&png, sheet, 9), 1);
    writebytes(dir / "sheet.png", png.bytes());

    const CliRun r = font({"build", (dir / "sheet.png").string(), (dir / "s.ift").string(), "--name", "Sheet",
                        "--author", "Me", "--hspacing", "2", "--vspacing", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto s = io::openread((dir / "s.ift").string());
    ASSERT_TRUE(s);
    auto f = font::Font::Read(*s);
    EXPECT_EQ(f->name, u"Sheet");
    EXPECT_EQ(f->author, u"Me");
    EXPECT_EQ(f->hspacing, 2);
    EXPECT_EQ(f->vspacing, 3);
    EXPECT_EQ(f->charh, 4);
    EXPECT_EQ(f->maxw, 6);
    EXPECT_EQ(f->charw['A'], 4);
    EXPECT_EQ(f->charw['i'], 1);
    EXPECT_EQ(f->charw[' '], 3);  // empty space: half a cell
    EXPECT_EQ(f->charw['B'], 0);

    writebytes(dir / "bad.txt", Bytes{'c', 'e', 'l', 'l', ' ', '2', ' ', '2', '\n', 'g', 'l', 'y', 'p', 'h', ' ', 'A',
                                      '\n', 'X', 'X', '\n', 'X', '?', '\n'});
    const CliRun bad = font({"build", (dir / "bad.txt").string(), (dir / "bad.ift").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 4"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad.ift"));
    fs::remove_all(dir);
}

TEST(FontCli, SortOrdersFilesWithTheListTieRule) {
    const fs::path dir = scratch();
    struct FontFile {
        const char* file;
        const char16_t* name;
        const char16_t* author;
        int width;
    };
    const FontFile fonts[] = {{"a.ift", u"Zeta", u"same", 6}, {"b.ift", u"Alpha", u"same", 2}, {"c.ift", u"Mid", u"aaa", 4}};
    std::vector<std::string> files;
    for (const auto& s : fonts) {
        auto f = font::buildfromgrid("cell 2 2\n");
        f->name = s.name;
        f->author = s.author;
        f->charw.fill(s.width);
        io::MemoryStream m;
        f->Write(m);
        writebytes(dir / s.file, m.bytes());
        files.push_back((dir / s.file).string());
    }
    auto sorted = [&](const char* by) {
        std::vector<std::string> args = {"sort", "--by", by};
        args.insert(args.end(), files.begin(), files.end());
        const CliRun r = font(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string a = files[0] + "\n", b = files[1] + "\n", c = files[2] + "\n";
    EXPECT_EQ(sorted("size"), b + c + a);
    EXPECT_EQ(sorted("name"), b + c + a);
    EXPECT_EQ(sorted("author"), c + b + a);  // equal authors answer 1: the later file comes first
    fs::remove_all(dir);
}

}  // namespace
