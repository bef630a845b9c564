// Batch forms of rgbtolab and labtorgb, included once per instruction set into its own
// namespace (so no include guard, and nothing included here). Each stage is a loop over the
// batch that the compiler vectorises; the arithmetic, and its order, is that of the
// one-colour functions, so the results are the same bits. Lanes whose base powercore cannot
// take are redone with std::pow, as power() does.

constexpr int kBatch = 64;

// n must not exceed kBatch, the size of the stack arrays. The input is last read before the first
// output is written, so in and out may be the same array.
inline void rgbtolabbatch(const Color* in, Color* out, int n) {
    double base[3][kBatch], t[3][kBatch], lin[3][kBatch];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            const double v = in[i][c];
            base[c][i] = (v + single(0.055)) / single(1.055);
            const double p = powercore(base[c][i], single(2.4), t[c][i]);
            // Both branches are computed and one is selected, which keeps the loop free of jumps;
            // p is meaningless below the threshold and is dropped there.
            lin[c][i] = (v > single(0.04045) ? p : v / single(12.92)) * 100;
        }
    // The library call sits in a loop of its own so that the one above can still be vectorised.
    // Only lanes that took the power branch are checked.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
            if (in[i][c] > single(0.04045) && !powerinrange(base[c][i], t[c][i]))
                lin[c][i] = std::pow(base[c][i], single(2.4)) * 100;
    // Held as float, not double, because rgbtoxyz rounds its result to float before xyztolab reads
    // it; keeping the extra digits would change the final bits.
    float xyz[3][kBatch];
    for (int i = 0; i < n; ++i) {
        const double r = lin[0][i], g = lin[1][i], b = lin[2][i];
        xyz[0][i] = static_cast<float>((single(0.4124) * r + single(0.3576) * g + single(0.1805) * b) / single(95.047));
        xyz[1][i] = static_cast<float>((single(0.2126) * r + single(0.7152) * g + single(0.0722) * b) / 100);
        xyz[2][i] = static_cast<float>((single(0.0193) * r + single(0.1192) * g + single(0.9505) * b) / single(108.883));
    }
    double f[3][kBatch];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            const double v = xyz[c][i];
            const double p = powercore(v, third, t[c][i]);
            f[c][i] = v > labe ? p : labslope * v + labk;
        }
    // Same repair for the cube root, again limited to lanes above labe, since the straight part
    // never used powercore.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
            if (xyz[c][i] > labe && !powerinrange(xyz[c][i], t[c][i])) f[c][i] = std::pow(static_cast<double>(xyz[c][i]), third);
    for (int i = 0; i < n; ++i)
        out[i] = store(116 * f[1][i] - 16, 500 * (f[0][i] - f[1][i]), 200 * (f[1][i] - f[2][i]));
}

// The same limits hold as for rgbtolabbatch: n is at most kBatch, and in may equal out because the
// input is used up in the first loop.
inline void labtorgbbatch(const Color* in, Color* out, int n) {
    float xyz[3][kBatch];
    for (int i = 0; i < n; ++i) {
        const double fy = (in[i][0] + 16.0) / 116;
        const double fx = in[i][1] / 500.0 + fy;
        const double fz = fy - in[i][2] / 200.0;
        const double fs[3] = {fx, fy, fz};
        for (int c = 0; c < 3; ++c) {
            const double cube = fs[c] * fs[c] * fs[c];
            // The cast repeats the rounding that labtoxyz applies before xyztorgb.
            xyz[c][i] = static_cast<float>(cube > labe ? cube : (fs[c] - labk) / labslope);
        }
    }
    double v[3][kBatch], t[3][kBatch], curved[3][kBatch];
    for (int i = 0; i < n; ++i) {
        const double x = xyz[0][i] * single(95.047) / 100, y = xyz[1][i] * 100.0 / 100, z = xyz[2][i] * single(108.883) / 100;
        v[0][i] = single(3.2406) * x - single(1.5372) * y - single(0.4986) * z;
        v[1][i] = -single(0.9689) * x + single(1.8758) * y + single(0.0415) * z;
        v[2][i] = single(0.0557) * x - single(0.2040) * y + single(1.0570) * z;
    }
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            // The matrix can yield zero or negative values for colours outside RGB; whatever
            // powercore returns for them is discarded by the select below.
            const double p = powercore(v[c][i], single(1 / 2.4), t[c][i]);
            curved[c][i] = v[c][i] > single(0.0031308) ? single(1.055) * p - single(0.055) : single(12.92) * v[c][i];
        }
    // Recomputes the entire curve expression, not just the power, because curved already holds the
    // scaled and shifted value.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
            if (v[c][i] > single(0.0031308) && !powerinrange(v[c][i], t[c][i]))
                curved[c][i] = single(1.055) * std::pow(v[c][i], single(1 / 2.4)) - single(0.055);
    for (int i = 0; i < n; ++i) out[i] = store(curved[0][i], curved[1][i], curved[2][i]);
}

// Handles the shorter of the two spans and returns that number of colours; an empty span runs no
// batch and gives 0.
inline std::size_t batches(std::span<const Color> in, std::span<Color> out,
                           void (*batch)(const Color*, Color*, int)) {
    const std::size_t count = std::min(in.size(), out.size());
    // The last batch takes what is left: 150 colours run as 64, 64 and 22.
    for (std::size_t start = 0; start < count; start += kBatch)
        batch(in.data() + start, out.data() + start, static_cast<int>(std::min<std::size_t>(kBatch, count - start)));
    return count;
}
