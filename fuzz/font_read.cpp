// Font::Read on arbitrary bytes: it must either give a font or raise the system's runtime
// error, never crash, leak or read out of bounds. A font that reads is also measured, drawn
// into a small pixmap (its metrics may exceed its cells) and written back.
#include <font/font.h>
#include <io/error.h>
#include <io/stream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    io::MemoryStream in(std::vector<std::uint8_t>(data, data + size));
    font::FontPtr f;
    try {
        f = font::Font::Read(in);
    } catch (const io::RuntimeError&) {
        return 0;
    }
    const std::u16string text = u"Fuzz\r\n\u0141 text\u00ff!";
    f->Size(text, geom::Vector::Create(f->maxw, 0, 0));
    platform::Pixmap target(24, 16);
    f->Draw(text, -3, 2, font::Font::CENTER, std::nullopt, 1, 1, &target);
    f->setpixcolor(0x80FF8000u);
    f->line(text, 5, -1, 1, &target);
    io::MemoryStream out;
    f->Write(out);
    return 0;
}
