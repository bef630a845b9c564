// The bulk compositing path, every catalogue member, against pixman on 1024 x 1024 ARGB
// images in one run: one row per member with its Mpix/s and, where pixman has the
// operation (OVER, its twelve separable modes and its four HSL operators), pixman's Mpix/s
// and the ratio (ours / pixman's). Then the parallel form against the single-threaded one
// on 2048 x 2048 (4 M-pixel) images beside the memory ceiling (how much a pass that only
// streams the two images gains from the same threads) and the same work cut into one band
// per thread, each composited by the single-threaded form on its own thread (what the host
// lets two threads gain at that moment), and blendpixel called once per pixel. How close
// the parallel form comes to the memory limit is judged on a copy pass timed beside each
// of its repetitions: the median of those shares, with the least and the most.
//
// Each figure is the median of several timed composites of the whole image onto a fresh
// copy of the destination; pixman is timed interleaved with ours (one run of each in turn),
// and so are the parallel and single-threaded forms and the bands, so all sides of a ratio
// see the same machine load. Sources have random colours and alphas (premultiplied for
// pixman, as its a8r8g8b8 format requires); destinations are opaque.
//
//   bench_blend_vs_pixman [--reps N] [--threads N] [--level avx512|avx2|baseline] [--only NAME...]
// --only limits both tables to the named members; --threads sets the parallel form's
// thread count (default: every core); --level caps the instruction set of the bulk path
// (default: the best the processor has).
#include <pixel/blend.h>
#include <pixel/composite.h>
#include <pixel/simd.h>

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int reps = 7;

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double timed(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

double mediantime(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) times.push_back(timed(prepare, work));
    return median(times);
}

// Two works timed in turn, one run of each per repetition, so that a change in the
// machine's load (the host is shared) falls on both: the median time of each.
std::pair<double, double> pairedtimes(const std::function<void()>& prepare, const std::function<void()>& first,
                                      const std::function<void()>& preparesecond,
                                      const std::function<void()>& second) {
    std::vector<double> a, b;
    for (int i = 0; i < reps; ++i) {
        a.push_back(timed(prepare, first));
        b.push_back(timed(preparesecond, second));
    }
    return {median(a), median(b)};
}

double mpix(double pixels, double seconds) { return pixels / seconds / 1e6; }

// Random sources and opaque destinations, ours (R,G,B,A) and pixman's (premultiplied
// a8r8g8b8 words) holding the same colours.
struct Images {
    int side;
    platform::Pixmap src, dst, dstcopy;
    std::vector<std::uint32_t> psrc, pdst, pdstcopy;
    explicit Images(int n) : side(n), src(n, n), dst(n, n), dstcopy(n, n) {
        std::mt19937 rng(1);
        std::uniform_int_distribution<std::uint32_t> any;
        psrc.resize(static_cast<std::size_t>(n) * n);
        pdst.resize(psrc.size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::uint32_t s = any(rng), d = any(rng) | 0xFF000000u;
                src.setargb(x, y, s);
                dst.setargb(x, y, d);
                const std::uint32_t a = s >> 24;
                auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                psrc[static_cast<std::size_t>(y) * n + x] =
                    a << 24 | pre((s >> 16) & 0xFF) << 16 | pre((s >> 8) & 0xFF) << 8 | pre(s & 0xFF);
                pdst[static_cast<std::size_t>(y) * n + x] = d;
            }
        dstcopy = dst;
        pdstcopy = pdst;
    }
    void reset() { std::memcpy(dst.data(), dstcopy.data(), dstcopy.pitch() * static_cast<std::size_t>(side)); }
    double pixels() const { return static_cast<double>(side) * side; }
};

struct Peer {
    pixman_op_t op;
    const char* name;
};

// pixman's operations with a matching member: OVER, the separable modes, the HSL operators.
const std::map<std::string_view, Peer> peers = {
    {"blendnormal", {PIXMAN_OP_OVER, "OVER"}},
    {"blendmultiply", {PIXMAN_OP_MULTIPLY, "MULTIPLY"}},
    {"blendscreen", {PIXMAN_OP_SCREEN, "SCREEN"}},
    {"blendoverlay", {PIXMAN_OP_OVERLAY, "OVERLAY"}},
    {"blenddarken", {PIXMAN_OP_DARKEN, "DARKEN"}},
    {"blendlighten", {PIXMAN_OP_LIGHTEN, "LIGHTEN"}},
    {"blenddifference", {PIXMAN_OP_DIFFERENCE, "DIFFERENCE"}},
    {"blendexclusion", {PIXMAN_OP_EXCLUSION, "EXCLUSION"}},
    {"blendcolordodge", {PIXMAN_OP_COLOR_DODGE, "COLOR_DODGE"}},
    {"blendcolorburn", {PIXMAN_OP_COLOR_BURN, "COLOR_BURN"}},
    {"blendhardlight", {PIXMAN_OP_HARD_LIGHT, "HARD_LIGHT"}},
    {"blendsoftlight", {PIXMAN_OP_SOFT_LIGHT, "SOFT_LIGHT"}},
    {"blendhslhue", {PIXMAN_OP_HSL_HUE, "HSL_HUE"}},
    {"blendhslsaturation", {PIXMAN_OP_HSL_SATURATION, "HSL_SATURATION"}},
    {"blendhslhuesat", {PIXMAN_OP_HSL_COLOR, "HSL_COLOR"}},
    {"blendhsllightness", {PIXMAN_OP_HSL_LUMINOSITY, "HSL_LUMINOSITY"}},
};

bool ishsl(pixman_op_t op) {
    return op == PIXMAN_OP_HSL_HUE || op == PIXMAN_OP_HSL_SATURATION || op == PIXMAN_OP_HSL_COLOR ||
           op == PIXMAN_OP_HSL_LUMINOSITY;
}

// Whether a member mixes in another colour model (they stand between multiplysubtract and
// posterize in the catalogue).
bool colourmodel(std::size_t index) {
    const auto modes = pixel::blendmodes();
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].name == "blendmultiplysubtract") first = i + 1;
        if (modes[i].name == "blendposterize") last = i;
    }
    return index >= first && index < last;
}

std::string_view shortname(std::string_view n) { return n.substr(5); }

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 0;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--level" && i + 1 < argc) {
            const std::string l = argv[++i];
            if (l == "avx512") pixel::capvector(pixel::VectorLevel::avx512);
            else if (l == "avx2") pixel::capvector(pixel::VectorLevel::avx2);
            else if (l == "baseline") pixel::capvector(pixel::VectorLevel::baseline);
            else {
                std::fprintf(stderr, "unknown level %s\n", l.c_str());
                return 2;
            }
        } else if (a == "--only") {
            while (i + 1 < argc && argv[i + 1][0] != '-') only.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--reps N] [--threads N] [--level avx512|avx2|baseline] [--only NAME...]\n",
                         argv[0]);
            return 2;
        }
    }
    auto wanted = [&](std::string_view name) {
        if (only.empty()) return true;
        for (const auto& o : only)
            if (pixel::findblend(o) == pixel::findblend(name)) return true;
        return false;
    };
    const auto modes = pixel::blendmodes();

    Images img(1024);
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, img.side, img.side, img.psrc.data(), img.side * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, img.side, img.side, img.pdst.data(), img.side * 4);

    const char* levels[] = {"baseline", "AVX2", "AVX-512"};
    std::printf("== members: 1024 x 1024 ARGB, single-threaded, median of %d, %s; Mpix/s\n", reps,
                levels[static_cast<int>(pixel::vectorlevel())]);
    std::printf("%-28s %10s   %-15s %10s   %7s\n", "member", "Mpix/s", "pixman", "Mpix/s", "ratio");
    std::vector<double> rates;
    double slowest = 1e30;
    std::string slowestname;
    int below24 = 0;
    bool hslmet = true, separablemet = true, overmet = true;
    auto note = [&](std::string_view name, double ours) {
        rates.push_back(ours);
        if (ours < slowest) slowest = ours, slowestname = std::string(name);
        below24 += ours < 24;
    };
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if (!wanted(m.name)) continue;
        pixel::setblend(m.function, 15);
        const auto peer = peers.find(m.name);
        auto oursonce = [&] { pixel::blendpixmap(img.dst, 0, 0, img.src, 255); };
        if (peer == peers.end()) {
            const double ours = mpix(img.pixels(), mediantime([&] { img.reset(); }, oursonce));
            note(m.name, ours);
            std::printf("%-28s %10.1f\n", std::string(shortname(m.name)).c_str(), ours);
            continue;
        }
        const Peer& p = peer->second;
        const auto [mine, theirtime] = pairedtimes([&] { img.reset(); }, oursonce, [&] { img.pdst = img.pdstcopy; }, [&] {
            pixman_image_composite32(p.op, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, img.side, img.side);
        });
        const double ours = mpix(img.pixels(), mine), theirs = mpix(img.pixels(), theirtime);
        note(m.name, ours);
        const double ratio = ours / theirs;
        const char* goal = "";
        if (p.op == PIXMAN_OP_OVER) {
            overmet = ratio >= 1.0;
            goal = overmet ? "[>= 1.0x met]" : "[>= 1.0x MISSED]";
        } else if (ishsl(p.op)) {
            hslmet = hslmet && ratio >= 1.0;
            goal = ratio >= 1.0 ? "[>= 1.0x met]" : "[>= 1.0x MISSED]";
        } else {
            separablemet = separablemet && ratio >= 2.0;
            goal = ratio >= 2.0 ? "[>= 2.0x met]" : "[>= 2.0x MISSED]";
        }
        std::printf("%-28s %10.1f   %-15s %10.1f   %6.2fx  %s\n", std::string(shortname(m.name)).c_str(), ours, p.name,
                    theirs, ratio, goal);
    }
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    std::printf("\n");

    bool allmet = overmet && hslmet && separablemet && below24 == 0;
    if (!rates.empty()) {
        std::vector<double> sorted = rates;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        std::printf("members measured: %zu; slowest %s %.1f Mpix/s; below 24 Mpix/s: %d [0]\n", n,
                    std::string(shortname(slowestname)).c_str(), slowest, below24);
        std::printf("median member: %.1f Mpix/s [>= 300] %s\n", median, median >= 300 ? "met" : "MISSED");
        if (only.empty()) allmet = allmet && median >= 300;
    }

    // The parallel form against the single-threaded one on 4 M-pixel images.
    Images big(2048);
    std::printf("\n== parallel: 2048 x 2048 ARGB, %s threads against one, median of %d (per-channel members %d); "
                "Mpix/s\n",
                threads ? std::to_string(threads).c_str() : "all", reps, 3 * reps);
    std::printf("%-28s %10s %10s %8s\n", "member", "single", "parallel", "speed-up");
    const char* sample[] = {"normal",    "multiply",  "screen",    "overlay",         "softlight",  "colordodge", "power",
                            "sine",      "hslhue",    "hslsaturation",   "hsvvalue",   "hcychroma",  "cmykblack",
                            "xyzx",      "labl",      "labmix",          "yiqy",       "yuvu",       "yiqqmultiply"};
    // The memory ceiling: a plain copy of the source over the destination (the C library's
    // memcpy, which streams as fast as the machine lets it; the line of the destination is
    // fetched before it is written, as compositing reads it), on one thread and split in
    // bands as the parallel form splits rows. A member that is fast enough to be held by
    // memory cannot gain more than this.
    const unsigned bands = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    auto memorypass = [&](unsigned n) {
        auto* d = reinterpret_cast<std::uint32_t*>(big.dst.data());
        const auto* s = reinterpret_cast<const std::uint32_t*>(big.src.data());
        const std::size_t total = static_cast<std::size_t>(big.side) * big.side;
        auto band = [&](unsigned k) {
            const std::size_t b = total * k / n, e = total * (k + 1) / n;
            std::memcpy(d + b, s + b, (e - b) * sizeof *d);
        };
        std::vector<std::thread> workers;
        for (unsigned k = 1; k < n; ++k) workers.emplace_back(band, k);
        band(0);
        for (auto& w : workers) w.join();
    };
    const auto [ceilingone, ceilingmany] =
        pairedtimes([&] { big.reset(); }, [&] { memorypass(1); }, [&] { big.reset(); }, [&] { memorypass(bands); });
    const double ceiling = ceilingone / ceilingmany;
    std::printf("%-28s %10.1f %10.1f %7.2fx  memory ceiling (a plain copy)\n", "(memory pass)",
                mpix(big.pixels(), ceilingone), mpix(big.pixels(), ceilingmany), ceiling);
    // The parallel form's own share of the shortfall: the same work as independent pieces,
    // the images cut into one band per thread and each band composited by the
    // single-threaded form on a thread of its own, with no shared counter and nothing
    // handed out. What two threads gain this way is what the host gives at that moment;
    // the parallel form is timed in the same rounds against it.
    struct Piece {
        platform::Pixmap src, dst, dstcopy;
    };
    std::vector<Piece> pieces;
    for (unsigned k = 0; k < bands; ++k) {
        const int r0 = static_cast<int>(static_cast<long>(big.side) * k / bands),
                  r1 = static_cast<int>(static_cast<long>(big.side) * (k + 1) / bands);
        Piece piece{platform::Pixmap(big.side, r1 - r0), platform::Pixmap(big.side, r1 - r0),
                    platform::Pixmap(big.side, r1 - r0)};
        for (int y = r0; y < r1; ++y) {
            std::memcpy(piece.src.row(y - r0), big.src.row(y), static_cast<std::size_t>(big.side) * 4);
            std::memcpy(piece.dstcopy.row(y - r0), big.dstcopy.row(y), static_cast<std::size_t>(big.side) * 4);
        }
        pieces.push_back(std::move(piece));
    }
    auto resetpieces = [&] {
        for (Piece& piece : pieces)
            std::memcpy(piece.dst.data(), piece.dstcopy.data(),
                        piece.dstcopy.pitch() * static_cast<std::size_t>(piece.dst.height()));
    };
    auto compositepieces = [&] {
        std::vector<std::thread> workers;
        for (unsigned k = 1; k < bands; ++k)
            workers.emplace_back([&, k] { pixel::blendpixmap(pieces[k].dst, 0, 0, pieces[k].src, 255); });
        pixel::blendpixmap(pieces[0].dst, 0, 0, pieces[0].src, 255);
        for (auto& w : workers) w.join();
    };
    // How close the per-channel members come to the memory limit, one thread against the
    // pass on one thread and the parallel form against the pass through the same threads
    // (the best member: the fast ones are held by memory, the slow ones by arithmetic).
    // The limit is measured afresh beside every repetition: a copy pass on one thread and on
    // the same threads, timed in turn with the member's two forms, so each share below is
    // the median of per-repetition shares (its spread the smallest and largest of them)
    // rather than a ratio of figures taken at different moments of a shared machine.
    struct Share {
        double median = 0, least = 0, most = 0;
    };
    auto share = [](const std::vector<double>& limit, const std::vector<double>& work) {
        std::vector<double> r;
        for (std::size_t k = 0; k < limit.size(); ++k) r.push_back(limit[k] / work[k]);
        std::sort(r.begin(), r.end());
        return Share{r[r.size() / 2], r.front(), r.back()};
    };
    Share bestofone, bestofmany;
    std::string bestonename, bestmanyname;
    double leastshare = 1e30, mostshare = 0;
    double worst = 1e30, worstmodel = 1e30, worstchannel = 1e30;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        bool insample = false;
        for (const char* s : sample) insample = insample || pixel::findblend(s) == m.function;
        if (only.empty() ? !insample : !wanted(m.name)) continue;
        pixel::setblend(m.function, 15);
        std::vector<double> ones, manys, splits, copyones, copymanys;
        // Per-channel members take a few milliseconds a pass and are judged against the
        // memory limit, whose single runs a shared machine moves a long way: more rounds.
        const int rounds = colourmodel(i) ? reps : 3 * reps;
        for (int r = 0; r < rounds; ++r) {
            copyones.push_back(timed([&] { big.reset(); }, [&] { memorypass(1); }));
            ones.push_back(timed([&] { big.reset(); }, [&] { pixel::blendpixmap(big.dst, 0, 0, big.src, 255); }));
            copymanys.push_back(timed([&] { big.reset(); }, [&] { memorypass(bands); }));
            manys.push_back(timed([&] { big.reset(); },
                                  [&] { pixel::blendpixmapparallel(big.dst, 0, 0, big.src, 255, threads); }));
            splits.push_back(timed(resetpieces, compositepieces));
        }
        const double one = median(ones), many = median(manys), split = median(splits);
        const double speedup = one / many;
        if (!colourmodel(i)) {
            const Share sone = share(copyones, ones), smany = share(copymanys, manys);
            if (sone.median > bestofone.median) bestofone = sone, bestonename = shortname(m.name);
            if (smany.median > bestofmany.median) bestofmany = smany, bestmanyname = shortname(m.name);
        }
        leastshare = std::min(leastshare, split / many);
        mostshare = std::max(mostshare, split / many);
        worst = std::min(worst, speedup);
        (colourmodel(i) ? worstmodel : worstchannel) = std::min(colourmodel(i) ? worstmodel : worstchannel, speedup);
        std::printf("%-28s %10.1f %10.1f %7.2fx  %-12s  bands on their own threads %.2fx\n",
                    std::string(shortname(m.name)).c_str(), mpix(big.pixels(), one), mpix(big.pixels(), many), speedup,
                    colourmodel(i) ? "colour model" : "per channel", one / split);
    }
    if (worst < 1e30) {
        std::printf("the parallel form against bands on their own threads in the same rounds: "
                    "%.0f-%.0f %% of their speed\n",
                    100 * leastshare, 100 * mostshare);
        // Colour-model members are held by arithmetic, so two threads should nearly double
        // them; per-channel members are held by memory, judged against the memory limit below.
        if (worstmodel < 1e30) {
            std::printf("smallest speed-up, colour-model members: %.2fx [>= 1.7x on 2 threads] %s\n", worstmodel,
                        worstmodel >= 1.7 ? "met" : "MISSED");
            allmet = allmet && worstmodel >= 1.7;
        }
        if (worstchannel < 1e30)
            std::printf("smallest speed-up, per-channel members: %.2fx (%.0f %% of the memory ceiling's %.2fx)\n",
                        worstchannel, 100 * worstchannel / ceiling, ceiling);
        std::printf("smallest speed-up: %.2fx\n", worst);
        if (bestofmany.median > 0) {
            std::printf("of the memory limit (median of %d interleaved with a copy pass, least-most): "
                        "one thread %.2f (%.2f-%.2f, %s), %u threads %.2f (%.2f-%.2f, %s) [>= 0.9] %s\n",
                        3 * reps, bestofone.median, bestofone.least, bestofone.most, bestonename.c_str(), bands,
                        bestofmany.median, bestofmany.least, bestofmany.most, bestmanyname.c_str(),
                        bestofmany.median >= 0.9 ? "met" : "MISSED");
            allmet = allmet && bestofmany.median >= 0.9;
        }
    }

    // blendpixel, once per pixel, for the record.
    std::printf("\n");
    for (const char* name : {"normal", "multiply"}) {
        pixel::setblend(pixel::findblend(name), 15);
        const double single = mpix(img.pixels(), mediantime([&] { img.reset(); }, [&] {
            for (int y = 0; y < img.side; ++y)
                for (int x = 0; x < img.side; ++x) pixel::blendpixel(img.dst, x, y, img.src.getargb(x, y), 255);
        }));
        std::printf("%-28s %10.1f   (blendpixel per pixel)\n", name, single);
    }
    pixel::setblend(pixel::blendnormal, 15);
    std::printf(allmet ? "all goals met\n" : "some goals missed\n");
    return 0;
}
