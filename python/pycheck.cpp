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


// The model called `name`, from the library's table.
pixel::Model model(const std::string& name) {
    const auto m = pixel::modelbyname(name);
    if (!m) throw std::runtime_error("unknown model " + name + " (" + pixel::modelnames(" ") + ")");
    return *m;
}

int color(const std::string& fromname, const std::string& toname) {
    const pixel::Model from = model(fromname), to = model(toname);
    const auto nin = static_cast<std::size_t>(pixel::components(from)), nout = static_cast<std::size_t>(pixel::components(to));
    pixel::AnyColor a{};
    while (std::fread(a.data(), sizeof(float), nin, stdin) == nin) {
        // a model to itself too goes through rgb, one colour at a time
        const pixel::AnyColor b = pixel::fromrgb(to, pixel::torgb(from, a));
        std::fwrite(b.data(), sizeof(float), nout, stdout);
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
