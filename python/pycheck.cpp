// A small C++ reference beside the Python tests and benchmark.
//   tessavo_pycheck color FROM TO     float32 colours on standard input (raw, native order,
//                                     components(FROM) each) converted one at a time by the
//                                     library's one-colour functions, raw float32 out
//   tessavo_pycheck composite MODE W H REPS [THREADS]
//                                     median nanoseconds of one blendpixmap of random W x H
//                                     RGBA pixmaps through MODE (the bulk path the Python
//                                     binding calls), over REPS runs
// The colour form composes through RGB as tessavo.color.convert documents it (a model to
// itself included, as `tessavo color` does), with the one-colour functions only, so it
// checks the bulk path independently.
#include <pixel/blend.h>
#include <pixel/color.h>
#include <pixel/composite.h>
#include <platform/pixmap.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using pixel::Color;
using pixel::Color4;

// A colour of any model as up to four floats.
struct Any {
    float v[4] = {0, 0, 0, 0};
};

Color three(const Any& a) { return {a.v[0], a.v[1], a.v[2]}; }
Any any(const Color& c) { return {{c[0], c[1], c[2], 0}}; }
Any any(const Color4& c) { return {{c[0], c[1], c[2], c[3]}}; }

int count(const std::string& m) { return m == "cmyk" ? 4 : 3; }

Color torgb(const std::string& m, const Any& a) {
    const Color c = three(a);
    if (m == "rgb") return c;
    if (m == "hsl") return pixel::hsltorgb(c);
    if (m == "hsv") return pixel::hsvtorgb(c);
    if (m == "hcy") return pixel::hcytorgb(c);
    if (m == "xyz") return pixel::xyztorgb(c);
    if (m == "lab") return pixel::labtorgb(c);
    if (m == "cmy") return pixel::cmytorgb(c);
    if (m == "cmyk") return pixel::cmyktorgb(Color4{a.v[0], a.v[1], a.v[2], a.v[3]});
    if (m == "yiq") return pixel::yiqtorgb(c);
    if (m == "yuv") return pixel::yuvtorgb(c);
    throw std::runtime_error("unknown model " + m);
}

Any fromrgb(const std::string& m, const Color& c) {
    if (m == "rgb") return any(c);
    if (m == "hsl") return any(pixel::rgbtohsl(c));
    if (m == "hsv") return any(pixel::rgbtohsv(c));
    if (m == "hcy") return any(pixel::rgbtohcy(c));
    if (m == "xyz") return any(pixel::rgbtoxyz(c));
    if (m == "lab") return any(pixel::rgbtolab(c));
    if (m == "cmy") return any(pixel::rgbtocmy(c));
    if (m == "cmyk") return any(pixel::rgbtocmyk(c));
    if (m == "yiq") return any(pixel::rgbtoyiq(c));
    if (m == "yuv") return any(pixel::rgbtoyuv(c));
    throw std::runtime_error("unknown model " + m);
}

int color(const std::string& from, const std::string& to) {
    const int nin = count(from), nout = count(to);
    Any a;
    while (std::fread(a.v, sizeof(float), static_cast<std::size_t>(nin), stdin) == static_cast<std::size_t>(nin)) {
        const Any b = fromrgb(to, torgb(from, a));  // a model to itself too goes through rgb
        std::fwrite(b.v, sizeof(float), static_cast<std::size_t>(nout), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int composite(const std::string& mode, int w, int h, int reps, unsigned threads) {
    const pixel::BlendFunction fn = pixel::findblend(mode);
    if (!fn) {
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    }
    platform::Pixmap src(w, h), dst(w, h), work(w, h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            src.row(y)[x] = static_cast<std::uint8_t>(rng());
            dst.row(y)[x] = static_cast<std::uint8_t>(rng());
        }
    std::vector<double> times;
    for (int r = 0; r < reps; ++r) {
        std::memcpy(work.data(), dst.data(), static_cast<std::size_t>(dst.pitch()) * h);
        const auto t0 = std::chrono::steady_clock::now();
        pixel::blendpixmapparallel(work, 0, 0, src, 255, pixel::Blend{fn}, threads);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.0f\n", times[times.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "color") return color(argv[2], argv[3]);
        if ((argc == 6 || argc == 7) && std::string(argv[1]) == "composite")
            return composite(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::max(1, std::atoi(argv[5])),
                             argc == 7 ? static_cast<unsigned>(std::atoi(argv[6])) : 1u);
    } catch (const std::exception& e) {
        std::cerr << "tessavo_pycheck: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: tessavo_pycheck color FROM TO | composite MODE W H REPS [THREADS]\n";
    return 2;
}
