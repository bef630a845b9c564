// `tessavo font import FILE OUT.ift --size PX ...`: rasterise a TrueType, OpenType, BDF, PCF or
// FNT typeface into an .ift font; `tessavo font export-bmfont FONT OUT`: write a font as a
// BMFont text description OUT.fnt with its page OUT_0.png.
#include "font_import.h"

#include <font/bmfont.h>
#include <font/font.h>
#include <font/import.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"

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

}  // namespace

std::string coderanges(const std::vector<int>& codes) {
    std::string out;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(codes[i]);
        if (j > i) out += "-" + std::to_string(codes[j]);
        i = j + 1;
    }
    return out;
}

void setupfontimport(CLI::App* cmd) {
    // --- import ---
    {
        struct Args {
            std::string file, out, name, author;
            int size = 0;
            std::optional<int> face, hspacing, vspacing;
            bool mono = false, antialias = false;
        };
        auto a = std::make_shared<Args>();
        auto* sub = cmd->add_subcommand(
            "import", "Rasterise a TrueType, OpenType, BDF, PCF or FNT typeface into an .ift font (Latin-1 codes 0-255)");
        sub->add_option("FILE", a->file, "The typeface file (.ttf, .otf, .ttc, .otc, .bdf, .pcf, .fnt, .fon)")->required();
        sub->add_option("OUT", a->out, "The .ift file to write")->required();
        auto* size = addinteger(sub, "--size", font::kImportMinSize, font::kImportMaxSize,
                                [a](std::int64_t v) { a->size = static_cast<int>(v); },
                                "Pixel size (em height), 1 to 256; a bitmap typeface must have it")
                         ->required();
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
        for (CLI::Option* o : {size, face, hs, vs, name, author}) o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        sub->footer("Codes the typeface lacks show its notdef glyph, or stay empty when it has none; both are listed. "
                    "Names are stored as Latin-1: a character Latin-1 cannot hold, or a control character, becomes '?'.");
        sub->callback([a, size, face, mono, aa, hs, vs, name, author] {
            once({size, face, hs, vs, name, author});
            if (mono->count() > 0 && aa->count() > 0) throw UsageError{"--mono and --antialias cannot be used together"};
            if (a->out.empty()) throw UsageError{"OUT is empty; name the .ift file to write"};
            activity() = "importing " + io::printable(a->file);
            guarded("import", [&] {
                font::ImportOptions o;
                o.size = a->size;
                o.face = a->face;
                o.render = a->mono ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
                o.hspacing = a->hspacing;
                o.vspacing = a->vspacing;
                int namereplaced = 0, authorreplaced = 0;
                if (!a->name.empty()) o.name = font::fontname(a->name, &namereplaced);
                if (!a->author.empty()) o.author = font::fontname(a->author, &authorreplaced);
                const font::ImportResult r = font::importfont(a->file, o);
                io::MemoryStream ift;
                r.font->Write(ift);
                io::writefileatomic(a->out, ift.bytes());
                const font::Font& f = *r.font;
                std::cout << a->out << ": \"" << io::printable(io::toutf8(f.name), 200, true)
                          << "\", cells " << f.image->cellwidth() << " x " << f.image->cellheight() << ", charh "
                          << f.charh << ", maxw " << f.maxw << ", base " << f.base << ", hspacing " << f.hspacing
                          << ", vspacing " << f.vspacing << (r.scalable ? ", from outlines" : ", from a bitmap strike");
                if (r.face != 0 || a->face) std::cout << ", face " << r.face;
                std::cout << "\n";
                auto replacedline = [](const char* what, int n, const std::u16string& stored) {
                    if (n == 0) return;
                    std::cout << what << ": " << n << (n == 1 ? " character" : " characters")
                              << " Latin-1 cannot hold (or control characters) stored as '?': \""
                              << io::printable(io::toutf8(stored), 200, true) << "\"\n";
                };
                replacedline("name", namereplaced, f.name);
                replacedline("author", authorreplaced, f.author);
                if (!r.notdef.empty())
                    std::cout << "missing, drawn as " << (r.drawnnotdef ? "a notdef box" : "notdef") << ": "
                              << coderanges(r.notdef) << "\n";
                if (!r.empty.empty()) std::cout << "missing, left empty: " << coderanges(r.empty) << "\n";
            });
        });
    }

    // --- export-bmfont ---
    {
        auto font = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto* sub = cmd->add_subcommand("export-bmfont",
                                        "Write a font as a BMFont text description OUT.fnt and its page OUT_0.png");
        sub->add_option("FONT", *font, "Font file, or incbin::font_data/mentor.ift for the built-in font")->required();
        sub->add_option("OUT", *out, "Output path without extension (a trailing .fnt is dropped)")->required();
        sub->callback([font, out] {
            try {
                font::bmfontpaths(*out);
            } catch (const io::RuntimeError&) {
                throw UsageError{"OUT \"" + io::printable(*out) +
                                 "\" names no file; give a path such as out/myfont (writes myfont.fnt and myfont_0.png)"};
            }
            activity() = "exporting " + io::printable(*font);
            guarded("export-bmfont", [&] {
                const font::BmfontPaths p = font::exportbmfont(*readfont(*font), *out);
                std::cout << p.fnt << "\n" << p.page << "\n";
            });
        });
    }
}

}  // namespace tools
