// `tessavo font import`, `tessavo font export-bmfont` and `--word-wrap` from the command line.
#include <font/font.h>
#include <font/import.h>
#include <platform/stream.h>

#include <gtest/gtest.h>

#include "process.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_process::readfile;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMentor = std::string(TESSAVO_SOURCE_DIR) + "/assets/font_data/mentor.ift";

struct Scratch {
    fs::path dir;
    Scratch() {
        static int serial = 0;
        dir = fs::temp_directory_path() / ("font_import_cli_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

testing_process::Result font(const std::vector<std::string>& args) { return testing_process::tessavo("font", args); }

font::FontPtr readift(const std::string& path) {
    auto s = platform::openread(path);
    if (!s) throw std::runtime_error("cannot open " + path);
    return font::Font::Read(*s);
}

TEST(FontImportCli, ImportsTheSameFontAsTheLibrary) {
    Scratch s;
    const std::string out = s.path("sans.ift");
    const auto r = font({"import", kDejaVu, out, "--size", "14", "--vspacing", "2", "--author", "Me"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sans.ift: \"DejaVu Sans Book 14px\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("missing, drawn as notdef: 0-31,127-159"), std::string::npos) << r.out;
    const auto f = readift(out);
    font::ImportOptions o;
    o.size = 14;
    o.vspacing = 2;
    const auto lib = font::importfont(kDejaVu, o);
    EXPECT_EQ(f->charw, lib.font->charw);
    EXPECT_EQ(f->charh, lib.font->charh);
    EXPECT_EQ(f->base, lib.font->base);
    EXPECT_EQ(f->vspacing, 2);
    EXPECT_EQ(f->author, u"Me");
    EXPECT_EQ(s.entries(), std::vector<std::string>{"sans.ift"});

    // It draws through the described layout: `font info` and `font measure` read it.
    const auto info = font({"info", out});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("charh: " + std::to_string(f->charh) + "\n"), std::string::npos) << info.out;
    const auto m = font({"measure", "--font", out, "Hamburg"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.out, std::to_string(f->Size(u"Hamburg", std::nullopt).x) + " " +
                         std::to_string(f->charh - 2) + " 7\n");
}

TEST(FontImportCli, MonoGivesHardEdges) {
    Scratch s;
    ASSERT_EQ(font({"import", kDejaVu, s.path("m.ift"), "--size", "16", "--mono"}).status, 0);
    ASSERT_EQ(font({"import", kDejaVu, s.path("a.ift"), "--size", "16", "--antialias"}).status, 0);
    auto alphas = [](const font::Font& f) {
        std::set<std::uint32_t> seen;
        for (int y = 0; y < f.image->cellheight(); ++y)
            for (int x = 0; x < f.image->cellwidth(); ++x) seen.insert(f.image->cell('g').getargb(x, y) >> 24);
        return seen;
    };
    EXPECT_EQ(alphas(*readift(s.path("m.ift"))), (std::set<std::uint32_t>{0, 255}));
    EXPECT_GT(alphas(*readift(s.path("a.ift"))).size(), 2u);
}

TEST(FontImportCli, BadTypefacesFailWithoutOutput) {
    Scratch s;
    std::ofstream(s.path("notes.txt")) << "not a font at all\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"import", s.path("notes.txt"), s.path("out.ift"), "--size", "12"}, 1, s.path("notes.txt") + ": not a typeface"},
        {{"import", s.path("absent.ttf"), s.path("out.ift"), "--size", "12"}, 1, s.path("absent.ttf") + ": cannot open"},
        {{"import", kDejaVu, s.path("out.ift")}, 2, "--size"},
        {{"import", kDejaVu, s.path("out.ift"), "--size", "0"}, 2, "--size"},
        {{"import", kDejaVu, s.path("out.ift"), "--size", "300"}, 2, "--size"},
        {{"import", kDejaVu, s.path("out.ift"), "--size", "12", "--mono", "--antialias"}, 2, "excludes"},
        {{"import", kDejaVu, s.path("out.ift"), "--size", "12", "--hspacing", "5000"}, 2, "--hspacing"},
        {{"import", kDejaVu, s.path("no/such/folder/out.ift"), "--size", "12"}, 1, "no/such/folder/out.ift"},
    };
    for (const Case& c : cases) {
        const auto r = font(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(s.entries(), std::vector<std::string>{"notes.txt"}) << "output left by " << r.err;
    }
}

TEST(FontImportCli, ExportBmfontWritesBothFilesOrNeither) {
    Scratch s;
    const auto r = font({"export-bmfont", kMentor, s.path("mentor.fnt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.path("mentor.fnt") + "\n" + s.path("mentor_0.png") + "\n");
    EXPECT_EQ(s.entries(), (std::vector<std::string>{"mentor.fnt", "mentor_0.png"}));
    const std::string fnt = readfile(s.path("mentor.fnt"));
    EXPECT_EQ(fnt.rfind("info face=", 0), 0u);
    EXPECT_NE(fnt.find("common lineHeight=9 base=5 scaleW=128 scaleH=112 pages=1"), std::string::npos) << fnt;
    EXPECT_NE(fnt.find("page id=0 file=\"mentor_0.png\"\n"), std::string::npos);
    EXPECT_NE(fnt.find("\nchar id=65 "), std::string::npos);

    // The page's place is taken by a folder: the export fails and leaves no new .fnt.
    Scratch t;
    fs::create_directories(t.path("x_0.png"));
    const auto bad = font({"export-bmfont", kMentor, t.path("x")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("x_0.png"), std::string::npos) << bad.err;
    EXPECT_EQ(t.entries(), std::vector<std::string>{"x_0.png"});

    const auto missing = font({"export-bmfont", t.path("absent.ift"), t.path("y")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("absent.ift"), std::string::npos) << missing.err;
}

// --word-wrap changes where lines break, nothing else.
TEST(FontImportCli, WordWrapOption) {
    struct Case {
        std::vector<std::string> extra;
        std::string measured;
    };
    // The built-in font: "ab cdef" is 6 advances of 5 plus spacing; a width of 25 splits
    // "cdef" per character, but moves it whole at words.
    const auto f = readift(kMentor);
    const geom::Vector chars = f->Size(u"ab cdef", geom::Vector{25, 0, 0});
    const geom::Vector words = f->Size(u"ab cdef", geom::Vector{25, 0, 0}, font::Wrap::words);
    ASSERT_NE(chars, words);
    const std::vector<Case> cases = {
        {{"--wrap", "25"}, std::to_string(chars.x) + " " + std::to_string(chars.y) + " 7\n"},
        {{"--wrap", "25", "--word-wrap"}, std::to_string(words.x) + " " + std::to_string(words.y) + " 7\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"measure", "--font", kMentor, "ab cdef"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = font(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.measured);
    }
    Scratch s;
    const auto r = font({"render", "--font", kMentor, "ab cdef", s.path("w.png"), "--wrap", "25", "--word-wrap"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(s.path("w.png")));
}

}  // namespace
