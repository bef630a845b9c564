// Format detection on arbitrary bytes: it reads at most its head (gzip inflated no further),
// never crashes, and answers one of the formats. The first byte chooses the name it is
// given, so the name fallback is reached too. The .ift variant is read from the same bytes.
#include <font/anyfont.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string names[] = {"fuzz", "fuzz.psf.gz", "FUZZ.HEX", "fuzz.ift"};
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const font::FontFormat f = font::detectfontformat(bytes, names[data[0] & 3]);
    if (f != font::FontFormat::ift && f != font::FontFormat::psf && f != font::FontFormat::hex &&
        f != font::FontFormat::typeface && f != font::FontFormat::uift)
        std::abort();
    if (font::iftvariant(bytes) && f != font::FontFormat::ift) std::abort();  // the magic decides first
    return 0;
}
