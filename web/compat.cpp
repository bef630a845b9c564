// The JavaScript half of compat.h's to_chars(double): the engine's shortest round-trip
// digits. Linked into every program of the web build.
#include <emscripten/emscripten.h>

// toExponential() without an argument gives as many digits as it takes to tell the value
// apart from every other double, and the nearest such digits: "d.ddde+X".
EM_JS(int, tessavo_web_shortest, (double value, char* out, int size), {
  const text = value.toExponential();
  stringToUTF8(text, out, size);
  return Math.min(text.length, size - 1);
});
