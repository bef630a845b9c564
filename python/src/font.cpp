// tessavo.font: .ift bitmap fonts from Python. A Font wraps the library's font::Font;
// measuring and rendering take the layout options of `tessavo font measure/render` (wrap
// width, height and character limits, word wrap, alignment), and render() makes exactly the
// picture `tessavo font render` writes.
#include "bindings.h"

#include <font/bmfont.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <font/import.h>
#include <pixel/blend.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace tessavo::python {

namespace {

constexpr const char* kBuiltin = "incbin::font_data/mentor.ift";
// Largest picture render() makes: the library's limit, as the command line.
constexpr std::int64_t kMaxRenderSide = font::kMaxPictureSide;

struct PyFont {
    font::FontPtr font;
};

PyFont loadfont(const std::optional<std::string>& path) {
    const std::string url = path ? *path : kBuiltin;
    auto stream = io::openread(url);
    if (!stream) throw io::RuntimeError("cannot open font \"" + io::printable(url) + "\"");
    try {
        auto f = font::Font::Read(*stream);
        stream->close();
        return {f};
    } catch (const io::RuntimeError& e) {
        throw io::RuntimeError(io::printable(url) + ": " + e.what());
    }
}

struct Layout {
    std::optional<geom::Vector> limits;
    font::Wrap wrap = font::Wrap::characters;
};

Layout layoutfrom(const py::handle& wrap, const py::handle& maxheight, const py::handle& maxchars, bool words) {
    const int w = static_cast<int>(checkedint(wrap, "wrap", 0, INT_MAX));
    const int h = static_cast<int>(checkedint(maxheight, "max_height", 0, INT_MAX));
    const int c = static_cast<int>(checkedint(maxchars, "max_chars", INT_MIN, INT_MAX));
    Layout l;
    if (w || h || c) l.limits = geom::Vector::Create(w, h, c);
    l.wrap = words ? font::Wrap::words : font::Wrap::characters;
    return l;
}

// The library's alignment names and words, as the command line takes them.
int alignfrom(const std::string& align) {
    try {
        return static_cast<int>(font::parsealign(align));
    } catch (const io::RuntimeError& e) {
        throw py::value_error(std::string("align: ") + e.what());
    }
}

pixel::BlendFunction blendfrom(const py::handle& o) {
    if (!py::isinstance<py::str>(o)) throw py::type_error("blend must be a str naming a blend function, not " + typename_of(o));
    const std::string name = o.cast<std::string>();
    const auto fn = pixel::findblend(name);
    if (!fn) throw py::value_error("blend: unknown blend function \"" + io::printable(name) + "\" (tessavo.blend.names())");
    return fn;
}

// The font recoloured for one call (setpixcolor), restored afterwards whatever happens.
class Recolour {
public:
    Recolour(font::Font& f, const py::handle& color) : f_(f), pixrgb_(f.pixrgb), use_(f.usepixrgb) {
        if (!color.is_none()) f.setpixcolor(0xFF000000u | static_cast<std::uint32_t>(checkedint(color, "color", 0, 0xFFFFFF)));
    }
    ~Recolour() {
        f_.pixrgb = pixrgb_;
        f_.usepixrgb = use_;
    }

private:
    font::Font& f_;
    std::uint32_t pixrgb_;
    std::int32_t use_;
};

py::array pixmaptoarray(const platform::Pixmap& p) {
    const platform::Pixmap rgba = p.format() == platform::PixelFormat::RGBA32 ? p : p.torgba();
    py::array_t<std::uint8_t> out({rgba.height(), rgba.width(), 4});
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(out.mutable_data(y, 0, 0), rgba.row(y), static_cast<std::size_t>(rgba.width()) * 4);
    return out;
}

py::tuple vectortuple(const geom::Vector& v) { return py::make_tuple(v.x, v.y, v.z); }

// The codes to lay out: the text's code units, or with an encoding its characters mapped into
// that code page (font/codepage.h); a character the page lacks is drawn as code 0 (the notdef)
// and reported with a warning.
std::u16string encoded(const std::u16string& text, const std::optional<std::string>& encoding) {
    if (!encoding) return text;
    font::EncodedText e;
    try {
        e = font::encodetext(io::toutf8(text), font::CodePage(*encoding), 0);
    } catch (const io::RuntimeError& err) {
        throw py::value_error(std::string("encoding: ") + err.what());
    }
    if (e.missing > 0)
        py::module_::import("warnings")
            .attr("warn")(std::to_string(e.missing) + " character(s) the code page " + *encoding +
                          " lacks, shown as code 0 (notdef): " + font::describecharacters(e.missingset));
    return e.codes;
}

py::array render(PyFont& self, const std::u16string& given, const py::handle& color, const py::handle& background,
                 const py::handle& blend, const std::string& align, const py::handle& wrap, const py::handle& maxheight,
                 const py::handle& maxchars, bool words, const py::handle& size, const std::optional<std::string>& encoding) {
    const std::u16string text = encoded(given, encoding);
    const Layout l = layoutfrom(wrap, maxheight, maxchars, words);
    const int alignment = alignfrom(align);
    const std::uint32_t bg = static_cast<std::uint32_t>(checkedint(background, "background", 0, 0xFFFFFFFFll));
    const pixel::BlendFunction fn = blendfrom(blend);
    font::Font& f = *self.font;
    Recolour recolour(f, color);
    const geom::Vector measured = f.Size(text, l.limits, l.wrap);
    const std::int64_t blockh = std::int64_t{measured.y} + f.vspacing;  // Size leaves out the last vspacing
    int x = 0;
    int width = std::max(1, measured.x);
    if (l.limits && l.limits->x == 0 && alignment != font::Font::LALIGN) {
        x = alignment == font::Font::RALIGN ? measured.x : measured.x / 2;  // lines align on x itself
    } else if (l.limits && l.limits->x > 0 && alignment != font::Font::LALIGN) {
        width = std::max(width, l.limits->x);
    }
    std::int64_t w = width, h = std::max<std::int64_t>(1, blockh);
    if (!size.is_none()) {
        const auto wh = size.cast<std::pair<py::object, py::object>>();
        w = checkedint(wh.first, "size[0] (width)", 1, kMaxRenderSide);
        h = checkedint(wh.second, "size[1] (height)", 1, kMaxRenderSide);
    }
    try {
        font::checkpicturesize(w, h);
    } catch (const io::RuntimeError& e) {
        throw py::value_error(e.what());
    }
    platform::Pixmap canvas(static_cast<int>(w), static_cast<int>(h), platform::PixelFormat::RGBA32, 4);
    for (int yy = 0; yy < canvas.height(); ++yy)
        for (int xx = 0; xx < canvas.width(); ++xx) canvas.setargb(xx, yy, bg);
    f.Draw(canvas, pixel::Blend{fn}, text, x, 0, alignment, l.limits, l.wrap);
    return pixmaptoarray(canvas);
}

py::tuple draw(PyFont& self, const py::handle& target, const std::u16string& given, int x, int y, const py::handle& color,
               const py::handle& blend, const std::string& align, const py::handle& wrap, const py::handle& maxheight,
               const py::handle& maxchars, bool words, const std::string& order, const std::optional<std::string>& encoding) {
    const std::u16string text = encoded(given, encoding);
    py::array a = checkedarray(target, "target", py::dtype::of<std::uint8_t>(), "uint8");
    if (a.ndim() != 3 || a.shape(2) != 4) throw py::value_error("target must have shape (H, W, 4), not " + shapetext(a));
    if (!a.writeable()) throw py::value_error("target is read-only");
    if (a.shape(0) > kMaxRenderSide || a.shape(1) > kMaxRenderSide)
        throw py::value_error("target is larger than 16384 a side: " + shapetext(a));
    const bool rgba = order == "rgba" || order == "RGBA";
    if (!rgba && order != "bgra" && order != "BGRA")
        throw py::value_error("order must be \"rgba\" or \"bgra\", not \"" + io::printable(order) + "\"");
    const Layout l = layoutfrom(wrap, maxheight, maxchars, words);
    const int alignment = alignfrom(align);
    const pixel::BlendFunction fn = blendfrom(blend);
    font::Font& f = *self.font;
    Recolour recolour(f, color);
    // The library draws into pixmaps: the target goes in as one and comes back.
    const int h = static_cast<int>(a.shape(0)), w = static_cast<int>(a.shape(1));
    const auto format = rgba ? platform::PixelFormat::RGBA32 : platform::PixelFormat::BGRA32;
    platform::Pixmap p(w, h, format, 4);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) std::memcpy(p.row(r) + 4 * c, a.data(r, c, 0), 4);
    const geom::Vector v = f.Draw(p, pixel::Blend{fn}, text, x, y, alignment, l.limits, l.wrap);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) std::memcpy(a.mutable_data(r, c, 0), p.row(r) + 4 * c, 4);
    return vectortuple(v);
}

}  // namespace

void bindfont(py::module_& m) {
    py::class_<PyFont> cls(m, "Font", "A bitmap font of 256 glyphs (one per 8-bit character code) and its metrics.");
    m.def(
        "load", [](const std::optional<std::string>& path) { return loadfont(path); }, py::arg("path") = py::none(),
        "Reads an .ift font from `path`, or the built-in font when None (also \"incbin::font_data/mentor.ift\").\n"
        "Raises tessavo.Error naming the file when it cannot be opened or read.");
    m.def(
        "import_typeface",
        [](const std::string& path, const py::handle& size, bool mono, std::optional<int> hspacing,
           std::optional<int> vspacing, std::optional<std::u16string> name, std::optional<std::u16string> author,
           const std::string& encoding) {
            font::ImportOptions o;
            try {
                o.encoding = font::CodePage(encoding).name();
            } catch (const io::RuntimeError& err) {
                throw py::value_error(std::string("encoding: ") + err.what());
            }
            o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
            o.render = mono ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
            if (hspacing && (*hspacing < -1024 || *hspacing > 1024)) throw py::value_error("hspacing must be in -1024..1024");
            if (vspacing && (*vspacing < -1024 || *vspacing > 1024)) throw py::value_error("vspacing must be in -1024..1024");
            o.hspacing = hspacing;
            o.vspacing = vspacing;
            o.name = name;
            o.author = author;
            font::ImportResult r;
            {
                py::gil_scoped_release unlocked;
                r = font::importfont(path, o);
            }
            return PyFont{r.font};
        },
        py::arg("path"), py::arg("size"), py::kw_only(), py::arg("mono") = false, py::arg("hspacing") = py::none(),
        py::arg("vspacing") = py::none(), py::arg("name") = py::none(), py::arg("author") = py::none(),
        py::arg("encoding") = font::kDefaultEncoding,
        "Rasterises a TrueType, OpenType, BDF, PCF or FNT typeface at pixel size `size` (1..256) into a Font,\n"
        "codes 0-255 of the code page `encoding` (default latin1); `mono` gives hard-edged glyphs. As\n"
        "`tessavo font import`; the file is at most 64 MiB. Raises tessavo.Error naming the file and the reason.");
    m.def(
        "import_console",
        [](const std::string& path, const std::string& encoding) {
            std::optional<font::CodePage> page;
            try {
                page.emplace(encoding);
            } catch (const io::RuntimeError& err) {
                throw py::value_error(std::string("encoding: ") + err.what());
            }
            font::ConsoleImport r;
            {
                py::gil_scoped_release unlocked;
                const bool hex = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".hex") == 0 ||
                                                      (path.size() >= 7 && path.compare(path.size() - 7, 7, ".hex.gz") == 0));
                r = hex ? font::importhex(path, *page) : font::importpsf(path, *page);
            }
            return PyFont{r.font};
        },
        py::arg("path"), py::kw_only(), py::arg("encoding") = font::kDefaultEncoding,
        "Reads a Linux console font (PSF1/PSF2, gzip too) or a Unifont .hex file into a Font, codes 0-255\n"
        "of the code page `encoding` (default latin1), as `tessavo font import`. Raises tessavo.Error\n"
        "naming the file and the reason.");

    cls.def_property_readonly("name", [](const PyFont& f) { return f.font->name; }, "The font's name.")
        .def_property_readonly("author", [](const PyFont& f) { return f.font->author; }, "The font's author.")
        .def_property_readonly("charh", [](const PyFont& f) { return f.font->charh; }, "Glyph rows drawn: the line height.")
        .def_property_readonly("maxw", [](const PyFont& f) { return f.font->maxw; }, "Glyph columns drawn.")
        .def_property_readonly("base", [](const PyFont& f) { return f.font->base; }, "The baseline row.")
        .def_property_readonly("top", [](const PyFont& f) { return f.font->top; }, "The top row.")
        .def_property_readonly("hspacing", [](const PyFont& f) { return f.font->hspacing; }, "Extra pixels after every glyph.")
        .def_property_readonly("vspacing", [](const PyFont& f) { return f.font->vspacing; }, "Extra pixels between lines.")
        .def_property_readonly("height", [](const PyFont& f) { return f.font->height(); }, "Line pitch: charh + vspacing.")
        .def_property_readonly(
            "widths", [](const PyFont& f) { return std::vector<int>(f.font->charw.begin(), f.font->charw.end()); },
            "The 256 advance widths (without spacing).")
        .def(
            "measure",
            [](PyFont& self, const std::u16string& text, const py::handle& wrap, const py::handle& maxheight,
               const py::handle& maxchars, bool words, const std::optional<std::string>& encoding) {
                const Layout l = layoutfrom(wrap, maxheight, maxchars, words);
                return vectortuple(self.font->Size(encoded(text, encoding), l.limits, l.wrap));
            },
            py::arg("text"), py::kw_only(), py::arg("wrap") = 0, py::arg("max_height") = 0, py::arg("max_chars") = 0,
            py::arg("word_wrap") = false, py::arg("encoding") = py::none(),
            "Lays `text` out and returns (widest line, block height, code units laid out), as\n"
            "`tessavo font measure`. wrap: wrap width in pixels (0: none); max_height: height limit (0: none);\n"
            "max_chars: at most this many code units (0 or less: all); word_wrap: break at spaces.\n"
            "Codes 10, 13 and 255 break lines; a character's glyph is its code's low 8 bits. encoding: the\n"
            "font's code page (e.g. \"cp437\"): the text's characters are mapped into its codes, a character\n"
            "it lacks drawn as code 0 (the notdef) with a warning; None: code units as they are.")
        .def("render", &render, py::arg("text"), py::kw_only(), py::arg("color") = py::none(), py::arg("background") = 0,
             py::arg("blend") = "normal", py::arg("align") = "left", py::arg("wrap") = 0, py::arg("max_height") = 0,
             py::arg("max_chars") = 0, py::arg("word_wrap") = false, py::arg("size") = py::none(),
             py::arg("encoding") = py::none(),
             "Draws `text` into a new uint8 RGBA array (H, W, 4), exactly the picture `tessavo font render`\n"
             "writes: just large enough unless size=(W, H); color 0xRRGGBB recolours the glyphs (None: their\n"
             "own colour); background 0xAARRGGBB (default transparent); glyphs composited through `blend`;\n"
             "align \"left\", \"right\" or \"center\"; layout options as measure(). At most 16384 a side.")
        .def("draw", &draw, py::arg("target"), py::arg("text"), py::arg("x") = 0, py::arg("y") = 0, py::kw_only(),
             py::arg("color") = py::none(), py::arg("blend") = "normal", py::arg("align") = "left", py::arg("wrap") = 0,
             py::arg("max_height") = 0, py::arg("max_chars") = 0, py::arg("word_wrap") = false, py::arg("order") = "rgba",
             py::arg("encoding") = py::none(),
             "Draws `text` with its top-left at (x, y) onto `target`, a writable uint8 (H, W, 4) array\n"
             "(R,G,B,A, or B,G,R,A with order=\"bgra\"), compositing the glyphs through `blend`; returns what\n"
             "measure() returns. Options as render().")
        .def(
            "sheet", [](const PyFont& f) -> py::object {
                auto p = f.font->constructpixmap();
                if (!p) return py::none();
                return pixmaptoarray(*p);
            },
            "The glyph sheet, 16 x 16 cells, as a uint8 RGBA array; None for a font without glyphs.")
        .def(
            "save",
            [](const PyFont& f, const std::string& path) {
                io::MemoryStream out;
                f.font->Write(out);
                io::writefileatomic(path, out.bytes());
            },
            py::arg("path"), "Writes the font as an .ift file (atomically); raises tessavo.Error naming the path.")
        .def(
            "to_bytes",
            [](const PyFont& f) {
                io::MemoryStream out;
                f.font->Write(out);
                const auto& b = out.bytes();
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The .ift file the font saves as, as bytes.")
        .def(
            "export", [](const PyFont& f, const std::string& path) { f.font->exportfont(path); }, py::arg("path"),
            "Writes PATH (extension dropped) + \".png\" (glyph sheet) and + \".dat\" (the data file), as\n"
            "`tessavo font export`; raises tessavo.Error naming a file that cannot be written.")
        .def(
            "export_bmfont",
            [](const PyFont& f, const std::string& out) {
                const font::BmfontPaths p = font::exportbmfont(*f.font, out);
                return py::make_tuple(p.fnt, p.page);
            },
            py::arg("out"),
            "Writes the font as BMFont text OUT.fnt and its page OUT_0.png, all or nothing; returns both paths.")
        .def("__repr__", [](const PyFont& f) {
            return "<tessavo.font.Font \"" + io::toutf8(f.font->name) + "\" " + std::to_string(f.font->charh) + "px>";
        });
}

}  // namespace tessavo::python
