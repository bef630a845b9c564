// The corpus: every PSF, PCF and .hex font that the Debian packages named in kPackages
// install, taken from the packages' own file lists (`dpkg-query -L`), so more fonts on the
// machine change nothing. Each is imported whole, every glyph and character, into a Unicode
// font (PCF at each of its sizes), which must write and read back byte for byte; a pangram of
// the first script it covers (Latin, Cyrillic, Greek, Hebrew, Chinese, Japanese, Korean,
// halfwidth katakana, Devanagari; else its own first characters) is drawn with it and must
// show ink with no character missing. Where that script is one of a code page, the font is
// imported into 256 codes under that page too, the pangram drawn, its .ift written and read
// back and must equal what was imported; the glyphs of every PSF written as PSF2 read back bit
// for bit, and its whole Unicode table too. Counts, every refusal with its reason, and the time the imports took are printed; a
// refusal is a failure. Skipped when none of the packages is installed.
//
// A second pass imports every other bitmap font (PSF, PCF, BDF, .hex) in the usual font
// folders the same way and reports counts, refusals and faults; it never fails the suite,
// since what it finds depends on the machine.
//
// TESSAVO_FONT_CORPUS=DIR: DIR/PACKAGE holds a package unpacked with `dpkg -x`; a named
// package found there is taken from that folder instead of dpkg's list, and the report pass
// also looks through every other package folder in DIR. So a package can be checked without
// being installed.
#include <gtest/gtest.h>

#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <font/import.h>
#include <font/unicodefont.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>
#include <pixel/composite.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The packages whose every bitmap font must import.
const char* const kPackages[] = {"console-setup-linux", "kbd", "psf-unifont", "unifont", "xfonts-terminus", "xfonts-base"};
// Where the report pass looks for other bitmap fonts (recursively).
const char* const kFontFolders[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts", "/usr/share/fonts",
                                    "/usr/share/unifont", "/usr/local/share/fonts"};

struct Script {
    std::string encoding;
    const char* pangram;
};

const char* kLatin = "The quick brown fox jumps over the lazy dog 0123456789";
const char* kCyrillic = "Съешь же ещё этих мягких французских булок, да выпей чаю";
const char* kGreek = "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία";
const char* kHebrew = "דג סקרן שט בים מאוכזב ולפתע מצא חברה";

// The code page and pangram of a console-setup font, from the charset its name begins with.
Script consolescript(const std::string& file) {
    const std::string set = file.substr(0, file.find('-'));
    struct Entry {
        const char* prefix;
        Script script;
    };
    static const Entry table[] = {
        {"Lat15", {"iso-8859-15", kLatin}},  {"Lat2", {"iso-8859-2", kLatin}},     {"Lat38", {"iso-8859-3", kLatin}},
        {"Lat7", {"iso-8859-13", kLatin}},   {"CyrKoi", {"koi8-r", kCyrillic}},    {"CyrSlav", {"iso-8859-5", kCyrillic}},
        {"CyrAsia", {"pt154", kCyrillic}},   {"FullCyrAsia", {"cp1251", kCyrillic}},
        {"FullCyrSlav", {"cp1251", kCyrillic}}, {"Greek", {"iso-8859-7", kGreek}}, {"FullGreek", {"iso-8859-7", kGreek}},
        {"Hebrew", {"iso-8859-8", kHebrew}}, {"Arabic", {"iso-8859-6", kLatin}},   {"Armenian", {"armscii-8", kLatin}},
        {"Georgian", {"georgian-ps", kLatin}}, {"Thai", {"tis-620", kLatin}},      {"Lao", {"cp1133", kLatin}},
        {"Vietnamese", {"viscii", kLatin}},  {"Ethiopian", {"latin1", kLatin}},
    };
    for (const Entry& e : table)
        if (set == e.prefix) return e.script;
    return {"cp437", kLatin};  // Uni1, Uni2, Uni3, Unifont and kbd's fonts
}

// A Terminus PCF's page from its name ("ter-u12b_koi8-r.pcf.gz"); its Unicode ones in cp437.
Script pcfscript(const std::string& file) {
    const std::size_t u = file.find('_'), dot = file.find(".pcf");
    const std::string set = u == std::string::npos || dot == std::string::npos ? "" : file.substr(u + 1, dot - u - 1);
    if (set.empty() || set == "unicode") return {"cp437", kLatin};
    if (set == "koi8-r" || set == "koi8-u" || set == "cp1251" || set == "pt154" || set == "iso-8859-5")
        return {set, kCyrillic};
    if (set == "iso-8859-7") return {set, kGreek};
    return {set, kLatin};
}

std::vector<std::uint8_t> readbytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What differs between two fonts ("" when nothing does): metrics, names, widths, pixels.
std::string difference(const font::Font& a, const font::Font& b) {
    if (a.charh != b.charh || a.maxw != b.maxw || a.base != b.base || a.top != b.top || a.hspacing != b.hspacing ||
        a.vspacing != b.vspacing)
        return "metrics";
    if (a.name != b.name || a.author != b.author) return "name or author";
    if (a.charw != b.charw) return "widths";
    if (a.image->cellwidth() != b.image->cellwidth() || a.image->cellheight() != b.image->cellheight()) return "cells";
    for (int c = 0; c < 256; ++c) {
        const platform::Pixmap &pa = a.image->cell(c), &pb = b.image->cell(c);
        for (int y = 0; y < pa.height(); ++y)
            for (int x = 0; x < pa.width(); ++x)
                if (pa.getargb(x, y) != pb.getargb(x, y)) return "pixels of code " + std::to_string(c);
    }
    return "";
}

struct Tally {
    int files = 0, imported = 0, fonts = 0, roundtrips = 0, whole = 0;
    std::vector<std::string> refusals, failures;
    double seconds = 0, slowest = 0, fastest = 1e9;
    std::string slowestfile, fastestfile;

    void time(const std::string& file, double s) {
        seconds += s;
        if (s > slowest) slowest = s, slowestfile = file;
        if (s < fastest) fastest = s, fastestfile = file;
    }
};

// Checks one imported font: the pangram draws with ink and its codes show glyphs; the .ift
// reads back equal.
void checkfont(const font::Font& f, const std::vector<std::uint8_t>& ift, const Script& script, const std::string& what,
               Tally& t) {
    const font::EncodedText text = font::encodetext(script.pangram, font::CodePage(script.encoding), 0);
    if (text.missing != 0) {
        t.failures.push_back(what + ": the pangram has characters " + script.encoding + " lacks");
        return;
    }
    platform::Pixmap canvas(std::max(1, f.maxw * static_cast<int>(text.codes.size())), std::max(1, f.charh));
    font::drawlayout(f, font::layouttext(f, text.codes), 0, 0, canvas, pixel::Blend{});
    bool ink = false;
    for (int y = 0; y < canvas.height() && !ink; ++y)
        for (int x = 0; x < canvas.width() && !ink; ++x) ink = (canvas.getargb(x, y) >> 24) != 0;
    if (!ink) t.failures.push_back(what + ": the pangram drew nothing");
    for (char16_t c : text.codes)
        if (c != ' ' && c != ',' && f.charw[c] == 0)
            t.failures.push_back(what + ": code " + std::to_string(c) + " of the pangram is empty");
    io::MemoryStream in(ift);
    const font::FontPtr back = font::Font::Read(in);
    const std::string d = difference(f, *back);
    if (!d.empty()) t.failures.push_back(what + ": the .ift read back differs in " + d);
}

// The PSF's first 256 glyphs taken in place (as a font without a table), through .ift to
// PSF2 and back: the same bits.
void roundtrip(const font::ConsoleGlyphs& g, const std::string& what, Tally& t) {
    font::ConsoleGlyphs plain = g;
    plain.hastable = false;
    const font::ConsoleImport r = font::consolefont(plain, font::CodePage("cp437"), what);
    io::MemoryStream out;
    r.font->Write(out);
    io::MemoryStream in(out.bytes());
    const font::FontPtr back = font::Font::Read(in);
    const font::ConsoleGlyphs again = font::readpsf(font::writepsf2(*back, font::CodePage("cp437")), what);
    const std::size_t n = g.glyphbytes() * static_cast<std::size_t>(std::min(256, g.count));
    if (again.width != g.width || again.height != g.height || !std::equal(g.bits.begin(), g.bits.begin() + static_cast<std::ptrdiff_t>(n), again.bits.begin()))
        t.failures.push_back(what + ": PSF2 written from its .ift does not give the same glyph bits");
    else
        ++t.roundtrips;
}

// The scripts a whole font is drawn in, first covered first; `encoding` empty for those of
// no single-byte code page.
const Script kWholeScripts[] = {
    {"cp437", kLatin},
    {"koi8-r", kCyrillic},
    {"iso-8859-7", kGreek},
    {"iso-8859-8", kHebrew},
    {"", "我能吞下玻璃而不伤身体"},
    {"", "いろはにほへとちりぬるを日本語"},  // no spaces: the CJK fonts have none
    {"", "한국어글자"},
    {"", "ｲﾛﾊﾆﾎﾍﾄﾁﾘﾇﾙｦ"},
    {"", "नमस्तेदुनिया"},
};

bool covers(const font::UnicodeFont& f, const char* text) {
    for (char32_t c : font::decodeutf8(text))
        if (c != U' ' && !f.glyph(c)) return false;
    return true;
}

// True when some pixel of the picture has ink.
bool inked(const platform::Pixmap& p) {
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if ((p.getargb(x, y) >> 24) != 0) return true;
    return false;
}

// Checks a font imported whole: its file form reads back and writes the same bytes, and text
// in the first script it covers draws ink with nothing missing. Returns that script (or
// nullptr when it covers none: then its own first 32 characters are drawn).
const Script* checkwhole(const font::UnicodeFont& f, const std::string& what, Tally& t,
                         const Script* preferred = nullptr) {
    const std::vector<std::uint8_t> bytes = f.bytes();
    if (font::UnicodeFont::read(bytes, what).bytes() != bytes)
        t.failures.push_back(what + ": its .uift does not read back the same");
    const Script* script = preferred && covers(f, preferred->pangram) ? preferred : nullptr;
    for (const Script& s : kWholeScripts)
        if (!script && covers(f, s.pangram)) script = &s;
    std::string text;
    if (script) {
        text = script->pangram;
    } else {
        std::u16string own;
        int taken = 0;
        for (const auto& [c, g] : f.map) {
            if (taken == 32 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
            ++taken;
            if (c < 0x10000) {
                own.push_back(static_cast<char16_t>(c));
            } else {
                own.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                own.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
        }
        text = io::toutf8(own);
    }
    const font::UnicodePicture pic = font::unicodepicture(f, text, {});
    if (pic.layout.missing != 0) t.failures.push_back(what + ": its text has missing characters");
    if (!inked(font::renderunicode(f, pic, pic.width, pic.height, 0, pixel::Blend{})))
        t.failures.push_back(what + ": " + (script ? "the pangram" : "its own characters") + " drew nothing");
    ++t.whole;
    return script;
}

// The same glyph pixels: the bits of each row's `width` columns (the file's padding bits past
// them are no pixels, and some fonts leave data there).
bool samepixels(const font::ConsoleGlyphs& a, const font::ConsoleGlyphs& b) {
    if (a.width != b.width || a.height != b.height || a.count != b.count) return false;
    const std::size_t rows = static_cast<std::size_t>(a.count) * static_cast<std::size_t>(a.height);
    for (std::size_t r = 0; r < rows; ++r)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = r * a.rowbytes() + static_cast<std::size_t>(x / 8);
            if (((a.bits[at] ^ b.bits[at]) >> (7 - x % 8)) & 1) return false;
        }
    return true;
}

enum class Kind { none, psf, pcf, bdf, hex };

Kind kindof(const fs::path& p) {
    std::string n = p.filename().string();
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n.ends_with(".gz")) n.resize(n.size() - 3);
    if (n.ends_with(".psf") || n.ends_with(".psfu")) return Kind::psf;
    if (n.ends_with(".pcf")) return Kind::pcf;
    if (n.ends_with(".bdf")) return Kind::bdf;
    if (n.ends_with(".hex")) return Kind::hex;
    return Kind::none;
}

bool isfontfile(const fs::path& p) {
    std::error_code ec;
    return kindof(p) != Kind::none && fs::is_regular_file(p, ec);
}

// The bitmap fonts under `dir`, recursively, sorted.
std::vector<fs::path> fontsunder(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (isfontfile(it->path())) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// The folder of unpacked packages named by TESSAVO_FONT_CORPUS, or empty.
fs::path unpackedroot() {
    const char* dir = std::getenv("TESSAVO_FONT_CORPUS");
    return dir != nullptr && *dir != 0 ? fs::path(dir) : fs::path();
}

// The bitmap fonts a package installs: from its unpacked folder when TESSAVO_FONT_CORPUS has
// one, else from dpkg's list of its files (none when it is not installed).
std::vector<fs::path> packagefonts(const std::string& package) {
    std::error_code ec;
    if (const fs::path root = unpackedroot(); !root.empty() && fs::is_directory(root / package, ec))
        return fontsunder(root / package);
    std::vector<fs::path> out;
    const std::string command = "dpkg-query -L " + package + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::string all;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
    pclose(p);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const fs::path file = all.substr(start, end - start);
        if (isfontfile(file)) out.push_back(file);
        start = end + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Processor time of this thread, in seconds: the import's own work, however loaded the
// machine is.
struct Clock {
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};
double since(double t0) { return Clock::now() - t0; }

// Imports one file as its kind says and checks what it gives; a refusal is counted in
// t.refusals, a fault of what was imported in t.failures.
void importfile(const fs::path& p, Tally& t) {
    ++t.files;
    const std::string file = p.filename().string();
    const Kind kind = kindof(p);
    try {
        if (kind == Kind::psf) {
            const Script script = consolescript(file);
            const double t0 = Clock::now();
            const std::vector<std::uint8_t> bytes = readbytes(p);
            const font::ConsoleGlyphs g = font::readpsf(bytes, p.string());
            const font::ConsoleImport r = font::consolefont(g, font::CodePage(script.encoding), p.string());
            io::MemoryStream ift;
            r.font->Write(ift);
            t.time(file, since(t0));
            ++t.imported;
            ++t.fonts;
            checkfont(*r.font, ift.bytes(), script, file + " (" + script.encoding + ")", t);
            roundtrip(g, file, t);
            // Whole: every glyph, every character of its table, and back out as PSF2.
            const font::ConsoleUnicode u = font::consoleunicode(g, font::CodePage(script.encoding), p.string());
            checkwhole(u.font, file + " (whole)", t, &script);
            const font::ConsoleGlyphs back = font::readpsf(font::writepsf2(u.font), file);
            std::size_t listed = 0, written = 0;
            for (const auto& chars : g.chars) listed += chars.size();
            for (const auto& chars : back.chars) written += chars.size();
            if (back.count != g.count || !samepixels(g, back) || (g.hastable && written != listed))
                t.failures.push_back(file + ": its whole PSF2 does not give back every glyph and table entry");
        } else if (kind == Kind::hex) {
            const double t0 = Clock::now();
            const font::ConsoleImport r = font::importhex(p.string(), font::CodePage("cp437"));
            io::MemoryStream ift;
            r.font->Write(ift);
            t.time(file, since(t0));
            ++t.imported;
            ++t.fonts;
            checkfont(*r.font, ift.bytes(), {"cp437", kLatin}, file + " (cp437)", t);
            const font::ConsoleUnicode u = font::importhexunicode(p.string());
            if (u.font.map.size() != static_cast<std::size_t>(u.glyphs))
                t.failures.push_back(file + ": " + std::to_string(u.glyphs) + " glyph lines but " +
                                     std::to_string(u.font.map.size()) + " characters kept");
            checkwhole(u.font, file + " (whole)", t);
        } else {
            const Script named = pcfscript(file);
            const double t0 = Clock::now();
            const std::vector<int> sizes = font::typefacestrikes(p.string());
            if (sizes.empty()) throw io::RuntimeError(p.string() + ": no bitmap sizes");
            std::vector<font::UnicodeImport> wholes;
            for (int size : sizes) {
                font::ImportOptions o;
                o.size = size;
                o.timebudget = std::chrono::milliseconds(60000);
                wholes.push_back(font::importunicodefont(p.string(), o));
            }
            t.time(file, since(t0));
            ++t.imported;
            for (std::size_t i = 0; i < sizes.size(); ++i, ++t.fonts) {
                const std::string what = file + " " + std::to_string(sizes[i]) + " px";
                const Script* script = checkwhole(wholes[i].font, what + " (whole)", t, &named);
                // The same font as 256 codes of the page its script is written in.
                if (!script || script->encoding.empty()) continue;
                font::ImportOptions o;
                o.size = sizes[i];
                o.encoding = script->encoding;
                const font::FontPtr f = font::importfont(p.string(), o).font;
                io::MemoryStream ift;
                f->Write(ift);
                checkfont(*f, ift.bytes(), *script, what + " (" + script->encoding + ")", t);
            }
        }
    } catch (const io::RuntimeError& e) {
        t.refusals.push_back(e.what());
    }
}

void report(const char* what, const Tally& t, const std::vector<fs::path>& files) {
    int count[5] = {};
    for (const fs::path& p : files) ++count[static_cast<int>(kindof(p))];
    std::cout << what << ": " << t.files << " files (" << count[static_cast<int>(Kind::psf)] << " PSF, "
              << count[static_cast<int>(Kind::pcf)] << " PCF, " << count[static_cast<int>(Kind::bdf)] << " BDF, "
              << count[static_cast<int>(Kind::hex)] << " .hex), " << t.imported << " imported as " << t.fonts
              << " fonts (" << t.whole << " imported whole), " << t.refusals.size() << " refused, " << t.failures.size()
              << " faults; " << t.roundtrips << " PSF glyph sets through .ift to PSF2 and back\n";
    for (const std::string& r : t.refusals) std::cout << "refused: " << r << "\n";
    if (t.imported > 0)
        std::cout << "import processor time (read, import, write the .ift): " << t.seconds << " s for " << t.imported
                  << " files, " << static_cast<int>(t.imported / t.seconds) << " files/s; slowest " << t.slowestfile
                  << " " << t.slowest * 1000 << " ms, fastest " << t.fastestfile << " " << t.fastest * 1000 << " ms\n";
}

// The files of every named package, each once.
std::vector<fs::path> namedfiles() {
    std::vector<fs::path> files;
    for (const char* package : kPackages)
        for (const fs::path& p : packagefonts(package)) files.push_back(p);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

TEST(Corpus, DebianBitmapFonts) {
    const std::vector<fs::path> files = namedfiles();
    if (files.empty()) {
        std::string names;
        for (const char* package : kPackages) names += std::string(" ") + package;
        GTEST_SKIP() << "no corpus: install" << names;
    }
    Tally t;
    for (const fs::path& p : files) importfile(p, t);
    report("corpus", t, files);
    // Every file of the named packages is within the documented limits: none may be refused.
    EXPECT_TRUE(t.refusals.empty()) << t.refusals.size() << " refused, the first: " << t.refusals.front();
    for (const std::string& f : t.failures) ADD_FAILURE() << f;
    EXPECT_EQ(t.imported, t.files);
}

// Every other bitmap font on the machine (and in the unpacked packages of TESSAVO_FONT_CORPUS
// not named above): counts, refusals and faults reported, never a failure.
TEST(Corpus, OtherBitmapFontsReport) {
    const std::vector<fs::path> named = namedfiles();
    std::vector<fs::path> others;
    const auto add = [&](const fs::path& dir) {
        for (const fs::path& p : fontsunder(dir)) {
            std::error_code ec;
            const fs::path canonical = fs::weakly_canonical(p, ec);
            if (!std::binary_search(named.begin(), named.end(), p) &&
                (ec || !std::binary_search(named.begin(), named.end(), canonical)))
                others.push_back(p);
        }
    };
    for (const char* dir : kFontFolders) add(dir);
    std::error_code ec;
    if (const fs::path root = unpackedroot(); !root.empty() && fs::is_directory(root, ec))
        for (const auto& e : fs::directory_iterator(root, ec)) {
            bool isnamed = false;
            for (const char* package : kPackages) isnamed = isnamed || e.path().filename() == package;
            if (!isnamed) add(e.path());
        }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    if (others.empty()) GTEST_SKIP() << "no other bitmap fonts here";
    Tally t;
    for (const fs::path& p : others) importfile(p, t);
    report("other bitmap fonts (reported only)", t, others);
    for (const std::string& f : t.failures) std::cout << "fault: " << f << "\n";
}

}  // namespace
