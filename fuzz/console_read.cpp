// The console-font readers on arbitrary bytes: PSF1/PSF2 (plain or gzip) and .hex must
// either give a font or raise the system's runtime error, never crash, leak, read out of
// bounds or take more than their budgets. A font that reads is also written back as PSF2
// and read again. The first byte chooses the reader and the code page.
#include <font/codepage.h>
#include <font/console.h>
#include <io/error.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const font::CodePage pages[] = {font::CodePage("latin1"), font::CodePage("cp437"),
                                           font::CodePage("koi8-r"), font::CodePage("iso-8859-3")};
    const font::CodePage& page = pages[data[0] & 3];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        font::ConsoleImport r;
        if (data[0] & 0x80) {
            r = font::importhex(bytes, "fuzz.hex", page);
        } else {
            r = font::consolefont(font::readpsf(bytes, "fuzz.psf"), page, "fuzz.psf");
        }
        const std::vector<std::uint8_t> psf = font::writepsf2(*r.font, page);
        font::readpsf(psf, "written.psf");
    } catch (const io::RuntimeError&) {
    }
    return 0;
}
