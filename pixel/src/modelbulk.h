// The colour-model members of the bulk path, included once per instruction set into its
// own namespace after blockloops.h (so no include guard, and nothing included here).
//
// A block of pixels goes through in batches: source and destination channels become
// planes of model components (one float array per component), the member's rule builds
// the mixed planes, they go back to RGB planes, are clamped where the model needs it and
// become bytes; then the usual mix writes the block. Each stage is a branch-free loop over
// the batch that the compiler vectorises; every value is computed by the same operations,
// in the same order and precision, as the one-colour conversions, so the bits are theirs.
// Lanes whose input leaves the range these loops are written for (a hue outside 0..1 in
// HSV, a result that is not a channel value in a member that does not clamp) are marked
// and redone per pixel with the member itself, so the result is that of blendpixel always.

namespace models {

using namespace colorcore;

// The conversions of a model are each one function for all its members (not inlined into
// every member's loop): a call per batch costs nothing measurable and keeps the code small.

constexpr int kBatch = 64;

struct Planes {
    alignas(64) float c[4][kBatch];
};

// Sums, products and means of stored components are formed in double and stored as float.
inline float f(double v) { return static_cast<float>(v); }

// A channel as colorfromints stores it.
inline float unit(std::uint8_t v) { return static_cast<float>(v / 255.0); }

// The hue of rgbtohsl and rgbtohsv for the largest component mx and the chroma d (a
// division by zero for a grey is computed and then not used).
inline double hexhue(double r, double g, double b, double mx, double d) {
    const double h = mx == r ? (g - b) / d + (g < b ? 6 : 0) : (mx == g ? (b - r) / d + 2 : (r - g) / d + 4);
    return h / 6;
}

inline double huetorgb(double p, double q, double t) {
    t = t < 0 ? t + 1 : t;
    t = t > 1 ? t - 1 : t;
    return t < sixth ? p + (q - p) * 6 * t : (t < 0.5 ? q : (t < twothirds ? p + (q - p) * (twothirds - t) * 6 : p));
}

struct model_HSL {
    static constexpr bool clamp = false;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const float fr = unit(R[i]), fg = unit(G[i]), fb = unit(B[i]);
            const double r = fr, g = fg, b = fb;
            const double mx = std::max(std::max(fr, fg), fb), mn = std::min(std::min(fr, fg), fb);
            const double l = (mx + mn) / 2;
            const double d = mx - mn;
            const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
            const double h = hexhue(r, g, b, mx, d);
            const bool grey = mx == mn;
            out.c[0][i] = grey ? 0.0f : static_cast<float>(h);
            out.c[1][i] = grey ? 0.0f : static_cast<float>(s);
            out.c[2][i] = static_cast<float>(l);
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        for (int i = 0; i < n; ++i) {
            const double h = in.c[0][i], s = in.c[1][i], l = in.c[2][i];
            const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
            const double p = 2 * l - q;
            const double r = huetorgb(p, q, h + third), g = huetorgb(p, q, h), b = huetorgb(p, q, h - third);
            out.c[0][i] = static_cast<float>(s == 0 ? l : r);
            out.c[1][i] = static_cast<float>(s == 0 ? l : g);
            out.c[2][i] = static_cast<float>(s == 0 ? l : b);
        }
    }
};

struct model_HSV {
    static constexpr bool clamp = false;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const float fr = unit(R[i]), fg = unit(G[i]), fb = unit(B[i]);
            const double r = fr, g = fg, b = fb;
            const double mx = std::max(std::max(fr, fg), fb), mn = std::min(std::min(fr, fg), fb);
            const double d = mx - mn;
            const double s = mx != 0 ? d / mx : 0;
            const double h = hexhue(r, g, b, mx, d);
            out.c[0][i] = mx == mn ? 0.0f : static_cast<float>(h);
            out.c[1][i] = static_cast<float>(s);
            out.c[2][i] = static_cast<float>(mx);
        }
    }
    // Written for hues in 0..1 (sextants 0 to 5); other lanes are marked.
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t* bad) {
        std::int32_t off[kBatch];
        for (int i = 0; i < n; ++i) {
            const double h6 = in.c[0][i] * 6.0, s = in.c[1][i], v = in.c[2][i];
            const bool ok = h6 >= 0 && h6 < 6;
            const double hc = ok ? h6 : 0.0;
            const double f = hc - static_cast<int>(hc);
            const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
            const double r = hc < 1 ? v : (hc < 2 ? q : (hc < 4 ? p : (hc < 5 ? t : v)));
            const double g = hc < 1 ? t : (hc < 3 ? v : (hc < 4 ? q : p));
            const double b = hc < 2 ? p : (hc < 3 ? t : (hc < 5 ? v : q));
            out.c[0][i] = static_cast<float>(r);
            out.c[1][i] = static_cast<float>(g);
            out.c[2][i] = static_cast<float>(b);
            off[i] = ok ? 0 : 1;
        }
        for (int i = 0; i < n; ++i) bad[i] = static_cast<std::uint8_t>(bad[i] | off[i]);
    }
};

struct model_HCY {
    static constexpr bool clamp = true;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const float fr = unit(R[i]), fg = unit(G[i]), fb = unit(B[i]);
            const double r = fr, g = fg, b = fb;
            const double mx = std::max(std::max(fr, fg), fb), mn = std::min(std::min(fr, fg), fb);
            const double chroma = mx - mn;
            const double luma = single(0.30) * r + single(0.59) * g + single(0.11) * b;
            const double hr = (g - b) / chroma;
            const double h = mx == r ? (hr < 0 ? hr + 6 : hr) : (mx == g ? (b - r) / chroma + 2 : (r - g) / chroma + 4);
            out.c[0][i] = static_cast<float>((chroma != 0 ? h : 0.0) / 6);
            out.c[1][i] = static_cast<float>(chroma);
            out.c[2][i] = static_cast<float>(luma);
        }
    }
    // fmod(h6, 2) is h6 - 2 trunc(h6 / 2) exactly for h6 in 0..6; other hues give black
    // before the luma is added, as in hcytorgb.
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        for (int i = 0; i < n; ++i) {
            const double h6 = in.c[0][i] * 6.0, chroma = in.c[1][i], luma = in.c[2][i];
            const bool inside = h6 >= 0 && h6 <= 6;
            const double hc = inside ? h6 : 0.0;
            const double rem = hc - 2.0 * static_cast<int>(hc / 2.0);
            const double x = chroma * (1 - std::abs(rem - 1));
            const double r = !inside ? 0.0 : (hc < 1 ? chroma : (hc < 2 ? x : (hc < 4 ? 0.0 : (hc < 5 ? x : chroma))));
            const double g = !inside ? 0.0 : (hc < 1 ? x : (hc < 3 ? chroma : (hc < 4 ? x : 0.0)));
            const double b = !inside ? 0.0 : (hc < 2 ? 0.0 : (hc < 3 ? x : (hc < 5 ? chroma : x)));
            const double m = luma - (single(0.30) * r + single(0.59) * g + single(0.11) * b);
            out.c[0][i] = static_cast<float>(r + m);
            out.c[1][i] = static_cast<float>(g + m);
            out.c[2][i] = static_cast<float>(b + m);
        }
    }
};

struct model_CMYK {
    static constexpr bool clamp = false;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const float c = static_cast<float>(1.0 - unit(R[i])), m = static_cast<float>(1.0 - unit(G[i])),
                        y = static_cast<float>(1.0 - unit(B[i]));
            double k = 1;
            k = c < k ? c : k;
            k = m < k ? m : k;
            k = y < k ? y : k;
            const bool black = k == 1;
            out.c[0][i] = black ? 0.0f : static_cast<float>((c - k) / (1 - k));
            out.c[1][i] = black ? 0.0f : static_cast<float>((m - k) / (1 - k));
            out.c[2][i] = black ? 0.0f : static_cast<float>((y - k) / (1 - k));
            out.c[3][i] = black ? 1.0f : static_cast<float>(k);
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        for (int i = 0; i < n; ++i) {
            const double k = in.c[3][i];
            for (int c = 0; c < 3; ++c) {
                const float cmy = static_cast<float>(in.c[c][i] * (1 - k) + k);
                out.c[c][i] = static_cast<float>(1.0 - cmy);
            }
        }
    }
};

struct model_XYZ {
    static constexpr bool clamp = true;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        const double* lin = lineartable.value;
        for (int i = 0; i < n; ++i) {
            const double r = lin[R[i]], g = lin[G[i]], b = lin[B[i]];
            out.c[0][i] = static_cast<float>((single(0.4124) * r + single(0.3576) * g + single(0.1805) * b) / single(95.047));
            out.c[1][i] = static_cast<float>((single(0.2126) * r + single(0.7152) * g + single(0.0722) * b) / 100);
            out.c[2][i] = static_cast<float>((single(0.0193) * r + single(0.1192) * g + single(0.9505) * b) / single(108.883));
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        double v[3][kBatch], t[3][kBatch], curved[3][kBatch];
        for (int i = 0; i < n; ++i) {
            const double x = in.c[0][i] * single(95.047) / 100, y = in.c[1][i] * 100.0 / 100,
                         z = in.c[2][i] * single(108.883) / 100;
            v[0][i] = single(3.2406) * x - single(1.5372) * y - single(0.4986) * z;
            v[1][i] = -single(0.9689) * x + single(1.8758) * y + single(0.0415) * z;
            v[2][i] = single(0.0557) * x - single(0.2040) * y + single(1.0570) * z;
        }
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) {
                const double p = powercore(v[c][i], single(1 / 2.4), t[c][i]);
                curved[c][i] = v[c][i] > single(0.0031308) ? single(1.055) * p - single(0.055) : single(12.92) * v[c][i];
            }
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i)
                if (v[c][i] > single(0.0031308) && !powerinrange(v[c][i], t[c][i]))
                    curved[c][i] = single(1.055) * std::pow(v[c][i], single(1 / 2.4)) - single(0.055);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) out.c[c][i] = static_cast<float>(curved[c][i]);
    }
};

struct model_LAB {
    static constexpr bool clamp = true;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        Planes xyz;
        model_XYZ::to(R, G, B, n, xyz);
        double f[3][kBatch], t[3][kBatch];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) {
                const double v = xyz.c[c][i];
                const double p = powercore(v, third, t[c][i]);
                f[c][i] = v > labe ? p : labslope * v + labk;
            }
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i)
                if (xyz.c[c][i] > labe && !powerinrange(xyz.c[c][i], t[c][i]))
                    f[c][i] = std::pow(static_cast<double>(xyz.c[c][i]), third);
        for (int i = 0; i < n; ++i) {
            out.c[0][i] = static_cast<float>(116 * f[1][i] - 16);
            out.c[1][i] = static_cast<float>(500 * (f[0][i] - f[1][i]));
            out.c[2][i] = static_cast<float>(200 * (f[1][i] - f[2][i]));
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t* bad) {
        Planes xyz;
        for (int i = 0; i < n; ++i) {
            const double fy = (in.c[0][i] + 16.0) / 116;
            const double fx = in.c[1][i] / 500.0 + fy;
            const double fz = fy - in.c[2][i] / 200.0;
            const double cx = fx * fx * fx, cy = fy * fy * fy, cz = fz * fz * fz;
            xyz.c[0][i] = static_cast<float>(cx > labe ? cx : (fx - labk) / labslope);
            xyz.c[1][i] = static_cast<float>(cy > labe ? cy : (fy - labk) / labslope);
            xyz.c[2][i] = static_cast<float>(cz > labe ? cz : (fz - labk) / labslope);
        }
        model_XYZ::back(xyz, out, n, bad);
    }
};

struct model_YIQ {
    static constexpr bool clamp = true;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const double r = unit(R[i]), g = unit(G[i]), b = unit(B[i]);
            out.c[0][i] = static_cast<float>(single(0.299) * r + single(0.587) * g + single(0.114) * b);
            out.c[1][i] = static_cast<float>(single(0.595716) * r - single(0.274453) * g - single(0.321264) * b);
            out.c[2][i] = static_cast<float>(single(0.211456) * r - single(0.522591) * g + single(0.31135) * b);
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        for (int i = 0; i < n; ++i) {
            const double y = in.c[0][i], ii = in.c[1][i], q = in.c[2][i];
            out.c[0][i] = static_cast<float>(y + single(0.9563) * ii + single(0.6210) * q);
            out.c[1][i] = static_cast<float>(y - single(0.2721) * ii - single(0.6474) * q);
            out.c[2][i] = static_cast<float>(y - single(1.1070) * ii + single(1.7046) * q);
        }
    }
};

struct model_YUV {
    static constexpr bool clamp = true;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; ++i) {
            const double r = unit(R[i]), g = unit(G[i]), b = unit(B[i]);
            const double y = single(0.299) * r + single(0.587) * g + single(0.114) * b;
            out.c[0][i] = static_cast<float>(2 * y - 1);
            out.c[1][i] = static_cast<float>(single(0.492) * (b - y) * single(2.2935781));
            out.c[2][i] = static_cast<float>(single(0.877) * (r - y) * single(1.6260163));
        }
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) {
        for (int i = 0; i < n; ++i) {
            const double y = (in.c[0][i] + 1.0) / 2, u = in.c[1][i] / single(2.2935781), v = in.c[2][i] / single(1.6260163);
            out.c[0][i] = static_cast<float>(y + single(1.14) * v);
            out.c[1][i] = static_cast<float>(y - single(0.395) * u - single(0.581) * v);
            out.c[2][i] = static_cast<float>(y + single(2.032) * u);
        }
    }
};

// RGB planes to channel values: clamped to 0..1 (NaN to 0) where the model needs it, then
// 255 x each, truncated. A value that is not a channel value marks its lane.
template <bool Clamp>
[[gnu::noinline]] void tobytes(const Planes& rgb, int n, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b,
                               std::uint8_t* bad) {
    std::int32_t value[3][kBatch], off[3][kBatch];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            float v = rgb.c[c][i];
            if constexpr (Clamp) {
                v = !(v >= 0) ? 0.0f : v;
                v = !(v <= 1) ? 1.0f : v;
            }
            const double x = 255.0 * v;
            const bool ok = x >= 0 && x < 256;
            value[c][i] = static_cast<std::int32_t>(ok ? x : 0.0);
            off[c][i] = ok ? 0 : 1;
        }
    for (int i = 0; i < n; ++i) {
        r[i] = static_cast<std::uint8_t>(value[0][i]);
        g[i] = static_cast<std::uint8_t>(value[1][i]);
        b[i] = static_cast<std::uint8_t>(value[2][i]);
        bad[i] = static_cast<std::uint8_t>(bad[i] | off[0][i] | off[1][i] | off[2][i]);
    }
}

// The blended colour of a block for the member with rule Rule; marks lanes in `bad`.
template <class Rule>
void modelblock(Block& k, int m, std::uint8_t* bad) {
    using Model = typename Rule::Model;
    for (int start = 0; start < m; start += kBatch) {
        const int n = m - start < kBatch ? m - start : kBatch;
        Planes s, d, mix, rgb;
        Model::to(k.sr + start, k.sg + start, k.sb + start, n, s);
        Model::to(k.dr + start, k.dg + start, k.db + start, n, d);
        mix = d;
        Rule::apply(s, d, mix, n);
        Model::back(mix, rgb, n, bad + start);
        tobytes<Model::clamp>(rgb, n, k.br + start, k.bg + start, k.bb + start, bad + start);
    }
}

#define S(k) s.c[k][i]
#define D(k) d.c[k][i]
#define M(k) m.c[k][i]
#define PIXEL_MODEL_RULE(name, model, rule)                                              \
    struct rule_##name {                                                                \
        using Model = model_##model;                                                    \
        static void apply(const Planes& s, const Planes& d, Planes& m, int n) {         \
            for (int i = 0; i < n; ++i) {                                               \
                (void)s, (void)d;                                                       \
                rule;                                                                   \
            }                                                                           \
        }                                                                               \
        static void block(Block& k, int m, std::uint8_t* bad) { modelblock<rule_##name>(k, m, bad); } \
    };
PIXEL_COMPONENT_MEMBERS(PIXEL_MODEL_RULE)
#undef PIXEL_MODEL_RULE
#undef S
#undef D
#undef M

// blendyiqqmultiply: multiply onto the blendyiqq result.
struct rule_blendyiqqmultiply {
    static void block(Block& k, int m, std::uint8_t* bad) {
        rule_blendyiqq::block(k, m, bad);
        for (int i = 0; i < m; ++i) {
            k.br[i] = static_cast<std::uint8_t>(kernel::ch::blendmultiply(k.sr[i], k.br[i]));
            k.bg[i] = static_cast<std::uint8_t>(kernel::ch::blendmultiply(k.sg[i], k.bg[i]));
            k.bb[i] = static_cast<std::uint8_t>(kernel::ch::blendmultiply(k.sb[i], k.bb[i]));
        }
    }
};

// Writes pixel i of a block again through the member itself, from the block's copy of the
// source and destination (for lanes the vector stages marked).
template <bool Rgba>
void redopixel(const Block& k, int i, std::uint8_t* p, int opacity, int flags, BlendFunction fn) {
    const std::uint32_t src = static_cast<std::uint32_t>(k.sa[i]) << 24 | static_cast<std::uint32_t>(k.sr[i]) << 16 |
                              static_cast<std::uint32_t>(k.sg[i]) << 8 | k.sb[i];
    const std::uint32_t dst = static_cast<std::uint32_t>(k.da[i]) << 24 | static_cast<std::uint32_t>(k.dr[i]) << 16 |
                              static_cast<std::uint32_t>(k.dg[i]) << 8 | k.db[i];
    const int alpha = core::scalealpha(k.sa[i], opacity);
    const std::uint32_t out = alpha == 0 ? dst : core::mix(src, dst, alpha, flags, fn);
    p[4 * i + 3] = static_cast<std::uint8_t>(out >> 24);
    p[4 * i + redat<Rgba>] = static_cast<std::uint8_t>(out >> 16);
    p[4 * i + 1] = static_cast<std::uint8_t>(out >> 8);
    p[4 * i + blueat<Rgba>] = static_cast<std::uint8_t>(out);
}

// One row of n pixels through the member with rule Rule (whose per-pixel form is Fn);
// opacity 1..255, flags with at least one of the four bits.
template <class Rule, auto Fn>
void blendrow(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags) {
    const Unpack us = srgba ? &unpack<true> : &unpack<false>;
    const Unpack ud = drgba ? &unpack<true> : &unpack<false>;
    const Mix mix = mixfor(drgba, flags, opacity == 255);
    Block k;
    alignas(64) std::uint8_t bad[kBlock];
    for (int start = 0; start < n; start += kBlock) {
        const int m = n - start < kBlock ? n - start : kBlock;
        us(s + 4 * start, m, k.sr, k.sg, k.sb, k.sa);
        ud(d + 4 * start, m, k.dr, k.dg, k.db, k.da);
        std::fill(bad, bad + m, std::uint8_t{0});
        if (flags & 7) Rule::block(k, m, bad);
        mix(k, d + 4 * start, m, opacity);
        if (!(flags & 7)) continue;
        for (int i = 0; i < m; ++i)
            if (bad[i]) (drgba ? redopixel<true> : redopixel<false>)(k, i, d + 4 * start, opacity, flags, Fn);
    }
}

}  // namespace models
