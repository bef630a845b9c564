// Compositing one ARGB pixel onto another, in place on a pixmap, and a whole pixmap onto
// another. A selected blend function mixes the colours, the source alpha scaled by an
// opacity mixes the blended colour into the destination, and four channel flags choose
// which of alpha, red, green and blue take part.
//
// Every operation takes the blend function and flags it uses as a `Blend` value. The forms
// without one use the module's selection (setblend), a thin layer kept for code written
// against a current blend function; the explicit forms never read it, so threads with
// different blends can composite at once.
//
// Pixels are ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
//
// Bad input:
//  - a negative opacity counts as 0 (the destination is returned unchanged);
//  - an opacity above 255 strengthens the source alpha, capped at opaque, for any size;
//  - blendpixel ignores positions outside the pixmap; blendpixmap clips to both pixmaps;
//  - flag bits other than the four below have no effect; -1 means "the selected flags";
//  - a blend function must write results in 0..255 (every catalogue member does);
//    setblend(nullptr, ...) is not allowed.
#pragma once
#include <cstddef>
#include <cstdint>

#include <platform/pixmap.h>

namespace pixel {

// A blend function: source red, green, blue and destination red, green, blue (each 0..255)
// in, blended red, green, blue (each 0..255) out.
using BlendFunction = void (*)(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b);

// --- channel flags ---
// BLENDALPHA: the result alpha is the union of both alphas (else the destination's);
// BLENDRED/GREEN/BLUE: the channel is mixed from the blended colour (else the destination's).
inline constexpr int BLENDALPHA = 8, BLENDRED = 4, BLENDGREEN = 2, BLENDBLUE = 1;
inline constexpr int BLENDALL = BLENDALPHA | BLENDRED | BLENDGREEN | BLENDBLUE;

// The default blend function: the source colour, ignoring the destination.
void blendnormal(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b);

// A blend function and the channel flags it composites with (a null function acts as
// blendnormal).
struct Blend {
    BlendFunction function = blendnormal;
    int flags = BLENDALL;
};

// --- compositing with an explicit blend ---
// Composites `src` over `dst` through `blend`: `opacity` 255 uses the source alpha as it is,
// 0 applies nothing, above 255 strengthens it. Returns dst unchanged (without calling the
// blend function) when the effective alpha is 0 or no flag is set.
std::uint32_t compositeargb(std::uint32_t src, std::uint32_t dst, int opacity, const Blend& blend);
// Composites `argb` onto pixel (x, y) of `pixmap`; positions outside it are ignored.
void blendpixel(platform::Pixmap& pixmap, int x, int y, std::uint32_t argb, int opacity, const Blend& blend);
// Composites every pixel of `src` onto `dst` with src's top-left at (x, y), clipped to dst,
// exactly as blendpixel would pixel by pixel. `src` may be `dst`: it is read as it was.
void blendpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity, const Blend& blend);
// blendpixmap with the rows handed out to up to `threads` threads at once (the calling
// thread among them; long runs of rows first, shorter ones as they run out), with the same
// result; threads 0 means one per core, and then one per 65,536 pixels at most, so small
// images stay on the calling thread. At most 64 threads and one per row; if a thread cannot
// be started the others take its rows.
void blendpixmapparallel(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity,
                         const Blend& blend, unsigned threads = 0);

// --- compositing 32-bit pixels held in memory the caller owns (numpy arrays, frames) ---
// Rows of 4-byte pixels: R,G,B,A bytes when `rgba`, else B,G,R,A (the little-endian ARGB
// word); `pitch` bytes from the start of one row to the next (at least width x 4).
struct PixelRows {
    std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t pitch = 0;
    bool rgba = true;
};
// blendpixmapparallel on such rows, with the same result as on pixmaps of those pixels;
// `src` is only read and may share memory with `dst` (it is read as it was before the call).
// Raises std::invalid_argument for a negative size, a pitch below width x 4 or missing data.
void blendrows(const PixelRows& dst, int x, int y, const PixelRows& src, int opacity, const Blend& blend,
               unsigned threads = 1);

// --- the selection (module state; initially blendnormal and all four flags) ---
// Makes `fn` the blend function and `flags` the default flags of every later composite
// that takes no Blend.
void setblend(BlendFunction fn, int flags);
// The selected blend function.
BlendFunction blendfunction();
// The selected default flags.
int blendflags();
// The selection as a Blend value.
Blend selectedblend();

// --- compositing through the selection ---
// Composites `src` over `dst` through the selected blend function. `opacity` 255 uses the
// source alpha as it is, 0 applies nothing, above 255 strengthens it; `flags` -1 means
// blendflags(). Returns dst unchanged (without calling the blend function) when the
// effective alpha is 0 or no flag is set.
std::uint32_t compositeargb(std::uint32_t src, std::uint32_t dst, int opacity, int flags);
// Composites `argb` onto pixel (x, y) of `pixmap` with the selected flags.
void blendpixel(platform::Pixmap& pixmap, int x, int y, std::uint32_t argb, int opacity);
// Composites every pixel of `src` onto `dst` with src's top-left at (x, y), clipped to
// dst; the result is exactly that of blendpixel for each pixel, computed much faster.
// `src` may be `dst` itself: it is then read as it was before the call.
void blendpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity);
// The parallel form with the selected blend function and flags.
void blendpixmapparallel(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity,
                         unsigned threads = 0);

}  // namespace pixel
