// Shared pieces of the Python bindings: one bind function per submodule, and the checks
// every function applies to the numpy arrays it is given, so that a bad argument raises
// TypeError or ValueError naming it rather than reaching the libraries.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>

namespace py = pybind11;

namespace tessavo::python {

void bindblend(py::module_& m);
void bindcolor(py::module_& m);
void bindfactor(py::module_& m);
void bindfont(py::module_& m);
void bindgame(py::module_& m);

// The Python type name of `o`, for messages ("list", "numpy.ndarray").
std::string typename_of(const py::handle& o);

// `o` as a numpy array of `dtype`, or TypeError naming `what`: "src must be a numpy array
// of uint8, not list" / "... not an array of float64".
py::array checkedarray(const py::handle& o, const char* what, const py::dtype& dtype, const char* dtypename);

// "(512, 512, 4)"
std::string shapetext(const py::array& a);

// A Python int as an int in lo..hi, or ValueError / TypeError naming `what`.
long long checkedint(const py::handle& o, const char* what, long long lo, long long hi);

}  // namespace tessavo::python
