// The block stages of the colour-model rows, included once per instruction set into its
// own namespace (so no include guard, and nothing included here).
//
// Pixels go through in blocks: the channels are spread into one byte array each, the
// member computes the blended colour arrays, and the mix writes the block back. Each stage
// is a plain loop over bytes that the compiler turns into vector code. No pixel is
// skipped: with an alpha of 0 the mix gives back the destination exactly (alpha included),
// and a member is a pure function, so the result is that of the per-pixel path.

constexpr int kBlock = 256;

struct Block {
    alignas(64) std::uint8_t sr[kBlock], sg[kBlock], sb[kBlock], sa[kBlock];
    alignas(64) std::uint8_t dr[kBlock], dg[kBlock], db[kBlock], da[kBlock];
    alignas(64) std::uint8_t br[kBlock], bg[kBlock], bb[kBlock];
};

// Byte offsets of red and blue in a 32-bit pixel (green is at 1, alpha at 3).
template <bool Rgba>
constexpr int redat = Rgba ? 0 : 2;
template <bool Rgba>
constexpr int blueat = Rgba ? 2 : 0;

template <bool Rgba>
void unpack(const std::uint8_t* __restrict p, int m, std::uint8_t* __restrict r, std::uint8_t* __restrict g,
            std::uint8_t* __restrict b, std::uint8_t* __restrict a) {
    for (int i = 0; i < m; ++i) {
        r[i] = p[4 * i + redat<Rgba>];
        g[i] = p[4 * i + 1];
        b[i] = p[4 * i + blueat<Rgba>];
        a[i] = p[4 * i + 3];
    }
}

// b x alpha + d x (255 - alpha) over 255, truncated. The sum is at most 255 x 255, so it is
// formed in 16 bits, which lets the compiler use 16-bit lanes.
inline std::uint8_t over(std::uint16_t b, std::uint16_t d, std::uint16_t alpha) {
    const std::uint16_t sum = static_cast<std::uint16_t>(b * alpha + d * static_cast<std::uint16_t>(255 - alpha));
    return static_cast<std::uint8_t>(sum / 255);
}

// The compositing arithmetic of compositeargb for a block, with the flags fixed.
template <bool Rgba, int Flags, bool FullOpacity>
void mixblock(const Block& k, std::uint8_t* __restrict p, int m, int opacity) {
    for (int i = 0; i < m; ++i) {
        const std::uint16_t alpha =
            FullOpacity ? k.sa[i] : static_cast<std::uint16_t>(static_cast<std::uint16_t>(opacity * k.sa[i]) / 255);
        const std::uint16_t keep = static_cast<std::uint16_t>(255 - alpha);
        const std::uint16_t cover = static_cast<std::uint16_t>(keep * static_cast<std::uint16_t>(255 - k.da[i]));
        p[4 * i + 3] = (Flags & BLENDALPHA) ? static_cast<std::uint8_t>(255 - cover / 255) : k.da[i];
        p[4 * i + redat<Rgba>] = (Flags & BLENDRED) ? over(k.br[i], k.dr[i], alpha) : k.dr[i];
        p[4 * i + 1] = (Flags & BLENDGREEN) ? over(k.bg[i], k.dg[i], alpha) : k.dg[i];
        p[4 * i + blueat<Rgba>] = (Flags & BLENDBLUE) ? over(k.bb[i], k.db[i], alpha) : k.db[i];
    }
}

using Unpack = void (*)(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*);
using Mix = void (*)(const Block&, std::uint8_t*, int, int);

template <bool Rgba, bool Full, std::size_t... F>
constexpr std::array<Mix, 16> mixtable(std::index_sequence<F...>) {
    return {&mixblock<Rgba, static_cast<int>(F), Full>...};
}

inline Mix mixfor(bool rgba, int flags, bool full) {
    static constexpr std::array<Mix, 16> tables[2][2] = {
        {mixtable<false, false>(std::make_index_sequence<16>()), mixtable<false, true>(std::make_index_sequence<16>())},
        {mixtable<true, false>(std::make_index_sequence<16>()), mixtable<true, true>(std::make_index_sequence<16>())}};
    return tables[rgba][full][flags & 15];
}
