/*
 * Checks conversions between float RGB, nominally 0..1, and other colour models, bytes, ints and
 * packed pixels. Known colours and edge cases come first, then round trips within a tolerance per
 * model. The later tests demand exact results: the span forms must equal the single-colour calls
 * at several vector levels, and the curves and the byte-to-XYZ shortcut must equal reference
 * computations. The vector level is state outside the tests, so the span test restores it after
 * each pass.
 */
#include <pixel/color.h>
#include <pixel/simd.h>

#include <gtest/gtest.h>

#include "../../pixel/src/colormath.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace pixel;

namespace {

// A tolerance of 0 demands equal values. A NaN in got fails at any tolerance, because comparisons
// with NaN are false.
void expectnear(const Color& got, const Color& want, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " component " << i;
}

}  // namespace

TEST(Color, HueModelsOfKnownColours) {
    expectnear(rgbtohsl({1, 0, 0}), {0, 1, 0.5f}, 1e-7, "hsl red");
    expectnear(rgbtohsl({0.3f, 0.3f, 0.3f}), {0, 0, 0.3f}, 1e-7, "hsl grey");
    // Hue is a fraction of a turn. With red largest it is (0 - 0.5) / 6 = -1/12, wrapped to 11/12.
    EXPECT_NEAR(rgbtohsl({1, 0, 0.5f})[0], 11.0 / 12, 1e-6);
    expectnear(rgbtohsl({0, 1, 0}), {1.0f / 3, 1, 0.5f}, 1e-7, "hsl green");
    // Max plus min is 1.1, above 1, so saturation is 0.7 / (2 - 1.1) = 0.778 rather than 0.7 /
    // 1.1.
    expectnear(rgbtohsl({0.2f, 0.4f, 0.9f}), {0.6190476f, 0.7777778f, 0.55f}, 1e-6, "hsl light branch");
    expectnear(rgbtohsv({0, 0, 0}), {0, 0, 0}, 0, "hsv black");
    expectnear(rgbtohsv({0, 0, 1}), {2.0f / 3, 1, 1}, 1e-7, "hsv blue");
    expectnear(rgbtohcy({1, 0, 0.5f}), {11.0f / 12, 1, 0.355f}, 1e-6, "hcy");
    expectnear(hcytorgb(rgbtohcy({1, 0, 0.5f})), {1, 0, 0.5f}, 1e-6, "hcy back");
}

TEST(Color, HueEdgeCases) {
    // hue 1 is hue 0; hue -0.5 truncates to sextant -3 and gives black; a hue just below 0
    // uses the first sextant with a negative fraction.
    expectnear(hsvtorgb({1, 1, 1}), hsvtorgb({0, 1, 1}), 0, "hsv hue 1");
    expectnear(hsvtorgb({-0.5f, 1, 1}), {0, 0, 0}, 0, "hsv hue -0.5");
    // -0.05 * 6 = -0.3 truncates to sextant 0 and leaves the fraction -0.3, which appears
    // unclamped in green.
    expectnear(hsvtorgb({-0.05f, 1, 1}), {1, -0.3f, 0}, 1e-6, "hsv hue -0.05");
    expectnear(hcytorgb({1.5f, 0.5f, 0.4f}), {0.4f, 0.4f, 0.4f}, 1e-7, "hcy hue outside");
    expectnear(hcytorgb({-0.1f, 0.5f, 0.4f}), {0.4f, 0.4f, 0.4f}, 1e-7, "hcy negative hue");
    // huetorgb wraps only values outside 0..1.
    EXPECT_DOUBLE_EQ(huetorgb(0.2, 0.8, 0), 0.2);
    EXPECT_DOUBLE_EQ(huetorgb(0.2, 0.8, 1), 0.2);
    // Both -0.9 and 1.1 wrap to 0.1, on the rising edge: 0.2 + 0.36 = 0.56.
    EXPECT_NEAR(huetorgb(0.2, 0.8, -0.9), 0.2 + 0.6 * 6 * 0.1, 1e-12);
    EXPECT_NEAR(huetorgb(0.2, 0.8, 1.1), 0.2 + 0.6 * 6 * 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(huetorgb(0.2, 0.8, 0.3), 0.8);
    EXPECT_NEAR(huetorgb(0.2, 0.8, 0.6), 0.2 + 0.6 * (2.0 / 3 - 0.6) * 6, 1e-6);
    EXPECT_DOUBLE_EQ(huetorgb(0.2, 0.8, 0.9), 0.2);
    expectnear(hsltorgb({0.7f, 0, 0.25f}), {0.25f, 0.25f, 0.25f}, 0, "hsl grey");
}

TEST(Color, CieModels) {
    const Color white = rgbtoxyz({1, 1, 1});
    EXPECT_NEAR(white[0], 1.00003, 2e-5);
    EXPECT_NEAR(white[1], 1.0, 1e-6);
    EXPECT_NEAR(white[2], 1.00016, 2e-5);
    // White's XYZ is close to 1 in each component, so a* and b*, being differences, nearly cancel.
    const Color lab = rgbtolab({1, 1, 1});
    EXPECT_NEAR(lab[0], 100, 1e-4);
    EXPECT_NEAR(lab[1], 0, 0.02);
    EXPECT_NEAR(lab[2], 0, 0.02);
    expectnear(rgbtolab({0, 0, 0}), {0, 0, 0}, 1e-5, "lab black");
    // sRGB red is L* 53.24, a* 80.09, b* 67.20.
    expectnear(rgbtolab({1, 0, 0}), {53.24f, 80.09f, 67.20f}, 0.05, "lab red");
    // Out of gamut: nothing clamps.
    const Color wild = xyztorgb({0.1f, 0.8f, 0.1f});
    EXPECT_LT(wild[0], 0);
    EXPECT_GT(wild[1], 1);
}

TEST(Color, PrintModels) {
    // Black has its own answer because dividing by 1 - k would be 0 / 0.
    EXPECT_EQ(rgbtocmyk({0, 0, 0}), (Color4{0, 0, 0, 1}));
    EXPECT_EQ(rgbtocmyk({1, 1, 1}), (Color4{0, 0, 0, 0}));
    // k = 1 - 0.6 = 0.4, then cyan is (1 - 0.2 - 0.4) / 0.6 = 0.667 and magenta (1 - 0.4 - 0.4) /
    // 0.6 = 0.333.
    const Color4 k = rgbtocmyk({0.2f, 0.4f, 0.6f});
    EXPECT_NEAR(k[0], 0.6667, 1e-4);
    EXPECT_NEAR(k[1], 0.3333, 1e-4);
    EXPECT_NEAR(k[2], 0, 1e-7);
    EXPECT_NEAR(k[3], 0.4, 1e-6);
    expectnear(rgbtocmy({0.25f, 0.5f, 1}), {0.75f, 0.5f, 0}, 0, "cmy");
    expectnear(rgbtoyuv({0, 0, 0}), {-1, 0, 0}, 1e-7, "yuv black");
    EXPECT_NEAR(rgbtoyuv({1, 1, 1})[0], 1, 1e-6);
    expectnear(rgbtoyiq({1, 1, 1}), {1, 0, 0}, 3e-4, "yiq white");  // rows sum to zero to 3e-4
}

// Every model round-trips random colours within float precision.
TEST(Color, RoundTrips) {
    struct Trip {
        const char* name;
        // Lab needs lambdas in the table: rgbtolab and labtorgb also have span overloads, and an
        // overloaded name cannot initialise a std::function.
        std::function<Color(const Color&)> there, back;
        double tolerance;
    } trips[] = {
        {"hsl", rgbtohsl, hsltorgb, 2e-6},
        {"hsv", rgbtohsv, hsvtorgb, 2e-6},
        {"hcy", rgbtohcy, hcytorgb, 2e-6},
        {"xyz", rgbtoxyz, xyztorgb, 4e-4},  // the two matrices are four-digit inverses
        {"lab", [](const Color& c) { return rgbtolab(c); }, [](const Color& c) { return labtorgb(c); }, 4e-4},
        {"cmy", rgbtocmy, cmytorgb, 1e-7},
        {"yiq", rgbtoyiq, yiqtorgb, 1e-3},
        {"yuv", rgbtoyuv, yuvtorgb, 2e-3},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int n = 0; n < 2000; ++n) {
        const Color c{unit(rng), unit(rng), unit(rng)};
        for (const auto& t : trips) expectnear(t.back(t.there(c)), c, t.tolerance, t.name);
        // Kept out of the table because its middle form is a Color4, not a Color.
        expectnear(cmyktorgb(rgbtocmyk(c)), c, 1e-6, "cmyk");
    }
    Color same{0.1f, 0.2f, 0.3f};
    const Color copy = same;
    (void)rgbtolab(same);
    (void)hsltorgb(rgbtohsl(same));
    EXPECT_EQ(same, copy);
}

TEST(Color, IntegerAndPixelConversions) {
    // Clamps, then truncates: 0.5 * 255 = 127.5 becomes 0x7F. Red sits in bits 16 to 23 and the
    // top byte is 0.
    EXPECT_EQ(colortopixel({1.5f, -0.5f, 0.5f}), 0x00FF007F);
    EXPECT_EQ(colortopixel({NAN, 1, 0}), 0x0000FF00);
    // Bytes wrap instead of clamping: 1.2 gives 306 - 256 = 50, and -0.1 gives -25, which is 231
    // modulo 256. The int form on the next line keeps 306 and -25.
    EXPECT_EQ(colortobytes({1.2f, -0.1f, 0}), (std::array<std::uint8_t, 3>{50, 231, 0}));
    EXPECT_EQ(colortoints({1.2f, -0.1f, 0.5f}), (std::array<int, 3>{306, -25, 127}));
    EXPECT_EQ(componenttoint({-2, 0, 0}), -510);
    EXPECT_EQ(colorfromints(255, 0, 51), (Color{1, 0, 0.2f}));
    // The top byte, 0x12, is ignored.
    EXPECT_EQ(colorfrompixel(0x12FF0033), (Color{1, 0, 0.2f}));
    // NaN gives 0 and huge values stop at the int limits, where a plain cast would be undefined
    // behaviour.
    EXPECT_EQ(truncint(NAN), 0);
    EXPECT_EQ(truncint(1e20), 2147483647);
    EXPECT_EQ(truncint(-1e20), -2147483647 - 1);
    EXPECT_EQ(truncint(-2.9), -2);
    Color c{1.5f, -0.25f, NAN};
    clampcolor(c);
    // NaN never equals itself, so the comparison also proves that the clamp replaced it with 0.
    EXPECT_EQ(c, (Color{1, 0, 0}));
}

// The span forms give exactly the one-colour results, for ordinary colours and for inputs
// that leave the usual ranges (negative, huge, NaN, infinite), and convert only as many
// colours as both spans hold.
TEST(Color, ManyAtOnceEqualsOneByOne) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0, 1), wide(-2, 3), labl(-10, 110), labab(-150, 150);
    std::vector<Color> rgb, lab;
    for (int i = 0; i < 3000; ++i) {
        rgb.push_back({unit(rng), unit(rng), unit(rng)});
        lab.push_back({labl(rng), labab(rng), labab(rng)});
    }
    for (int i = 0; i < 200; ++i) {
        rgb.push_back({wide(rng), wide(rng), wide(rng)});
        lab.push_back({labl(rng) * 10, labab(rng) * 10, labab(rng)});
    }
    // Signed zeros, a subnormal, infinities and the thresholds of the sRGB curves. With the 121
    // pairs, each list holds 3321 colours, an odd count, so batches of any even width leave a
    // remainder to handle.
    const float odd[] = {0, -0.0f, 1, 0.04045f, 0.0031308f, 1e-40f, 1e30f, -1e30f, NAN, INFINITY, -INFINITY};
    for (float a : odd)
        for (float b : odd) {
            rgb.push_back({a, b, 0.5f});
            lab.push_back({a, b, a});
        }
    for (VectorLevel level : {VectorLevel::avx512, VectorLevel::avx2, VectorLevel::baseline}) {
    // A failed ASSERT returns from the test at once, so only a destructor is sure to run;
    // otherwise later tests would inherit the cap.
    struct Cap {  // lifted again however the iteration ends
        explicit Cap(VectorLevel l) { capvector(l); }
        ~Cap() { capvector(VectorLevel::avx512); }
    } cap(level);
    std::vector<Color> out(rgb.size());
    ASSERT_EQ(rgbtolab(rgb, out), rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const Color one = rgbtolab(rgb[i]);
        // Comparing bytes tells -0 from 0, which == would not. NaNs match whatever their bits.
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(std::memcmp(&out[i][c], &one[c], sizeof(float)) == 0 || (std::isnan(out[i][c]) && std::isnan(one[c])))
                << "rgbtolab colour " << i << " component " << c << ": " << out[i][c] << " vs " << one[c];
    }
    // out was sized for rgb and fits here because both lists grow in step.
    ASSERT_EQ(labtorgb(lab, out), lab.size());
    for (std::size_t i = 0; i < lab.size(); ++i) {
        const Color one = labtorgb(lab[i]);
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(std::memcmp(&out[i][c], &one[c], sizeof(float)) == 0 || (std::isnan(out[i][c]) && std::isnan(one[c])))
                << "labtorgb colour " << i << " component " << c << ": " << out[i][c] << " vs " << one[c];
    }
    std::vector<Color> small(5, Color{7, 7, 7});
    // The shorter span sets the count: five slots for 3321 colours here, then two inputs for five
    // slots below.
    EXPECT_EQ(rgbtolab(rgb, small), 5u);
    EXPECT_EQ(small[4], rgbtolab(rgb[4]));
    EXPECT_EQ(labtorgb(std::span<const Color>(lab.data(), 2), small), 2u);
    EXPECT_EQ(small[2], rgbtolab(rgb[2]));  // untouched beyond the input
    }
}

// The curves agree with the power function of the C library on every 8-bit channel value,
// the values the component blend functions convert.
TEST(Color, CurvesMatchTheLibraryPowerOnChannelValues) {
    // Rounds a constant to float and widens it again. The checks below are exact, so constants
    // kept in full double precision could change the last bit.
    auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    for (int k = 0; k < 256; ++k) {
        const Color grey = colorfromints(k, k, k);
        const double v = grey[0];
        // The factor 100 is divided out again in the next statement. Cancelling the two could
        // round differently and break the exact match.
        const double linear =
            (v > single(0.04045) ? std::pow((v + single(0.055)) / single(1.055), single(2.4)) : v / single(12.92)) * 100;
        const float y = static_cast<float>((single(0.2126) * linear + single(0.7152) * linear + single(0.0722) * linear) / 100);
        ASSERT_EQ(rgbtoxyz(grey)[1], y) << k;
        const double t = y;
        // Above the threshold the cube root applies, below it a straight line. At t = 0 the line
        // gives 16 / 116, so L* = 116 * 16 / 116 - 16 is about 0.
        const double f = t > single(0.008856) ? std::pow(t, single(1.0 / 3)) : single(7.787) * t + single(16.0 / 116);
        ASSERT_EQ(rgbtolab(grey)[0], static_cast<float>(116 * f - 16)) << k;
    }
}

// The XYZ of an 8-bit colour by products with the white point's reciprocals (the form the
// bulk compositing path uses) is rgbtoxyz's, to the bit, for every one of the 2^24 colours.
TEST(Color, XyzOfEveryEightBitColourMatchesTheConversion) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const Color want = rgbtoxyz(colorfromints(r, g, b));
                const colorcore::Xyz got = colorcore::xyzofbytes(r, g, b);
                // A plain test keeps the gtest macro out of the 16.7 million passes that agree;
                // FAIL ends the sweep at the first colour that differs.
                if (got.x != want[0] || got.y != want[1] || got.z != want[2])
                    FAIL() << r << "," << g << "," << b << ": " << got.x << " " << got.y << " " << got.z;
            }
}
