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
        // The fewest significant digits that read back to the value: at each count the
        // correctly rounded digits, or, when the value lies near a tie, a neighbour of them.
        const bool negative = std::signbit(value);
        const double magnitude = std::fabs(value);
        unsigned long long mantissa = 0;
        int exponent = 0;
        for (int precision = 0; precision <= 17; ++precision) {
            char sci[40];
            std::snprintf(sci, sizeof sci, "%.*e", precision, magnitude);
            unsigned long long m = 0;
            const char* p = sci;
            for (; *p != 'e'; ++p)
                if (*p != '.') m = m * 10 + static_cast<unsigned long long>(*p - '0');
            const int e = std::atoi(p + 1);
            bool found = false;
            const long long deltas[] = {0, 1, -1};
            for (long long delta : deltas) {
                if (m == 0 && delta < 0) continue;
                char candidate[48];
                std::snprintf(candidate, sizeof candidate, "%llue%d", m + delta, e - precision);
                if (std::strtod(candidate, nullptr) == magnitude) {
                    mantissa = m + delta;
                    exponent = e - precision;  // value = mantissa x 10^exponent
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        char digits[24];
        int n = std::snprintf(digits, sizeof digits, "%llu", mantissa);
        exponent += n - 1;  // now value = d.ddd x 10^exponent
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
