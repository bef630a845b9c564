// The layer model (pixel/layers.h) against pixman on every operation both have: the
// Porter-Duff operators (pixman's ADD is lighter) and the PDF blend modes (separable and
// HSL), composited with source-over as pixman does. Premultiplied B,G,R,A pixels (pixman's
// a8r8g8b8), random colours and alphas on both sides (a sixth of the alphas 0, a sixth
// 255), 2048 x 2048 by default.
//
// Each row: ours on one thread and on every core, pixman (one thread), the ratio of ours on
// one thread to pixman, and the largest difference of any channel between the two results
// (pixman rounds its own way; ours is the exactly rounded value). The three are timed in
// turn, one run of each per repetition, and the medians compared, so all see the same load.
//
//   bench_layers_vs_pixman [--side N] [--reps N] [--write FILE | --block]
//   bench_layers_vs_pixman --ours NAME [--side N] [--reps N]
// --ours times only ours on one thread, for one canvas globalCompositeOperation NAME (a
// blend mode with source-over, or an operator with normal) on straight R,G,B,A pairs (as
// canvas ImageData holds them), and prints "NAME MPIX"; bench/layers_vs_canvas.mjs calls it.
// --write replaces the block between <!-- bench:compositing-standard --> and
// <!-- /bench:compositing-standard --> in FILE (docs/performance.md) with the table; --block
// prints only that block's Markdown on standard output (each row goes to standard error as it
// is measured), for scripts/bench.sh.
#include <pixel/layers.h>
#include <pixel/options.h>

#include <io/output.h>

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int reps = 3;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timed(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Row {
    const char* name;  // the CSS or canvas name
    pixman_op_t op;
    bool mode;  // a blend mode (with source-over) rather than an operator
};

const Row kRows[] = {
    {"clear", PIXMAN_OP_CLEAR, false},
    {"copy", PIXMAN_OP_SRC, false},
    {"destination", PIXMAN_OP_DST, false},
    {"source-over", PIXMAN_OP_OVER, false},
    {"destination-over", PIXMAN_OP_OVER_REVERSE, false},
    {"source-in", PIXMAN_OP_IN, false},
    {"destination-in", PIXMAN_OP_IN_REVERSE, false},
    {"source-out", PIXMAN_OP_OUT, false},
    {"destination-out", PIXMAN_OP_OUT_REVERSE, false},
    {"source-atop", PIXMAN_OP_ATOP, false},
    {"destination-atop", PIXMAN_OP_ATOP_REVERSE, false},
    {"xor", PIXMAN_OP_XOR, false},
    {"lighter", PIXMAN_OP_ADD, false},
    {"multiply", PIXMAN_OP_MULTIPLY, true},
    {"screen", PIXMAN_OP_SCREEN, true},
    {"overlay", PIXMAN_OP_OVERLAY, true},
    {"darken", PIXMAN_OP_DARKEN, true},
    {"lighten", PIXMAN_OP_LIGHTEN, true},
    {"color-dodge", PIXMAN_OP_COLOR_DODGE, true},
    {"color-burn", PIXMAN_OP_COLOR_BURN, true},
    {"hard-light", PIXMAN_OP_HARD_LIGHT, true},
    {"soft-light", PIXMAN_OP_SOFT_LIGHT, true},
    {"difference", PIXMAN_OP_DIFFERENCE, true},
    {"exclusion", PIXMAN_OP_EXCLUSION, true},
    {"hue", PIXMAN_OP_HSL_HUE, true},
    {"saturation", PIXMAN_OP_HSL_SATURATION, true},
    {"color", PIXMAN_OP_HSL_COLOR, true},
    {"luminosity", PIXMAN_OP_HSL_LUMINOSITY, true},
};

std::vector<std::uint32_t> randompremultiplied(std::size_t n, std::mt19937& rng) {
    std::vector<std::uint32_t> v(n);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 5);
    for (auto& p : v) {
        const int choice = pick(rng);
        const int a = choice == 0 ? 0 : choice == 1 ? 255 : byte(rng);
        std::uint32_t w = static_cast<std::uint32_t>(a) << 24;
        for (int k = 0; k < 3; ++k) w |= static_cast<std::uint32_t>(a ? byte(rng) % (a + 1) : 0) << (8 * k);
        p = w;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    int side = 2048;
    std::string write, oursonly;
    bool blockonly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--side" && i + 1 < argc) {
            side = std::atoi(argv[++i]);
        } else if (a == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--write" && i + 1 < argc) {
            write = argv[++i];
        } else if (a == "--block") {
            blockonly = true;
        } else if (a == "--ours" && i + 1 < argc) {
            oursonly = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_layers_vs_pixman [--side N] [--reps N] [--write FILE | --block]\n");
            return 2;
        }
    }
    if (side < 16 || side > 8192) {
        std::fprintf(stderr, "bench_layers_vs_pixman: --side must be 16..8192\n");
        return 2;
    }
    const std::size_t n = static_cast<std::size_t>(side) * side;
    std::mt19937 rng(35);
    if (!oursonly.empty()) {
        pixel::Layering how;
        try {
            how.op = pixel::layeroperatorbyname(oursonly);
        } catch (const pixel::OptionError&) {
            try {
                how = pixel::layermodebyname(oursonly);
            } catch (const pixel::OptionError& e) {
                std::fprintf(stderr, "bench_layers_vs_pixman: %s\n", e.what());
                return 2;
            }
        }
        std::vector<std::uint32_t> s(n), d(n), work(n);
        std::uniform_int_distribution<std::uint32_t> any;
        for (std::size_t i = 0; i < n; ++i) s[i] = any(rng), d[i] = any(rng);
        const pixel::PixelRows from{reinterpret_cast<std::uint8_t*>(s.data()), side, side, side * 4, true};
        std::vector<double> t;
        for (int r = 0; r < reps; ++r)
            t.push_back(timed([&] { work = d; },
                              [&] {
                                  pixel::compositelayerrows({reinterpret_cast<std::uint8_t*>(work.data()), side, side, side * 4, true},
                                                            0, 0, from, how, 1);
                              }));
        std::printf("%s %.1f\n", oursonly.c_str(), n / median(t) / 1e6);
        return 0;
    }
    const std::vector<std::uint32_t> src = randompremultiplied(n, rng), dst = randompremultiplied(n, rng);
    std::vector<std::uint32_t> ours(n), oursmt(n), theirs(n);
    const int stride = side * 4;
    pixman_image_t* psrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, const_cast<std::uint32_t*>(src.data()), stride);
    pixman_image_t* pdst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, theirs.data(), stride);

    std::ostringstream table;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    table << "Layer compositing (`bench_layers_vs_pixman`, " << side << " x " << side
          << " premultiplied B,G,R,A pairs with transparency, median of " << reps
          << " runs timed in turn with pixman's on a machine shared with other builds; " << cores << " cores):\n\n";
    table << "| operation | ours, 1 thread (Mpix/s) | ours, all cores (Mpix/s) | pixman (Mpix/s) | ours 1 thread / pixman | largest difference from pixman |\n";
    table << "|---|---|---|---|---|---|\n";
    for (const Row& row : kRows) {
        pixel::Layering how;
        if (row.mode)
            how = pixel::layermodebyname(row.name);
        else
            how.op = pixel::layeroperatorbyname(row.name);
        how.premultiplied = true;
        auto rows = [&](std::vector<std::uint32_t>& d) {
            return pixel::PixelRows{reinterpret_cast<std::uint8_t*>(d.data()), side, side, stride, false};
        };
        const pixel::PixelRows from{reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(src.data())), side, side,
                                    stride, false};
        std::vector<double> t1, tn, tp;
        for (int r = 0; r < reps; ++r) {
            t1.push_back(timed([&] { ours = dst; }, [&] { pixel::compositelayerrows(rows(ours), 0, 0, from, how, 1); }));
            tn.push_back(timed([&] { oursmt = dst; }, [&] { pixel::compositelayerrows(rows(oursmt), 0, 0, from, how, 0); }));
            tp.push_back(timed([&] { theirs = dst; },
                               [&] { pixman_image_composite32(row.op, psrc, nullptr, pdst, 0, 0, 0, 0, 0, 0, side, side); }));
        }
        int worst = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 32; k += 8)
                worst = std::max(worst, std::abs(static_cast<int>(ours[i] >> k & 0xFF) - static_cast<int>(theirs[i] >> k & 0xFF)));
        if (ours != oursmt) {
            std::fprintf(stderr, "bench_layers_vs_pixman: %s differs between one thread and all cores\n", row.name);
            return 1;
        }
        const double m1 = n / median(t1) / 1e6, mn = n / median(tn) / 1e6, mp = n / median(tp) / 1e6;
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.0f | %.0f | %.0f | %.2f | %d |\n", row.name, m1, mn, mp, m1 / mp, worst);
        table << line;
        std::fputs(line, blockonly ? stderr : stdout);
        std::fflush(blockonly ? stderr : stdout);
    }
    pixman_image_unref(psrc);
    pixman_image_unref(pdst);
    if (blockonly) std::fputs(table.str().c_str(), stdout);
    if (write.empty()) return 0;

    std::ifstream in(write);
    if (!in) {
        std::fprintf(stderr, "bench_layers_vs_pixman: cannot read %s\n", write.c_str());
        return 1;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    std::string doc = whole.str();
    const std::string open = "<!-- bench:compositing-standard -->", close = "<!-- /bench:compositing-standard -->";
    const auto a = doc.find(open), b = doc.find(close);
    const std::string block = open + "\n" + table.str() + close;
    if (a == std::string::npos || b == std::string::npos || b < a)
        doc += "\n" + block + "\n";
    else
        doc.replace(a, b + close.size() - a, block);
    io::writefileatomic(write, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()));
    return 0;
}
