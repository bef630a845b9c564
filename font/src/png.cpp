/*
 * Reads and writes pixmaps as PNG through libpng, and packs arrays of 32-bit integers into PNG
 * pixels on top of that. writepng and readpng each take the thread's codec slot through a
 * SlotGuard, create libpng's structs under an owner that frees them, run one core function, then
 * rethrow a parked stream failure before using the core's result. So a stream failure surfaces as
 * an exception, while an error of libpng's own gives 0 or null. The slot holds one operation per
 * thread, so a stream must not start another PNG operation from its own read or write.
 */
#include <font/png.h>

#include <geom/factor.h>
#include <geom/vector.h>
#include <platform/error.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

// libpng reports its errors with longjmp. Only the small "core" functions below call
// setjmp, and they hold nothing with a destructor; the callbacks that libpng calls never
// let a C++ exception cross libpng's C frames: they park it in the codec slot and abort
// the operation through png_error, and the C++ wrapper rethrows it once libpng is left.

namespace font {

namespace {

constexpr png_alloc_size_t kChunkMallocMax = 4u * 1024u * 1024u;

// The stream of the PNG operation in progress and a stream failure waiting to be rethrown.
struct CodecSlot {
    platform::Stream* stream = nullptr;
    std::exception_ptr pending;
};
// Callbacks reach the stream through this rather than through libpng's io pointer, which is passed
// as nullptr. Being per thread, it lets separate threads run separate operations at once.
thread_local CodecSlot slot;

// Fills the slot for one operation and empties it on every way out.
class SlotGuard {
public:
    explicit SlotGuard(platform::Stream* stream) {
        slot.stream = stream;
        slot.pending = nullptr;
    }
    ~SlotGuard() {
        slot.stream = nullptr;
        slot.pending = nullptr;
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    // Rethrows a stream failure parked by a callback, if any.
    void rethrowpending() {
        if (slot.pending) std::rethrow_exception(std::exchange(slot.pending, nullptr));
    }
};

// libpng's error handler: abandons the operation ("PNG ERROR"); the core function's setjmp
// turns it into a failed result.
void onerror(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Returning lets libpng carry on after a warning; a null handler would select libpng's default one
// instead.
void onwarning(png_structp, png_const_charp) {}

void onread(png_structp png, png_bytep data, png_size_t length) {
    bool failed = false;
    try {
        if (!slot.stream) throw platform::RuntimeError(platform::kReadError);
        slot.stream->readexact(data, length);
    } catch (...) {
        slot.pending = std::current_exception();
        failed = true;
    }
    // Raised only after the catch block has ended: png_error leaves by longjmp, which must not
    // jump out of a live handler and skip the release of the caught exception.
    if (failed) png_error(png, "stream failure");
}

void onwrite(png_structp png, png_bytep data, png_size_t length) {
    bool failed = false;
    try {
        if (!slot.stream) throw platform::RuntimeError(platform::kWriteError);
        slot.stream->writeexact(data, length);
    } catch (...) {
        slot.pending = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "stream failure");
}

void onflush(png_structp png) {
    bool failed = false;
    try {
        if (slot.stream) slot.stream->flush();
    } catch (...) {
        slot.pending = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "stream failure");
}

// Reads the whole image after the signature. Returns 1, or 0 when libpng gave up.
int readcore(png_structp png, png_infop info) {
    // Must come before any call that can fail: onerror jumps back here, and setjmp then returns
    // nonzero.
    if (setjmp(png_jmpbuf(png))) return 0;
    // readpng has already consumed and checked the 8 signature bytes, so libpng must start at the
    // first chunk.
    png_set_sig_bytes(png, 8);
    png_set_read_fn(png, nullptr, onread);
    // Refuses an image wider or taller than kMaxPngSide when its header is read, before any rows
    // are allocated.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    // STRIP_16 cuts 16-bit samples to 8; EXPAND turns palette entries into RGB, widens 1-, 2- and
    // 4-bit grey to 8, and turns transparency chunks into alpha. The depth test in readpng relies
    // on this.
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND, nullptr);
    return 1;
}

struct WriteJob {
    png_uint_32 width, height;
    int colortype, level, transform;
    png_bytepp rows;
};

// Writes the whole datastream. Returns 1, or 0 when libpng gave up.
int writecore(png_structp png, png_infop info, const WriteJob* job) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, nullptr, onwrite, onflush);
    png_set_compression_level(png, job->level);
    png_set_IHDR(png, info, job->width, job->height, 8, job->colortype, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, job->rows);
    png_write_png(png, info, job->transform, nullptr);
    return 1;
}

struct ReadStates {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStates() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct WriteStates {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStates() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

}  // namespace

int writepng(platform::Stream* stream, const platform::Pixmap& pixmap, int level) {
    // Out-of-range levels are clamped, not refused: 12 becomes 9 and -3 becomes 0.
    level = std::min(std::max(level, 0), 9);
    if (!stream) return 0;
    SlotGuard guard(stream);

    const platform::Pixmap* source = &pixmap;
    platform::Pixmap converted(0, 0);
    WriteJob job{};
    job.level = level;
    job.transform = PNG_TRANSFORM_IDENTITY;
    switch (pixmap.format()) {
        case platform::PixelFormat::Grey8: job.colortype = PNG_COLOR_TYPE_GRAY; break;
        case platform::PixelFormat::RGB24: job.colortype = PNG_COLOR_TYPE_RGB; break;
        case platform::PixelFormat::BGR24:
            job.colortype = PNG_COLOR_TYPE_RGB;
            job.transform = PNG_TRANSFORM_BGR;
            break;
        case platform::PixelFormat::RGBA32: job.colortype = PNG_COLOR_TYPE_RGBA; break;
        case platform::PixelFormat::BGRA32:
            job.colortype = PNG_COLOR_TYPE_RGBA;
            job.transform = PNG_TRANSFORM_BGR;
            break;
        default:
            converted = pixmap.torgba();
            source = &converted;
            job.colortype = PNG_COLOR_TYPE_RGBA;
            break;
    }

    WriteStates states;
    states.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onerror, onwarning);
    if (!states.png) return 0;
    states.info = png_create_info_struct(states.png);
    if (!states.info) return 0;

    // libpng gets pointers into the pixmap's own rows; it only reads through them.
    std::vector<png_bytep> rows(static_cast<std::size_t>(source->height()));
    for (int y = 0; y < source->height(); ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(source->row(y));
    job.width = static_cast<png_uint_32>(source->width());
    job.height = static_cast<png_uint_32>(source->height());
    job.rows = rows.data();

    int ok = writecore(states.png, states.info, &job);
    // Comes before the return so that a stream failure throws; otherwise the caller would see only
    // 0, as for a libpng error.
    guard.rethrowpending();
    return ok;
}

platform::PixmapPtr readpng(platform::Stream* stream) {
    if (!stream) return nullptr;
    SlotGuard guard(stream);

    png_byte signature[8];
    stream->readexact(signature, sizeof signature);
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) {
        stream->close();
        return nullptr;
    }
    ReadStates states;
    states.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onerror, onwarning);
    if (!states.png) {
        stream->close();
        return nullptr;
    }
    states.info = png_create_info_struct(states.png);
    if (!states.info) {
        stream->close();
        return nullptr;
    }

    int ok = readcore(states.png, states.info);
    guard.rethrowpending();
    if (!ok) return nullptr;

    png_uint_32 width = 0, height = 0;
    int depth = 0, colortype = 0;
    png_get_IHDR(states.png, states.info, &width, &height, &depth, &colortype, nullptr, nullptr, nullptr);
    // The rows belong to the info struct and are freed when states goes out of scope, so the
    // pixels are copied out below.
    png_bytepp rows = png_get_rows(states.png, states.info);
    if (depth != 8 || !rows) return nullptr;

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    switch (colortype) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGBA: {
            auto format = colortype == PNG_COLOR_TYPE_GRAY  ? platform::PixelFormat::Grey8
                          : colortype == PNG_COLOR_TYPE_RGB ? platform::PixelFormat::RGB24
                                                            : platform::PixelFormat::RGBA32;
            auto pixmap = std::make_shared<platform::Pixmap>(w, h, format, 4);
            const std::size_t bytes = static_cast<std::size_t>(w) * platform::bytesperpixel(format);
            for (int y = 0; y < h; ++y) std::memcpy(pixmap->row(y), rows[y], bytes);
            return pixmap;
        }
        // The grey sample is repeated into three channels and alpha is kept: (0x40, 0x80) becomes
        // (0x40, 0x40, 0x40, 0x80).
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
            auto pixmap = std::make_shared<platform::Pixmap>(w, h, platform::PixelFormat::RGBA32, 4);
            for (int y = 0; y < h; ++y) {
                const png_byte* in = rows[y];
                std::uint8_t* out = pixmap->row(y);
                for (int x = 0; x < w; ++x, in += 2, out += 4) {
                    out[0] = out[1] = out[2] = in[0];
                    out[3] = in[1];
                }
            }
            return pixmap;
        }
        default: return nullptr;
    }
}

int writeintspng(platform::Stream* stream, std::span<const std::int32_t> ints) {
    const auto n = static_cast<std::int64_t>(ints.size());
    // An empty array writes nothing and gives 0, the same result as a failure.
    if (n == 0) return 0;
    // The pair that Vector::Sort puts first becomes width and height. Their product has to be n,
    // since readintspng returns one entry per pixel.
    auto pairs = geom::factorpairs(n);
    pairs.sort([](const geom::Vector& a, const geom::Vector& b) { return geom::Vector::Sort(a, b); });
    const int w = pairs.first().x, h = pairs.first().y;
    platform::Pixmap pixmap(w, h, platform::PixelFormat::RGBA32, 4);
    // Entries fill the image row by row, each with its bits inverted. With w = 4, entry 7 lands at
    // x = 3, y = 1; a value of 5 is stored as 0xFFFFFFFA, so small non-negative values get an
    // alpha of 255.
    for (std::int64_t i = 0; i < n; ++i)
        pixmap.setargb(static_cast<int>(i % w), static_cast<int>(i / w),
                       ~static_cast<std::uint32_t>(ints[static_cast<std::size_t>(i)]));
    return writepng(stream, pixmap, 9);
}

std::vector<std::int32_t> readintspng(platform::Stream* stream) {
    auto pixmap = readpng(stream);
    if (!pixmap) return {};
    const int w = pixmap->width(), h = pixmap->height();
    std::vector<std::int32_t> ints(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Undoes writeintspng: x + y * w is the entry's index, and the second inversion restores its
    // bits, 0xFFFFFFFA back to 5. The loop order does not matter, since each pixel sets its own
    // entry.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            ints[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w] =
                static_cast<std::int32_t>(~pixmap->getargb(x, y));
    return ints;
}

}  // namespace font
