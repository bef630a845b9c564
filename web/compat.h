// Fills gaps of the web toolchain's C++ library (Debian's emscripten 3.1.6 ships a libc++
// without std::bit_cast and without the floating-point std::to_chars); included ahead of
// every C++ unit of the web build only. The stand-ins give the results the standard asks
// for, so the web build writes the same text and bits as the native one (the browser test
// compares traces line for line).
#pragma once
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
// The shortest digits of a finite positive double as "d.ddde+X" into out (at most size
// bytes with the NUL); returns the length. Defined in web/compat.cpp.
extern "C" int tessavo_web_shortest(double value, char* out, int size);

namespace std {
// The shortest form of a finite double that reads back to the same value: the fewest
// significant digits that round-trip (the correctly rounded ones, which are the nearest),
// written plain or as d.ddde+XX, whichever is shorter, plain on a tie (a whole number
// written plain has all its exact digits).
inline to_chars_result to_chars(char* first, char* last, double value) {
    char out[64];
    int len = 0;
    if (value != value || value - value != 0) {  // NaN, infinities: as printf writes them
        len = std::snprintf(out, sizeof out, "%g", value);
    } else if (value == 0) {
        len = std::snprintf(out, sizeof out, "%s", std::signbit(value) ? "-0" : "0");
    } else {
        // The fewest significant digits that read back to the value, the nearest of them on a
        // choice: what JavaScript's Number#toExponential() gives without an argument (the
        // same rule as the standard's to_chars), asked of the page's engine, which is much
        // faster than searching with printf and strtod (long double is software here).
        const bool negative = std::signbit(value);
        char sci[40];
        const int got = tessavo_web_shortest(std::fabs(value), sci, static_cast<int>(sizeof sci));
        char digits[24];
        int n = 0;
        const char* p = sci;
        for (; p < sci + got && *p != 'e' && n < 20; ++p)
            if (*p >= '0' && *p <= '9') digits[n++] = *p;
        digits[n] = '\0';
        int exponent = std::atoi(p + 1);  // value = d.ddd x 10^exponent
        while (n > 1 && digits[n - 1] == '0') --n;
        char plain[400];
        int m = 0;
        if (negative) plain[m++] = '-';
        if (exponent >= n - 1) {
            // A whole number: its exact digits, as printf's %.0f writes them (the same length
            // as the shortest digits padded with zeros, and the same value read back).
            m = std::snprintf(plain, sizeof plain, "%.0f", value);
        } else if (exponent >= 0) {
            for (int i = 0; i < n; ++i) {
                plain[m++] = digits[i];
                if (i == exponent) plain[m++] = '.';
            }
        } else {
            plain[m++] = '0';
            plain[m++] = '.';
            for (int i = 0; i < -exponent - 1; ++i) plain[m++] = '0';
            for (int i = 0; i < n; ++i) plain[m++] = digits[i];
        }
        char scientific[40];
        int k = 0;
        if (negative) scientific[k++] = '-';
        scientific[k++] = digits[0];
        if (n > 1) {
            scientific[k++] = '.';
            for (int i = 1; i < n; ++i) scientific[k++] = digits[i];
        }
        k += std::snprintf(scientific + k, sizeof scientific - k, "e%c%02d", exponent < 0 ? '-' : '+',
                           exponent < 0 ? -exponent : exponent);
        if (m <= k) {
            std::memcpy(out, plain, m);
            len = m;
        } else {
            std::memcpy(out, scientific, k);
            len = k;
        }
    }
    if (last - first < len) return {last, errc::value_too_large};
    std::memcpy(first, out, len);
    return {first + len, errc()};
}
}  // namespace std
#endif
