// PNG datastreams inside byte streams: write a pixmap as a complete PNG (signature through
// IEND) at the stream's current position, read one back leaving the stream just after its
// IEND chunk, and store an int array losslessly as an RGBA image.
//
// Every PNG written has bit depth 8, no interlacing, default compression and filter
// methods, and only IHDR, IDAT and IEND chunks. libpng does the work through read, write
// and flush callbacks that reach the stream through one codec slot, so only one PNG
// operation may run at a time on a thread.
//
// Errors: a failure that libpng reports (corrupt or truncated data, bad CRC, unsupported or
// oversized header) makes writepng return 0 and readpng return nullptr. The stream's own
// errors ("Error reading from stream" when the data runs out, "Error writing to stream")
// pass to the caller unchanged. Images wider or higher than 16384 pixels are refused, and
// no single ancillary chunk may make libpng allocate more than 4 MiB.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include <platform/pixmap.h>
#include <platform/stream.h>

namespace font {

// Largest width and height readpng accepts.
inline constexpr int kMaxPngSide = 16384;

// --- pixmaps ---
// Writes `pixmap` as a PNG at zlib `level` (clamped to 0..9). Grey -> colour type 0, RGB and
// BGR -> 2, RGBA and BGRA -> 6, 8-bit alpha -> converted to RGBA first. Returns 1 on
// success, 0 on failure or when `stream` is null. The stream stays open.
int writepng(platform::Stream* stream, const platform::Pixmap& pixmap, int level);
inline int writepng(const platform::StreamPtr& stream, const platform::Pixmap& pixmap, int level) {
    return writepng(stream.get(), pixmap, level);
}

// Reads one PNG from the stream's position: grey -> Grey8, RGB -> RGB24, RGBA and grey with
// alpha -> RGBA32; 16-bit samples are reduced to 8, palettes and transparency expanded.
// Returns nullptr for a null stream or a datastream libpng rejects. A stream whose next 8
// bytes are not the PNG signature is closed and nullptr returned; fewer than 8 bytes left
// raises "Error reading from stream".
platform::PixmapPtr readpng(platform::Stream* stream);
inline platform::PixmapPtr readpng(const platform::StreamPtr& stream) { return readpng(stream.get()); }

// --- int arrays ---
// Writes n ints as the most nearly square w x h RGBA image with w * h = n (ties: the larger
// w), entry i at (i mod w, i div w) holding the complement of the entry as ARGB, at level 9.
// Returns writepng's result; an empty array writes nothing and returns 0.
int writeintspng(platform::Stream* stream, std::span<const std::int32_t> ints);
inline int writeintspng(const platform::StreamPtr& stream, std::span<const std::int32_t> ints) {
    return writeintspng(stream.get(), ints);
}

// Reads an image written by writeintspng: w * h entries, row after row, each the complement
// of its pixel's ARGB value. Empty when readpng gives no image.
std::vector<std::int32_t> readintspng(platform::Stream* stream);
inline std::vector<std::int32_t> readintspng(const platform::StreamPtr& stream) {
    return readintspng(stream.get());
}

}  // namespace font
