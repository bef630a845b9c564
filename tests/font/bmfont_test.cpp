// BMFont export read back: the .fnt parsed as an engine would, its rectangles checked
// against the page and against each cell's inked pixels.
#include <assets/embedded.h>
#include <gtest/gtest.h>

#include <font/bmfont.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/unicodefont.h>
#include <font/import.h>
#include <pngcodec/codec.h>
#include <io/error.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures.h"

namespace fs = std::filesystem;

namespace {

font::FontPtr builtin() {
    assets::registerembedded();
    auto s = io::openread("incbin::font_data/mentor.ift");
    if (!s) throw std::runtime_error("the built-in font is not carried by this executable");
    return font::Font::Read(*s);
}

// One line of a .fnt: its tag and key=value pairs (quotes removed).
struct FntLine {
    std::string tag;
    std::map<std::string, std::string> kv;
    int num(const std::string& k) const {
        auto it = kv.find(k);
        if (it == kv.end()) throw std::runtime_error("missing key " + k + " on a " + tag + " line");
        return std::stoi(it->second);
    }
};

std::vector<FntLine> parsefnt(const std::string& text) {
    std::vector<FntLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        FntLine l;
        std::size_t i = line.find(' ');
        l.tag = line.substr(0, i);
        while (i != std::string::npos && i < line.size()) {
            while (i < line.size() && line[i] == ' ') ++i;
            const std::size_t eq = line.find('=', i);
            if (eq == std::string::npos) break;
            const std::string key = line.substr(i, eq - i);
            std::size_t end;
            std::string value;
            if (eq + 1 < line.size() && line[eq + 1] == '"') {
                end = line.find('"', eq + 2);
                value = line.substr(eq + 2, end - eq - 2);
                ++end;
            } else {
                end = line.find(' ', eq);
                value = line.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            }
            l.kv[key] = value;
            i = end;
        }
        lines.push_back(l);
    }
    return lines;
}

const std::vector<FntLine> only(const std::vector<FntLine>& all, const std::string& tag) {
    std::vector<FntLine> out;
    for (const auto& l : all)
        if (l.tag == tag) out.push_back(l);
    return out;
}

// Checks an export of `f` as an engine would read it.
void checkexport(const font::Font& f, const std::string& what, const font::BmfontOptions& options = {}) {
    const font::BmfontFiles files = font::makebmfont(f, "out_0.png", options);
    const font::CodePage codepage(options.encoding);
    const auto lines = parsefnt(files.fnt);
    ASSERT_GE(lines.size(), 4u) << what;
    EXPECT_EQ(lines[0].tag, "info");
    EXPECT_EQ(lines[1].tag, "common");
    EXPECT_EQ(lines[2].tag, "page");
    EXPECT_EQ(lines[3].tag, "chars");
    const FntLine& common = lines[1];
    EXPECT_EQ(common.num("lineHeight"), f.charh + f.vspacing) << what;
    EXPECT_EQ(common.num("base"), f.base >= 0 && f.base <= f.charh ? f.base : f.charh) << what;
    EXPECT_EQ(common.num("pages"), 1);
    EXPECT_EQ(lines[2].kv.at("file"), "out_0.png");
    EXPECT_EQ(lines[2].num("id"), 0);

    io::MemoryStream png(files.page);
    const platform::PixmapPtr page = pngcodec::readpng(&png);
    ASSERT_TRUE(page) << what << ": the page is not a PNG";
    EXPECT_EQ(common.num("scaleW"), page->width());
    EXPECT_EQ(common.num("scaleH"), page->height());

    const auto chars = only(lines, "char");
    EXPECT_EQ(lines[3].num("count"), static_cast<int>(chars.size())) << what;
    const int cw = f.image->cellwidth(), ch = f.image->cellheight();
    std::set<int> listed;
    for (const FntLine& c : chars) {
        const int idnumber = c.num("id"), x = c.num("x"), y = c.num("y"), w = c.num("width"), h = c.num("height");
        const int xo = c.num("xoffset"), yo = c.num("yoffset");
        // The id is the character the code page gives the code.
        const std::optional<int> code = codepage.code(static_cast<char32_t>(idnumber));
        ASSERT_TRUE(code.has_value()) << what << ": id " << idnumber << " is no character of " << options.encoding;
        const int id = *code;
        EXPECT_TRUE(listed.insert(id).second) << what << ": id " << idnumber << " twice";
        EXPECT_EQ(c.num("xadvance"), f.charw[static_cast<std::size_t>(id)] + f.hspacing) << what << " id " << id;
        EXPECT_EQ(c.num("page"), 0);
        EXPECT_TRUE(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= page->width() && y + h <= page->height())
            << what << ": id " << id << " outside the page";
        // The rectangle, placed at (xoffset, yoffset) from the cell's corner, holds exactly
        // the cell's inked pixels, with the page's pixels equal to the cell's.
        const platform::Pixmap& cell = f.image->cell(id);
        for (int yy = 0; yy < std::min(f.charh, ch); ++yy)
            for (int xx = 0; xx < std::min(f.maxw, cw); ++xx) {
                const bool inkedhere = (cell.getargb(xx, yy) >> 24) != 0;
                const bool inrect = xx >= xo && xx < xo + w && yy >= yo && yy < yo + h;
                if (inkedhere) {
                    EXPECT_TRUE(inrect) << what << ": id " << id << " ink outside its rectangle";
                }
                if (inrect) {
                    EXPECT_EQ(page->getargb(x + xx - xo, y + yy - yo), cell.getargb(xx, yy)) << what << " id " << id;
                }
            }
        // Tight: each edge of a non-empty rectangle touches ink.
        if (w > 0 && h > 0) {
            auto ink = [&](int xx, int yy) { return (cell.getargb(xx, yy) >> 24) != 0; };
            bool left = false, right = false, top = false, bottom = false;
            for (int yy = yo; yy < yo + h; ++yy) left |= ink(xo, yy), right |= ink(xo + w - 1, yy);
            for (int xx = xo; xx < xo + w; ++xx) top |= ink(xx, yo), bottom |= ink(xx, yo + h - 1);
            EXPECT_TRUE(left && right && top && bottom) << what << ": id " << id << " rectangle not tight";
        }
    }
    // Every code with ink or an advance is listed.
    for (int c = 0; c < 256; ++c) {
        bool any = false;
        const platform::Pixmap& cell = f.image->cell(c);
        for (int yy = 0; yy < std::min(f.charh, ch) && !any; ++yy)
            for (int xx = 0; xx < std::min(f.maxw, cw) && !any; ++xx) any = (cell.getargb(xx, yy) >> 24) != 0;
        const char32_t character = codepage.character(c);
        const bool written = character != font::kNoCharacter && codepage.code(character) == c;
        EXPECT_EQ(listed.count(c) == 1, written && (any || f.charw[static_cast<std::size_t>(c)] != 0))
            << what << " code " << c;
    }
}

TEST(BmfontExport, BuiltInFontReadsBack) {
    auto f = builtin();
    checkexport(*f, "built-in");
}

TEST(BmfontExport, ImportedFontReadsBack) {
    const auto r = font::importfont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", [] {
        font::ImportOptions o;
        o.size = 15;
        return o;
    }());
    checkexport(*r.font, "DejaVu Sans 15");
}

TEST(BmfontExport, FixtureWithSpacingAndOddMetrics) {
    auto f = fonttest::makefont(6, 8, 4, 2, 3);
    f->maxw = 5;    // the sixth column is never drawn, so it is not part of any rectangle
    f->charh = 7;
    f->base = 40;   // outside 0..charh: reported as charh
    platform::Pixmap sheet(96, 128);
    for (int c = 0; c < 256; ++c)
        if (c % 3 == 0) sheet.setargb(6 * (c % 16) + 1 + c % 4, 8 * (c / 16) + 2, 0x80FF0000u);
    f->image = std::make_shared<platform::CellImage>(sheet, 6, 8, 0, 256);
    f->charw.fill(0);
    f->charw[32] = 4;
    checkexport(*f, "fixture");
    const auto lines = parsefnt(font::makebmfont(*f, "p.png").fnt);
    EXPECT_EQ(lines[1].num("base"), 7);
    EXPECT_EQ(lines[1].num("lineHeight"), 10);
    EXPECT_EQ(lines[3].num("count"), 86 + 1);  // codes 0, 3, ..., 255 and the space
}

TEST(BmfontExport, PathsAndAllOrNothingWrite) {
    auto f = builtin();
    const fs::path dir = fs::temp_directory_path() / ("tessavo_bmfont_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const font::BmfontPaths p = font::bmfontpaths((dir / "game.fnt").string());
    EXPECT_EQ(p.fnt, (dir / "game.fnt").string());
    EXPECT_EQ(p.page, (dir / "game_0.png").string());
    EXPECT_EQ(p.pagefile, "game_0.png");

    // The page cannot be written (a folder stands in its place): no new .fnt is left.
    fs::create_directories(p.page);
    EXPECT_THROW(font::exportbmfont(*f, (dir / "game").string()), io::RuntimeError);
    EXPECT_FALSE(fs::exists(p.fnt));
    // An older .fnt is put back as it was.
    std::ofstream(p.fnt) << "older";
    EXPECT_THROW(font::exportbmfont(*f, (dir / "game").string()), io::RuntimeError);
    std::ifstream old(p.fnt);
    std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "older");

    fs::remove(p.page);
    font::exportbmfont(*f, (dir / "game").string());
    std::ifstream fnt(p.fnt);
    std::string text((std::istreambuf_iterator<char>(fnt)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, font::makebmfont(*f, "game_0.png").fnt);
    EXPECT_TRUE(fs::is_regular_file(p.page));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary files are left";
    fs::remove_all(dir);
}

// The text format has no escapes: a page name it cannot carry and an output naming no file
// are refused before anything is written; a name with quotes or control characters is made
// fit to carry.
TEST(BmfontExport, WhatTheTextFormatCannotCarry) {
    auto f = builtin();
    for (const std::string page : {"we\"ird_0.png", "new\nline_0.png", "tab\t_0.png", "del\x7f_0.png", ""}) {
        EXPECT_THROW(font::makebmfont(*f, page), io::RuntimeError) << page;
    }
    for (const std::string out : {"", "dir/", "dir/.fnt", ".fnt"}) {
        EXPECT_THROW(font::bmfontpaths(out), io::RuntimeError) << out;
        EXPECT_THROW(font::exportbmfont(*f, out), io::RuntimeError) << out;
    }
    EXPECT_FALSE(fs::exists(".fnt"));
    EXPECT_FALSE(fs::exists("_0.png"));
    font::Font named = *f;
    named.name = u"say \"hi\"\nnow\x1b[0m\u0085";
    const std::string fnt = font::makebmfont(named, "ok name_0.png").fnt;
    const auto lines = parsefnt(fnt);
    EXPECT_EQ(fnt.rfind("info face=\"say 'hi' now [0m \" size=", 0), 0u) << fnt.substr(0, 80);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].tag, "common") << "the name split its line";
    EXPECT_EQ(lines[2].kv.at("file"), "ok name_0.png");
}

// Char ids through a code page, cells spaced apart on the page, the pixel size, and a
// typeface's kerning pairs written with the ids of their characters.
TEST(BmfontExport, CodePageSpacingSizeAndKerning) {
    auto f = builtin();
    struct Case {
        const char* encoding;
        int spacing;
    };
    for (const Case c : {Case{"latin1", 0}, Case{"cp437", 0}, Case{"cp437", 3}, Case{"iso-8859-3", 1}, Case{"koi8-r", 64}}) {
        font::BmfontOptions o;
        o.encoding = c.encoding;
        o.spacing = c.spacing;
        checkexport(*f, std::string("built-in ") + c.encoding + " spacing " + std::to_string(c.spacing), o);
        const auto lines = parsefnt(font::makebmfont(*f, "p.png", o).fnt);
        EXPECT_EQ(lines[1].num("scaleW"), 16 * f->image->cellwidth() + 15 * c.spacing);
        EXPECT_EQ(lines[0].kv.at("spacing"), std::to_string(c.spacing) + "," + std::to_string(c.spacing));
    }
    // Code 201 under cp437 is ╔ (U+2554): that is its id; id 201 (É) is cp437's code 144.
    font::Font box = *fonttest::makefont(4, 4, 3);  // every cell full: a char's x, y is its cell's corner
    font::BmfontOptions cp437;
    cp437.encoding = "cp437";
    std::map<int, std::pair<int, int>> at;
    for (const FntLine& l : only(parsefnt(font::makebmfont(box, "p.png", cp437).fnt), "char"))
        at[l.num("id")] = {l.num("x"), l.num("y")};
    EXPECT_EQ(at.at(0x2554), std::make_pair(4 * (201 % 16), 4 * (201 / 16)));
    EXPECT_EQ(at.at(201), std::make_pair(4 * (144 % 16), 4 * (144 / 16)));

    const auto r = font::importfont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", [] {
        font::ImportOptions o;
        o.size = 16;
        o.encoding = "cp1252";
        return o;
    }());
    ASSERT_FALSE(r.kerning.empty()) << "DejaVu Sans has a kern table";
    font::BmfontOptions o;
    o.encoding = "cp1252";
    o.size = 16;
    o.kerning = r.kerning;
    checkexport(*r.font, "DejaVu Sans 16 cp1252", o);
    const auto lines = parsefnt(font::makebmfont(*r.font, "p.png", o).fnt);
    EXPECT_EQ(lines[0].num("size"), 16);
    const font::CodePage page("cp1252");
    std::map<std::pair<int, int>, int> kern;
    for (const FntLine& l : only(lines, "kerning")) kern[{l.num("first"), l.num("second")}] = l.num("amount");
    EXPECT_EQ(only(lines, "kernings").at(0).num("count"), static_cast<int>(kern.size()));
    EXPECT_EQ(kern.size(), r.kerning.size());
    for (const font::KerningPair& k : r.kerning)
        EXPECT_EQ((kern[{static_cast<int>(page.character(k.first)), static_cast<int>(page.character(k.second))}]), k.amount);

    for (int spacing : {-1, font::kBmfontMaxSpacing + 1}) {
        font::BmfontOptions bad;
        bad.spacing = spacing;
        EXPECT_THROW(font::makebmfont(*f, "p.png", bad), io::RuntimeError) << spacing;
    }
    font::BmfontOptions nosize;
    nosize.size = 0;
    EXPECT_THROW(font::makebmfont(*f, "p.png", nosize), io::RuntimeError);
}

TEST(BmfontExport, FontWithoutImageIsRefused) {
    font::Font f;
    EXPECT_THROW(font::makebmfont(f, "x.png"), io::RuntimeError);
}


// --- a Unicode font: one page per font page ---

// A font of three pages of different cell sizes, sparse ink that differs per cell, 330 code
// points over the pages and aliases sharing glyphs, one of them an empty zero-width glyph.
font::UnicodeFont unicodefixture() {
    font::UnicodeFont uf;
    const int sizes[3][2] = {{6, 8}, {10, 12}, {8, 8}};
    for (int p = 0; p < 3; ++p) {
        const int cw = sizes[p][0], ch = sizes[p][1];
        auto f = fonttest::makefont(cw, ch, cw - 1);
        platform::Pixmap sheet(16 * cw, 16 * ch);
        for (int c = 0; c < 256; ++c) {
            if (c % 7 == 3) continue;  // empty cells
            for (int k = 0; k < 3; ++k)
                sheet.setargb(cw * (c % 16) + (c + k * p + k) % cw, ch * (c / 16) + (c / 3 + 2 * k) % ch,
                              fonttest::cellpixel(c, p, k));
        }
        f->image = std::make_shared<platform::CellImage>(sheet, cw, ch, 0, 256);
        f->maxw = cw - 1;  // the last column is never drawn
        for (int c = 0; c < 256; ++c) f->charw[static_cast<std::size_t>(c)] = c % 5;
        f->base = p == 0 ? 6 : 3;
        uf.pages.push_back(f);
    }
    for (int i = 0; i < 300; ++i)
        uf.map[static_cast<char32_t>(0x100 + i)] = {static_cast<std::uint32_t>(i / 256), static_cast<std::uint8_t>(i % 256)};
    for (int i = 0; i < 20; ++i)  // aliases of page 0's and page 1's glyphs
        uf.map[static_cast<char32_t>(0x4000 + i)] = {static_cast<std::uint32_t>(i % 2), static_cast<std::uint8_t>(i * 3)};
    for (int i = 0; i < 10; ++i)
        uf.map[static_cast<char32_t>(0x1F600 + i)] = {2, static_cast<std::uint8_t>(200 + i)};
    uf.map[0x1F700] = {2, 10};  // code 10: empty (10 % 7 == 3) and advance 0
    uf.charh = 11;
    uf.hspacing = 2;
    uf.vspacing = 1;
    uf.name = "Fixture \"Ünï\"";
    uf.notdef = font::GlyphRef{0, 0};
    uf.check();
    return uf;
}

// Checks an export of `uf` as an engine would read it: every code point has its char line on
// the page of its glyph, the rectangle holding exactly that glyph's drawn ink.
void checkunicodeexport(const font::UnicodeFont& uf, const std::string& what, const font::UnicodeBmfontOptions& o = {},
                        bool aliases = true) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < uf.pages.size(); ++i) names.push_back("u_" + std::to_string(i) + ".png");
    const font::UnicodeBmfontFiles files = font::makebmfont(uf, names, o);
    const auto lines = parsefnt(files.fnt);
    ASSERT_GE(lines.size(), 3 + uf.pages.size()) << what;
    EXPECT_EQ(lines[0].tag, "info");
    EXPECT_EQ(lines[0].num("unicode"), 1);
    EXPECT_EQ(lines[0].num("size"), o.size.value_or(uf.charh)) << what;
    EXPECT_EQ(lines[0].kv.at("spacing"), std::to_string(o.spacing) + "," + std::to_string(o.spacing));
    const FntLine& common = lines[1];
    ASSERT_EQ(common.tag, "common");
    EXPECT_EQ(common.num("lineHeight"), std::max(1, uf.charh + uf.vspacing)) << what;
    const int base0 = uf.pages[0]->base;
    EXPECT_EQ(common.num("base"), base0 >= 0 && base0 <= uf.charh ? base0 : uf.charh) << what;
    EXPECT_EQ(common.num("pages"), static_cast<int>(uf.pages.size())) << what;
    ASSERT_EQ(files.pages.size(), uf.pages.size()) << what;
    std::vector<platform::PixmapPtr> pages;
    for (std::size_t i = 0; i < uf.pages.size(); ++i) {
        const FntLine& pl = lines[2 + i];
        EXPECT_EQ(pl.tag, "page");
        EXPECT_EQ(pl.num("id"), static_cast<int>(i));
        EXPECT_EQ(pl.kv.at("file"), names[i]);
        io::MemoryStream png(files.pages[i]);
        pages.push_back(pngcodec::readpng(&png));
        ASSERT_TRUE(pages.back()) << what << ": page " << i << " is not a PNG";
        // One page size: every page is the size common gives.
        EXPECT_EQ(pages.back()->width(), common.num("scaleW")) << what << " page " << i;
        EXPECT_EQ(pages.back()->height(), common.num("scaleH")) << what << " page " << i;
    }
    const FntLine& charsline = lines[2 + uf.pages.size()];
    ASSERT_EQ(charsline.tag, "chars");
    const auto chars = only(lines, "char");
    EXPECT_EQ(charsline.num("count"), static_cast<int>(chars.size()));
    EXPECT_EQ(chars.size(), uf.map.size()) << what << ": one char line per code point";
    EXPECT_TRUE(only(lines, "kernings").empty());

    std::map<char32_t, std::vector<int>> rectof;  // id -> page, x, y, width, height
    std::map<std::pair<std::uint32_t, int>, std::vector<int>> rectofglyph;
    for (const FntLine& c : chars) {
        const char32_t id = static_cast<char32_t>(c.num("id"));
        const auto it = uf.map.find(id);
        ASSERT_NE(it, uf.map.end()) << what << ": id " << c.num("id") << " is no code point of the font";
        EXPECT_TRUE(rectof.find(id) == rectof.end()) << what << ": id " << c.num("id") << " twice";
        const font::GlyphRef ref = it->second;
        const font::Font& page = *uf.pages[ref.page];
        const int x = c.num("x"), y = c.num("y"), w = c.num("width"), h = c.num("height");
        const int xo = c.num("xoffset"), yo = c.num("yoffset");
        EXPECT_EQ(c.num("page"), static_cast<int>(ref.page)) << what << " id " << c.num("id");
        EXPECT_EQ(c.num("xadvance"), page.charw[ref.code] + uf.hspacing) << what << " id " << c.num("id");
        const platform::Pixmap& pic = *pages[ref.page];
        EXPECT_TRUE(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= pic.width() && y + h <= pic.height())
            << what << ": id " << c.num("id") << " outside its page";
        const platform::Pixmap& cell = page.image->cell(ref.code);
        bool inkedanywhere = false;
        for (int yy = 0; yy < std::min(page.charh, page.image->cellheight()); ++yy)
            for (int xx = 0; xx < std::min(page.maxw, page.image->cellwidth()); ++xx) {
                const bool ink = (cell.getargb(xx, yy) >> 24) != 0;
                inkedanywhere |= ink;
                const bool inrect = xx >= xo && xx < xo + w && yy >= yo && yy < yo + h;
                if (ink) {
                    EXPECT_TRUE(inrect) << what << ": id " << c.num("id") << " ink outside its rectangle";
                }
                if (inrect) {
                    EXPECT_EQ(pic.getargb(x + xx - xo, y + yy - yo), cell.getargb(xx, yy)) << what;
                }
            }
        EXPECT_EQ(w > 0, inkedanywhere) << what << " id " << c.num("id");
        rectof[id] = {c.num("page"), x, y, w, h};
        // Aliases share the rectangle of their glyph.
        const auto [g, fresh] = rectofglyph.emplace(std::make_pair(ref.page, static_cast<int>(ref.code)), rectof[id]);
        if (!fresh) {
            EXPECT_EQ(g->second, rectof[id]) << what << ": alias id " << c.num("id");
        }
    }
    if (aliases) {
        EXPECT_LT(rectofglyph.size(), rectof.size()) << what << ": the font has aliases";
    }
}

TEST(BmfontUnicodeExport, PagesReadBack) {
    const font::UnicodeFont uf = unicodefixture();
    struct Case {
        int spacing;
        std::optional<int> size;
    };
    for (const Case c : {Case{0, std::nullopt}, Case{3, 20}, Case{font::kBmfontMaxSpacing, std::nullopt}}) {
        font::UnicodeBmfontOptions o;
        o.spacing = c.spacing;
        o.size = c.size;
        checkunicodeexport(uf, "fixture spacing " + std::to_string(c.spacing), o);
        // The largest page (10 x 12 cells) sets the size of all.
        const auto lines = parsefnt(font::makebmfont(uf, {"a.png", "b.png", "c.png"}, o).fnt);
        EXPECT_EQ(lines[1].num("scaleW"), 16 * 10 + 15 * c.spacing);
        EXPECT_EQ(lines[1].num("scaleH"), 16 * 12 + 15 * c.spacing);
    }
    font::UnicodeFont odd = uf;
    odd.pages[0] = std::make_shared<font::Font>(*odd.pages[0]);
    odd.pages[0]->base = 40;  // outside 0..charh: reported as charh
    odd.vspacing = -20;       // line height at least 1
    checkunicodeexport(odd, "odd metrics");
    const auto lines = parsefnt(font::makebmfont(odd, {"a.png", "b.png", "c.png"}).fnt);
    EXPECT_EQ(lines[1].num("base"), 11);
    EXPECT_EQ(lines[1].num("lineHeight"), 1);
    EXPECT_EQ(lines[0].kv.at("face"), "Fixture 'Ünï'");
}

// A .hex font of 8- and 16-wide glyphs past 256 characters, made here.
TEST(BmfontUnicodeExport, HexFontOfSeveralPages) {
    std::string hex;
    for (unsigned cp = 0x20; cp < 0x20 + 340; ++cp) {
        char head[16];
        std::snprintf(head, sizeof head, "%04X:", cp);
        hex += head;
        const int bytes = cp % 3 == 0 ? 32 : 16;
        for (int i = 0; i < bytes; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>((cp * 7 + static_cast<unsigned>(i) * 13) & 0xFF));
            hex += two;
        }
        hex += "\n";
    }
    const font::ConsoleUnicode u = font::importhexunicode(std::vector<std::uint8_t>(hex.begin(), hex.end()), "t.hex");
    ASSERT_EQ(u.font.map.size(), 340u);
    ASSERT_GE(u.font.pages.size(), 2u);
    checkunicodeexport(u.font, "hex", {}, false);
}

TEST(BmfontUnicodeExport, RefusedOptionsAndNames) {
    const font::UnicodeFont uf = unicodefixture();
    EXPECT_THROW(font::makebmfont(uf, {"a.png", "b.png"}), io::RuntimeError);  // one name short
    EXPECT_THROW(font::makebmfont(uf, {"a.png", "b\".png", "c.png"}), io::RuntimeError);
    for (int spacing : {-1, font::kBmfontMaxSpacing + 1}) {
        font::UnicodeBmfontOptions bad;
        bad.spacing = spacing;
        EXPECT_THROW(font::makebmfont(uf, {"a.png", "b.png", "c.png"}, bad), io::RuntimeError) << spacing;
    }
    font::UnicodeBmfontOptions nosize;
    nosize.size = 0;
    EXPECT_THROW(font::makebmfont(uf, {"a.png", "b.png", "c.png"}, nosize), io::RuntimeError);
    font::UnicodeFont broken = uf;
    broken.map[0x50000] = {7, 0};  // no page 7
    EXPECT_THROW(font::makebmfont(broken, {"a.png", "b.png", "c.png"}), io::RuntimeError);
    for (const std::string out : {"", "dir/", ".fnt"}) EXPECT_THROW(font::exportbmfont(uf, out), io::RuntimeError) << out;

    // Wide pages and tall pages pad each other to 5056 x 5056 at spacing 64: sixteen such pages
    // pass the budget of the pages together and are refused before any is drawn.
    font::UnicodeFont padded;
    const font::FontPtr wide = fonttest::makefont(256, 1, 1), tall = fonttest::makefont(1, 256, 1);
    for (int i = 0; i < 16; ++i) padded.pages.push_back(i % 2 ? tall : wide);
    padded.map[0x41] = {0, 65};
    padded.charh = 8;
    std::vector<std::string> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back("p" + std::to_string(i) + ".png");
    font::UnicodeBmfontOptions far;
    far.spacing = 64;
    ASSERT_GT(std::int64_t{5056} * 5056 * 16, font::kBmfontMaxPagePixels);
    try {
        font::makebmfont(padded, sixteen, far);
        ADD_FAILURE() << "pages past the budget were drawn";
    } catch (const io::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("exceed the budget"), std::string::npos) << e.what();
    }
}

TEST(BmfontUnicodeExport, AllOrNothingWriteAndStalePages) {
    const font::UnicodeFont uf = unicodefixture();
    const fs::path dir = fs::temp_directory_path() / ("tessavo_ubmfont_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string out = (dir / "game").string();
    const font::BmfontPageSet p = font::bmfontpaths(out + ".fnt", 3);
    EXPECT_EQ(p.fnt, out + ".fnt");
    ASSERT_EQ(p.pages.size(), 3u);
    EXPECT_EQ(p.pages[2], out + "_2.png");
    EXPECT_EQ(p.pagefiles[1], "game_1.png");

    // The last page cannot be written: nothing new is left, an older .fnt is put back.
    fs::create_directories(p.pages[2]);
    std::ofstream(p.fnt) << "older";
    EXPECT_THROW(font::exportbmfont(uf, out), io::RuntimeError);
    EXPECT_FALSE(fs::exists(p.pages[0]));
    EXPECT_FALSE(fs::exists(p.pages[1]));
    std::string content;
    {
        std::ifstream old(p.fnt);
        content.assign((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(content, "older");
    fs::remove(p.pages[2]);

    // A page of an earlier, bigger export is left as it was.
    std::ofstream(dir / "game_5.png") << "stale";
    font::exportbmfont(uf, out);
    std::ifstream fnt(p.fnt);
    const std::string text((std::istreambuf_iterator<char>(fnt)), std::istreambuf_iterator<char>());
    const font::UnicodeBmfontFiles files = font::makebmfont(uf, p.pagefiles);
    EXPECT_EQ(text, files.fnt);
    for (std::size_t i = 0; i < 3; ++i) {
        std::ifstream in(p.pages[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, files.pages[i]) << "page " << i;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 5u) << "the .fnt, three pages and the stale page; no temporary files";
    fs::remove_all(dir);
}

}  // namespace
