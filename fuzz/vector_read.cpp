// Vector.read and rect.read on arbitrary bytes: a value or the stream's read error; what
// reads must write and read back equal.
#include <geom/vector.h>
#include <platform/error.h>
#include <platform/stream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        platform::MemoryStream in(bytes);
        const geom::Vector v = geom::Vector::read(in);
        platform::MemoryStream out;
        v.write(out);
        out.seek(0);
        if (!(geom::Vector::read(out) == v)) std::abort();
    } catch (const platform::RuntimeError&) {
    }
    try {
        platform::MemoryStream in(bytes);
        const geom::rect r = geom::rect::read(in);
        platform::MemoryStream out;
        r.write(out);
        out.seek(0);
        const geom::rect back = geom::rect::read(out);
        if (back.pos.value_or(geom::Vector{}) != r.pos.value_or(geom::Vector{}) ||
            back.size.value_or(geom::Vector{}) != r.size.value_or(geom::Vector{}))
            std::abort();
    } catch (const platform::RuntimeError&) {
    }
    return 0;
}
