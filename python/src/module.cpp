// tessavo._tessavo: the compiled half of the tessavo package, one submodule per library.
// Library errors become Python exceptions carrying their messages: tessavo.Error (a
// RuntimeError) for the libraries' runtime failures (unreadable files, budgets exceeded,
// failed writes), ValueError for std::invalid_argument and script errors, MemoryError for
// std::bad_alloc (pybind11's own translation). Arguments are converted in args.cpp.
#include "bindings.h"

#include <game/play.h>
#include <io/error.h>
#include <io/stream.h>
#include <pixel/color.h>
#include <pixel/options.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <stdexcept>


namespace {

// The parameters of pybind11's signature line "name(a: T, b: T = 5, *, c: T = None) -> R" as
// a text signature "name(a, b=5, *, c=None)" (a method's self a plain first parameter, as
// pybind11 methods are builtins whose __self__ is not the instance): the form CPython reads from a builtin's
// docstring for inspect.signature() and help(). Empty when the line is not of that form.
std::string textsignature(const std::string& name, const std::string& line) {
    if (line.rfind(name + "(", 0) != 0) return {};
    std::vector<std::string> params;
    std::string current;
    int depth = 0;
    char quote = 0;
    std::size_t i = name.size() + 1;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            current += c;
            if (c == '\\' && i + 1 < line.size()) current += line[++i];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            params.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (i >= line.size()) return {};
    if (!current.empty()) params.push_back(current);
    std::string out = name + "(";
    for (std::size_t k = 0; k < params.size(); ++k) {
        std::string p = params[k];
        while (!p.empty() && p.front() == ' ') p.erase(p.begin());
        // "name: type = default" -> "name=default"; "*", "/", "*args", "**kwargs" as they are
        std::string pname = p, def;
        const auto eq = p.find(" = ");
        if (eq != std::string::npos) {
            pname = p.substr(0, eq);
            def = p.substr(eq + 3);
        }
        const auto colon = pname.find(':');
        if (colon != std::string::npos) pname = pname.substr(0, colon);
        // a default pybind11 could only show as an object's repr is no Python expression
        if (!def.empty() && def.front() == '<') return {};
        out += (k ? ", " : "") + pname + (def.empty() ? "" : "=" + def);
    }
    return out + ")";
}

// Gives every function and method of `scope` (a module or class) a text signature in its
// docstring, from the one pybind11 writes, so help() shows real parameters and
// inspect.signature() works. Dunder methods keep pybind11's form. pybind11 owns a function's
// docstring (it frees it with std::free when the function goes, at the latest when the
// interpreter ends), so the new one replaces it as a malloc'd copy and the old one is freed.
void addtextsignatures(const py::handle& scope, bool isclass) {
    const py::dict members(scope.attr("__dict__"));  // a copy: a class has a mappingproxy
    for (const auto& [key, value] : members) {
        const std::string name = py::str(key);
        if (name.rfind("__", 0) == 0) continue;
        PyObject* fn = value.ptr();
        if (PyInstanceMethod_Check(fn)) {
            fn = PyInstanceMethod_GET_FUNCTION(fn);
        } else if (py::isinstance(value, py::module_::import("builtins").attr("staticmethod"))) {
            fn = value.attr("__func__").ptr();
        } else if (isclass || !PyCFunction_Check(fn)) {
            if (!isclass && PyType_Check(fn) && py::hasattr(value, "__module__") &&
                std::string(py::str(value.attr("__module__"))).rfind("tessavo", 0) == 0)
                addtextsignatures(value, true);
            continue;
        }
        if (!PyCFunction_Check(fn)) continue;
        PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(fn)->m_ml;
        if (!def || !def->ml_doc) continue;
        const std::string doc = def->ml_doc;
        const auto end = doc.find('\n');
        const std::string first = doc.substr(0, end);
        if (first.find("(*args, **kwargs)") != std::string::npos) continue;  // overloads
        const std::string sig = textsignature(name, first);
        if (sig.empty()) continue;
        std::string rest = end == std::string::npos ? "" : doc.substr(end + 1);
        while (!rest.empty() && rest.front() == '\n') rest.erase(rest.begin());
        const std::string text = sig + "\n--\n\n" + rest;
        char* fresh = static_cast<char*>(std::malloc(text.size() + 1));
        if (!fresh) throw std::bad_alloc();
        std::memcpy(fresh, text.c_str(), text.size() + 1);
        std::free(const_cast<char*>(def->ml_doc));
        def->ml_doc = fresh;
    }
}

}  // namespace

PYBIND11_MODULE(_tessavo, m) {
    using namespace tessavo::python;
    m.doc() = "The compiled part of tessavo; import the submodules from the tessavo package.";
    // The built-in font and every other embedded file, reachable as "incbin::NAME".
    for (const auto& r : io::embeddedresources()) io::registerresource(r.name, r.bytes);

    static py::exception<io::RuntimeError> error(m, "Error", PyExc_RuntimeError);
    error.doc() = "A failure reported by the tessavo libraries (a file that cannot be read or written, a budget exceeded).";
    bindfileerrors(m, error);
    // Messages may quote arguments that are not valid UTF-8 (a lone surrogate passed through,
    // a path's raw bytes): they are decoded with such bytes escaped, never lost.
    static const auto raise = [](PyObject* type, const char* what) {
        const auto n = static_cast<Py_ssize_t>(std::strlen(what));
        // A lone surrogate passed through shows as \udcff; other stray bytes as \xff.
        PyObject* text = PyUnicode_DecodeUTF8(what, n, "surrogatepass");
        if (text) {
            PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
            Py_DECREF(text);
            text = bytes ? PyUnicode_FromEncodedObject(bytes, "utf-8", "strict") : nullptr;
            Py_XDECREF(bytes);
        }
        if (!text) {
            PyErr_Clear();
            text = PyUnicode_DecodeUTF8(what, n, "backslashreplace");
        }
        if (!text) return;  // the decoding's own error (MemoryError) stands
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    };
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const io::RuntimeError& e) {
            raise(error.ptr(), e.what());
        } catch (const game::ScriptError& e) {
            raise(PyExc_ValueError, e.what());
        } catch (const py::value_error& e) {
            raise(PyExc_ValueError, e.what());
        } catch (const py::type_error& e) {
            raise(PyExc_TypeError, e.what());
        } catch (const py::index_error& e) {
            raise(PyExc_IndexError, e.what());
        } catch (const py::key_error& e) {
            raise(PyExc_KeyError, e.what());
        } catch (const std::invalid_argument& e) {
            raise(PyExc_ValueError, e.what());
        }
    });

    // The submodules' summaries count the library's own tables.
    const std::string blenddoc =
        "Compositing numpy images through the " + std::to_string(pixel::blendnames().size()) + " blend functions.";
    const std::string colordoc = "Conversions between the " + std::to_string(std::size(pixel::kModels)) +
                                 " colour models (" + pixel::modelnames(", ") + ") on float32 arrays.";
    auto blend = m.def_submodule("blend", blenddoc.c_str());
    bindblend(blend);
    auto color = m.def_submodule("color", colordoc.c_str());
    bindcolor(color);
    auto factor = m.def_submodule("factor", "Prime factors, divisors and factor pairs of 64-bit integers.");
    bindfactor(factor);
    auto font = m.def_submodule("font", "Bitmap fonts: load, measure, render, import, save and export.");
    bindfont(font);
    auto game = m.def_submodule("game", "The brick game, stepped one frame at a time.");
    bindgame(game);
    auto env = m.def_submodule("env", "The game as a reinforcement-learning environment, single and vector.");
    bindenv(env);
    for (auto* sub : {&blend, &color, &factor, &font, &game, &env}) addtextsignatures(*sub, false);
}
