// The readers of fonts beyond 256 glyphs on arbitrary bytes: the ".uift" file form, and PSF
// and .hex read whole. Each must give a font or raise the system's runtime error, never
// crash, leak, read out of bounds or pass its budgets. A font that reads is laid out, written
// back (file form and PSF2) and read again. The first byte chooses the reader.
#include <font/codepage.h>
#include <font/console.h>
#include <font/unicodefont.h>
#include <io/error.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        font::UnicodeFont f;
        switch (data[0] % 3) {
            case 0: f = font::UnicodeFont::read(bytes, "fuzz.uift"); break;
            case 1: f = font::consoleunicode(font::readpsf(bytes, "fuzz.psf"), font::CodePage(), "fuzz.psf").font; break;
            default: f = font::importhexunicode(bytes, "fuzz.hex").font; break;
        }
        font::TextOptions o;
        o.wrapwidth = 64;
        font::layoutunicode(f, "Hello \xD0\xBC\xD0\xB8\xD1\x80 \xE4\xB8\x96\n\xEF\xBF\xBD", o);
        font::UnicodeFont::read(f.bytes(), "written.uift");
        font::readpsf(font::writepsf2(f), "written.psf");
    } catch (const io::RuntimeError&) {
    }
    return 0;
}
