// The estimates behind the bulk colour conversion hold their stated bounds: the curves'
// powers on every float of their domains (and on doubles between floats, where the
// inverse curve meets them), the quotients on divisors across their whole range. The
// conversion trusts these bounds to decide which floats are settled, so a bound that is too
// tight here would let a wrong bit through there.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "../../pixel/src/colorestimate.h"

using namespace pixel::colorcore;

namespace {

// Under the sanitizers (a Debug build many times slower) every 61st float.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kStride = 61;
#else
constexpr std::uint32_t kStride = 1;
#endif

struct Worst {
    double relative = 0;
    float at = 0;
    long count = 0;
};

// The largest relative difference between estimate and exact over the floats in (lo, hi].
template <class Estimate, class Exact>
Worst sweep(float lo, float hi, Estimate estimate, Exact exact) {
    Worst w;
    const std::uint32_t first = std::bit_cast<std::uint32_t>(std::nextafter(lo, hi));
    const std::uint32_t last = std::bit_cast<std::uint32_t>(hi);
    for (std::uint32_t bits = first; bits <= last; bits += kStride) {
        const float v = std::bit_cast<float>(bits);
        const double want = exact(v), got = estimate(v);
        const double relative = std::abs(got - want) / want;
        ++w.count;
        if (!(relative <= w.relative)) w.relative = relative, w.at = v;
    }
    return w;
}

struct Curve {
    const char* name;
    float lo;  // the domain is (lo, estimatelimit]
    double bound;
    double (*estimate)(double);
    double (*exact)(double);
};

const Curve kCurves[] = {
    {"sRGB linearisation", static_cast<float>(single(0.04045)), srgblinearbound, srgblinearestimate,
     [](double v) { return linear100(v); }},
    {"cube root", static_cast<float>(labe), cuberootbound, cuberootestimate, [](double v) { return power(v, third); }},
    {"sRGB curve", static_cast<float>(single(0.0031308)), srgbcurvebound, srgbcurveestimate,
     [](double v) { return power(v, single(1 / 2.4)); }},
};

class PowerEstimate : public ::testing::TestWithParam<Curve> {};

// Every float of the domain: 90 to 120 million values each.
TEST_P(PowerEstimate, EveryFloatOfTheDomainWithinTheBound) {
    const Curve& c = GetParam();
    const Worst w = sweep(c.lo, static_cast<float>(estimatelimit), c.estimate, c.exact);
    EXPECT_GT(w.count, 1000);
    EXPECT_LE(w.relative, c.bound) << c.name << " off by " << w.relative << " at " << w.at;
    // A bound is only a bound if the estimate is not the exact function: the sweep must see
    // a real, nonzero error (else the test would pass whatever the bound).
    EXPECT_GT(w.relative, 0.0) << c.name;
}

// Doubles between floats (the inverse curve's input is the matrix's double) and the ends of
// the domain.
TEST_P(PowerEstimate, DoublesAcrossTheDomainWithinTheBound) {
    const Curve& c = GetParam();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> logs(std::log(static_cast<double>(c.lo)), std::log(estimatelimit));
    double worst = 0, at = 0;
    auto check = [&](double v) {
        if (!(v > static_cast<double>(c.lo)) || v > estimatelimit) return;
        const double relative = std::abs(c.estimate(v) - c.exact(v)) / c.exact(v);
        if (!(relative <= worst)) worst = relative, at = v;
    };
    for (int i = 0; i < 2000000; ++i) check(std::exp(logs(rng)));
    check(std::nextafter(static_cast<double>(c.lo), 1.0));
    check(estimatelimit);
    EXPECT_LE(worst, c.bound) << c.name << " off by " << worst << " at " << at;
}

INSTANTIATE_TEST_SUITE_P(Curves, PowerEstimate, ::testing::ValuesIn(kCurves), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// The quotient's estimate against the division, for divisors over the whole usable range
// (and the float reciprocal's worst places: mantissas next to powers of two), numerators of
// both signs; outside the range it says so.
TEST(QuotientEstimate, WithinTheBoundWhereUsableAndRefusedElsewhere) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-100, 100), unit(-1, 1);
    double worst = 0;
    auto check = [&](double a, double b) {
        bool usable;
        const double q = quotientestimate(a, b, usable);
        ASSERT_TRUE(usable) << b;
        const double exact = a / b;
        if (exact == 0) {
            EXPECT_EQ(q, 0.0);
            return;
        }
        worst = std::max(worst, std::abs(q - exact) / std::abs(exact));
    };
    for (int i = 0; i < 4000000; ++i) {
        const double b = std::exp2(exponent(rng)) * (unit(rng) < 0 ? -1 : 1);
        check(unit(rng), b);
    }
    for (double m : {1.0, std::nextafter(1.0, 2.0), std::nextafter(2.0, 1.0), 1.5, 1.0000001192092896, 1.9999998807907104})
        for (double e : {-100.0, -30.0, 0.0, 1.0, 30.0, 99.0})
            for (double a : {1.0, -0.75, 3.0e-300, 0.999999999})
                check(a, m * std::exp2(e));
    EXPECT_LE(worst, quotientbound);
    EXPECT_GT(worst, 0.0);

    for (double b : {0.0, -0.0, 0x1p-101, -0x1p-101, 0x1p101, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e-320}) {
        bool usable = true;
        quotientestimate(1.0, b, usable);
        EXPECT_FALSE(usable) << b;
    }
}

}  // namespace
