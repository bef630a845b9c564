// Vector.read and rect.read on arbitrary bytes: a value or the stream's read error; what
// reads must write and read back equal.
#include <geom/vector.h>
#include <io/error.h>
#include <io/stream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        io::MemoryStream in(bytes);
        const geom::Vector v = geom::Vector::read(in);
        io::MemoryStream out;
        v.write(out);
        out.seek(0);
        if (!(geom::Vector::read(out) == v)) std::abort();
    } catch (const io::RuntimeError&) {
    }
    try {
        io::MemoryStream in(bytes);
        const geom::rect r = geom::rect::read(in);
        io::MemoryStream out;
        r.write(out);
        out.seek(0);
        const geom::rect back = geom::rect::read(out);
        if (back.pos.value_or(geom::Vector{}) != r.pos.value_or(geom::Vector{}) ||
            back.size.value_or(geom::Vector{}) != r.size.value_or(geom::Vector{}))
            std::abort();
    } catch (const io::RuntimeError&) {
    }
    return 0;
}
