// Row conversions between pixel layouts: plain loops for any processor, and on x86-64 GCC
// builds an AVX2 form (32-byte shuffles, then 16-byte ones for the rest of the row) chosen
// through vectorlevel().
#include <pixel/rows.h>
#include <pixel/simd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vectorbuild.h"

#ifdef PIXEL_X86_VARIANTS
#include <immintrin.h>
#endif

namespace pixel {

namespace {

using Bytes = const std::uint8_t*;

constexpr std::array<RowConversionInfo, 7> table{{
    {RowConversion::widen, "widen", 3, 4},
    {RowConversion::narrow, "narrow", 4, 3},
    {RowConversion::argbtorgba, "argbtorgba", 4, 4},
    {RowConversion::xrgbtorgba, "xrgbtorgba", 4, 4},
    {RowConversion::rgbatoargb, "rgbatoargb", 4, 4},
    {RowConversion::premultiply, "premultiply", 4, 4},
    {RowConversion::unpremultiply, "unpremultiply", 4, 4},
}};

// --- plain loops, from pixel `x` on; each returns nothing and finishes the row ---

void widenplain(Bytes s, std::uint8_t* d, std::size_t x, std::size_t n) {
    for (s += 3 * x, d += 4 * x; x < n; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
}

void narrowplain(Bytes s, std::uint8_t* d, std::size_t x, std::size_t n) {
    for (s += 4 * x, d += 3 * x; x < n; ++x, s += 4, d += 3) {
        const std::uint8_t r = s[0], g = s[1], b = s[2];  // read before writing: out may be in
        d[0] = r;
        d[1] = g;
        d[2] = b;
    }
}

// ARGB words (native byte order) to R,G,B,A bytes; `alpha` is OR-ed into each word first.
void argbplain(Bytes s, std::uint8_t* d, std::size_t x, std::size_t n, std::uint32_t alpha) {
    for (s += 4 * x, d += 4 * x; x < n; ++x, s += 4, d += 4) {
        std::uint32_t p;
        std::memcpy(&p, s, 4);
        p |= alpha;
        d[0] = static_cast<std::uint8_t>(p >> 16);
        d[1] = static_cast<std::uint8_t>(p >> 8);
        d[2] = static_cast<std::uint8_t>(p);
        d[3] = static_cast<std::uint8_t>(p >> 24);
    }
}

void rgbaplain(Bytes s, std::uint8_t* d, std::size_t x, std::size_t n) {
    for (s += 4 * x, d += 4 * x; x < n; ++x, s += 4, d += 4) {
        const std::uint32_t p = std::uint32_t{s[3]} << 24 | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
        std::memcpy(d, &p, 4);
    }
}

// Colour bytes 0-2 scaled by byte 3 (alpha), rounded to nearest.
void premultiplyplain(Bytes s, std::uint8_t* d, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x, s += 4, d += 4) {
        const unsigned a = s[3];
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + 127) / 255);
        d[3] = static_cast<std::uint8_t>(a);
    }
}

// Colour bytes 0-2 divided by byte 3 (alpha), rounded to nearest and at most 255; alpha 0 and
// 255 leave the pixel as it is.
void unpremultiplyplain(Bytes s, std::uint8_t* d, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x, s += 4, d += 4) {
        const unsigned a = s[3];
        if (a == 0 || a == 255) {
            if (d != s) std::memcpy(d, s, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a));
        d[3] = static_cast<std::uint8_t>(a);
    }
}

#ifdef PIXEL_X86_VARIANTS
// The AVX2 forms; each converts the pixels it can without reaching outside the row and
// returns how many. Every block is loaded before it is stored and the output never runs
// ahead of the input, so narrowing and the four-to-four forms may work in place.

__attribute__((target("avx2"))) std::size_t widenavx2(Bytes s, std::uint8_t* d, std::size_t n) {
    // The dwords of 24 source bytes are spread so that each 128-bit lane holds its 12, then
    // each lane is shuffled into four pixels.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t x = 0;
    for (; x + 11 <= n; x += 8) {  // a 32-byte load of 8 pixels stays within the row's 3n bytes
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * x));
        const __m256i w = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_or_si256(w, alpha));
    }
    const __m128i order4 = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha4 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 6 <= n; x += 4)  // a 16-byte load of 4 pixels stays within the row
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), order4), alpha4));
    return x;
}

__attribute__((target("avx2"))) std::size_t narrowavx2(Bytes s, std::uint8_t* d, std::size_t n) {
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {  // 32 bytes in, exactly 24 out
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        const __m256i w = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, order), gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm256_castsi256_si128(w));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16), _mm256_extracti128_si256(w, 1));
    }
    const __m128i order4 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; x + 4 <= n; x += 4) {  // 16 bytes in, exactly 12 out
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x)), order4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x), v);
        const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(d + 3 * x + 8, &last, 4);
    }
    return x;
}

// Exchanges bytes 0 and 2 of every pixel (B,G,R,A <-> R,G,B,A: x86 is little-endian, so an
// ARGB word is the bytes B,G,R,A) and ORs `alpha` into each.
__attribute__((target("avx2"))) std::size_t swapavx2(Bytes s, std::uint8_t* d, std::size_t n, std::uint32_t alpha) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i a = _mm256_set1_epi32(static_cast<int>(alpha));
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_or_si256(_mm256_shuffle_epi8(v, order), a));
    }
    const __m128i order4 = _mm256_castsi256_si128(order);
    const __m128i a4 = _mm256_castsi256_si128(a);
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_or_si128(_mm_shuffle_epi8(v, order4), a4));
    }
    return x;
}
#endif

}  // namespace

std::span<const RowConversionInfo> rowconversions() { return table; }

const RowConversionInfo& rowconversioninfo(RowConversion conversion) {
    for (const auto& entry : table)
        if (entry.conversion == conversion) return entry;
    throw std::invalid_argument("unknown row conversion " + std::to_string(static_cast<int>(conversion)));
}

void convertrow(RowConversion conversion, const void* in, void* out, std::size_t count) {
    const RowConversionInfo& info = rowconversioninfo(conversion);
    if (count == 0) return;
    if (in == nullptr || out == nullptr)
        throw std::invalid_argument("convertrow " + std::string(info.name) + ": missing pixel data");
    const auto* s = static_cast<Bytes>(in);
    auto* d = static_cast<std::uint8_t*>(out);
    std::size_t x = 0;
#ifdef PIXEL_X86_VARIANTS
    const bool avx2 = vectorlevel() != VectorLevel::baseline;
#endif
    switch (conversion) {
    case RowConversion::widen:
#ifdef PIXEL_X86_VARIANTS
        if (avx2) x = widenavx2(s, d, count);
#endif
        widenplain(s, d, x, count);
        return;
    case RowConversion::narrow:
#ifdef PIXEL_X86_VARIANTS
        if (avx2) x = narrowavx2(s, d, count);
#endif
        narrowplain(s, d, x, count);
        return;
    case RowConversion::argbtorgba:
    case RowConversion::xrgbtorgba: {
        const std::uint32_t alpha = conversion == RowConversion::xrgbtorgba ? 0xFF000000u : 0;
#ifdef PIXEL_X86_VARIANTS
        if (avx2) x = swapavx2(s, d, count, alpha);
#endif
        argbplain(s, d, x, count, alpha);
        return;
    }
    case RowConversion::rgbatoargb:
#ifdef PIXEL_X86_VARIANTS
        if (avx2) x = swapavx2(s, d, count, 0);
#endif
        rgbaplain(s, d, x, count);
        return;
    case RowConversion::premultiply:
        premultiplyplain(s, d, count);
        return;
    case RowConversion::unpremultiply:
        unpremultiplyplain(s, d, count);
        return;
    }
}

}  // namespace pixel
