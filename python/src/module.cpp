// tessavo._tessavo: the compiled half of the tessavo package, one submodule per library.
// Library errors become Python exceptions carrying their messages: tessavo.Error (a
// RuntimeError) for the libraries' runtime failures (unreadable files, budgets exceeded,
// failed writes), ValueError for std::invalid_argument and script errors.
#include "bindings.h"

#include <game/play.h>
#include <io/error.h>
#include <io/stream.h>

namespace tessavo::python {

std::string typename_of(const py::handle& o) {
    const py::handle type = py::type::handle_of(o);
    const std::string module = py::str(type.attr("__module__"));
    const std::string name = py::str(type.attr("__qualname__"));
    return module == "builtins" ? name : module + "." + name;
}

py::array checkedarray(const py::handle& o, const char* what, const py::dtype& dtype, const char* dtypename) {
    if (!py::isinstance<py::array>(o))
        throw py::type_error(std::string(what) + " must be a numpy array of " + dtypename + ", not " + typename_of(o));
    auto a = py::reinterpret_borrow<py::array>(o);
    if (!a.dtype().is(dtype) && !a.dtype().equal(dtype))
        throw py::type_error(std::string(what) + " must be an array of " + dtypename + ", not of " +
                             std::string(py::str(a.dtype())));
    return a;
}

std::string shapetext(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    if (a.ndim() == 1) s += ",";
    return s + ")";
}

long long checkedint(const py::handle& o, const char* what, long long lo, long long hi) {
    if (!py::isinstance<py::int_>(o) || py::isinstance<py::bool_>(o))
        throw py::type_error(std::string(what) + " must be an int, not " + typename_of(o));
    const py::int_ v = py::reinterpret_borrow<py::int_>(o);
    if (v < py::int_(lo) || v > py::int_(hi))
        throw py::value_error(std::string(what) + " must be in " + std::to_string(lo) + ".." + std::to_string(hi) +
                              ", not " + std::string(py::str(o)));
    return v.cast<long long>();
}

}  // namespace tessavo::python

PYBIND11_MODULE(_tessavo, m) {
    using namespace tessavo::python;
    m.doc() = "The compiled part of tessavo; import the submodules from the tessavo package.";
    // The built-in font and every other embedded file, reachable as "incbin::NAME".
    for (const auto& r : io::embeddedresources()) io::registerresource(r.name, r.bytes);

    static py::exception<io::RuntimeError> error(m, "Error", PyExc_RuntimeError);
    error.doc() = "A failure reported by the tessavo libraries (a file that cannot be read or written, a budget exceeded).";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const io::RuntimeError& e) {
            error(e.what());
        } catch (const game::ScriptError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    auto blend = m.def_submodule("blend", "Compositing numpy images through the 144 blend functions.");
    bindblend(blend);
    auto color = m.def_submodule("color", "Conversions between ten colour models on float32 arrays.");
    bindcolor(color);
    auto factor = m.def_submodule("factor", "Prime factors, divisors and factor pairs of 64-bit integers.");
    bindfactor(factor);
    auto font = m.def_submodule("font", "Bitmap fonts: load, measure, render, import, save and export.");
    bindfont(font);
    auto game = m.def_submodule("game", "The brick game, stepped one frame at a time.");
    bindgame(game);
}
