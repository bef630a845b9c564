// `tessavo font import FILE OUT.ift --size PX ...`: rasterise a TrueType, OpenType, BDF, PCF or
// FNT typeface into an .ift font; `tessavo font export-bmfont FONT OUT`: write a font as a
// BMFont text description OUT.fnt with its page OUT_0.png.
#include "font_import.h"

#include <font/bmfont.h>
#include <font/font.h>
#include <font/import.h>
#include <platform/error.h>
#include <platform/stream.h>
#include <platform/text.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"

namespace tools {

namespace {


// Runs a subcommand body: library errors become one line on standard error and status 1,
// and so does a standard output that cannot take what was printed.
template <class F>
void guarded(const char* command, F&& body) {
    try {
        body();
        std::cout.flush();
        if (!std::cout) throw platform::RuntimeError("cannot write to standard output");
    } catch (const platform::RuntimeError& e) {
        std::cerr << "tessavo font " << command << ": " << e.what() << "\n";
        exitcode() = 1;
    }
}

font::FontPtr readfont(const std::string& url) {
    auto stream = platform::openread(url);
    if (!stream) throw platform::RuntimeError("cannot open font \"" + url + "\"");
    try {
        auto f = font::Font::Read(*stream);
        stream->close();
        return f;
    } catch (const platform::RuntimeError& e) {
        throw platform::RuntimeError(url + ": " + e.what());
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
            bool mono = false, antialias = false;
            std::optional<int> hspacing, vspacing;
        };
        auto a = std::make_shared<Args>();
        auto* sub = cmd->add_subcommand(
            "import", "Rasterise a TrueType, OpenType, BDF, PCF or FNT typeface into an .ift font (Latin-1 codes 0-255)");
        sub->add_option("FILE", a->file, "The typeface file")->required();
        sub->add_option("OUT", a->out, "The .ift file to write")->required();
        sub->add_option("--size", a->size, "Pixel size (em height), 1..256; a bitmap typeface must have it")
            ->required()
            ->check(CLI::Range(font::kImportMinSize, font::kImportMaxSize));
        auto* mono = sub->add_flag("--mono", a->mono, "Hard-edged glyphs (bitmap typefaces are always as stored)");
        auto* aa = sub->add_flag("--antialias", a->antialias, "Keep coverage as alpha (the default)");
        mono->excludes(aa);
        sub->add_option("--hspacing", a->hspacing, "Extra pixels after every glyph, -1024..1024 (default 0)")
            ->check(CLI::Range(-1024, 1024));
        sub->add_option("--vspacing", a->vspacing, "Extra pixels between lines, -1024..1024 (default: the typeface's line gap)")
            ->check(CLI::Range(-1024, 1024));
        sub->add_option("--name", a->name, "Font name (default: family, style and size)");
        sub->add_option("--author", a->author, "Font author (default: the designer named in the typeface)");
        sub->footer("Codes the typeface lacks show its notdef glyph, or stay empty when it has none; both are listed.");
        sub->callback([a] {
            guarded("import", [&] {
                font::ImportOptions o;
                o.size = a->size;
                o.render = a->mono ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
                o.hspacing = a->hspacing;
                o.vspacing = a->vspacing;
                if (!a->name.empty()) o.name = platform::fromutf8(a->name);
                if (!a->author.empty()) o.author = platform::fromutf8(a->author);
                const font::ImportResult r = font::importfont(a->file, o);
                platform::MemoryStream ift;
                r.font->Write(ift);
                platform::writefileatomic(a->out, ift.bytes());
                const font::Font& f = *r.font;
                std::cout << a->out << ": \"" << platform::toutf8(f.name) << "\", cells " << f.image->cellwidth()
                          << " x " << f.image->cellheight() << ", charh " << f.charh << ", maxw " << f.maxw
                          << ", base " << f.base << ", hspacing " << f.hspacing << ", vspacing " << f.vspacing
                          << (r.scalable ? ", from outlines" : ", from a bitmap strike") << "\n";
                if (!r.notdef.empty())
                    std::cout << "missing, drawn as notdef: " << coderanges(r.notdef) << "\n";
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
            guarded("export-bmfont", [&] {
                const font::BmfontPaths p = font::exportbmfont(*readfont(*font), *out);
                std::cout << p.fnt << "\n" << p.page << "\n";
            });
        });
    }
}

}  // namespace tools
