// rgbtolab and labtorgb against Little CMS's float sRGB <-> Lab transforms on a million
// pixels, in one run; prints Mpix/s for both and the ratio (ours / Little CMS's).
//
// Ours is measured both ways: the span forms converting the whole buffer in one call (as
// Little CMS's cmsDoTransform does, and against which the goal is set) and one colour
// array per call. The white points
// differ (D65 here, D50 for Little CMS's Lab), which does not change the work done.
#include <pixel/color.h>

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kPixels = 1 << 20;
constexpr int kReps = 5;

double besttime(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < kReps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

double mpix(double seconds) { return kPixels / seconds / 1e6; }

}  // namespace

int main() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> rgb(3 * kPixels), lab(3 * kPixels), back(3 * kPixels);
    for (float& v : rgb) v = unit(rng);

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE labprofile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM tolab = cmsCreateTransform(srgb, TYPE_RGB_FLT, labprofile, TYPE_Lab_FLT, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM torgb = cmsCreateTransform(labprofile, TYPE_Lab_FLT, srgb, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
    if (!tolab || !torgb) {
        std::fprintf(stderr, "Little CMS could not create the transforms\n");
        return 1;
    }

    float sink = 0;
    std::vector<pixel::Color> colours(kPixels), labs(kPixels), backs(kPixels);
    for (int i = 0; i < kPixels; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    const double bulk = mpix(besttime([&] { pixel::rgbtolab(colours, labs); }));
    const double bulkback = mpix(besttime([&] { pixel::labtorgb(labs, backs); }));
    for (int i = 0; i < kPixels; i += 4096) sink += backs[i][0];
    const double ours = mpix(besttime([&] {
        for (int i = 0; i < kPixels; ++i) {
            const pixel::Color c = pixel::rgbtolab({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
            lab[3 * i] = c[0], lab[3 * i + 1] = c[1], lab[3 * i + 2] = c[2];
        }
    }));
    const double oursback = mpix(besttime([&] {
        for (int i = 0; i < kPixels; ++i) {
            const pixel::Color c = pixel::labtorgb({lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]});
            back[3 * i] = c[0], back[3 * i + 1] = c[1], back[3 * i + 2] = c[2];
        }
    }));
    for (int i = 0; i < kPixels; i += 4096) sink += back[3 * i];
    const double theirs = mpix(besttime([&] { cmsDoTransform(tolab, rgb.data(), lab.data(), kPixels); }));
    const double theirsback = mpix(besttime([&] { cmsDoTransform(torgb, lab.data(), back.data(), kPixels); }));
    for (int i = 0; i < kPixels; i += 4096) sink += back[3 * i];

    std::printf("%d pixels, float sRGB <-> Lab, best of %d; Mpix/s\n", kPixels, kReps);
    std::printf("%-22s %10s   %-14s %10s   %7s  %s\n", "ours", "Mpix/s", "Little CMS", "Mpix/s", "ratio", "goal");
    auto row = [](const char* name, double a, const char* other, double b, bool goal) {
        const double ratio = a / b;
        std::printf("%-22s %10.2f   %-14s %10.2f   %6.2fx  %s\n", name, a, other, b, ratio,
                    goal ? (ratio >= 4 ? ">= 4x met" : "MISSED") : "-");
    };
    row("rgbtolab (many)", bulk, "sRGB -> Lab", theirs, true);
    row("labtorgb (many)", bulkback, "Lab -> sRGB", theirsback, true);
    row("rgbtolab (one by one)", ours, "sRGB -> Lab", theirs, false);
    row("labtorgb (one by one)", oursback, "Lab -> sRGB", theirsback, false);
    std::printf("(checksum %g)\n", static_cast<double>(sink));
    cmsDeleteTransform(tolab);
    cmsDeleteTransform(torgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labprofile);
    return 0;
}
