// `tessavo font`: inspect, measure, render, export, build and sort bitmap fonts.
// FONT is a file path or "incbin::font_data/mentor.ift" (the built-in font); `measure` and
// `render` take it as --font FILE (default: the built-in font), so their positionals are only
// TEXT and, for render, OUT.png. A Unicode font (.uift, told by its magic) takes TEXT as
// characters, each drawn with the glyph its map gives it. TEXT arguments take the escapes \n, \r, \\ and \uXXXX
// (four hex digits) so that any 16-bit code unit can be given. `export` writes its two files
// all or nothing.
#include <font/anyfont.h>
#include <font/build.h>
#include <font/codepage.h>
#include <font/font.h>
#include <font/unicodefont.h>
#include <pngcodec/codec.h>
#include <pixel/blend.h>
#include <pixel/composite.h>
#include <pixel/options.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "font_import.h"
#include "registry.h"

namespace {

// Names the font compiled into the program. It is the default for `info`, `measure` and `render`;
// `export` has no default, but accepts this name and derives its output path from it.
constexpr const char* kBuiltin = "incbin::font_data/mentor.ift";
// Largest artwork source `font build` reads: 64 MiB.
constexpr std::uintmax_t kMaxSourceBytes = std::uintmax_t{64} << 20;

using tools::Failure;
using tools::savepng;

// Expands \n, \r, \\ and \uXXXX in a UTF-8 argument into 16-bit code units.
std::u16string unescape(const std::string& arg) {
    const std::u16string in = io::fromutf8(arg);
    std::u16string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (in[i] != u'\\' || i + 1 >= in.size()) {
            out.push_back(in[i]);
            continue;
        }
        // Steps onto the letter after the backslash, so from here i points at that letter and any
        // hex digits start at i + 1.
        const char16_t e = in[++i];
        if (e == u'n') {
            out.push_back(u'\n');
        } else if (e == u'r') {
            out.push_back(u'\r');
        } else if (e == u'\\') {
            out.push_back(u'\\');
        } else if (e == u'u') {
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = i + 1 + static_cast<std::size_t>(k);
                const char16_t h = at < in.size() ? in[at] : u'\0';
                int digit = -1;
                if (h >= u'0' && h <= u'9') digit = h - u'0';
                else if (h >= u'a' && h <= u'f') digit = h - u'a' + 10;
                else if (h >= u'A' && h <= u'F') digit = h - u'A' + 10;
                if (digit < 0)
                    throw CLI::ValidationError("TEXT", "\\u must be followed by four hex digits in \"" +
                                                           io::printable(arg) + "\"");
                v = v * 16 + static_cast<unsigned>(digit);
            }
            // Skips the four digits; the loop's own ++i then moves to the character after them.
            i += 4;
            out.push_back(static_cast<char16_t>(v));
        } else {
            // An unknown escape keeps its backslash, so \q comes out as the two characters \q and
            // is not an error.
            out.push_back(u'\\');
            out.push_back(e);
        }
    }
    return out;
}

// Loads a 256-code font and turns both ways of failing, a stream that does not open and a
// RuntimeError while reading, into a Failure that names the font. Unicode fonts go through
// openunicodefont instead.
font::FontPtr openfont(const std::string& url) {
    tools::activity() = "reading the font " + io::printable(url);
    auto stream = io::openread(url);
    if (!stream) throw Failure{"cannot open font \"" + url + "\""};
    try {
        auto f = font::Font::Read(*stream);
        // Closed inside the try, so a RuntimeError raised on closing is reported with the font's
        // name as a read error is.
        stream->close();
        return f;
    } catch (const io::RuntimeError& e) {
        throw Failure{url + ": " + e.what()};
    }
}

// Binds the command name for tools::guarded. The subcommand callbacks check their options before
// calling it, so the body holds the work that follows a valid command line.
void guarded(const std::function<void()>& body) { tools::guarded("font", body); }

// "33-126" style list of the codes whose cell holds a visible pixel.
std::string glyphsummary(const font::Font& f, int& count) {
    std::vector<int> codes;
    // A font without an image leaves the list empty and the count 0. Cells from 256 on are
    // ignored, since the codes stop at 255.
    for (int i = 0; f.image && i < f.image->count() && i < 256; ++i) {
        const auto& cell = f.image->cell(i);
        // One pixel with a nonzero alpha byte is enough, however faint: 0x01000000 counts as
        // visible. The flag ends both loops at the first such pixel.
        bool any = false;
        for (int y = 0; y < cell.height() && !any; ++y)
            for (int x = 0; x < cell.width() && !any; ++x) any = (cell.getargb(x, y) >> 24) != 0;
        if (any) codes.push_back(i);
    }
    // The count goes out by reference beside the text made from the same list, so the two agree:
    // codes 33 to 126 give 94 and one range.
    count = static_cast<int>(codes.size());
    return font::coderanges(codes);
}

// A font's name or author as `info` prints it: control bytes escaped (\xNN), so a font file
// cannot drive the terminal.
std::string shownname(std::u16string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char16_t c : name) {
        // The three named escapes are tested first because the control range below would also
        // match them. In that range c is at most 0x9F, so c >> 4 and c & 15 both stay inside the
        // hex table: 0x1B gives 1 and 11, printed as \x1B.
        if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else if (c == u'\r') out += "\\r";
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else out += io::toutf8(std::u16string_view(&c, 1));
    }
    return out;
}

// The .ift variant the font file begins with, as the library reads it; "?" when unreadable.
std::string magicof(const std::string& url) {
    // Opens the file a second time, apart from the reading of the font itself, because only its
    // first four bytes are wanted.
    auto s = io::openread(url);
    if (!s) return "?";
    // A RuntimeError while reading the four bytes, as well as a variant the library does not know,
    // ends in "?" so that `info` can still print its other lines.
    try {
        std::vector<std::uint8_t> head;
        for (int i = 0; i < 4; ++i) head.push_back(static_cast<std::uint8_t>(s->readbyte()));
        return font::iftvariant(head).value_or("?");
    } catch (const io::RuntimeError&) {
    }
    return "?";
}

// True when the font file is a Unicode font (.uift): measure and render then lay TEXT out as
// UTF-8 characters on it rather than as 256 codes.
bool isunicodefont(const std::string& url) {
    auto s = io::openread(url);
    // A font that cannot be opened counts as not Unicode. The caller then takes the 256-code path,
    // where openfont reports the failure with the font's name.
    if (!s) return false;
    std::uint8_t head[4];
    const std::size_t n = s->readsome(head, sizeof head);
    // Only the n bytes really read are passed on, so a file shorter than the buffer is never
    // judged by uninitialised bytes.
    return font::UnicodeFont::ismagic(std::span<const std::uint8_t>(head, n));
}

font::UnicodeFont openunicodefont(const std::string& url) {
    tools::activity() = "reading the font " + io::printable(url);
    return font::UnicodeFont::read(url);
}

// The characters of TEXT (escapes expanded) as UTF-8, for a Unicode font.
std::string textutf8(const std::string& text) { return io::toutf8(unescape(text)); }

// Reports on standard error the characters a Unicode font lacks (drawn as its notdef).
void reportmissing(const font::UnicodeLayout& l, const font::UnicodeFont& f, const char* command) {
    // Stays silent when the font has every character. Otherwise the notice goes to standard error,
    // which leaves the standard output of `measure` as just its three numbers.
    if (l.missing == 0) return;
    std::cerr << "tessavo font " << command << ": " << l.missing << (l.missing == 1 ? " character" : " characters")
              << " the font lacks, shown as " << (f.notdef ? "its notdef glyph" : "nothing") << ": "
              << font::describecharacters(l.missingset) << "\n";
}

// The text and its layout as `measure` and `render` take them: the options fill the
// library's TextSettings, which checks them into TextOptions (font::maketextoptions).
struct TextArgs {
    std::string font = kBuiltin, text;
    font::TextSettings settings;

    // Run by the callbacks once parsing is done and before the font is opened, so a bad
    // combination of options is a usage error whatever the font file holds.
    font::TextOptions options() const {
        try {
            return font::maketextoptions(settings);
        } catch (const io::RuntimeError& e) {
            throw tools::UsageError{e.what()};
        }
    }
};

// The library's text options (font::kTextOptions) as --NAME options; `placing` adds those that
// only place a text (alignment), which `render` takes and `measure` does not.
void addtextoptions(CLI::App* cmd, TextArgs& a, bool placing) {
    // CLI11 keeps a reference to the field and writes through it while parsing, so the TextArgs
    // must outlive this function. The callers hold it in a shared_ptr that their callback
    // captures.
    cmd->add_option("--font", a.font, "Font file (default: the built-in font)")->option_text("FILE");
    cmd->add_option("TEXT", a.text, "The text")->required();
    // The lambdas below hold each row by reference and run only at parse time, so the table has to
    // live at least that long.
    for (const font::TextOptionInfo& row : font::kTextOptions) {
        // Rows that do not affect the measured size are left out for `measure`, which passes
        // placing as false.
        if (!row.measures && !placing) continue;
        std::string flag = std::string("--") + row.name;
        // Table names use underscores and the command line dashes: a row named a_b becomes --a-b.
        std::replace(flag.begin(), flag.end(), '_', '-');
        switch (row.kind) {
        case font::TextOptionKind::integer:
            tools::addinteger(cmd, flag, row.min, row.max, [&a, &row](std::int64_t v) { row.setinteger(a.settings, v); },
                              row.doc);
            break;
        case font::TextOptionKind::flag:
            // Giving the flag sets the opposite of the row's default, so a setting that is on by
            // default is switched off by its flag.
            cmd->add_flag_callback(flag, [&a, &row] { row.setflag(a.settings, !row.flagdefault); }, row.doc);
            break;
        case font::TextOptionKind::choice: {
            // The row holds its choices as one string of words separated by blanks. It is split
            // for completion and joined with bars for the help, so "a b c" is shown as a|b|c.
            std::vector<std::string> choices;
            std::istringstream words(row.choices);
            for (std::string w; words >> w;) choices.push_back(w);
            std::string shown;
            for (const std::string& c : choices) shown += (shown.empty() ? "" : "|") + c;
            // A name the library refuses is refused here with the library's own words.
            const CLI::Validator names(
                [&row](std::string& v) -> std::string {
                    // Tries the value on fresh settings, where everything else has its default.
                    // The check thus leaves the user's settings alone and cannot trip over another
                    // option given earlier.
                    font::TextSettings s;
                    row.settext(s, v);
                    try {
                        font::maketextoptions(s);
                        // To CLI11 an empty string from a validator means the value is accepted;
                        // other text is the error message.
                        return {};
                    } catch (const font::TextOptionError& e) {
                        return e.what();
                    }
                },
                shown);
            auto* option = cmd->add_option_function<std::string>(
                                   flag, [&a, &row](const std::string& v) { row.settext(a.settings, v); }, row.doc)
                               ->check(names);
            tools::completewith(option, choices);
            break;
        }
        case font::TextOptionKind::codepage:
            // No check is attached here: the name is only stored, and is looked at when
            // TextArgs::options builds the TextOptions.
            cmd->add_option_function<std::string>(
                   flag, [&a, &row](const std::string& v) { row.settext(a.settings, v); }, row.doc)
                ->option_text("NAME");
            break;
        }
    }
}

// The codes to lay out: TEXT unescaped, mapped through the encoding when one is named. A
// character the page lacks is drawn as code 0 (the notdef) and reported on standard error.
std::u16string textcodes(const TextArgs& a, const font::TextOptions& o, const char* command) {
    const std::u16string text = unescape(a.text);
    // Without an encoding the 16-bit units are themselves the codes to lay out.
    if (!o.encoding) return text;
    const font::EncodedText e = font::encodetext(io::toutf8(text), o);
    if (e.missing > 0)
        std::cerr << "tessavo font " << command << ": " << e.missing << (e.missing == 1 ? " character" : " characters")
                  << " the code page " << *o.encoding << " lacks, shown as code 0 (notdef): "
                  << font::describecharacters(e.missingset) << "\n";
    return e.codes;
}

// A colour option in hex as the library reads it (as `tessavo blend` reads its colours); a
// bad one is a usage error naming the option.
std::uint32_t hexoption(const std::string& s, pixel::HexColour form, const char* what) {
    try {
        return pixel::hexcolour(s, form);
    } catch (const pixel::OptionError& e) {
        throw CLI::ValidationError(what, e.what());
    }
}

// Reads a whole font source into memory, as raw bytes, for `font build`. The size is looked at
// first so that an oversized file is refused before its contents are loaded.
std::string readfile(const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    // When the size cannot be had, the limit is skipped and the open below decides. A file of
    // exactly 67108864 bytes still passes; one byte more is refused.
    if (!ec && bytes > kMaxSourceBytes)
        throw Failure{"\"" + path + "\" is " + std::to_string(bytes) + " bytes, over the limit of " +
                      std::to_string(kMaxSourceBytes) + " bytes for a font source"};
    tools::activity() = "reading " + io::printable(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot open \"" + path + "\": " + std::strerror(errno)};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Ignores case in s only, so tail has to be given in lower case: "A.PNG" matches ".png". The
// comparison starts at s.size() - tail.size(), here 5 - 4 = 1, which the length test keeps from
// wrapping below zero.
bool endswith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of a UTF-8 path can be where char is signed.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// Writes STEM.png and STEM.dat all or nothing (the font library's exportfiles); false when the
// font has no glyph image, so there is no sheet.
bool exportfiles(const font::Font& f, const std::string& stem) {
    tools::activity() = "exporting the font";
    return f.exportfiles(stem);
}

// --- the subcommands, one function each ---

void info(const std::string& url) {
    auto f = openfont(url);
    int count = 0;
    // Has to run before the output statement, since it also sets the count printed there.
    const std::string glyphs = glyphsummary(*f, count);
    std::cout << "font: " << url << "\n"
              << "name: " << shownname(f->name) << "\n"
              << "author: " << shownname(f->author) << "\n"
              << "magic: " << magicof(url) << "\n"
              << "charh: " << f->charh << "\n"
              << "maxw: " << f->maxw << "\n"
              << "base: " << f->base << "\n"
              << "top: " << f->top << "\n"
              << "hspacing: " << f->hspacing << "\n"
              << "vspacing: " << f->vspacing << "\n"
              << "cell: " << f->image->cellwidth() << " x " << f->image->cellheight() << "\n"
              << "glyphs: " << count << " (" << glyphs << ")\n"
              << "widths:";
    // Codes with a width of 0 are left out, so the line lists only codes that have a width entry,
    // as code=width.
    for (int i = 0; i < 256; ++i)
        if (f->charw[static_cast<std::size_t>(i)] != 0) std::cout << " " << i << "=" << f->charw[static_cast<std::size_t>(i)];
    std::cout << "\n";
    io::standardoutputok();
}

// The Unicode counterpart of measure. It takes the text from the arguments, not as ready codes,
// because the font's own map chooses the glyphs during layout.
void measureunicode(const TextArgs& a, const font::TextOptions& o) {
    const font::UnicodeFont f = openunicodefont(a.font);
    const font::UnicodeLayout l = font::layoutunicode(f, textutf8(a.text), o);
    reportmissing(l, f, "measure");
    std::cout << l.size.x << " " << l.size.y << " " << l.size.z << "\n";
}

// Takes codes that textcodes has already unescaped and mapped, so only the font is still to be
// read here.
void measure(const TextArgs& a, const font::TextOptions& o, const std::u16string& text) {
    auto f = openfont(a.font);
    const geom::Vector v = font::layouttext(*f, text, o).size;
    std::cout << v.x << " " << v.y << " " << v.z << "\n";
}

// Holds the options as typed. The callback in setuprender decodes the colours, blend name and size
// and passes them on separately; an empty color or size means the option was not given.
struct RenderArgs {
    TextArgs text;
    std::string out, color, background = "00000000", blend = "normal", size;
    int zoom = 1;
};

// Lays the text out first, because the picture's size may depend on it, then checks the size,
// recolours the glyphs, draws and saves. A negative w means that no --size was given.
void render(const RenderArgs& a, const font::TextOptions& o, const std::u16string& text, std::uint32_t bg,
            std::optional<std::uint32_t> rgb, pixel::BlendFunction fn, int w, int h) {
    auto f = openfont(a.text.font);
    tools::activity() = "rendering the text";
    const font::TextPicture picture = font::textpicture(*f, text, o);
    // Testing w alone is enough for both sides: w and h are either both -1 or both set from
    // --size.
    const std::int64_t cw = w < 0 ? picture.width : w, ch = w < 0 ? picture.height : h;
    // The picture is checked in 64 bits, zoom included, before anything is made.
    try {
        // The operands are 64-bit, so a side such as 300000000 at zoom 16 gives 4800000000 instead
        // of overflowing an int. Checking after drawing would be too late, as the canvas would
        // already have been allocated.
        font::checkpicturesize(cw * a.zoom, ch * a.zoom);
    } catch (const io::RuntimeError& e) {
        throw Failure{e.what()};
    }
    // Must come before rendertext, which draws from this font's glyphs.
    if (rgb) f->setpixcolor(*rgb);
    // A PNG holds straight alpha: the text's colour unscaled at its anti-aliased edges.
    const platform::Pixmap canvas = font::rendertext(*f, picture, cw, ch, bg, pixel::Blend{fn}, font::PictureAlpha::straight);
    // Zoom is applied to the finished canvas, not to the layout: a 10 x 8 canvas at zoom 3 is
    // saved as 30 x 24. At zoom 1 the canvas is saved without another copy being made.
    savepng(a.zoom == 1 ? canvas : font::enlargepicture(canvas, a.zoom), a.out);
}

// Follows the same steps as render, but the layout comes from the font's own character map and the
// glyphs may be spread over several pages.
void renderunicode(const RenderArgs& a, const font::TextOptions& o, std::uint32_t bg, std::optional<std::uint32_t> rgb,
                   pixel::BlendFunction fn, int w, int h) {
    font::UnicodeFont f = openunicodefont(a.text.font);
    tools::activity() = "rendering the text";
    const font::UnicodePicture picture = font::unicodepicture(f, textutf8(a.text.text), o);
    // Reported before the size check, so the user learns of lacking characters even when the
    // picture is then refused as too large.
    reportmissing(picture.layout, f, "render");
    const std::int64_t cw = w < 0 ? picture.width : w, ch = w < 0 ? picture.height : h;
    try {
        font::checkpicturesize(cw * a.zoom, ch * a.zoom);
    } catch (const io::RuntimeError& e) {
        throw Failure{e.what()};
    }
    // Each page is a font with its own glyphs, so the colour has to be set on all of them; a page
    // left out would keep its original colours.
    if (rgb)
        for (const font::FontPtr& page : f.pages) page->setpixcolor(*rgb);
    const platform::Pixmap canvas =
        font::renderunicode(f, picture, cw, ch, bg, pixel::Blend{fn}, font::PictureAlpha::straight);
    savepng(a.zoom == 1 ? canvas : font::enlargepicture(canvas, a.zoom), a.out);
}

// A Unicode font takes no code page: its map gives each character its glyph.
void nocodepage(const TextArgs& a) {
    // Called once the font is known to be Unicode and before it is loaded. Refusing the option
    // avoids ignoring it silently, since the Unicode path makes no use of a code page.
    if (!a.settings.encoding.empty())
        throw tools::UsageError{"--encoding is for 256-code fonts; " + a.font +
                                " is a Unicode font, whose characters map to their glyphs themselves"};
}

void exportsheet(const std::string& url, const std::string& base) {
    auto f = openfont(url);
    std::string path = base;
    // Without BASEPATH the output name comes from the font's own: fonts/a.ift gives fonts/a,
    // beside the font.
    if (path.empty()) {
        path = url;
        // A built-in name is no place to write to, so the 8 characters of the prefix and any
        // directories are dropped: incbin::font_data/mentor.ift becomes mentor.ift, then mentor,
        // in the current directory.
        if (path.rfind("incbin::", 0) == 0) {
            path = path.substr(8);
            const auto slash = path.find_last_of('/');
            if (slash != std::string::npos) path = path.substr(slash + 1);
        }
        path = io::stripextension(path);
    }
    // The base path names the files; a dot in it is not an extension to drop.
    const std::string stem = io::stripextension(path + ".ift");
    // The sheet is listed only if one was written; the .dat file is listed in either case.
    if (exportfiles(*f, stem)) std::cout << stem << ".png\n";
    std::cout << stem << ".dat\n";
}

struct BuildArgs {
    std::string source, out, name, author, layout = "codes", grid, key, encoding;
    // Optional so that an explicit 0 can be told from an option that was not given; `build` and
    // sheetlayout override only what is set.
    std::optional<int> hspacing, vspacing, first;
    bool greyalpha = false;
};

// The tileset layout `font build` reads a PNG sheet in, from its options.
font::SheetLayout sheetlayout(const BuildArgs& a) {
    // Starts from the named layout and lets the single options override it, so the order matters:
    // loading the layout later would undo --grid and --first. It runs for a text-grid source too,
    // so bad sheet options are refused there although the grid does not use them.
    try {
        font::SheetLayout l = font::namedsheetlayout(a.layout);
        if (!a.grid.empty()) {
            const auto [c, r] = font::parsegrid(a.grid);
            l.columns = c;
            l.rows = r;
        }
        if (a.first) l.first = *a.first;
        // The mask clears the top byte, leaving the plain RRGGBB value as the key.
        if (!a.key.empty()) l.key = hexoption(a.key, pixel::HexColour::rgb, "--key") & 0xFFFFFFu;
        l.greyalpha = a.greyalpha;
        if (l.key && l.greyalpha) throw tools::UsageError{"--key and --grey-alpha cannot be used together"};
        if (!a.encoding.empty()) font::CodePage page(a.encoding);  // checked: the sheet's code page
        return l;
    } catch (const io::RuntimeError& e) {
        throw tools::UsageError{e.what()};
    }
}

// Reads the source, makes the font, applies the overrides, checks the result and only then writes
// it. A failure in an earlier step therefore leaves OUT as it was.
void build(const BuildArgs& a, const font::SheetLayout& layout) {
    const std::string bytes = readfile(a.source);
    font::FontPtr f;
    try {
        // The name decides the format, not the content: a source ending in .png, in any case, is
        // read as a sheet, and everything else as a text grid.
        if (endswith(a.source, ".png")) {
            io::MemoryStream in(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            // A sheet the font reader would refuse is refused here already.
            auto sheet = pngcodec::readpng(
                &in, pngcodec::PngLimits{pngcodec::kMaxPngSide, font::kMaxGlyphSheetPixels, "glyph sheet"});
            if (!sheet) throw Failure{"\"" + a.source + "\" is not a readable PNG"};
            f = font::buildfromsheet(*sheet, layout);
        } else {
            // The grid reader gets only the bytes; the sheet layout plays no part here.
            f = font::buildfromgrid(bytes);
        }
    } catch (const io::RuntimeError& e) {
        throw Failure{a.source + ": " + e.what()};
    }
    // An empty name or author counts as not given and keeps what the builder set, whereas a
    // spacing of 0 does take effect.
    if (!a.name.empty()) f->name = io::fromutf8(a.name);
    if (!a.author.empty()) f->author = io::fromutf8(a.author);
    if (a.hspacing) f->hspacing = *a.hspacing;
    if (a.vspacing) f->vspacing = *a.vspacing;
    try {
        // Done after the overrides so that the names and spacings given on the command line are
        // checked along with the glyphs.
        font::checkreadable(*f);
    } catch (const io::RuntimeError& e) {
        throw Failure{std::string("cannot build this font: ") + e.what()};
    }
    // The font is written to memory in full first, so an error while encoding it cannot leave a
    // partial file at OUT.
    io::MemoryStream ift;
    f->Write(ift);
    io::writefileatomic(a.out, ift.bytes());
    // The code page is not put into the font, so the user is told to name it again when drawing.
    if (!a.encoding.empty())
        std::cout << a.out << ": code page " << a.encoding << " (draw it with --encoding " << a.encoding << ")\n";
}

void sort(const std::string& by, const std::vector<std::string>& files) {
    struct Entry {
        std::string url;
        font::FontPtr font;
    };
    io::List<Entry> list;
    // All fonts are loaded before anything is printed, so one unreadable file ends the command
    // without a partial list. The URL is kept beside each font because it is what gets printed.
    for (const auto& u : files) list.append(Entry{u, openfont(u)});
    using Compare = int (*)(const font::Font&, const font::Font&);
    // Author is the starting choice and the two tests below replace it. An unknown key would
    // silently sort by author, which is why setupsort limits --by to the three names.
    Compare cmp = static_cast<Compare>(&font::Font::compareauthor);
    if (by == "size") cmp = static_cast<Compare>(&font::Font::comparesize);
    if (by == "name") cmp = static_cast<Compare>(&font::Font::comparename);
    list.sort([cmp](const Entry& a, const Entry& b) { return cmp(*a.font, *b.font); });
    for (const auto& e : list) {
        std::cout << e.url << "\n";
        // Stops at the first line that standard output did not take, rather than going through the
        // rest of the list.
        if (!io::standardoutputok()) return;
    }
}

// --- their command lines ---

void setupinfo(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("info", "Show a font's name, author, metrics, glyphs and widths");
    // Shared ownership keeps the string alive after this function returns: CLI11 writes into it
    // while parsing, and the callback, which holds the other share, reads it afterwards. The other
    // setup functions do the same.
    auto url = std::make_shared<std::string>(kBuiltin);
    sub->add_option("FONT", *url, "Font file (default: the built-in font)");
    sub->callback([url] { guarded([&] { info(*url); }); });
}

void setupmeasure(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("measure", "Print the X Y Z size of a text: widest line, height, code units");
    auto a = std::make_shared<TextArgs>();
    addtextoptions(sub, *a, false);
    sub->callback([a] {
        const font::TextOptions o = a->options();
        // The file's magic selects the path, not its name. Unicode fonts refuse a code page and
        // map the characters themselves; others get the text turned into codes first.
        if (isunicodefont(a->font)) {
            nocodepage(*a);
            guarded([&] { measureunicode(*a, o); });
            return;
        }
        const std::u16string text = textcodes(*a, o, "measure");
        guarded([&] { measure(*a, o, text); });
    });
}

void setuprender(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("render", "Draw a text into a new PNG picture");
    auto a = std::make_shared<RenderArgs>();
    addtextoptions(sub, a->text, true);
    sub->add_option("OUT", a->out, "The PNG picture to write")->required()->type_name("OUT.png");
    sub->add_option("--color", a->color, "Text colour RRGGBB (default: the glyphs' own colour)");
    sub->add_option("--background", a->background, "Background AARRGGBB (default: transparent)");
    sub->add_option("--blend", a->blend, "Blend function by name, e.g. multiply or blendscreen");
    sub->add_option("--size", a->size, "Picture size WxH (default: just large enough)");
    tools::addinteger(sub, "--zoom", 1, font::kMaxZoom, [a](std::int64_t v) { a->zoom = static_cast<int>(v); },
                      "Enlarge the finished picture N times, pixel for pixel (1..16)");
    // Decodes every option before any font is loaded or picture drawn, so a mistake on the command
    // line is reported as such, under the name of the option.
    sub->callback([a] {
        const std::uint32_t bg = hexoption(a->background, pixel::HexColour::argb, "--background");
        std::optional<std::uint32_t> rgb;
        // Left empty when --color is absent, which tells the render functions to keep the glyphs'
        // colours.
        if (!a->color.empty()) rgb = hexoption(a->color, pixel::HexColour::rgb, "--color");
        pixel::BlendFunction fn = nullptr;
        try {
            fn = pixel::blendbyname(a->blend);
        } catch (const pixel::OptionError& e) {
            throw CLI::ValidationError("--blend", e.what());
        }
        // Stands for "no --size"; both values are replaced together by the parsed pair.
        int w = -1, h = -1;
        if (!a->size.empty()) {
            try {
                std::tie(w, h) = font::parsepicturesize(a->size);
            } catch (const io::RuntimeError& e) {
                throw CLI::ValidationError("--size", e.what());
            }
        }
        const font::TextOptions o = a->text.options();
        if (isunicodefont(a->text.font)) {
            nocodepage(a->text);
            guarded([&] { renderunicode(*a, o, bg, rgb, fn, w, h); });
            return;
        }
        const std::u16string text = textcodes(a->text, o, "render");
        guarded([&] { render(*a, o, text, bg, rgb, fn, w, h); });
    });
}

void setupexport(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("export", "Write a font as BASEPATH.png (glyph sheet) and BASEPATH.dat");
    auto url = std::make_shared<std::string>();
    auto base = std::make_shared<std::string>();
    sub->add_option("FONT", *url, "Font file")->required();
    // Left empty when omitted, which makes exportsheet derive the path from FONT.
    sub->add_option("BASEPATH", *base, "Output path without extension (default: beside FONT, or ./mentor)");
    sub->callback([url, base] { guarded([&] { exportsheet(*url, *base); }); });
}

void setupbuild(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("build", "Make an .ift font from a text grid of glyphs or a PNG glyph sheet (tileset)");
    auto a = std::make_shared<BuildArgs>();
    sub->add_option("SOURCE", a->source, "Text grid (see font/build.h) or PNG sheet (tileset)")->required();
    sub->add_option("OUT", a->out, "The .ift file to write")->required();
    sub->add_option("--name", a->name, "Font name");
    sub->add_option("--author", a->author, "Font author");
    sub->add_option("--hspacing", a->hspacing, "Extra pixels after every glyph");
    sub->add_option("--vspacing", a->vspacing, "Extra pixels between lines");
    auto* layout = sub->add_option("--layout", a->layout,
                                   "PNG sheet layout: codes (16 x 16 cells, code order, the default) or ascii "
                                   "(16 x 6 cells, codes 32-127 row by row)");
    // Offers the names for completion only; the value itself is judged in sheetlayout.
    tools::completewith(layout, {"codes", "ascii"});
    sub->add_option("--grid", a->grid, "The sheet's cells, COLUMNSxROWS (overrides the layout's)");
    tools::addinteger(sub, "--first", 0, 255, [a](std::int64_t v) { a->first = static_cast<int>(v); },
                      "Code of the sheet's first cell (overrides the layout's)");
    sub->add_option("--key", a->key, "Key colour RRGGBB: pixels of this colour are transparent, all others opaque");
    sub->add_flag("--grey-alpha", a->greyalpha, "Greyscale as alpha: white glyphs as opaque as the sheet is bright");
    sub->add_option("--encoding", a->encoding,
                    "Code page the sheet is laid out in (e.g. cp437); the font keeps its codes: draw it with the "
                    "same --encoding")
        ->option_text("NAME");
    sub->callback([a] {
        // Resolved outside guarded, so option errors surface before the source file is read.
        const font::SheetLayout layout = sheetlayout(*a);
        guarded([&] { build(*a, layout); });
    });
}

void setupsort(CLI::App* cmd) {
    auto* sub = cmd->add_subcommand("sort", "Print font files in ascending order by size, name or author");
    auto by = std::make_shared<std::string>();
    auto files = std::make_shared<std::vector<std::string>>();
    // The match is exact, and sort relies on it, comparing against these same lower-case words.
    sub->add_option("--by", *by, "size, name or author")->required()->check(CLI::IsMember({"size", "name", "author"}));
    sub->add_option("FONT", *files, "Font files")->required();
    sub->callback([by, files] { guarded([&] { sort(*by, *files); }); });
}

void setup(CLI::App& app) {
    auto* cmd = app.add_subcommand("font", "Inspect, measure, render, export, build and sort bitmap fonts (.ift)");
    // Exactly one subcommand must follow `font`; a bare `tessavo font` is a usage error.
    cmd->require_subcommand(1);
    cmd->footer("FONT is a path or \"incbin::font_data/mentor.ift\" (the built-in font). TEXT takes the escapes "
                "\\n, \\r, \\\\ and \\uXXXX.");
    setupinfo(cmd);
    setupmeasure(cmd);
    setuprender(cmd);
    setupexport(cmd);
    setupbuild(cmd);
    setupsort(cmd);
    tools::setupfontimport(cmd);
}

// A namespace-scope object whose constructor hands setup to the registry during static
// initialisation, so nothing else in this file has to call it.
tools::Registrar reg(60, setup, {"font"});

}  // namespace
