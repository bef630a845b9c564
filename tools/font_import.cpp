// `tessavo font import FILE OUT.ift ...`: any font file the library reads (its format told by
// the library from the contents) into an .ift font; `tessavo font export-bmfont FONT OUT`: a
// font as a BMFont text description OUT.fnt with its page OUT_0.png; `export-bdf` and
// `export-psf`: a font as BDF or as a PSF2 console font.
#include "font_import.h"

#include <font/anyfont.h>
#include <font/bdf.h>
#include <font/bmfont.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <font/import.h>
#include <font/unicodefont.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"
#include "typeface_module.h"

namespace tools {

namespace {


// Runs a subcommand body: library errors become one line on standard error and status 1.
// A standard output that cannot take what was printed is reported, with the system's
// reason, by the program's own check at exit.
template <class F>
void guarded(const char* command, F&& body) {
    try {
        body();
    } catch (const io::RuntimeError& e) {
        std::cerr << "tessavo font " << command << ": " << e.what() << "\n";
        exitcode() = 1;
    }
}

// A report's lines on standard output.
void print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::cout << line << "\n";
}

struct ImportArgs {
    std::string file, out, name, author, encoding = font::kDefaultEncoding;
    int size = 0;
    std::optional<int> face, hspacing, vspacing;
    bool mono = false, antialias = false, unicode = false;
    std::string range;
};

// Each option at most once, as every command takes them.
void once(const std::vector<CLI::Option*>& options) {
    for (const CLI::Option* o : options)
        if (o->count() > 1) throw UsageError{o->get_name() + " is given more than once"};
}

font::FontPtr readfont(const std::string& url) {
    auto stream = io::openread(url);
    if (!stream) throw io::RuntimeError("cannot open font \"" + url + "\"");
    try {
        auto f = font::Font::Read(*stream);
        stream->close();
        return f;
    } catch (const io::RuntimeError& e) {
        throw io::RuntimeError(url + ": " + e.what());
    }
}

// The code page named by --encoding; a name iconv does not know is a usage error.
font::CodePage codepage(const std::string& name) {
    try {
        return font::CodePage(name);
    } catch (const io::RuntimeError& e) {
        throw UsageError{std::string("--encoding: ") + e.what()};
    }
}

}  // namespace

void setupfontimport(CLI::App* cmd) {
    // --- import ---
    {
        auto a = std::make_shared<ImportArgs>();
        auto* sub = cmd->add_subcommand(
            "import", "Make an .ift font (codes 0-255 of a code page) from a TrueType, OpenType, BDF, PCF or FNT "
                      "typeface, a Linux console font (PSF) or a Unifont .hex file");
        sub->add_option("FILE", a->file,
                        "The font file (.ttf, .otf, .ttc, .otc, .bdf, .pcf, .fnt, .fon, .psf, .hex, .ift; gzip-compressed too; "
                        "the format is told from the contents)")
            ->required();
        sub->add_option("OUT", a->out, "The .ift file to write")->required();
        auto* size = addinteger(sub, "--size", font::kImportMinSize, font::kImportMaxSize,
                                [a](std::int64_t v) { a->size = static_cast<int>(v); },
                                "Pixel size (em height), 1 to 256, required for a typeface; a bitmap typeface must "
                                "have it (console and .hex fonts have their own)");
        auto* encoding = sub->add_option("--encoding", a->encoding,
                                         "Code page of the 256 codes: latin1 (default), cp437, cp850, koi8-r, "
                                         "iso-8859-N, cp1251, ... (any single-byte page iconv knows)");
        auto* face = addinteger(sub, "--face", 0, font::kImportMaxFaces - 1,
                                [a](std::int64_t v) { a->face = static_cast<int>(v); },
                                "Face of a collection (.ttc, .otc, .fon), 0 first (default: the first, or for "
                                "bitmap faces the first with --size)");
        auto* mono = sub->add_flag("--mono", a->mono, "Hard-edged glyphs (bitmap typefaces are always as stored)");
        auto* aa = sub->add_flag("--antialias", a->antialias, "Keep coverage as alpha (the default)");
        auto* hs = addinteger(sub, "--hspacing", -font::kImportMaxHspacing, font::kImportMaxHspacing,
                              [a](std::int64_t v) { a->hspacing = static_cast<int>(v); },
                              "Extra pixels after every glyph (default 0); every glyph must still advance");
        auto* vs = addinteger(sub, "--vspacing", -1024, 1024, [a](std::int64_t v) { a->vspacing = static_cast<int>(v); },
                              "Extra pixels between lines, -charh to charh (default: the typeface's line gap)");
        auto* name = sub->add_option("--name", a->name, "Font name (default: family, style and size)");
        auto* author = sub->add_option("--author", a->author, "Font author (default: the designer named in the typeface)");
        sub->add_flag("--unicode", a->unicode,
                      "Keep every glyph and character: write a Unicode font (.uift) rather than 256 codes");
        auto* range = sub->add_option("--range", a->range,
                                      "With --unicode: only the characters FIRST-LAST (hex, e.g. U+0400-U+04FF)")
                          ->option_text("FIRST-LAST");
        for (CLI::Option* o : {size, face, hs, vs, name, author, encoding, range})
            o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        sub->footer("Codes the font lacks show its notdef glyph, or stay empty when it has none; both are listed. "
                    "The .ift file does not record the code page: draw the font with the same --encoding. "
                    "Names are stored as Latin-1: a character Latin-1 cannot hold, or a control character, becomes '?'.");
        sub->callback([a, size, face, mono, aa, hs, vs, name, author, encoding, range] {
            once({size, face, hs, vs, name, author, encoding, range});
            if (range->count() > 0 && !a->unicode) throw UsageError{"--range is for --unicode imports"};
            std::pair<char32_t, char32_t> chars{0, 0x10FFFF};
            if (range->count() > 0) {
                try {
                    chars = font::parsecharrange(a->range);
                } catch (const io::RuntimeError& e) {
                    throw UsageError{std::string("--range: ") + e.what()};
                }
            }
            if (mono->count() > 0 && aa->count() > 0) throw UsageError{"--mono and --antialias cannot be used together"};
            if (a->out.empty()) throw UsageError{"OUT is empty; name the .ift file to write"};
            codepage(a->encoding);  // an unknown page is a usage error
            activity() = "importing " + io::printable(a->file);
            // The library tells the format; the options that do not apply to it are usage
            // errors here, named as the command line spells them.
            font::FontFormat format = font::FontFormat::typeface;
            try {
                format = font::detectfontformat(a->file);
            } catch (const io::RuntimeError&) {
                // unreadable: the importer below names the file and the reason
            }
            if (format != font::FontFormat::typeface) {
                for (CLI::Option* o : {size, face, hs, vs})
                    if (o->count() > 0)
                        throw UsageError{o->get_name() + " is for typefaces; a console, .hex or .ift font has its own "
                                                         "size and no spacing"};
                if (mono->count() > 0 || aa->count() > 0)
                    throw UsageError{"--mono and --antialias are for typefaces; a console, .hex or .ift font is as stored"};
            } else if (size->count() == 0) {
                throw UsageError{"--size is required for a typeface (its pixel size, 1 to 256)"};
            }
            guarded("import", [&] {
                font::ImportOptions o;
                if (format == font::FontFormat::typeface) {
                    o.size = a->size;
                    o.face = a->face;
                    o.render = a->mono ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
                    o.hspacing = a->hspacing;
                    o.vspacing = a->vspacing;
                }
                o.encoding = a->encoding;
                int namereplaced = 0, authorreplaced = 0;
                if (!a->name.empty()) o.name = font::fontname(a->name, &namereplaced);
                if (!a->author.empty()) o.author = font::fontname(a->author, &authorreplaced);
                if (a->unicode) {
                    if (!a->name.empty()) o.name = io::fromutf8(a->name);
                    if (!a->author.empty()) o.author = io::fromutf8(a->author);
                    const font::AnyUnicodeImport any =
                        font::importanyunicode(a->file, o, typeface::reader(), chars.first, chars.second);
                    any.font.write(a->out);
                    print(font::importreport(any, a->out));
                    return;
                }
                const font::AnyImport any = font::importanyfont(a->file, o, typeface::reader());
                const font::Font& f = *any.font;
                io::MemoryStream ift;
                f.Write(ift);
                io::writefileatomic(a->out, ift.bytes());
                print(font::importreport(any, a->out, o, namereplaced, authorreplaced));
            });
        });
    }

    // --- export-bmfont ---
    {
        struct BmfontArgs {
            std::string font, out, encoding = font::kDefaultEncoding;
            std::optional<int> size;
            int spacing = 0;
        };
        auto a = std::make_shared<BmfontArgs>();
        auto* sub = cmd->add_subcommand("export-bmfont",
                                        "Write a font as a BMFont text description OUT.fnt and its page OUT_0.png");
        sub->add_option("FONT", a->font,
                        "Font file: an .ift (incbin::font_data/mentor.ift for the built-in font), a Unicode font "
                        "(.uift: one page OUT_N.png per font page), or any file `font import` reads (a typeface "
                        "then needs --size)")
            ->required();
        sub->add_option("OUT", a->out, "Output path without extension (a trailing .fnt is dropped)")->required();
        auto* enc = sub->add_option("--encoding", a->encoding,
                                    "Code page of the font's codes: char ids are the Unicode characters it gives them "
                                    "(default latin1)");
        auto* size = addinteger(sub, "--size", font::kImportMinSize, font::kImportMaxSize,
                                [a](std::int64_t v) { a->size = static_cast<int>(v); },
                                "The pixel size: a typeface is imported at it; info size (default: charh, as an "
                                ".ift records no pixel size)");
        auto* spacing = addinteger(sub, "--spacing", 0, font::kBmfontMaxSpacing,
                                   [a](std::int64_t v) { a->spacing = static_cast<int>(v); },
                                   "Transparent pixels between the glyph cells of the page (default 0)");
        for (CLI::Option* o : {enc, size, spacing}) o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        sub->footer("A typeface's kerning pairs (its kern table) are written as kerning lines. A Unicode font's char "
                    "ids are its code points; it takes no --encoding.");
        sub->callback([a, enc, size, spacing] {
            once({enc, size, spacing});
            try {
                font::bmfontpaths(a->out);
            } catch (const io::RuntimeError&) {
                throw UsageError{"OUT \"" + io::printable(a->out) +
                                 "\" names no file; give a path such as out/myfont (writes myfont.fnt and myfont_0.png)"};
            }
            codepage(a->encoding);  // an unknown page is a usage error
            activity() = "exporting " + io::printable(a->font);
            guarded("export-bmfont", [&] {
                if (std::filesystem::is_regular_file(a->font) &&
                    font::detectfontformat(a->font) == font::FontFormat::uift) {
                    if (enc->count() > 0)
                        throw UsageError{"--encoding is for 256-code fonts; " + a->font +
                                         " is a Unicode font, whose char ids are its code points"};
                    font::UnicodeBmfontOptions uo;
                    uo.size = a->size;
                    uo.spacing = a->spacing;
                    const font::BmfontPageSet p =
                        font::exportbmfont(font::UnicodeFont::read(a->font), a->out, uo);
                    std::cout << p.fnt << "\n";
                    for (const std::string& page : p.pages) std::cout << page << "\n";
                    return;
                }
                font::BmfontOptions o;
                o.encoding = a->encoding;
                o.size = a->size;
                o.spacing = a->spacing;
                font::FontPtr f;
                if (a->font.rfind("incbin::", 0) == 0) {
                    f = readfont(a->font);
                } else {
                    font::ImportOptions io;
                    io.encoding = a->encoding;
                    const font::FontFormat format = font::detectfontformat(a->font);
                    if (format == font::FontFormat::typeface) {
                        if (!a->size) throw UsageError{"--size is required to export a typeface (its pixel size)"};
                        io.size = *a->size;
                    }
                    font::AnyImport any = font::importanyfont(a->font, io, typeface::reader());
                    f = any.font;
                    o.kerning = std::move(any.typeface.kerning);
                }
                const font::BmfontPaths p = font::exportbmfont(*f, a->out, o);
                std::cout << p.fnt << "\n" << p.page << "\n";
            });
        });
    }

    // --- export-bdf ---
    {
        auto font = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto encoding = std::make_shared<std::string>(font::kDefaultEncoding);
        auto* sub = cmd->add_subcommand("export-bdf", "Write a font as BDF, the text format of bitmap-font editors, X "
                                                      "and bdf2psf");
        sub->add_option("FONT", *font, "Font file, or incbin::font_data/mentor.ift for the built-in font")->required();
        sub->add_option("OUT", *out, "The .bdf file to write")->required()->type_name("OUT.bdf");
        auto* enc = sub->add_option("--encoding", *encoding,
                                    "Code page of the font's 256 codes: each char's ENCODING is the Unicode character "
                                    "it gives the code (default latin1)");
        enc->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        sub->footer("A pixel is set where its alpha is at least 128; boxes are tight around the set pixels, from the "
                    "pen and the baseline. vspacing has no place in BDF.");
        sub->callback([font, out, encoding, enc] {
            once({enc});
            if (out->empty()) throw UsageError{"OUT is empty; name the .bdf file to write"};
            const font::CodePage page = codepage(*encoding);
            activity() = "exporting " + io::printable(*font);
            guarded("export-bdf", [&] {
                if (std::filesystem::is_regular_file(*font) && font::detectfontformat(*font) == font::FontFormat::uift) {
                    if (enc->count() > 0)
                        throw UsageError{"--encoding is for 256-code fonts; " + *font + " is a Unicode font"};
                    const font::UnicodeFont uf = font::UnicodeFont::read(*font);
                    const std::string bdf = font::writebdf(uf);
                    io::writefileatomic(*out, std::span<const std::uint8_t>(
                                                  reinterpret_cast<const std::uint8_t*>(bdf.data()), bdf.size()));
                    std::cout << *out << ": BDF, " << uf.map.size() << " characters\n";
                    return;
                }
                const std::string bdf = font::writebdf(*readfont(*font), page);
                io::writefileatomic(*out, std::span<const std::uint8_t>(
                                              reinterpret_cast<const std::uint8_t*>(bdf.data()), bdf.size()));
                std::cout << *out << ": BDF, code page " << page.name() << "\n";
            });
        });
    }

    // --- export-psf ---
    {
        auto font = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto encoding = std::make_shared<std::string>(font::kDefaultEncoding);
        auto* sub = cmd->add_subcommand("export-psf",
                                        "Write a font as a Linux console font (PSF2 with a Unicode table)");
        sub->add_option("FONT", *font, "Font file, or incbin::font_data/mentor.ift for the built-in font")->required();
        sub->add_option("OUT", *out, "The .psf file to write")->required()->type_name("OUT.psf");
        auto* enc = sub->add_option("--encoding", *encoding,
                                    "Code page of the font's 256 codes, for the Unicode table (default latin1)");
        enc->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        sub->footer("Glyphs are maxw x charh pixels; a pixel is set where its alpha is at least 128. Each code's "
                    "table entry is the character the code page gives it.");
        sub->callback([font, out, encoding, enc] {
            once({enc});
            if (out->empty()) throw UsageError{"OUT is empty; name the .psf file to write"};
            const font::CodePage page = codepage(*encoding);
            activity() = "exporting " + io::printable(*font);
            guarded("export-psf", [&] {
                if (std::filesystem::is_regular_file(*font) && font::detectfontformat(*font) == font::FontFormat::uift) {
                    if (enc->count() > 0)
                        throw UsageError{"--encoding is for 256-code fonts; " + *font + " is a Unicode font"};
                    const font::UnicodeFont uf = font::UnicodeFont::read(*font);
                    const std::vector<std::uint8_t> psf = font::writepsf2(uf);
                    io::writefileatomic(*out, psf);
                    const font::ConsoleGlyphs g = font::readpsf(psf, *out);
                    std::cout << *out << ": PSF2, " << g.count << " glyphs of " << g.width << " x " << g.height << ", "
                              << uf.map.size() + uf.further.size() << " characters in its Unicode table\n";
                    return;
                }
                const font::FontPtr f = readfont(*font);
                const std::vector<std::uint8_t> psf = font::writepsf2(*f, page);
                io::writefileatomic(*out, psf);
                std::cout << *out << ": PSF2, 256 glyphs of " << std::min(f->maxw, f->image->cellwidth()) << " x "
                          << std::min(f->charh, f->image->cellheight()) << ", code page " << page.name() << "\n";
            });
        });
    }
}

}  // namespace tools
