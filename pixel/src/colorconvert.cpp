// convertcolors (its stages are colorlanes.h, one build per instruction set) and the model
// names.
#include <pixel/color.h>
#include <pixel/simd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "colorconvertcore.h"

namespace pixel {

namespace {

constexpr std::array<std::string_view, 10> kNames = {"rgb", "hsl", "hsv", "hcy", "xyz",
                                                     "lab", "cmy", "cmyk", "yiq", "yuv"};

}  // namespace

int components(Model m) { return m == Model::cmyk ? 4 : 3; }

std::string_view modelname(Model m) { return kNames.at(static_cast<std::size_t>(m)); }

std::optional<Model> modelbyname(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Model>(i);
    return std::nullopt;
}

std::size_t convertcolors(Model from, Model to, std::span<const float> in, std::span<float> out) {
    const std::size_t nin = static_cast<std::size_t>(components(from)), nout = static_cast<std::size_t>(components(to));
    if (in.size() % nin != 0)
        throw std::invalid_argument("convertcolors: " + std::to_string(in.size()) + " floats are not whole " +
                                    std::string(modelname(from)) + " colours of " + std::to_string(nin) + " components");
    const std::size_t count = in.size() / nin;
    if (out.size() / nout < count)
        throw std::invalid_argument("convertcolors: room for " + std::to_string(out.size() / nout) + " " +
                                    std::string(modelname(to)) + " colours, " + std::to_string(count) + " given");
    if (from == to) {
        if (in.data() != out.data()) std::memmove(out.data(), in.data(), in.size() * sizeof(float));
        return count;
    }
#ifdef PIXEL_COLOUR_VARIANTS
    switch (vectorlevel()) {
        case VectorLevel::avx512: colorconvertcore::avx512::convert(from, to, in.data(), out.data(), count); return count;
        case VectorLevel::avx2: colorconvertcore::avx2::convert(from, to, in.data(), out.data(), count); return count;
        case VectorLevel::baseline: break;
    }
#endif
    colorconvertcore::baseline::convert(from, to, in.data(), out.data(), count);
    return count;
}

}  // namespace pixel
