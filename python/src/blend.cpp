// tessavo.blend: the catalogue's names, and compositing uint8 images of shape (H, W, 4) or
// (H, W, 3) through pixel::blendrows, the bulk path of blendpixmap, on the arrays' own
// memory. Four-channel arrays are used in place (rows may be strided: a slice of a larger
// image works); three-channel arrays, which the bulk path has no rows for, are widened to
// opaque four-channel copies first, exactly as a 24-bit pixmap reads and writes.
#include "bindings.h"

#include <pixel/blend.h>
#include <pixel/composite.h>
#include <io/text.h>

#include <cstring>
#include <vector>

namespace tessavo::python {

namespace {

std::string shortname(std::string_view full) { return std::string(full.substr(5)); }

pixel::BlendFunction modefrom(const py::handle& mode) {
    if (!py::isinstance<py::str>(mode))
        throw py::type_error("mode must be a str naming a blend function, not " + typename_of(mode));
    const std::string name = mode.cast<std::string>();
    const pixel::BlendFunction fn = pixel::findblend(name);
    if (!fn)
        throw py::value_error("mode: unknown blend function \"" + io::printable(name) +
                              "\" (tessavo.blend.names() lists them)");
    return fn;
}

int flagsfrom(const py::handle& flags) {
    if (py::isinstance<py::str>(flags)) {
        const std::string s = flags.cast<std::string>();
        int f = 0;
        for (char c : s) {
            switch (c) {
                case 'a': case 'A': f |= pixel::BLENDALPHA; break;
                case 'r': case 'R': f |= pixel::BLENDRED; break;
                case 'g': case 'G': f |= pixel::BLENDGREEN; break;
                case 'b': case 'B': f |= pixel::BLENDBLUE; break;
                default:
                    throw py::value_error("flags must be letters from \"argb\" or an int -1..15, not \"" +
                                          io::printable(s) + "\"");
            }
        }
        return f;
    }
    const int v = static_cast<int>(checkedint(flags, "flags", -1, 15));
    return v == -1 ? pixel::BLENDALL : v;
}

bool rgbafrom(const std::string& order) {
    if (order == "rgba" || order == "RGBA") return true;
    if (order == "bgra" || order == "BGRA") return false;
    throw py::value_error("order must be \"rgba\" or \"bgra\", not \"" + io::printable(order) + "\"");
}

// An image argument: uint8 (H, W, 3|4) whose pixels are packed (channel stride 1, pixel
// stride = channels); rows may be any distance apart.
py::array imagefrom(const py::handle& o, const char* what) {
    py::array a = checkedarray(o, what, py::dtype::of<std::uint8_t>(), "uint8");
    if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4))
        throw py::value_error(std::string(what) + " must have shape (H, W, 4) or (H, W, 3), not " + shapetext(a));
    const auto c = a.shape(2);
    if (a.strides(2) != 1 || a.strides(1) != c || (a.shape(0) > 1 && a.strides(0) < a.shape(1) * c))
        throw py::value_error(std::string(what) +
                              " must have its pixels packed within each row (as a C-contiguous array or a slice "
                              "of rows and columns of one); use numpy.ascontiguousarray");
    if (a.shape(0) > 0x7FFFFFFF || a.shape(1) > 0x7FFFFFFF)
        throw py::value_error(std::string(what) + " is too large: " + shapetext(a));
    return a;
}

// Byte ranges of two arrays' rows; true when they may share memory.
bool overlaps(const py::array& a, const py::array& b) {
    auto range = [](const py::array& x) {
        const auto* p = static_cast<const std::uint8_t*>(x.data());
        const std::ptrdiff_t rows = x.shape(0) > 0 ? (x.shape(0) - 1) * x.strides(0) : 0;
        return std::pair{p + std::min<std::ptrdiff_t>(0, rows), p + std::max<std::ptrdiff_t>(0, rows) + x.shape(1) * x.shape(2)};
    };
    if (a.size() == 0 || b.size() == 0) return false;
    auto [alo, ahi] = range(a);
    auto [blo, bhi] = range(b);
    return alo < bhi && blo < ahi;
}

bool sameview(const py::array& a, const py::array& b) {
    return a.data() == b.data() && a.shape(0) == b.shape(0) && a.shape(1) == b.shape(1) && a.shape(2) == b.shape(2) &&
           a.strides(0) == b.strides(0);
}

pixel::PixelRows rowsof(const py::array& a, bool rgba) {
    return {static_cast<std::uint8_t*>(const_cast<void*>(a.data())), static_cast<int>(a.shape(1)),
            static_cast<int>(a.shape(0)), static_cast<std::ptrdiff_t>(a.strides(0)), rgba};
}

// A packed four-channel copy of a three-channel image, alpha 255.
std::vector<std::uint8_t> widened(const py::array& a) {
    const int h = static_cast<int>(a.shape(0)), w = static_cast<int>(a.shape(1));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* s = static_cast<const std::uint8_t*>(a.data()) + static_cast<std::ptrdiff_t>(y) * a.strides(0);
        std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    return out;
}

void copyrows(const py::array& from, py::array& to) {
    const std::size_t rowbytes = static_cast<std::size_t>(from.shape(1) * from.shape(2));
    for (py::ssize_t y = 0; y < from.shape(0); ++y)
        std::memmove(static_cast<std::uint8_t*>(to.mutable_data()) + y * to.strides(0),
                     static_cast<const std::uint8_t*>(from.data()) + y * from.strides(0), rowbytes);
}

py::array composite(const py::handle& srcobj, const py::handle& dstobj, const py::handle& mode, const py::handle& opacityobj,
                    const py::handle& flagsobj, const std::string& order, const py::handle& outobj,
                    const py::handle& threadsobj) {
    py::array src = imagefrom(srcobj, "src");
    py::array dst = imagefrom(dstobj, "dst");
    const pixel::BlendFunction fn = modefrom(mode);
    const int flags = flagsfrom(flagsobj);
    // Opacities beyond the int range act as the nearest limit (the library caps the alpha).
    int opacity;
    if (!py::isinstance<py::int_>(opacityobj) || py::isinstance<py::bool_>(opacityobj))
        throw py::type_error("opacity must be an int (0..255, above strengthens), not " + typename_of(opacityobj));
    {
        const py::int_ v = py::reinterpret_borrow<py::int_>(opacityobj);
        opacity = v < py::int_(-0x7FFFFFFF) ? -0x7FFFFFFF : v > py::int_(0x7FFFFFFF) ? 0x7FFFFFFF : v.cast<int>();
    }
    const unsigned threads = static_cast<unsigned>(checkedint(threadsobj, "threads", 0, 64));
    const bool rgba = rgbafrom(order);
    if (src.shape(0) != dst.shape(0) || src.shape(1) != dst.shape(1))
        throw py::value_error("src and dst must have the same height and width, not " + shapetext(src) + " and " +
                              shapetext(dst));

    py::array out;
    if (outobj.is_none()) {
        out = py::array(dst.dtype(), {dst.shape(0), dst.shape(1), dst.shape(2)});
        copyrows(dst, out);
    } else {
        out = imagefrom(outobj, "out");
        if (out.shape(0) != dst.shape(0) || out.shape(1) != dst.shape(1) || out.shape(2) != dst.shape(2))
            throw py::value_error("out must have the shape of dst " + shapetext(dst) + ", not " + shapetext(out));
        if (!out.writeable()) throw py::value_error("out is read-only");
        if (!sameview(out, dst)) {
            if (overlaps(out, dst)) throw py::value_error("out shares memory with dst without being dst itself");
            copyrows(dst, out);
        }
    }

    const bool src3 = src.shape(2) == 3, out3 = out.shape(2) == 3;
    {
        py::gil_scoped_release unlocked;
        std::vector<std::uint8_t> s4, d4;
        pixel::PixelRows s = rowsof(src, rgba), d = rowsof(out, rgba);
        if (src3) {
            s4 = widened(src);
            s = {s4.data(), s.width, s.height, static_cast<std::ptrdiff_t>(s.width) * 4, rgba};
        }
        if (out3) {
            d4 = widened(out);
            d = {d4.data(), d.width, d.height, static_cast<std::ptrdiff_t>(d.width) * 4, rgba};
        }
        pixel::blendrows(d, 0, 0, s, opacity, pixel::Blend{fn, flags}, threads);
        if (out3) {
            for (int y = 0; y < d.height; ++y) {
                auto* o = static_cast<std::uint8_t*>(out.mutable_data()) + static_cast<std::ptrdiff_t>(y) * out.strides(0);
                const std::uint8_t* p = d4.data() + static_cast<std::size_t>(y) * d.width * 4;
                for (int x = 0; x < d.width; ++x, o += 3, p += 4) {
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                }
            }
        }
    }
    return out;
}

// One ARGB pixel: a Python int 0..0xFFFFFFFF.
std::uint32_t argbfrom(const py::handle& o, const char* what) {
    return static_cast<std::uint32_t>(checkedint(o, what, 0, 0xFFFFFFFFll));
}

}  // namespace

void bindblend(py::module_& m) {
    m.def(
        "names",
        [] {
            std::vector<std::string> out;
            for (const auto& b : pixel::blendmodes()) out.push_back(shortname(b.name));
            return out;
        },
        "The 144 blend function names in library order (\"normal\" first), without the \"blend\" prefix,\n"
        "as `tessavo blend list` prints them.");
    m.def("composite", &composite, py::arg("src"), py::arg("dst"), py::arg("mode") = "normal", py::kw_only(),
          py::arg("opacity") = 255, py::arg("flags") = 15, py::arg("order") = "rgba", py::arg("out") = py::none(),
          py::arg("threads") = 1,
          R"(Composites src onto dst through the blend function `mode`; returns the result.

src, dst: uint8 arrays of shape (H, W, 4) or (H, W, 3) with the same H and W. Four
  channels are R,G,B,A (order="rgba", the default) or B,G,R,A (order="bgra"); three
  channels are R,G,B or B,G,R and count as opaque. Rows may be strided (a slice of a larger
  image), but the pixels of a row must be packed; anything else raises ValueError.
mode: a name from names(), with or without the "blend" prefix, any letter case.
opacity: scales the source alpha; 255 uses it as it is, 0 applies nothing, above 255
  strengthens it (capped at opaque); negative counts as 0.
flags: which channels take part, an int 0..15 (8 alpha, 4 red, 2 green, 1 blue; -1 = all)
  or letters from "argb". Alpha: the result alpha is the union of both; else dst's.
out: None (a new array) or an array shaped like dst to write into; out=dst composites in
  place. src may be the same memory as dst or out: it is read as it was before the call.
threads: 1 (default) composites on the calling thread; 0 uses one thread per core for
  large images, n up to 64 at most n threads. The result is the same either way.

The GIL is released while compositing. The result is bit for bit that of the C++ bulk
path (pixel::blendpixmap). Wrong types raise TypeError, wrong shapes or values ValueError,
each naming the argument.)");
    m.def(
        "pixel",
        [](const py::handle& src, const py::handle& dst, const py::handle& mode, const py::handle& opacity,
           const py::handle& flags) {
            const int op = static_cast<int>(checkedint(opacity, "opacity", -0x7FFFFFFF, 0x7FFFFFFF));
            return pixel::compositeargb(argbfrom(src, "src"), argbfrom(dst, "dst"), op,
                                        pixel::Blend{modefrom(mode), flagsfrom(flags)});
        },
        py::arg("src"), py::arg("dst"), py::arg("mode") = "normal", py::kw_only(), py::arg("opacity") = 255,
        py::arg("flags") = 15,
        "Composites one 0xAARRGGBB pixel onto another through `mode`; returns the 0xAARRGGBB result\n"
        "(as `tessavo blend pixel`). Arguments as composite().");
}

}  // namespace tessavo::python
