// The error record shared by the npm package's module's units (module.cpp, fonts.cpp): a
// function that fails returns its failure value and leaves one sentence in tv_error(), its
// kind in tv_errorkind() (1: a value out of range or unusable, the JavaScript RangeError;
// 2: out of memory) and, when the library names the setting it refused, that name in
// tv_errorfield(). No exception leaves the module.
#pragma once
#include <exception>
#include <new>
#include <string>

namespace tessavo::js {

void clearerror();
void fail(int kind, std::string message, std::string field = {});
// Thrown after fail() has recorded the error, so that guarded() keeps that record.
struct Recorded {};

// Runs body; an exception becomes the error record and `failed` the result.
template <class T, class F>
T guarded(T failed, F&& body) {
    try {
        clearerror();
        return body();
    } catch (const Recorded&) {
    } catch (const std::bad_alloc&) {
        fail(2, "out of memory");
    } catch (const std::exception& e) {
        fail(1, e.what());
    } catch (...) {
        fail(1, "unknown failure");
    }
    return failed;
}

}  // namespace tessavo::js
