// The bulk compositing path against pixman on 1024 x 1024 ARGB images, operator by
// operator, in one run; prints Mpix/s for both and the ratio (ours / pixman's), and the
// rate of blendpixel called once per pixel.
//
// Each figure is the best of several timed composites of the whole image onto a fresh copy
// of the destination. Sources have random colours and alphas (premultiplied for pixman,
// as its a8r8g8b8 format requires); destinations are opaque.
#include <pixel/blend.h>
#include <pixel/composite.h>

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kReps = 9;

double besttime(const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < kReps; ++i) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

double mpix(double seconds) { return kSide * static_cast<double>(kSide) / seconds / 1e6; }

struct Pair {
    const char* ours;
    pixman_op_t op;
    const char* theirs;
    bool separable;
};

}  // namespace

int main() {
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::uint32_t> any;
    // Our pixmaps (R,G,B,A bytes, the system's own format) and pixman's a8r8g8b8 words.
    platform::Pixmap src(kSide, kSide), dst(kSide, kSide);
    std::vector<std::uint32_t> psrc(kSide * kSide), pdst(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t s = any(rng), d = any(rng) | 0xFF000000u;
            src.setargb(x, y, s);
            dst.setargb(x, y, d);
            const std::uint32_t a = s >> 24;
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            psrc[static_cast<std::size_t>(y) * kSide + x] =
                a << 24 | pre((s >> 16) & 0xFF) << 16 | pre((s >> 8) & 0xFF) << 8 | pre(s & 0xFF);
            pdst[static_cast<std::size_t>(y) * kSide + x] = d;
        }
    const platform::Pixmap dstcopy = dst;
    const std::vector<std::uint32_t> pdstcopy = pdst;
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, psrc.data(), kSide * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pdst.data(), kSide * 4);

    const Pair pairs[] = {
        {"normal", PIXMAN_OP_OVER, "OVER", false},
        {"multiply", PIXMAN_OP_MULTIPLY, "MULTIPLY", true},
        {"screen", PIXMAN_OP_SCREEN, "SCREEN", true},
        {"overlay", PIXMAN_OP_OVERLAY, "OVERLAY", true},
        {"darken", PIXMAN_OP_DARKEN, "DARKEN", true},
        {"lighten", PIXMAN_OP_LIGHTEN, "LIGHTEN", true},
        {"difference", PIXMAN_OP_DIFFERENCE, "DIFFERENCE", true},
        {"exclusion", PIXMAN_OP_EXCLUSION, "EXCLUSION", true},
        {"colordodge", PIXMAN_OP_COLOR_DODGE, "COLOR_DODGE", true},
        {"colorburn", PIXMAN_OP_COLOR_BURN, "COLOR_BURN", true},
        {"hardlight", PIXMAN_OP_HARD_LIGHT, "HARD_LIGHT", true},
        {"softlight", PIXMAN_OP_SOFT_LIGHT, "SOFT_LIGHT", true},
        {"hslhue", PIXMAN_OP_HSL_HUE, "HSL_HUE", false},
    };
    std::printf("1024 x 1024 ARGB, best of %d; Mpix/s\n", kReps);
    std::printf("%-12s %10s   %-12s %10s   %7s  %s\n", "ours", "Mpix/s", "pixman", "Mpix/s", "ratio", "goal");
    bool allmet = true;
    for (const Pair& p : pairs) {
        pixel::setblend(pixel::findblend(p.ours), 15);
        const double ours = mpix(besttime([&] { std::memcpy(dst.data(), dstcopy.data(), dstcopy.pitch() * static_cast<std::size_t>(kSide)); },
                                          [&] { pixel::blendpixmap(dst, 0, 0, src, 255); }));
        const double theirs = mpix(besttime([&] { pdst = pdstcopy; },
                                            [&] { pixman_image_composite32(p.op, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kSide, kSide); }));
        const double ratio = ours / theirs;
        const double goal = p.separable ? 1.0 : (p.op == PIXMAN_OP_OVER ? 0.5 : 0.0);
        const bool met = ratio >= goal;
        allmet = allmet && met;
        std::printf("%-12s %10.1f   %-12s %10.1f   %6.2fx  %s\n", p.ours, ours, p.theirs, theirs, ratio,
                    goal > 0 ? (met ? (goal == 1.0 ? ">= 1.0x met" : ">= 0.5x met") : "MISSED") : "-");
    }
    pixel::setblend(pixel::blendnormal, 15);
    // blendpixel, once per pixel, for the record.
    const double single = mpix(besttime([&] { std::memcpy(dst.data(), dstcopy.data(), dstcopy.pitch() * static_cast<std::size_t>(kSide)); },
                                        [&] {
                                            for (int y = 0; y < kSide; ++y)
                                                for (int x = 0; x < kSide; ++x) pixel::blendpixel(dst, x, y, src.getargb(x, y), 255);
                                        }));
    std::printf("%-12s %10.1f   (blendpixel per pixel, normal)\n", "normal", single);
    pixel::setblend(pixel::blendmultiply, 15);
    const double singlemul = mpix(besttime([&] { std::memcpy(dst.data(), dstcopy.data(), dstcopy.pitch() * static_cast<std::size_t>(kSide)); },
                                           [&] {
                                               for (int y = 0; y < kSide; ++y)
                                                   for (int x = 0; x < kSide; ++x) pixel::blendpixel(dst, x, y, src.getargb(x, y), 255);
                                           }));
    std::printf("%-12s %10.1f   (blendpixel per pixel, multiply)\n", "multiply", singlemul);
    pixel::setblend(pixel::blendnormal, 15);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    std::printf(allmet ? "all goals met\n" : "some goals missed\n");
    return 0;
}
