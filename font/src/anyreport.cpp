// The report of an import: each format's wording, so the front ends print lines and hold no
// branch of their own.
#include <font/anyfont.h>
#include <font/codepage.h>

#include <io/error.h>
#include <io/text.h>

#include <sstream>

namespace font {

namespace {

// Names are held as UTF-16 and printed as UTF-8. The title line and the '?' notes both quote
// through here, so one name reads the same in each.
std::string shown(const std::u16string& name) { return io::printable(io::toutf8(name), 200, true); }

// Adds nothing when n is 0, so an import that kept its names whole gets no line. The caller counts
// n; `stored` is the name after replacement, which already shows the '?' marks.
void replaced(std::vector<std::string>& lines, const char* what, int n, const std::u16string& stored) {
    if (n == 0) return;
    lines.push_back(std::string(what) + ": " + std::to_string(n) + (n == 1 ? " character" : " characters") +
                    " Latin-1 cannot hold (or control characters) stored as '?': \"" + shown(stored) + "\"");
}

}  // namespace

// Writes runs of consecutive codes as ranges: {0, 1, 2, 7} gives "0-2,7" and {3, 4} gives "3-4".
// Runs are found only between neighbours in the vector, so an unsorted list still prints every
// code but with less folding. An empty list gives an empty string.
std::string coderanges(const std::vector<int>& codes) {
    std::string out;
    // The header has no increment: i jumps past the whole run at the end of the body.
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

// Builds one summary line, then lines for missing codes and replaced characters where there are
// some. The switch writes the format's part of the summary and records which lists of missing
// codes apply; the shared code below prints them. `out` serves only as the label of the lines and
// errors.
std::vector<std::string> importreport(const AnyImport& any, const std::string& out, const ImportOptions& options,
                                      int namereplaced, int authorreplaced) {
    if (!any.font) throw io::RuntimeError(out + ": no font to report");
    const Font& f = *any.font;
    std::vector<std::string> lines;
    std::ostringstream first;
    first << out << ": \"" << shown(f.name) << "\", ";
    // These point into `any`, which outlives the call. They stay null for a format that keeps no
    // such lists.
    const std::vector<int>* notdef = nullptr;
    const std::vector<int>* empty = nullptr;
    bool drawnnotdef = false;
    switch (any.format) {
        case FontFormat::psf:
        case FontFormat::hex: {
            const ConsoleImport& r = any.console;
            // Console cell sizes come from the import result, while the other formats read them
            // from the font's image.
            first << "cells " << r.width << " x " << r.height << ", from ";
            if (any.format == FontFormat::psf)
                first << "PSF" << r.version << " of " << r.glyphs << " glyphs "
                      << (r.hastable ? "with a Unicode table" : "without a Unicode table (glyph i is code i)");
            else
                first << ".hex of " << r.glyphs << " glyphs";
            first << ", code page " << CodePage(options.encoding).name();
            notdef = &r.notdef;
            empty = &r.empty;
            break;
        }
        // No lists are set here, so an .ift import reports no missing codes.
        case FontFormat::ift:
            first << "from an .ift font, cells " << f.image->cellwidth() << " x " << f.image->cellheight();
            break;
        case FontFormat::typeface: {
            const ImportResult& r = any.typeface;
            first << "cells " << f.image->cellwidth() << " x " << f.image->cellheight() << ", charh " << f.charh
                  << ", maxw " << f.maxw << ", base " << f.base << ", hspacing " << f.hspacing << ", vspacing "
                  << f.vspacing << (r.scalable ? ", from outlines" : ", from a bitmap strike");
            // Face 0 is mentioned only when options.face is set; any other face is always named.
            if (r.face != 0 || options.face) first << ", face " << r.face;
            notdef = &r.notdef;
            empty = &r.empty;
            drawnnotdef = r.drawnnotdef;
            break;
        }
        // Unicode imports go through the AnyUnicodeImport overload below. Reaching this case means
        // the caller picked the wrong one.
        case FontFormat::uift:
            throw io::RuntimeError(out + ": a Unicode font has a Unicode import's report");
    }
    lines.push_back(first.str());
    // A console font lists its missing codes before the replaced names, a typeface after.
    const bool console = any.format == FontFormat::psf || any.format == FontFormat::hex;
    // Captures by reference and reads the lists the switch chose, so it may only run after the
    // switch. A null or empty list adds no line.
    auto missing = [&] {
        if (notdef && !notdef->empty())
            lines.push_back(std::string("missing, drawn as ") +
                            (console ? "notdef" : drawnnotdef ? "a notdef box" : "notdef") + ": " +
                            coderanges(*notdef));
        if (empty && !empty->empty()) lines.push_back("missing, left empty: " + coderanges(*empty));
    };
    if (console) missing();
    replaced(lines, "name", namereplaced, f.name);
    replaced(lines, "author", authorreplaced, f.author);
    if (!console) missing();
    return lines;
}

// The Unicode report has no '?' notes. Its name is already UTF-8 and is quoted without conversion.
std::vector<std::string> importreport(const AnyUnicodeImport& any, const std::string& out) {
    const UnicodeFont& f = any.font;
    std::vector<std::string> lines;
    std::ostringstream first;
    first << out << ": \"" << io::printable(f.name, 200, true) << "\", Unicode font of " << f.map.size()
          << " characters, " << f.glyphcount() << " glyphs on " << f.pages.size()
          << (f.pages.size() == 1 ? " page" : " pages") << ", line height " << f.charh << ", from "
          << fontformatname(any.format);
    if (!any.typeface.charset.empty()) first << " (charset " << any.typeface.charset << ")";
    lines.push_back(first.str());
    if (!f.further.empty()) lines.push_back("further listings kept: " + std::to_string(f.further.size()));
    // Code 65, for example, is then found at U+F0041.
    if (any.typeface.privateuse) lines.push_back("its codes carry no characters: code N stands at U+F0000 + N");
    if (any.typeface.unmapped > 0)
        lines.push_back("codes with no character, left out: " + std::to_string(any.typeface.unmapped));
    // Written for every font, so this report has at least two lines. The drawnnotdef flag matters
    // only when the font has a notdef at all.
    lines.push_back(std::string("notdef: ") +
                    (f.notdef ? (any.typeface.drawnnotdef ? "a drawn box" : "the font's own") : "none"));
    return lines;
}

}  // namespace font
