// tessavo.font: .ift bitmap fonts from Python. A Font wraps the library's font::Font;
// measuring and rendering take the layout options of `tessavo font measure/render` (wrap
// width, height and character limits, word wrap, alignment), and render() makes exactly the
// picture `tessavo font render` writes.
#include "bindings.h"

#include <font/anyfont.h>
#include <font/bdf.h>
#include <font/bmfont.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <font/import.h>
#include <font/unicodefont.h>
#include <pixel/blend.h>
#include <pixel/options.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <iterator>
#include <optional>
#include <tuple>

namespace tessavo::python {

namespace {

constexpr const char* kBuiltin = "incbin::font_data/mentor.ift";
// Largest picture render() makes: the library's limit, as the command line.
constexpr std::int64_t kMaxRenderSide = font::kMaxPictureSide;

struct PyFont {
    font::FontPtr font;
};

constexpr const char* kMakeFont = "make one with tessavo.font.load() or tessavo.font.import_typeface()";

// The font behind a Font argument (TypeError for one made without __init__).
font::Font& fontof(const py::handle& self) {
    PyFont& f = initialised<PyFont>(self, kMakeFont);
    if (!f.font) throw py::type_error("tessavo.font.Font object holds no font: " + std::string(kMakeFont));
    return *f.font;
}

// Reads a font from a path or "incbin::NAME". Runs without the GIL: it touches no Python
// object. The reason a file cannot be opened is the system's ("No such file or directory").
font::FontPtr readfont(const std::string& url) {
    const bool resource = url.rfind("incbin::", 0) == 0;
    struct stat st {};
    if (!resource && ::stat(url.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw io::RuntimeError("cannot open font \"" + io::printable(url, 200) + "\": " + std::strerror(EISDIR));
    errno = 0;
    auto stream = io::openread(url);
    if (!stream) {
        const int error = errno;
        const std::string why = resource ? "no such built-in resource"
                                : url.empty() ? "the path is empty"
                                : error      ? std::strerror(error)
                                             : "it cannot be opened";
        throw io::RuntimeError("cannot open font \"" + io::printable(url, 200) + "\": " + why);
    }
    try {
        auto f = font::Font::Read(*stream);
        stream->close();
        return f;
    } catch (const io::RuntimeError& e) {
        throw io::RuntimeError(io::printable(url, 200) + ": " + e.what());
    }
}

// Most bytes a font is read from out of memory or a file object: 64 MiB, checked before
// anything is copied (a real .ift file is a few kilobytes up to a few megabytes).
constexpr std::size_t kMaxFontBytes = std::size_t{64} << 20;

// A font from the bytes of an .ift file (any buffer: bytes, bytearray, memoryview). `what`
// names the argument in errors.
PyFont fontfrombytes(const py::handle& data, const char* what) {
    if (!PyObject_CheckBuffer(data.ptr()) || py::isinstance<py::str>(data))
        throw py::type_error(std::string(what) + " must be bytes-like (bytes, bytearray, memoryview), not " +
                             typename_of(data));
    Py_buffer view{};
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_CONTIG_RO) != 0) throw py::error_already_set();
    std::vector<std::uint8_t> bytes;
    try {
        const auto n = static_cast<std::size_t>(view.len);
        if (n > kMaxFontBytes)
            throw py::value_error(std::string(what) + " holds " + std::to_string(n) + " bytes; a font is read from at most " +
                                  std::to_string(kMaxFontBytes) + " bytes");
        bytes.assign(static_cast<const std::uint8_t*>(view.buf), static_cast<const std::uint8_t*>(view.buf) + n);
    } catch (...) {
        PyBuffer_Release(&view);
        throw;
    }
    PyBuffer_Release(&view);
    py::gil_scoped_release unlocked;
    io::MemoryStream stream(std::move(bytes));
    try {
        return PyFont{font::Font::Read(stream)};
    } catch (const io::RuntimeError& e) {
        throw io::RuntimeError(std::string(what) + ": " + e.what());
    }
}

// True for an open file object (anything with read()) rather than a path.
bool isfileobject(const py::handle& o) {
    return !py::isinstance<py::str>(o) && !py::isinstance<py::bytes>(o) && !py::hasattr(o, "__fspath__") &&
           py::hasattr(o, "read");
}

PyFont loadfont(const py::handle& pathobj) {
    if (!pathobj.is_none() && isfileobject(pathobj)) {
        // At most the budget and one byte more is asked for, so an endless stream is refused.
        py::object data = pathobj.attr("read")(kMaxFontBytes + 1);
        return fontfrombytes(data, "file");
    }
    const std::string url = pathobj.is_none() ? kBuiltin : checkedpath(pathobj, "path");
    if (url.rfind("incbin::", 0) != 0) checkreadable(url, pathobj);
    py::gil_scoped_release unlocked;
    return PyFont{readfont(url)};
}

// An output path for save() and export(): not empty, and naming a file, not only a folder.
std::string outputpath(const py::handle& o) {
    const std::string path = checkedpath(o, "path");
    if (path.empty()) throw py::value_error("path is empty: name the file to write");
    return path;
}

// The code page name the library takes for a Python `encoding` argument: the name as given
// when the library knows it, else Python's own name for that codec (codecs.lookup: "latin_1"
// and "latin-1" are "iso8859-1", "koi8_r" is "koi8-r", "mac_roman" is "mac-roman"), so
// Python's spellings work as well. The library's own message when neither is known.
std::string encodingfrom(const std::string& given) {
    if (given.empty()) throw py::value_error("encoding is empty: name a code page (\"cp437\", \"latin-1\"), or None for none");
    try {
        return font::CodePage(given).name();
    } catch (const io::RuntimeError& first) {
        std::string python;
        try {
            PyObject* text = PyUnicode_DecodeUTF8(given.data(), static_cast<Py_ssize_t>(given.size()), "surrogatepass");
            if (!text) throw py::error_already_set();
            python = py::str(py::module_::import("codecs").attr("lookup")(py::reinterpret_steal<py::object>(text)).attr("name"));
        } catch (const py::error_already_set&) {
            // not a Python codec either (LookupError): the library's words
            throw py::value_error(std::string("encoding: ") + first.what());
        }
        std::string dashed = python;
        std::replace(dashed.begin(), dashed.end(), '_', '-');
        for (const std::string& name : {python, dashed}) {
            try {
                return font::CodePage(name).name();
            } catch (const io::RuntimeError&) {
            }
        }
        throw py::value_error(std::string("encoding: ") + first.what() +
                              (python == given ? "" : " (Python calls it \"" + python + "\")"));
    }
}

// The text option arguments of one call, one per row of the library's table
// (font::kTextOptions); a row the call does not take stays null and keeps its default.
using TextArgs = std::array<py::handle, font::kTextOptions.size()>;

// The text option arguments as the library's TextOptions: each argument's type and range
// checked in Python's words as its row's kind says, then the library's TextSettings filled and
// checked (font::maketextoptions, as the command line makes them). A refusal names the
// argument it came from.
font::TextOptions textoptionsfrom(const TextArgs& args) {
    font::TextSettings settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const font::TextOptionInfo& row = font::kTextOptions[i];
        const py::handle given = args[i];
        if (!given) continue;
        switch (row.kind) {
        case font::TextOptionKind::integer: row.setinteger(settings, checkedint(given, row.name, row.min, row.max)); break;
        case font::TextOptionKind::flag: row.setflag(settings, checkedbool(given, row.name)); break;
        case font::TextOptionKind::choice: row.settext(settings, checkedstr(given, row.name)); break;
        case font::TextOptionKind::codepage:
            if (!given.is_none()) row.settext(settings, encodingfrom(checkedstr(given, row.name)));
            break;
        }
    }
    try {
        return font::maketextoptions(settings);
    } catch (const font::TextOptionError& e) {
        throw py::value_error(e.field() + ": " + e.what());
    }
}

// A row's keyword argument with its default.
py::arg_v textargument(const font::TextOptionInfo& row) {
    switch (row.kind) {
    case font::TextOptionKind::integer: return py::arg_v(row.name, py::int_(row.integerdefault));
    case font::TextOptionKind::flag: return py::arg_v(row.name, py::bool_(row.flagdefault));
    case font::TextOptionKind::choice: return py::arg_v(row.name, py::str(row.textdefault));
    case font::TextOptionKind::codepage: break;
    }
    return py::arg_v(row.name, py::none());
}

// The lines a docstring gives the rows `rows` of the table: "name: what it does".
template <std::size_t N>
std::string textoptionsdoc(const std::array<std::size_t, N>& rows) {
    std::string doc = "\n\nText options:";
    for (std::size_t i : rows) {
        const font::TextOptionInfo& row = font::kTextOptions[i];
        std::string what = row.doc;
        if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        doc += std::string("\n  ") + row.name + ": " + what + ".";
        if (row.kind == font::TextOptionKind::codepage) doc += " Python's codec names are taken as well.";
    }
    return doc;
}

// Every row's place in the table, for the calls that take them all.
constexpr std::array<std::size_t, font::kTextOptions.size()> kAllTextOptionRows = [] {
    std::array<std::size_t, font::kTextOptions.size()> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    return rows;
}();

template <std::size_t>
using Handle = py::handle;

// A method whose arguments are `Fixed` of its own (self first) and then the text options of
// the rows `Rows`, for pybind11: f receives its own arguments as an array and the options as
// TextArgs. The argument list follows the table when this file is compiled.
template <std::size_t Fixed, auto Rows, typename F>
auto textmethod(F f) {
    return [f]<std::size_t... I>(std::index_sequence<I...>) {
        return [f](Handle<I>... given) {
            const std::array<py::handle, sizeof...(I)> all{given...};
            std::array<py::handle, Fixed> own{};
            std::copy_n(all.begin(), Fixed, own.begin());
            TextArgs text{};
            for (std::size_t k = 0; k < Rows.size(); ++k) text[Rows[k]] = all[Fixed + k];
            return f(own, text);
        };
    }(std::make_index_sequence<Fixed + Rows.size()>{});
}

// Defines a method made by textmethod: its own argument annotations, then one keyword
// argument per row, then the docstring (kept for the module's life).
template <auto Rows, typename Class, typename F, typename... Own>
void deftextmethod(Class& cls, const char* name, F f, const std::string* doc, const Own&... own) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        cls.def(name, f, own..., textargument(font::kTextOptions[Rows[K]])..., doc->c_str());
    }(std::make_index_sequence<Rows.size()>{});
}

// The code page named by `encoding`, or ValueError naming the argument.
font::CodePage codepagefrom(const std::string& encoding) {
    const std::string name = encodingfrom(encoding);
    try {
        return font::CodePage(name);
    } catch (const io::RuntimeError& err) {
        throw py::value_error(std::string("encoding: ") + err.what());
    }
}

// The codes to lay out: the text's code units, or with an encoding its characters mapped into
// that code page (font::encodetext); a character the page lacks is drawn as code 0 (the notdef)
// and reported with a warning.
std::u16string encoded(const std::u16string& text, const font::TextOptions& options) {
    if (!options.encoding) return text;
    font::EncodedText e;
    try {
        e = font::encodetext(io::toutf8(text), options);
    } catch (const io::RuntimeError& err) {
        throw py::value_error(std::string("text: ") + err.what());
    }
    if (e.missing > 0)
        py::module_::import("warnings")
            .attr("warn")(std::to_string(e.missing) + " character(s) the code page " + *options.encoding +
                          " lacks, shown as code 0 (notdef): " + font::describecharacters(e.missingset));
    return e.codes;
}

pixel::BlendFunction blendfrom(const py::handle& o) {
    if (!py::isinstance<py::str>(o)) throw py::type_error("blend must be a str naming a blend function, not " + typename_of(o));
    const std::string name = checkedstr(o, "blend");
    try {
        return pixel::blendbyname(name);  // as tessavo.blend and the command line look names up
    } catch (const pixel::OptionError& e) {
        throw py::value_error(std::string("blend: ") + e.what());
    }
}

// The font as one call draws it: a copy recoloured (setpixcolor) when `color` is given. The
// copy shares the glyph cells, so it costs the metrics only.
// A colour argument as ARGB: an int (0xRRGGBB, opaque, for a text colour; 0xAARRGGBB for a
// background, `argbints`), a sequence (r, g, b) or (r, g, b, a) of ints 0..255 (alpha 255 when
// left out), or a str "#rrggbb" or "#rrggbbaa" (either letter case).
std::uint32_t colourfrom(const py::handle& o, const char* what, bool argbints) {
    if (isintlike(o)) {
        if (argbints) return static_cast<std::uint32_t>(checkedint(o, what, 0, 0xFFFFFFFFll));
        return 0xFF000000u | static_cast<std::uint32_t>(checkedint(o, what, 0, 0xFFFFFF));
    }
    if (py::isinstance<py::str>(o)) {
        const std::string text = checkedstr(o, what);
        const bool shaped = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                            text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!shaped)
            throw py::value_error(std::string(what) + " must be \"#rrggbb\" or \"#rrggbbaa\" in hex digits, not \"" +
                                  io::printable(text, 40) + "\"");
        const std::uint32_t v = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
        return text.size() == 7 ? 0xFF000000u | v : (v >> 8) | (v << 24);
    }
    if (py::isinstance<py::sequence>(o) && !py::isinstance<py::bytes>(o)) {
        const py::sequence seq = py::reinterpret_borrow<py::sequence>(o);
        const std::size_t n = py::len(seq);
        if (n == 3 || n == 4) {
            const std::string name(what);
            const std::uint32_t r = static_cast<std::uint32_t>(checkedint(seq[0], (name + "[0] (red)").c_str(), 0, 255));
            const std::uint32_t g = static_cast<std::uint32_t>(checkedint(seq[1], (name + "[1] (green)").c_str(), 0, 255));
            const std::uint32_t b = static_cast<std::uint32_t>(checkedint(seq[2], (name + "[2] (blue)").c_str(), 0, 255));
            const std::uint32_t a =
                n == 4 ? static_cast<std::uint32_t>(checkedint(seq[3], (name + "[3] (alpha)").c_str(), 0, 255)) : 255;
            return a << 24 | r << 16 | g << 8 | b;
        }
    }
    throw py::type_error(std::string(what) + " must be an int, an (r, g, b[, a]) tuple of ints 0..255 or a \"#rrggbb[aa]\" str, not " +
                         typename_of(o));
}

font::Font recoloured(const font::Font& f, const py::handle& color) {
    font::Font copy = f;
    // The glyphs' coverage is kept: a colour with alpha below 255 caps it (setpixcolor).
    if (!color.is_none()) copy.setpixcolor(colourfrom(color, "color", false));
    return copy;
}

py::array pixmaptoarray(const platform::Pixmap& p) {
    const platform::Pixmap rgba = p.format() == platform::PixelFormat::RGBA32 ? p : p.torgba();
    py::array_t<std::uint8_t> out({rgba.height(), rgba.width(), 4});
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(out.mutable_data(y, 0, 0), rgba.row(y), static_cast<std::size_t>(rgba.width()) * 4);
    return out;
}

// The Measure named tuple (width, height, units) of the module, made once at import.
py::object& measuretype() {
    static py::object* type = nullptr;  // kept for the interpreter's life, never destroyed after it
    if (!type) {
        type = new py::object(py::module_::import("collections")
                                  .attr("namedtuple")("Measure", py::make_tuple("width", "height", "units")));
        type->attr("__module__") = "tessavo.font";
        type->attr("__doc__") =
            "A text's measure: width (the widest line, pixels), height (the block, pixels, without the\n"
            "last line's vspacing) and units (the code units of the whole text, as the library counts\n"
            "them: max_chars and max_height limit what is laid out and drawn, not this count).";
    }
    return *type;
}

py::object vectortuple(const geom::Vector& v) { return measuretype()(v.x, v.y, v.z); }

// A (width, height) pair argument.
std::pair<std::int64_t, std::int64_t> sizefrom(const py::handle& o) {
    if (!py::isinstance<py::sequence>(o) || py::isinstance<py::str>(o) || py::len(o) != 2)
        throw py::type_error("size must be None or a (width, height) pair of ints, not " + typename_of(o));
    const py::sequence wh = py::reinterpret_borrow<py::sequence>(o);
    return {checkedint(wh[0], "size[0] (width)", 1, kMaxRenderSide), checkedint(wh[1], "size[1] (height)", 1, kMaxRenderSide)};
}

// The picture of a text, straight alpha unless `premultiplied` (font::rendertext with its
// PictureAlpha says how each is made).
// Its own arguments: self, text, color, background, blend, size, premultiplied.
py::array render(const std::array<py::handle, 7>& own, const TextArgs& options) {
    const auto& [selfobj, textobj, color, background, blend, size, premultipliedobj] = own;
    const font::Font& f = fontof(selfobj);
    const std::u16string source = checkedtext(textobj, "text");
    const font::TextOptions o = textoptionsfrom(options);
    const std::u16string text = encoded(source, o);
    const std::uint32_t bg = colourfrom(background, "background", true);
    const bool premultiplied = checkedbool(premultipliedobj, "premultiplied");
    const pixel::BlendFunction fn = blendfrom(blend);
    const font::Font drawn = recoloured(f, color);
    const font::TextPicture picture = font::textpicture(drawn, text, o);
    std::int64_t w = picture.width, h = picture.height;
    if (!size.is_none()) std::tie(w, h) = sizefrom(size);
    try {
        font::checkpicturesize(w, h);
    } catch (const io::RuntimeError& e) {
        throw py::value_error(e.what());
    }
    py::array_t<std::uint8_t> out({h, w, std::int64_t{4}});
    std::uint8_t* dst = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        const platform::Pixmap canvas =
            font::rendertext(drawn, picture, w, h, bg, pixel::Blend{fn},
                             premultiplied ? font::PictureAlpha::premultiplied : font::PictureAlpha::straight);
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4, canvas.row(y),
                        static_cast<std::size_t>(w) * 4);
    }
    return out;
}

// A writable uint8 (H, W, 3|4) array of any layout numpy makes (C or Fortran order, strided,
// reversed, transposed views), read and written through its own strides; only the window the
// glyphs touch is copied. The channel order is R,G,B[,A] or, with bgr, B,G,R[,A]; a
// three-channel target reads as opaque and keeps no alpha.
class TargetWindow {
public:
    TargetWindow(py::array& a, bool bgr) : bgr_(bgr) {
        base_ = static_cast<std::uint8_t*>(a.mutable_data());
        h_ = a.shape(0);
        w_ = a.shape(1);
        channels_ = a.shape(2);
        for (int i = 0; i < 3; ++i) stride_[i] = a.strides(i);
    }
    py::ssize_t height() const { return h_; }
    py::ssize_t width() const { return w_; }

    // Copies [x0, x1) x [y0, y1) (inside the target) into an RGBA pixmap.
    platform::Pixmap read(py::ssize_t x0, py::ssize_t y0, py::ssize_t x1, py::ssize_t y1) const {
        platform::Pixmap p(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), platform::PixelFormat::RGBA32, 4);
        const int r = bgr_ ? 2 : 0, b = bgr_ ? 0 : 2;
        for (py::ssize_t y = y0; y < y1; ++y) {
            std::uint8_t* out = p.row(static_cast<int>(y - y0));
            const std::uint8_t* in = base_ + y * stride_[0] + x0 * stride_[1];
            if (packed()) {
                std::memcpy(out, in, static_cast<std::size_t>(x1 - x0) * 4);
                continue;
            }
            for (py::ssize_t x = x0; x < x1; ++x, out += 4, in += stride_[1]) {
                out[0] = in[r * stride_[2]];
                out[1] = in[stride_[2]];
                out[2] = in[b * stride_[2]];
                out[3] = channels_ == 4 ? in[3 * stride_[2]] : 255;
            }
        }
        return p;
    }
    // Writes the pixmap back where read() took it from.
    void write(const platform::Pixmap& p, py::ssize_t x0, py::ssize_t y0) const {
        const int r = bgr_ ? 2 : 0, b = bgr_ ? 0 : 2;
        for (int y = 0; y < p.height(); ++y) {
            const std::uint8_t* in = p.row(y);
            std::uint8_t* out = base_ + (y0 + y) * stride_[0] + x0 * stride_[1];
            if (packed()) {
                std::memcpy(out, in, static_cast<std::size_t>(p.width()) * 4);
                continue;
            }
            for (int x = 0; x < p.width(); ++x, in += 4, out += stride_[1]) {
                out[r * stride_[2]] = in[0];
                out[stride_[2]] = in[1];
                out[b * stride_[2]] = in[2];
                if (channels_ == 4) out[3 * stride_[2]] = in[3];
            }
        }
    }

private:
    // Rows of R,G,B,A pixels one after another: copied whole.
    bool packed() const { return !bgr_ && channels_ == 4 && stride_[2] == 1 && stride_[1] == 4; }

    std::uint8_t* base_ = nullptr;
    py::ssize_t h_ = 0, w_ = 0, channels_ = 4;
    py::ssize_t stride_[3]{};
    bool bgr_ = false;
};

// Its own arguments: self, target, text, x, y, color, blend, order.
py::object draw(const std::array<py::handle, 8>& own, const TextArgs& options) {
    const auto& [selfobj, target, textobj, xobj, yobj, color, blend, orderobj] = own;
    const font::Font& f = fontof(selfobj);
    const std::u16string source = checkedtext(textobj, "text");
    const int x = static_cast<int>(checkedint(xobj, "x", INT_MIN, INT_MAX));
    const int y = static_cast<int>(checkedint(yobj, "y", INT_MIN, INT_MAX));
    const std::string order = checkedstr(orderobj, "order");
    py::array a = checkedarray(target, "target", py::dtype::of<std::uint8_t>(), "uint8");
    if (a.ndim() != 3 || (a.shape(2) != 4 && a.shape(2) != 3))
        throw py::value_error("target must have shape (H, W, 4) or (H, W, 3), not " + shapetext(a));
    if (!a.writeable()) throw py::value_error("target is read-only");
    if (a.shape(0) > kMaxRenderSide || a.shape(1) > kMaxRenderSide)
        throw py::value_error("target is larger than 16384 a side: " + shapetext(a));
    // Three channels read "rgb"/"bgr" as well, as OpenCV users name them.
    const bool three = a.shape(2) == 3;
    const bool rgba = order == "rgba" || order == "RGBA" || (three && (order == "rgb" || order == "RGB"));
    if (!rgba && order != "bgra" && order != "BGRA" && !(three && (order == "bgr" || order == "BGR")))
        throw py::value_error(std::string("order must be \"rgba\" or \"bgra\"") +
                              (three ? " (\"rgb\" or \"bgr\" for three channels)" : "") + ", not \"" +
                              io::printable(order) + "\"");
    const font::TextOptions o = textoptionsfrom(options);
    const std::u16string text = encoded(source, o);
    const pixel::BlendFunction fn = blendfrom(blend);
    // A copy of the font carries this call's colour, so the shared font is never changed
    // while other threads draw with it (the glyph cells are shared, not copied).
    const font::Font drawn = recoloured(f, color);
    TargetWindow window(a, !rgba);
    font::TextLayout layout;
    {
        // Everything below touches no Python object; the array is held by `a`.
        py::gil_scoped_release unlocked;
        layout = font::layouttext(drawn, text, o);
        const font::LayoutBounds b = font::layoutbounds(drawn, layout, x, y);
        const std::int64_t x0 = std::max<std::int64_t>(b.x0, 0), y0 = std::max<std::int64_t>(b.y0, 0);
        const std::int64_t x1 = std::min<std::int64_t>(b.x1, window.width());
        const std::int64_t y1 = std::min<std::int64_t>(b.y1, window.height());
        if (x0 < x1 && y0 < y1) {
            platform::Pixmap part = window.read(x0, y0, x1, y1);
            font::drawlayout(drawn, layout, x, y, part, x0, y0, pixel::Blend{fn});
            window.write(part, x0, y0);
        }
    }
    return vectortuple(layout.size);
}

// --- Unicode fonts: any set of characters on pages of 256 glyphs (font/unicodefont.h) ---
// The table's rows a Unicode font takes: all but the code page (its map gives each character
// its glyph), and of those the ones that measure.
template <bool MeasuredOnly>
constexpr std::size_t unicoderowcount() {
    std::size_t n = 0;
    for (const font::TextOptionInfo& o : font::kTextOptions)
        n += o.kind != font::TextOptionKind::codepage && (!MeasuredOnly || o.measures) ? 1 : 0;
    return n;
}
template <bool MeasuredOnly>
constexpr std::array<std::size_t, unicoderowcount<MeasuredOnly>()> unicoderows() {
    std::array<std::size_t, unicoderowcount<MeasuredOnly>()> rows{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < font::kTextOptions.size(); ++i)
        if (font::kTextOptions[i].kind != font::TextOptionKind::codepage && (!MeasuredOnly || font::kTextOptions[i].measures))
            rows[n++] = i;
    return rows;
}
constexpr auto kUnicodeTextRows = unicoderows<false>();
constexpr auto kUnicodeMeasuredRows = unicoderows<true>();

struct PyUnicodeFont {
    std::shared_ptr<const font::UnicodeFont> font;
};

constexpr const char* kMakeUnicodeFont = "make one with tessavo.font.load_unicode() or tessavo.font.import_unicode()";

const font::UnicodeFont& unicodefontof(const py::handle& self) {
    PyUnicodeFont& f = initialised<PyUnicodeFont>(self, kMakeUnicodeFont);
    if (!f.font) throw py::type_error("tessavo.font.UnicodeFont object holds no font: " + std::string(kMakeUnicodeFont));
    return *f.font;
}

// A copy for one call's colour: the pages' metrics copied, their glyph cells shared, so the
// shared font never changes while other threads draw with it.
font::UnicodeFont recolouredunicode(const font::UnicodeFont& f, const py::handle& color) {
    font::UnicodeFont copy = f;
    if (color.is_none()) return copy;
    for (font::FontPtr& page : copy.pages) page = std::make_shared<font::Font>(*page);
    font::setpixcolor(copy, colourfrom(color, "color", false));
    return copy;
}

// A warning naming the characters a layout found missing (drawn as the notdef).
void warnmissing(const font::UnicodeLayout& l, const font::UnicodeFont& f) {
    if (l.missing == 0) return;
    py::module_::import("warnings")
        .attr("warn")(std::to_string(l.missing) + " character(s) the font lacks, shown as " +
                      (f.notdef ? "its notdef glyph" : "nothing") + ": " + font::describecharacters(l.missingset));
}

std::string utf8text(const py::handle& textobj) { return io::toutf8(checkedtext(textobj, "text")); }

// The Unicode font options of ImportOptions from Python's arguments.
font::ImportOptions unicodeimportoptions(const py::handle& size, const py::handle& mono, const py::handle& name,
                                         const py::handle& author, const py::handle& encoding) {
    font::ImportOptions o;
    o.encoding = codepagefrom(checkedstr(encoding, "encoding")).name();
    if (!size.is_none()) o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
    if (checkedbool(mono, "mono")) o.render = font::ImportOptions::Render::mono;
    o.name = optionaltext(name, "name");
    o.author = optionaltext(author, "author");
    return o;
}

void bindunicodefont(py::module_& m) {
    py::class_<PyUnicodeFont> cls(
        m, "UnicodeFont",
        "A bitmap font of any set of Unicode characters: pages of 256 glyphs and a map from each\n"
        "character to its glyph (several characters may share one). Made by load_unicode() or\n"
        "import_unicode(), not by UnicodeFont().");
    refuseconstruction<PyUnicodeFont>(cls, kMakeUnicodeFont);
    m.def(
        "load_unicode",
        [](const py::handle& pathobj) {
            const std::string path = readablepath(pathobj, "path");
            std::shared_ptr<font::UnicodeFont> f;
            {
                py::gil_scoped_release unlocked;
                f = std::make_shared<font::UnicodeFont>(font::UnicodeFont::read(path));
            }
            return PyUnicodeFont{f};
        },
        py::arg("path"),
        "Reads a Unicode font (.uift, as UnicodeFont.save() and `tessavo font import --unicode` write\n"
        "it; at most 256 MiB). The GIL is released while reading. Raises tessavo.FileError when the\n"
        "file cannot be opened, tessavo.Error naming the file and the fault for one that is not a\n"
        "Unicode font or passes its budgets.");
    m.def(
        "import_unicode",
        [](const py::handle& pathobj, const py::handle& size, const py::handle& first, const py::handle& last,
           const py::handle& mono, const py::handle& name, const py::handle& author, const py::handle& encoding) {
            const std::string path = readablepath(pathobj, "path");
            const font::ImportOptions o = unicodeimportoptions(size, mono, name, author, encoding);
            const auto lo = static_cast<char32_t>(checkedint(first, "first", 0, 0x10FFFF));
            const auto hi = static_cast<char32_t>(checkedint(last, "last", 0, 0x10FFFF));
            if (lo > hi) throw py::value_error("first must not be above last");
            std::shared_ptr<font::UnicodeFont> f;
            {
                py::gil_scoped_release unlocked;
                f = std::make_shared<font::UnicodeFont>(font::importanyunicode(path, o, lo, hi).font);
            }
            return PyUnicodeFont{f};
        },
        py::arg("path"), py::arg("size") = py::none(), py::kw_only(), py::arg("first") = 0, py::arg("last") = 0x10FFFF,
        py::arg("mono") = false, py::arg("name") = py::none(), py::arg("author") = py::none(),
        py::arg("encoding") = font::kDefaultEncoding,
        "Every glyph and character of any font file the library reads, as `tessavo font import\n"
        "--unicode`: PSF (all glyphs, the whole Unicode table), .hex (all of it), BDF and PCF (their\n"
        "charsets through iconv, CJK ones included), TrueType and OpenType (size required), .ift\n"
        "(its 256 codes under `encoding`) and .uift. Only the characters first..last (code points)\n"
        "are kept. The GIL is released while importing.");
    cls.def_property_readonly(
           "characters", [](const py::handle& self) { return unicodefontof(self).map.size(); },
           "How many characters the font maps.")
        .def_property_readonly(
            "glyphs", [](const py::handle& self) { return unicodefontof(self).glyphcount(); },
            "How many distinct glyphs its characters reach.")
        .def_property_readonly(
            "pages", [](const py::handle& self) { return unicodefontof(self).pages.size(); }, "Pages of 256 glyphs.")
        .def_property_readonly(
            "line_height", [](const py::handle& self) { return unicodefontof(self).charh; }, "The line height in pixels.")
        .def_property_readonly(
            "name", [](const py::handle& self) { return unicodefontof(self).name; }, "The font's name.")
        .def_property_readonly(
            "author", [](const py::handle& self) { return unicodefontof(self).author; }, "The font's author.")
        .def(
            "has",
            [](const py::handle& self, const py::handle& ch) {
                const std::u32string c = font::decodeutf8(utf8text(ch));
                if (c.size() != 1) throw py::value_error("has() takes one character");
                return unicodefontof(self).glyph(c[0]).has_value();
            },
            py::arg("char"), "True when the font has a glyph of its own for the one character `char`.")
        .def(
            "save",
            [](const py::handle& self, const py::handle& pathobj) {
                const std::string path = checkedpath(pathobj, "path");
                checkwritable(path, pathobj);
                const font::UnicodeFont& f = unicodefontof(self);
                py::gil_scoped_release unlocked;
                f.write(path);
            },
            py::arg("path"), "Writes the font as a .uift file, atomically.")
        .def(
            "to_psf",
            [](const py::handle& self) {
                const std::vector<std::uint8_t> b = font::writepsf2(unicodefontof(self));
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The font as PSF2 bytes with its whole Unicode table (as `tessavo font export-psf`).")
        .def(
            "to_bdf", [](const py::handle& self) { return py::bytes(font::writebdf(unicodefontof(self))); },
            "The font as BDF text (bytes), one char per character (as `tessavo font export-bdf`).")
        .def(
            "export_bmfont",
            [](const py::handle& self, const py::handle& outobj, const py::handle& size, const py::handle& spacing) {
                const font::UnicodeFont& f = unicodefontof(self);
                const std::string out = outputpath(outobj);
                checkwritable(out, outobj);
                font::UnicodeBmfontOptions o;
                if (!size.is_none()) o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
                o.spacing = static_cast<int>(checkedint(spacing, "spacing", 0, font::kBmfontMaxSpacing));
                font::BmfontPageSet p;
                {
                    py::gil_scoped_release unlocked;
                    p = font::exportbmfont(f, out, o);
                }
                // The paths in the argument's own type: bytes for bytes, else str decoded as os.fsdecode.
                const auto aspath = [&](const std::string& v) -> py::object {
                    if (py::isinstance<py::bytes>(outobj)) return py::bytes(v);
                    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
                    if (!text) throw py::error_already_set();
                    return py::reinterpret_steal<py::object>(text);
                };
                py::list pages;
                for (const std::string& page : p.pages) pages.append(aspath(page));
                return py::make_tuple(aspath(p.fnt), pages);
            },
            py::arg("out"), py::kw_only(), py::arg("size") = py::none(), py::arg("spacing") = 0,
            "Writes the font as BMFont text OUT.fnt and one page OUT_N.png per font page, all or nothing;\n"
            "returns the .fnt's path and the list of page paths. Char ids are the code points (aliases\n"
            "share a rectangle); `size` is the info size (default charh); `spacing` puts 0-64 transparent\n"
            "pixels between each page's cells. As `tessavo font export-bmfont`. The GIL is released while\n"
            "writing.");
    // The text options from the library's table, all but the code page: the map gives each
    // character its glyph.
    static const std::string measuredoc =
        "Lays `text` out and returns Measure(width, height, units) as Font.measure() does, units\n"
        "counting characters. Line feed and carriage return break lines. A character the font lacks\n"
        "is drawn as its notdef glyph, with a warning naming it." +
        textoptionsdoc(kUnicodeMeasuredRows);
    deftextmethod<kUnicodeMeasuredRows>(
        cls, "measure",
        textmethod<2, kUnicodeMeasuredRows>([](const std::array<py::handle, 2>& own, const TextArgs& options) {
            const font::UnicodeFont& f = unicodefontof(own[0]);
            const font::TextOptions o = textoptionsfrom(options);
            const font::UnicodeLayout l = font::layoutunicode(f, utf8text(own[1]), o);
            warnmissing(l, f);
            return vectortuple(l.size);
        }),
        &measuredoc, py::arg("text"), py::kw_only());
    static const std::string renderdoc =
        "Draws `text` into a new uint8 RGBA array (H, W, 4), as Font.render() does and `tessavo font\n"
        "render --font F.uift` writes it (straight alpha unless premultiplied=True). The GIL is\n"
        "released while drawing." +
        textoptionsdoc(kUnicodeTextRows);
    deftextmethod<kUnicodeTextRows>(
        cls, "render",
        textmethod<7, kUnicodeTextRows>([](const std::array<py::handle, 7>& own, const TextArgs& options) {
            const auto& [self, textobj, color, background, blend, size, premultipliedobj] = own;
            const font::UnicodeFont& f = unicodefontof(self);
            const std::string text = utf8text(textobj);
            const font::TextOptions o = textoptionsfrom(options);
            const std::uint32_t bg = colourfrom(background, "background", true);
            const bool premultiplied = checkedbool(premultipliedobj, "premultiplied");
            const pixel::BlendFunction fn = blendfrom(blend);
            const font::UnicodeFont drawn = recolouredunicode(f, color);
            const font::UnicodePicture picture = font::unicodepicture(drawn, text, o);
            warnmissing(picture.layout, f);
            std::int64_t w = picture.width, h = picture.height;
            if (!size.is_none()) std::tie(w, h) = sizefrom(size);
            try {
                font::checkpicturesize(w, h);
            } catch (const io::RuntimeError& e) {
                throw py::value_error(e.what());
            }
            py::array_t<std::uint8_t> out({h, w, std::int64_t{4}});
            std::uint8_t* dst = out.mutable_data();
            {
                py::gil_scoped_release unlocked;
                const platform::Pixmap canvas =
                    font::renderunicode(drawn, picture, w, h, bg, pixel::Blend{fn},
                                        premultiplied ? font::PictureAlpha::premultiplied : font::PictureAlpha::straight);
                for (int y = 0; y < canvas.height(); ++y)
                    std::memcpy(dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4, canvas.row(y),
                                static_cast<std::size_t>(w) * 4);
            }
            return out;
        }),
        &renderdoc, py::arg("text"), py::kw_only(), py::arg("color") = py::none(), py::arg("background") = 0,
        py::arg("blend") = "normal", py::arg("size") = py::none(), py::arg("premultiplied") = false);
    static const std::string drawdoc =
        "Draws `text` with its top-left at (x, y) onto `target` as Font.draw() does, reading and\n"
        "writing only the pixels its glyphs cover; returns what measure() returns. The GIL is\n"
        "released while drawing." +
        textoptionsdoc(kUnicodeTextRows);
    deftextmethod<kUnicodeTextRows>(
        cls, "draw",
        textmethod<8, kUnicodeTextRows>([](const std::array<py::handle, 8>& own, const TextArgs& options) {
            const auto& [self, target, textobj, xobj, yobj, color, blend, orderobj] = own;
            const font::UnicodeFont& f = unicodefontof(self);
            const std::string text = utf8text(textobj);
            const int x = static_cast<int>(checkedint(xobj, "x", INT_MIN, INT_MAX));
            const int y = static_cast<int>(checkedint(yobj, "y", INT_MIN, INT_MAX));
            const std::string order = checkedstr(orderobj, "order");
            py::array a = checkedarray(target, "target", py::dtype::of<std::uint8_t>(), "uint8");
            if (a.ndim() != 3 || (a.shape(2) != 4 && a.shape(2) != 3))
                throw py::value_error("target must have shape (H, W, 4) or (H, W, 3), not " + shapetext(a));
            if (!a.writeable()) throw py::value_error("target is read-only");
            if (a.shape(0) > kMaxRenderSide || a.shape(1) > kMaxRenderSide)
                throw py::value_error("target is larger than 16384 a side: " + shapetext(a));
            const bool three = a.shape(2) == 3;
            const bool rgba = order == "rgba" || order == "RGBA" || (three && (order == "rgb" || order == "RGB"));
            if (!rgba && order != "bgra" && order != "BGRA" && !(three && (order == "bgr" || order == "BGR")))
                throw py::value_error(std::string("order must be \"rgba\" or \"bgra\"") +
                                      (three ? " (\"rgb\" or \"bgr\" for three channels)" : "") + ", not \"" +
                                      io::printable(order) + "\"");
            const font::TextOptions o = textoptionsfrom(options);
            const pixel::BlendFunction fn = blendfrom(blend);
            const font::UnicodeFont drawn = recolouredunicode(f, color);
            TargetWindow window(a, !rgba);
            font::UnicodeLayout layout;
            {
                py::gil_scoped_release unlocked;
                layout = font::layoutunicode(drawn, text, o);
                const font::LayoutBounds b = font::unicodebounds(drawn, layout, x, y);
                const std::int64_t x0 = std::max<std::int64_t>(b.x0, 0), y0 = std::max<std::int64_t>(b.y0, 0);
                const std::int64_t x1 = std::min<std::int64_t>(b.x1, window.width());
                const std::int64_t y1 = std::min<std::int64_t>(b.y1, window.height());
                if (x0 < x1 && y0 < y1) {
                    platform::Pixmap part = window.read(x0, y0, x1, y1);
                    font::drawunicode(drawn, layout, x, y, part, x0, y0, pixel::Blend{fn});
                    window.write(part, x0, y0);
                }
            }
            warnmissing(layout, f);
            return vectortuple(layout.size);
        }),
        &drawdoc, py::arg("target"), py::arg("text"), py::arg("x") = 0, py::arg("y") = 0, py::kw_only(),
        py::arg("color") = py::none(), py::arg("blend") = "normal", py::arg("order") = "rgba");
}
}  // namespace

void bindfont(py::module_& m) {
    m.attr("Measure") = measuretype();
    bindunicodefont(m);
    py::class_<PyFont> cls(m, "Font", "A bitmap font of 256 glyphs (one per 8-bit character code) and its metrics.\n"
                                      "Made by load() or import_typeface(), not by Font().");
    refuseconstruction<PyFont>(cls, kMakeFont);
    m.def("load", &loadfont, py::arg("path") = py::none(),
          "Reads an .ift font from `path` (str, bytes or os.PathLike: bytes are a path, as for open();\n"
          "from_bytes() reads a font's bytes), from an open binary file object (anything with read(),\n"
          "at most 64 MiB read), or the built-in font when None (also \"incbin::font_data/mentor.ift\").\n"
          "The GIL is released while the file is read. A file that cannot be opened raises\n"
          "tessavo.FileError, an OSError of the errno's subclass (tessavo.FileNotFoundError is a\n"
          "FileNotFoundError, ...) with errno, strerror and filename; one that is not a font raises\n"
          "tessavo.Error naming it; ValueError for a path holding a NUL.");
    m.def(
        "from_bytes", [](const py::handle& data) { return fontfrombytes(data, "data"); }, py::arg("data"),
        "A font from the bytes of an .ift file (bytes, bytearray or memoryview; at most 64 MiB), as\n"
        "Font.to_bytes() gives them. The GIL is released while reading. Raises tessavo.Error for bytes\n"
        "that are not a font, ValueError beyond the budget.");
    m.def(
        "import_typeface",
        [](const py::handle& pathobj, const py::handle& size, const py::handle& mono, const py::handle& hspacing,
           const py::handle& vspacing, const py::handle& name, const py::handle& author, const py::handle& encoding) {
            const std::string path = checkedpath(pathobj, "path");
            font::ImportOptions o;
            o.encoding = codepagefrom(checkedstr(encoding, "encoding")).name();
            o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
            o.render = checkedbool(mono, "mono") ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
            if (!hspacing.is_none()) o.hspacing = static_cast<int>(checkedint(hspacing, "hspacing", -1024, 1024));
            if (!vspacing.is_none()) o.vspacing = static_cast<int>(checkedint(vspacing, "vspacing", -1024, 1024));
            o.name = optionaltext(name, "name");
            o.author = optionaltext(author, "author");
            checkreadable(path, pathobj);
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
        "Rasterises a TrueType, OpenType, BDF, PCF or FNT typeface at pixel size `size` into a Font,\n"
        "codes 0-255 of the code page `encoding` (default latin1); `mono` gives hard-edged glyphs. As\n"
        "`tessavo font import`; the file is\n"
        "at most 64 MiB. size is checked against 1..256 first, but the real bound is the glyph cell,\n"
        "at most 16,384 pixels (charh x maxw) and 1024 a side: for Latin text faces that is reached\n"
        "between about 110 and 150 px (DejaVu Sans: 115 px at most, DejaVu Sans Mono: 151), and a larger\n"
        "size raises tessavo.Error naming the cell.\n"
        "The GIL is released while importing. Raises tessavo.Error naming the file and the reason.");
    m.def(
        "import_font",
        [](const py::handle& pathobj, const py::handle& size, const py::handle& mono, const py::handle& hspacing,
           const py::handle& vspacing, const py::handle& name, const py::handle& author, const py::handle& encoding) {
            const std::string path = checkedpath(pathobj, "path");
            font::ImportOptions o;
            o.encoding = codepagefrom(checkedstr(encoding, "encoding")).name();
            checkreadable(path, pathobj);
            if (!size.is_none()) o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
            if (checkedbool(mono, "mono")) o.render = font::ImportOptions::Render::mono;
            if (!hspacing.is_none()) o.hspacing = static_cast<int>(checkedint(hspacing, "hspacing", -1024, 1024));
            if (!vspacing.is_none()) o.vspacing = static_cast<int>(checkedint(vspacing, "vspacing", -1024, 1024));
            o.name = optionaltext(name, "name");
            o.author = optionaltext(author, "author");
            font::AnyImport r;
            {
                py::gil_scoped_release unlocked;
                r = font::importanyfont(path, o);  // the format told from the contents, as `tessavo font import`
            }
            return PyFont{r.font};
        },
        py::arg("path"), py::arg("size") = py::none(), py::kw_only(), py::arg("mono") = false,
        py::arg("hspacing") = py::none(), py::arg("vspacing") = py::none(), py::arg("name") = py::none(),
        py::arg("author") = py::none(), py::arg("encoding") = font::kDefaultEncoding,
        "Imports any font file the library reads, its format told from its contents (then its name), as\n"
        "`tessavo font import`: an .ift as stored, a PSF or .hex console font under the code page\n"
        "`encoding`, or a typeface (TrueType, OpenType, BDF, PCF, FNT) at pixel size `size`, which a\n"
        "typeface requires and the other formats refuse, like mono and the spacings. The GIL is released\n"
        "while importing. Raises tessavo.Error naming the file and the reason.");
    m.def(
        "import_console",
        [](const py::handle& pathobj, const py::handle& encoding) {
            const std::string path = checkedpath(pathobj, "path");
            const font::CodePage page = codepagefrom(checkedstr(encoding, "encoding"));
            checkreadable(path, pathobj);
            font::ConsoleImport r;
            {
                py::gil_scoped_release unlocked;
                r = font::importconsolefile(path, page);  // PSF or .hex, told from the contents
            }
            return PyFont{r.font};
        },
        py::arg("path"), py::kw_only(), py::arg("encoding") = font::kDefaultEncoding,
        "Reads a Linux console font (PSF1/PSF2, gzip too) or a Unifont .hex file (told from its contents,\n"
        "then its name, as import_font) into a Font, codes 0-255\n"
        "of the code page `encoding` (default latin1), as `tessavo font import`. The GIL is released while\n"
        "reading. Raises tessavo.Error naming the file and the reason; ValueError for a path holding a NUL\n"
        "or an encoding iconv does not know.");

    // Metrics, read from the font behind the object (TypeError for one made without __init__).
    cls
        .def_property_readonly("name", [](const py::handle& s) { return fontof(s).name; }, "The font's name.")
        .def_property_readonly("author", [](const py::handle& s) { return fontof(s).author; }, "The font's author.")
        .def_property_readonly("charh", [](const py::handle& s) { return fontof(s).charh; }, "Glyph rows drawn: the line height.")
        .def_property_readonly("maxw", [](const py::handle& s) { return fontof(s).maxw; }, "Glyph columns drawn.")
        .def_property_readonly("base", [](const py::handle& s) { return fontof(s).base; }, "The baseline row.")
        .def_property_readonly("top", [](const py::handle& s) { return fontof(s).top; }, "The top row.")
        .def_property_readonly("hspacing", [](const py::handle& s) { return fontof(s).hspacing; }, "Extra pixels after every glyph.")
        .def_property_readonly("vspacing", [](const py::handle& s) { return fontof(s).vspacing; }, "Extra pixels between lines.")
        .def_property_readonly("height", [](const py::handle& s) { return fontof(s).height(); }, "Line pitch: charh + vspacing.")
        .def_property_readonly(
            "widths",
            [](const py::handle& s) {
                const font::Font& f = fontof(s);
                return std::vector<int>(f.charw.begin(), f.charw.end());
            },
            "The 256 advance widths (without spacing).");
    // The table itself, for the tests that hold the stubs to it: name, kind, default, whether
    // measure() takes it, and what it does.
    py::list rows;
    for (const font::TextOptionInfo& row : font::kTextOptions) {
        static constexpr const char* kinds[] = {"integer", "flag", "choice", "codepage"};
        py::dict d;
        d["name"] = row.name;
        d["kind"] = kinds[static_cast<int>(row.kind)];
        d["default"] = textargument(row).value;
        d["measures"] = row.measures;
        d["doc"] = row.doc;
        rows.append(d);
    }
    m.attr("_text_options") = py::tuple(rows);
    static const std::string measuredoc =
        "Lays `text` out and returns Measure(width, height, units): the widest line and the block\n"
        "height in pixels, and the code units of the whole text, however many max_chars or max_height\n"
        "let through (as `tessavo font measure` prints them); a plain 3-tuple as well. Codes 10, 13\n"
        "and 255 break lines; a character's glyph is its code's low 8 bits." +
        textoptionsdoc(font::kMeasuredTextOptionRows);
    deftextmethod<font::kMeasuredTextOptionRows>(
        cls, "measure",
        textmethod<2, font::kMeasuredTextOptionRows>([](const std::array<py::handle, 2>& own, const TextArgs& options) {
            font::Font& f = fontof(own[0]);
            const std::u16string source = checkedtext(own[1], "text");
            const font::TextOptions o = textoptionsfrom(options);
            return vectortuple(font::layouttext(f, encoded(source, o), o).size);
        }),
        &measuredoc, py::arg("text"), py::kw_only());
    static const std::string renderdoc =
        "Draws `text` into a new uint8 RGBA array (H, W, 4): the layout `tessavo font render` draws, given\n"
        "straight alpha: the colour unscaled and the glyphs' coverage in alpha, ready for\n"
        "blend.composite or Pillow's alpha_composite; premultiplied=True gives the colour scaled by\n"
        "alpha instead (an opaque background gives the same picture either way). Just large enough\n"
        "unless size=(W, H); color recolours the glyphs (None: their own colour): an int 0xRRGGBB, an\n"
        "(r, g, b[, a]) tuple of ints 0..255 or \"#rrggbb[aa]\" (an alpha below 255 caps the glyphs'\n"
        "coverage); background: an int 0xAARRGGBB (default 0, transparent) or a tuple or str as for\n"
        "color (alpha 255 when left out); glyphs composited through `blend`. At most 16384 a side.\n"
        "The GIL is released while drawing." +
        textoptionsdoc(kAllTextOptionRows);
    deftextmethod<kAllTextOptionRows>(cls, "render", textmethod<7, kAllTextOptionRows>(&render), &renderdoc,
                                      py::arg("text"), py::kw_only(), py::arg("color") = py::none(),
                                      py::arg("background") = 0, py::arg("blend") = "normal",
                                      py::arg("size") = py::none(), py::arg("premultiplied") = false);
    static const std::string drawdoc =
        "Draws `text` with its top-left at (x, y) onto `target`, a writable uint8 (H, W, 4) or (H, W, 3)\n"
        "array of any layout (C or Fortran order, strided, reversed or transposed views): R,G,B[,A], or\n"
        "B,G,R[,A] with order=\"bgra\" (\"bgr\" alike); a three-channel target reads as opaque. The\n"
        "glyphs are composited through `blend`, and only the pixels they cover are read and written,\n"
        "so the cost follows the text, not the target. The GIL is released while drawing. Returns what\n"
        "measure() returns. color as render()." +
        textoptionsdoc(kAllTextOptionRows);
    deftextmethod<kAllTextOptionRows>(cls, "draw", textmethod<8, kAllTextOptionRows>(&draw), &drawdoc,
                                      py::arg("target"), py::arg("text"), py::arg("x") = 0, py::arg("y") = 0,
                                      py::kw_only(), py::arg("color") = py::none(), py::arg("blend") = "normal",
                                      py::arg("order") = "rgba");
    cls
        .def(
            "sheet",
            [](const py::handle& self) -> py::object {
                auto p = fontof(self).constructpixmap();
                if (!p) return py::none();
                return pixmaptoarray(*p);
            },
            "The glyph sheet, 16 x 16 cells, as a uint8 RGBA array; None for a font without glyphs.")
        .def(
            "save",
            [](const py::handle& self, const py::handle& pathobj) {
                const font::Font& f = fontof(self);
                const std::string path = outputpath(pathobj);
                checkwritable(path, pathobj);
                py::gil_scoped_release unlocked;
                io::MemoryStream out;
                f.Write(out);
                io::writefileatomic(path, out.bytes());
            },
            py::arg("path"),
            "Writes the font as an .ift file at `path` (str, bytes or os.PathLike), atomically; a FIFO or\n"
            "device is written directly. The GIL is released while writing. Raises ValueError for an\n"
            "empty path or one holding a NUL, tessavo.Error naming the path when it cannot be written.")
        .def(
            "to_bytes",
            [](const py::handle& self) {
                io::MemoryStream out;
                fontof(self).Write(out);
                const auto& b = out.bytes();
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The .ift file the font saves as, as bytes.")
        .def(
            "export",
            [](const py::handle& self, const py::handle& pathobj) {
                const font::Font& f = fontof(self);
                const std::string path = outputpath(pathobj);
                const std::string stem = io::stripextension(path);
                if (stem.empty() || stem.back() == '/')
                    throw py::value_error("path \"" + io::printable(path) + "\" names no file (the files would be \"" +
                                          io::printable(stem) + ".png\" and \".dat\")");
                checkwritable(path, pathobj);
                py::gil_scoped_release unlocked;
                f.exportfiles(stem);
            },
            py::arg("path"),
            "Writes PATH (extension dropped) + \".png\" (glyph sheet) and + \".dat\" (the data file), as\n"
            "`tessavo font export`: both or neither (when one cannot be written, the other is left as\n"
            "it was). The GIL is released while writing. Raises ValueError for an empty path, one that\n"
            "names only a folder (\"out/\"), or one holding a NUL; tessavo.IsADirectoryError when PATH is\n"
            "an existing folder (\"out\": nothing is written beside it), tessavo.FileError (an OSError)\n"
            "when its folder is missing or not writable, tessavo.Error naming a file that cannot be written.")
        .def(
            "export_bdf",
            [](const py::handle& self, const py::handle& outobj, const py::handle& encoding) {
                const font::Font& f = fontof(self);
                const std::string out = outputpath(outobj);
                checkwritable(out, outobj);
                const font::CodePage page = codepagefrom(checkedstr(encoding, "encoding"));
                {
                    py::gil_scoped_release unlocked;
                    const std::string bdf = font::writebdf(f, page);
                    io::writefileatomic(out, std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(bdf.data()), bdf.size()));
                }
                // The path in the argument's own type: bytes for bytes, else str decoded as os.fsdecode.
                if (py::isinstance<py::bytes>(outobj)) return py::object(py::bytes(out));
                PyObject* text = PyUnicode_DecodeFSDefaultAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
                if (!text) throw py::error_already_set();
                return py::reinterpret_steal<py::object>(text);
            },
            py::arg("out"), py::kw_only(), py::arg("encoding") = font::kDefaultEncoding,
            "Writes the font as BDF (each char's ENCODING the Unicode character the code page `encoding`\n"
            "gives its code), atomically, as `tessavo font export-bdf`; returns the path. The GIL is\n"
            "released while writing.")
        .def(
            "export_bmfont",
            [](const py::handle& self, const py::handle& outobj, const py::handle& encoding, const py::handle& size,
               const py::handle& spacing) {
                const font::Font& f = fontof(self);
                const std::string out = outputpath(outobj);
                checkwritable(out, outobj);
                font::BmfontOptions o;
                o.encoding = codepagefrom(checkedstr(encoding, "encoding")).name();
                if (!size.is_none()) o.size = static_cast<int>(checkedint(size, "size", font::kImportMinSize, font::kImportMaxSize));
                o.spacing = static_cast<int>(checkedint(spacing, "spacing", 0, font::kBmfontMaxSpacing));
                font::BmfontPaths p;
                {
                    py::gil_scoped_release unlocked;
                    p = font::exportbmfont(f, out, o);
                }
                // The paths in the argument's own type: bytes for bytes, else str decoded as os.fsdecode.
                const auto aspath = [&](const std::string& v) -> py::object {
                    if (py::isinstance<py::bytes>(outobj)) return py::bytes(v);
                    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
                    if (!text) throw py::error_already_set();
                    return py::reinterpret_steal<py::object>(text);
                };
                return py::make_tuple(aspath(p.fnt), aspath(p.page));
            },
            py::arg("out"), py::kw_only(), py::arg("encoding") = font::kDefaultEncoding, py::arg("size") = py::none(),
            py::arg("spacing") = 0,
            "Writes the font as BMFont text OUT.fnt and its page OUT_0.png, all or nothing; returns both paths.\n"
            "Char ids are the Unicode characters the code page `encoding` gives the codes; `size` is the\n"
            "info size (the pixel size; default charh); `spacing` puts 0-64 transparent pixels between the\n"
            "page's cells. As `tessavo font export-bmfont`. The GIL is released while writing.")
        .def(
            "__reduce__",
            // Pickled, copied and deep-copied as its .ift bytes: from_bytes(to_bytes()).
            [](const py::handle& self) {
                io::MemoryStream out;
                fontof(self).Write(out);
                const auto& b = out.bytes();
                return py::make_tuple(py::module_::import("tessavo.font").attr("_from_pickle"),
                                      py::make_tuple(py::bytes(reinterpret_cast<const char*>(b.data()), b.size())));
            },
            "Pickles the font as its .ift bytes (copy.copy and copy.deepcopy too).")
        .def("__repr__", [](const py::handle& self) {
            const PyFont* p = nullptr;
            try {
                p = &initialised<PyFont>(self, kMakeFont);
            } catch (const py::type_error&) {
            }
            if (!p || !p->font) return std::string("<tessavo.font.Font (not initialised)>");
            const font::Font& f = *p->font;
            return "<tessavo.font.Font \"" + io::printable(io::toutf8(f.name), 60) + "\" by \"" +
                   io::printable(io::toutf8(f.author), 60) + "\": " + std::to_string(f.charh) + " px high, at most " +
                   std::to_string(f.maxw) + " px wide" + (f.image ? "" : ", no glyphs") + ">";
        });
}

}  // namespace tessavo::python
