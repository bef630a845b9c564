// `tessavo font`: inspect, measure, render, export, build and sort bitmap fonts.
// FONT is a file path or "incbin::font_data/mentor.ift" (the built-in font); `measure` and
// `render` take it as --font FILE (default: the built-in font), so their positionals are only
// TEXT and, for render, OUT.png. TEXT arguments take the escapes \n, \r, \\ and \uXXXX
// (four hex digits) so that any 16-bit code unit can be given. `export` writes its two files
// all or nothing.
#include <font/build.h>
#include <font/font.h>
#include <png/codec.h>
#include <pixel/blend.h>
#include <pixel/composite.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <CLI/CLI.hpp>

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
#include <vector>

#include "font_import.h"
#include "registry.h"

namespace {

// Adds the `font` command and its subcommands to the command line. Each subcommand block in setup
// binds its options to shared storage, and the callback it registers runs after parsing. A
// callback checks its arguments, then does the work inside guarded, which turns a Failure or an
// io::RuntimeError into one message and exit status 1. Fonts come in through openfont, or through
// readfile for `build`. Pictures and fonts are built completely in memory, or in a scratch folder
// for `export`, before an output path is touched.
constexpr const char* kBuiltin = "incbin::font_data/mentor.ift";
// Largest picture `font render` makes (after --zoom): 16384 a side, 16,777,216 pixels.
constexpr std::int64_t kMaxRenderSide = 16384;
// This limit is tighter than the side limit squared: a picture 16384 pixels wide may be at most
// 1024 high.
constexpr std::int64_t kMaxRenderPixels = std::int64_t{1} << 24;
// Largest artwork source `font build` reads: 64 MiB.
constexpr std::uintmax_t kMaxSourceBytes = std::uintmax_t{64} << 20;

// A failure the subcommand reports on standard error before exiting with status 1.
struct Failure {
    // Complete text apart from the "tessavo font: " prefix, which guarded adds. Failure has no
    // base class, so a catch of io::RuntimeError lets it through unchanged.
    std::string message;
};

// Expands \n, \r, \\ and \uXXXX in a UTF-8 argument into 16-bit code units.
std::u16string unescape(const std::string& arg) {
    // Converting first makes the loop step over 16-bit units, so `i` and the four-digit lookahead
    // never land inside a UTF-8 sequence.
    const std::u16string in = io::fromutf8(arg);
    std::u16string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (in[i] != u'\\' || i + 1 >= in.size()) {
            out.push_back(in[i]);
            continue;
        }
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
            // Skips the four digits; the loop's own ++i then moves to the unit after them. Four
            // digits give at most 0xFFFF, so the cast below loses nothing, and surrogate values
            // pass through unchanged.
            i += 4;
            out.push_back(static_cast<char16_t>(v));
        } else {
            // An unknown escape keeps its backslash, so `\q` stays two characters.
            out.push_back(u'\\');
            out.push_back(e);
        }
    }
    return out;
}

// Opens and reads one font from a path or an incbin:: name. A failed open and an error in the
// contents both leave as a Failure that names the font, so callers must run inside guarded.
font::FontPtr openfont(const std::string& url) {
    // Set before the open, so the note already names this font if anything below fails.
    tools::activity() = "reading the font " + io::printable(url);
    auto stream = io::openread(url);
    if (!stream) throw Failure{"cannot open font \"" + url + "\""};
    try {
        auto f = font::Font::Read(*stream);
        // Closing inside the try gives an io::RuntimeError from the close the same name prefix as
        // one from the read.
        stream->close();
        return f;
    } catch (const io::RuntimeError& e) {
        throw Failure{url + ": " + e.what()};
    }
}

// Runs a subcommand body, turning failures into a message and exit status 1.
template <class F>
void guarded(F&& body) {
    // Only these two types are caught. A CLI::ValidationError passes through to the command-line
    // parser's own error handling. The status is stored rather than exiting here, so destructors
    // run and control returns normally to the caller.
    try {
        body();
    } catch (const Failure& f) {
        std::cerr << "tessavo font: " << f.message << "\n";
        tools::exitcode() = 1;
    } catch (const io::RuntimeError& e) {
        std::cerr << "tessavo font: " << e.what() << "\n";
        tools::exitcode() = 1;
    }
}

// "33-126" style list of the codes whose cell holds a visible pixel.
std::string glyphsummary(const font::Font& f, int& count) {
    // Codes are gathered in ascending order, as coderanges needs to join neighbours. A font
    // without an image yields an empty list and a count of 0, and cells from 256 on are ignored.
    std::vector<int> codes;
    for (int i = 0; f.image && i < f.image->count() && i < 256; ++i) {
        const auto& cell = f.image->cell(i);
        bool any = false;
        // The top byte of the ARGB value is alpha, so a pixel counts as visible when it is not
        // fully transparent, whatever its colour. Both loops stop at the first hit.
        for (int y = 0; y < cell.height() && !any; ++y)
            for (int x = 0; x < cell.width() && !any; ++x) any = (cell.getargb(x, y) >> 24) != 0;
        if (any) codes.push_back(i);
    }
    count = static_cast<int>(codes.size());
    return tools::coderanges(codes);
}

// A font's name or author as `info` prints it: control bytes escaped (\xNN), so a font file
// cannot drive the terminal.
std::string shownname(std::u16string_view name) {
    // Sixteen digits are enough for both lookups: the escaped codes end at 0x9F, so c >> 4 is at
    // most 9. For example 0x1B comes out as \x1B.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char16_t c : name) {
        if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else if (c == u'\r') out += "\\r";
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else out += io::toutf8(std::u16string_view(&c, 1));
    }
    return out;
}

// Opens the font a second time, because openfont has already consumed and closed its own stream. A
// font that cannot be opened, or whose first integer cannot be read, gives "?" rather than failing
// the whole `info` output.
std::string magicof(const std::string& url) {
    auto s = io::openread(url);
    if (!s) return "?";
    try {
        const std::int32_t m = s->readint();
        // The letters sit in the integer with the first one in the lowest byte: 0x67 is g, 0x6F is
        // o, 0x6E is n and 0x74 is t.
        if (m == 0x746E6F67) return "gont";
        if (m == 0x746E6F66) return "font";
    } catch (const io::RuntimeError&) {
    }
    return "?";
}

// Layout settings shared by `measure` and `render`, so that a text is measured and drawn under the
// same rules. Zero means no limit in each of the three numbers.
struct LayoutOptions {
    int wrap = 0, maxheight = 0, maxchars = 0;
    bool words = false;
    font::Wrap wrapmode() const { return words ? font::Wrap::words : font::Wrap::characters; }
    std::optional<geom::Vector> limits() const {
        // With all three at zero there is no limits vector at all, which `render` treats
        // differently from a vector whose x is 0. Setting any one of them sends all three, for
        // example (0, 0, 5) for --max-chars 5.
        if (wrap == 0 && maxheight == 0 && maxchars == 0) return std::nullopt;
        return geom::Vector::Create(wrap, maxheight, maxchars);
    }
};

// The option handlers keep a reference to `o` and write to it during parsing, long after this
// function has returned. The caller must keep it alive, which the subcommands do by holding it in
// a shared_ptr captured by their callback.
void addlayoutoptions(CLI::App* cmd, LayoutOptions& o) {
    tools::addinteger(cmd, "--wrap", 0, INT_MAX, [&o](std::int64_t v) { o.wrap = static_cast<int>(v); },
                      "Wrap width in pixels (0: no wrapping)");
    tools::addinteger(cmd, "--max-height", 0, INT_MAX, [&o](std::int64_t v) { o.maxheight = static_cast<int>(v); },
                      "Height limit in pixels (0: none)");
    // Negative values are accepted here, unlike for the two pixel limits, because 0 or less means
    // all of the text.
    tools::addinteger(cmd, "--max-chars", INT_MIN, INT_MAX, [&o](std::int64_t v) { o.maxchars = static_cast<int>(v); },
                      "Lay out at most this many code units (0 or less: all)");
    cmd->add_flag("--word-wrap", o.words, "Break lines at spaces rather than between any two characters");
}

// Reads a colour of exactly `digits` hex digits, with one optional leading #. With digits = 6,
// "#FF8000" gives 0xFF8000, while "F80" is refused. `what` names the option in the error.
std::uint32_t parsehex(const std::string& s, std::size_t digits, const char* what) {
    std::string t = s;
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // Checking every character first matters because stoul on its own would accept leading spaces,
    // a sign, an 0x prefix or trailing text. With the 6 or 8 digits callers ask for, the value
    // also fits 32 bits.
    if (t.size() != digits || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw CLI::ValidationError(what, "expected " + std::to_string(digits) + " hex digits, not \"" +
                                             io::printable(s) + "\"");
    return static_cast<std::uint32_t>(std::stoul(t, nullptr, 16));
}

// A copy of `p` with every pixel repeated as an n x n block.
platform::Pixmap enlarge(const platform::Pixmap& p, int n) {
    // The caller must have checked the enlarged size already, since these products are plain int.
    // `render` does so before it makes its canvas.
    platform::Pixmap big(p.width() * n, p.height() * n, platform::PixelFormat::RGBA32, 4);
    // Integer division picks the source pixel: with n = 3, columns 0 to 2 read source column 0 and
    // columns 3 to 5 read column 1.
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setargb(x, y, p.getargb(x / n, y / n));
    return big;
}

// Encodes into memory first, so a picture that cannot be encoded never touches a file already at
// `path`.
void savepng(const platform::Pixmap& pixmap, const std::string& path) {
    tools::activity() = "encoding the picture";
    io::MemoryStream out;
    if (pngcodec::writepng(&out, pixmap, 9) != 1) throw Failure{"cannot encode the picture for \"" + path + "\""};
    io::writefileatomic(path, out.bytes());
}

// Returns the raw bytes of the file, opened in binary so that a PNG arrives unaltered; `build`
// decides afterwards whether they are a picture or a text grid.
std::string readfile(const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    // A file of exactly 67,108,864 bytes is still accepted. When the size cannot be found, for
    // instance because the file is missing, the open below reports the reason.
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

// Compares the end of `s` without regard to case. Only `s` is lowered, so `tail` must be given in
// lower case: "SHEET.PNG" matches ".png", but nothing matches ".PNG".
bool endswith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// Makes a new, uniquely named folder and returns its path; the caller has to remove it. An empty
// TMPDIR counts as unset and falls back to /tmp.
std::string scratchfolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessavo-export.XXXXXX";
    // mkdtemp replaces the XXXXXX inside the string itself, so `pattern` holds the real folder
    // name afterwards. The error shows only the parent folder, since the pattern was never
    // created.
    if (!::mkdtemp(pattern.data())) throw Failure{"cannot make a scratch folder in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno)};
    return pattern;
}

// Writes STEM.png and STEM.dat all or nothing: the font library writes them into a private
// scratch folder, then both are put in place together (or neither is).
// Returns false when the font has no glyph image, so there is no sheet to write.
bool exportfiles(const font::Font& f, const std::string& stem) {
    tools::activity() = "exporting the font";
    const std::string folder = scratchfolder();
    // Declaration order matters: locals are destroyed in reverse, so the holders of the two files
    // go before the holder of the folder that contains them.
    const io::TemporaryPath holdfolder(folder);
    const io::TemporaryPath holdpng(folder + "/font.png"), holddat(folder + "/font.dat");
    // Only the base of this name counts here: the results are picked up below as font.png and
    // font.dat in the same folder.
    f.exportfont(folder + "/font.ift");
    auto slurp = [](const std::string& path, std::vector<std::uint8_t>& bytes) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The return value tells a file that could not be opened or read from one that is merely
        // empty, which still counts as read.
        return !in.bad();
    };
    std::vector<std::uint8_t> png, dat;
    const bool havepng = slurp(holdpng.path(), png);
    // The data file is required for every font, while a missing sheet is an error only when the
    // font has an image.
    if (!slurp(holddat.path(), dat)) throw Failure{"cannot write " + stem + ".dat: the data file was not made"};
    if (f.image && !havepng) throw Failure{"cannot write " + stem + ".png: the glyph sheet was not made"};
    // The spans point into `png` and `dat` without copying, so both vectors must stay alive and
    // unchanged until writefiles returns.
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> files;
    if (havepng) files.emplace_back(stem + ".png", png);
    files.emplace_back(stem + ".dat", dat);
    io::writefiles(files);
    return havepng;
}

// Runs once to describe the command line and does no font work itself. The callbacks do that
// later, when parsing has filled in the values.
void setup(CLI::App& app) {
    auto* cmd = app.add_subcommand("font", "Inspect, measure, render, export, build and sort bitmap fonts (.ift)");
    cmd->require_subcommand(1);
    cmd->footer("FONT is a path or \"incbin::font_data/mentor.ift\" (the built-in font). TEXT takes the escapes "
                "\\n, \\r, \\\\ and \\uXXXX.");

    // --- info ---
    {
        auto* sub = cmd->add_subcommand("info", "Show a font's name, author, metrics, glyphs and widths");
        // The option writes into this string after setup has returned, so it lives on the heap and
        // the callback's copy of the pointer keeps it alive. The other subcommands hold their
        // values the same way.
        auto url = std::make_shared<std::string>(kBuiltin);
        sub->add_option("FONT", *url, "Font file (default: the built-in font)");
        sub->callback([url] {
            guarded([&] {
                auto f = openfont(*url);
                int count = 0;
                const std::string glyphs = glyphsummary(*f, count);
                std::cout << "font: " << *url << "\n"
                          << "name: " << shownname(f->name) << "\n"
                          << "author: " << shownname(f->author) << "\n"
                          << "magic: " << magicof(*url) << "\n"
                          << "charh: " << f->charh << "\n"
                          << "maxw: " << f->maxw << "\n"
                          << "base: " << f->base << "\n"
                          << "top: " << f->top << "\n"
                          << "hspacing: " << f->hspacing << "\n"
                          << "vspacing: " << f->vspacing << "\n"
                          << "cell: " << f->image->cellwidth() << " x " << f->image->cellheight() << "\n"
                          << "glyphs: " << count << " (" << glyphs << ")\n"
                          << "widths:";
                // Only codes with a non-zero advance are listed. This list is independent of the
                // glyph summary, which goes by visible pixels, so a blank character with a width
                // appears only here.
                for (int i = 0; i < 256; ++i)
                    if (f->charw[static_cast<std::size_t>(i)] != 0)
                        std::cout << " " << i << "=" << f->charw[static_cast<std::size_t>(i)];
                std::cout << "\n";
                io::standardoutputok();
            });
        });
    }

    // --- measure ---
    {
        auto* sub = cmd->add_subcommand("measure", "Print the X Y Z size of a text: widest line, height, code units");
        auto fonturl = std::make_shared<std::string>(kBuiltin);
        auto textarg = std::make_shared<std::string>();
        auto opts = std::make_shared<LayoutOptions>();
        sub->add_option("--font", *fonturl, "Font file (default: the built-in font)")->option_text("FILE");
        sub->add_option("TEXT", *textarg, "The text")->required();
        addlayoutoptions(sub, *opts);
        sub->callback([fonturl, textarg, opts] {
            const std::string url = *fonturl;
            // Expanded outside guarded: a bad escape is a command-line error, reported by the
            // parser before any font is opened.
            const std::u16string text = unescape(*textarg);
            guarded([&] {
                auto f = openfont(url);
                const geom::Vector v = f->Size(text, opts->limits(), opts->wrapmode());
                std::cout << v.x << " " << v.y << " " << v.z << "\n";
            });
        });
    }

    // --- render ---
    {
        auto* sub = cmd->add_subcommand("render", "Draw a text into a new PNG picture");
        auto opts = std::make_shared<LayoutOptions>();
        auto align = std::make_shared<std::string>("left");
        // Left empty, the glyphs keep their own colours. An explicit 000000 is therefore different
        // from giving no colour.
        auto color = std::make_shared<std::string>();
        auto background = std::make_shared<std::string>("00000000");
        auto blend = std::make_shared<std::string>("normal");
        auto size = std::make_shared<std::string>();
        auto zoom = std::make_shared<int>(1);
        auto fonturl = std::make_shared<std::string>(kBuiltin);
        auto textarg = std::make_shared<std::string>();
        auto outarg = std::make_shared<std::string>();
        sub->add_option("--font", *fonturl, "Font file (default: the built-in font)")->option_text("FILE");
        sub->add_option("TEXT", *textarg, "The text")->required();
        sub->add_option("OUT", *outarg, "The PNG picture to write")->required()->type_name("OUT.png");
        addlayoutoptions(sub, *opts);
        sub->add_option("--align", *align, "left, right or center")
            ->check(CLI::IsMember({"left", "right", "center"}));
        sub->add_option("--color", *color, "Text colour RRGGBB (default: the glyphs' own colour)");
        sub->add_option("--background", *background, "Background AARRGGBB (default: transparent)");
        sub->add_option("--blend", *blend, "Blend function by name, e.g. multiply or blendscreen");
        sub->add_option("--size", *size, "Picture size WxH (default: just large enough)");
        tools::addinteger(sub, "--zoom", 1, 16, [zoom](std::int64_t v) { *zoom = static_cast<int>(v); },
                          "Enlarge the finished picture N times, pixel for pixel (1..16)");
        sub->callback([=] {
            const std::string url = *fonturl;
            const std::u16string text = unescape(*textarg);
            const std::string out = *outarg;
            // Arguments are checked from here down to the alignment before the font is read, so a
            // mistyped option is reported first and nothing is written.
            const std::uint32_t bg = parsehex(*background, 8, "--background");
            std::optional<std::uint32_t> rgb;
            if (!color->empty()) rgb = 0xFF000000u | parsehex(*color, 6, "--color");
            pixel::BlendFunction fn = pixel::findblend(*blend);
            if (!fn) throw CLI::ValidationError("--blend", "unknown blend function \"" + io::printable(*blend) + "\"");
            // -1 in both means that no --size was given. The two are set together, so testing `w`
            // alone is enough later on.
            int w = -1, h = -1;
            if (!size->empty()) {
                char x = 0;
                std::istringstream ss(*size);
                // The end-of-input test refuses trailing text: "64x32" passes, "64x32px" does not.
                // A number too large for int fails the extraction itself.
                if (!(ss >> w >> x >> h) || (x != 'x' && x != 'X') || w < 1 || h < 1 || w > 16384 || h > 16384 ||
                    !ss.eof())
                    throw CLI::ValidationError("--size", "expected WxH with 1..16384 each, not \"" +
                                                             io::printable(*size) + "\"");
            }
            const int alignment = *align == "right"    ? font::Font::RALIGN
                                  : *align == "center" ? font::Font::CENTER
                                                       : font::Font::LALIGN;
            guarded([&] {
                auto f = openfont(url);
                tools::activity() = "rendering the text";
                const auto limits = opts->limits();
                // Uses the same limits and wrap mode as the Draw call below; if they differed, the
                // text might not fit the picture sized from this result.
                const geom::Vector measured = f->Size(text, limits, opts->wrapmode());
                // The block's last line is charh high; Size reports it without vspacing.
                const std::int64_t blockh = std::int64_t{measured.y} + f->vspacing;
                int x = 0;
                // At least one pixel, so an empty text still gives a picture with a valid width.
                int width = std::max(1, measured.x);
                // This applies when another limit is set but no wrap width. For a measured width
                // of 40, right alignment gives x = 40 and centring gives x = 20, which keeps the
                // lines inside the picture. With no limits at all, x stays 0.
                if (limits && limits->x == 0 && alignment != font::Font::LALIGN) {
                    // Without a wrap width lines align on x itself.
                    x = alignment == font::Font::RALIGN ? measured.x : measured.x / 2;
                } else if (limits && limits->x > 0 && alignment != font::Font::LALIGN) {
                    // With a wrap width, lines are aligned within that width, so the picture must
                    // span it: a text 40 wide under --wrap 100 needs 100 columns.
                    width = std::max(width, limits->x);
                }
                std::int64_t cw = w, ch = h;
                if (w < 0) {
                    cw = width;
                    // A negative vspacing can bring the block height to zero or below, hence the
                    // floor of 1.
                    ch = std::max<std::int64_t>(1, blockh);
                }
                // The picture is checked in 64 bits, zoom included, before anything is made.
                const std::int64_t zw = cw * *zoom, zh = ch * *zoom;
                // The side tests come first, so the product is formed only when both sides are at
                // most 16384 and cannot overflow. A 4096 x 4096 picture passes at zoom 1 with
                // exactly 16,777,216 pixels; at zoom 2 it is refused.
                if (zw > kMaxRenderSide || zh > kMaxRenderSide || zw * zh > kMaxRenderPixels)
                    throw Failure{"the picture would be " + std::to_string(zw) + " x " + std::to_string(zh) +
                                  " pixels; the limit is " + std::to_string(kMaxRenderSide) + " a side and " +
                                  std::to_string(kMaxRenderPixels) + " pixels"};
                // Narrowing is harmless here, because the check above has bounded both sides even
                // after zooming.
                w = static_cast<int>(cw);
                h = static_cast<int>(ch);
                platform::Pixmap canvas(w, h, platform::PixelFormat::RGBA32, 4);
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx) canvas.setargb(xx, yy, bg);
                // Must come before Draw to have an effect. It changes only the font object loaded
                // for this run, not the font file.
                if (rgb) f->setpixcolor(*rgb);
                f->Draw(canvas, pixel::Blend{fn}, text, x, 0, alignment, limits, opts->wrapmode());
                savepng(*zoom == 1 ? canvas : enlarge(canvas, *zoom), out);
            });
        });
    }

    // --- export ---
    {
        auto* sub = cmd->add_subcommand("export", "Write a font as BASEPATH.png (glyph sheet) and BASEPATH.dat");
        auto url = std::make_shared<std::string>();
        auto base = std::make_shared<std::string>();
        sub->add_option("FONT", *url, "Font file")->required();
        sub->add_option("BASEPATH", *base, "Output path without extension (default: beside FONT, or ./mentor)");
        sub->callback([url, base] {
            guarded([&] {
                auto f = openfont(*url);
                std::string path = *base;
                if (path.empty()) {
                    path = *url;
                    // "incbin::" is 8 characters long. The built-in name loses its prefix, folder
                    // and extension and becomes "mentor", so its files land in the current folder.
                    if (path.rfind("incbin::", 0) == 0) {
                        path = path.substr(8);
                        const auto slash = path.find_last_of('/');
                        if (slash != std::string::npos) path = path.substr(slash + 1);
                    }
                    path = io::stripextension(path);
                }
                // The base path names the files; a dot in it is not an extension to drop.
                const std::string stem = io::stripextension(path + ".ift");
                // The sheet's name is printed only when one was written; a font without a glyph
                // image lists just its .dat file.
                if (exportfiles(*f, stem)) std::cout << stem << ".png\n";
                std::cout << stem << ".dat\n";
            });
        });
    }

    // --- build ---
    {
        auto* sub = cmd->add_subcommand("build", "Make an .ift font from a text grid of glyphs or a PNG glyph sheet");
        auto source = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto name = std::make_shared<std::string>();
        auto author = std::make_shared<std::string>();
        // Optional, so an explicit 0 overrides the spacing the builder chose, while leaving the
        // option out keeps it.
        auto hspacing = std::make_shared<std::optional<int>>();
        auto vspacing = std::make_shared<std::optional<int>>();
        sub->add_option("SOURCE", *source, "Text grid (see font/build.h) or PNG sheet of 16 x 16 cells")->required();
        sub->add_option("OUT", *out, "The .ift file to write")->required();
        sub->add_option("--name", *name, "Font name");
        sub->add_option("--author", *author, "Font author");
        sub->add_option("--hspacing", *hspacing, "Extra pixels after every glyph");
        sub->add_option("--vspacing", *vspacing, "Extra pixels between lines");
        sub->callback([=] {
            guarded([&] {
                const std::string bytes = readfile(*source);
                font::FontPtr f;
                try {
                    // The file name alone selects the reader, not the contents: any source not
                    // ending in .png is parsed as a text grid.
                    if (endswith(*source, ".png")) {
                        io::MemoryStream in(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                        // A sheet the font reader would refuse is refused here already.
                        auto sheet = pngcodec::readpng(
                            &in, pngcodec::PngLimits{pngcodec::kMaxPngSide, font::kMaxGlyphSheetPixels, "glyph sheet"});
                        if (!sheet) throw Failure{"\"" + *source + "\" is not a readable PNG"};
                        f = font::buildfromsheet(*sheet);
                    } else {
                        f = font::buildfromgrid(bytes);
                    }
                } catch (const io::RuntimeError& e) {
                    throw Failure{*source + ": " + e.what()};
                }
                // An empty argument is treated like one not given, so the name the builder set
                // stays in place.
                if (!name->empty()) f->name = io::fromutf8(*name);
                if (!author->empty()) f->author = io::fromutf8(*author);
                if (*hspacing) f->hspacing = **hspacing;
                if (*vspacing) f->vspacing = **vspacing;
                try {
                    // Has to follow the overrides above, since they change the font being checked.
                    // A font that fails leaves the output path untouched.
                    font::checkreadable(*f);
                } catch (const io::RuntimeError& e) {
                    throw Failure{std::string("cannot build this font: ") + e.what()};
                }
                io::MemoryStream ift;
                // Serialising to memory first means an error while writing the font cannot leave a
                // partial file at OUT.
                f->Write(ift);
                io::writefileatomic(*out, ift.bytes());
            });
        });
    }

    // --- sort ---
    {
        auto* sub = cmd->add_subcommand("sort", "Print font files in ascending order by size, name or author");
        auto by = std::make_shared<std::string>();
        auto files = std::make_shared<std::vector<std::string>>();
        sub->add_option("--by", *by, "size, name or author")->required()->check(CLI::IsMember({"size", "name", "author"}));
        sub->add_option("FONT", *files, "Font files")->required();
        sub->callback([by, files] {
            guarded([&] {
                struct Entry {
                    std::string url;
                    font::FontPtr font;
                };
                platform::List<Entry> list;
                // All fonts are loaded before anything is printed, so one unreadable file ends the
                // command without a partial listing.
                for (const auto& u : *files) list.append(Entry{u, openfont(u)});
                using Compare = int (*)(const font::Font&, const font::Font&);
                // The casts select the overload that takes two fonts. Author is the starting
                // choice and needs no test of its own, because the option check admits only size,
                // name and author.
                Compare cmp = static_cast<Compare>(&font::Font::compareauthor);
                if (*by == "size") cmp = static_cast<Compare>(&font::Font::comparesize);
                if (*by == "name") cmp = static_cast<Compare>(&font::Font::comparename);
                list.sort([cmp](const Entry& a, const Entry& b) { return cmp(*a.font, *b.font); });
                for (const auto& e : list) {
                    std::cout << e.url << "\n";
                    // Stops at the first line standard output cannot take instead of working
                    // through the rest of the list.
                    if (!io::standardoutputok()) return;
                }
            });
        });
    }
    // Adds `import` and `export-bmfont` to the same `font` command, so they sit beside the
    // subcommands above.
    tools::setupfontimport(cmd);
}

// A static object whose constructor receives setup while the program initialises; nothing else in
// this file calls setup.
tools::Registrar reg(60, setup);

}  // namespace
