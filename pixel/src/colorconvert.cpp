// convertcolors and the model names.
#include <pixel/color.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pixel {

namespace {

constexpr std::array<std::string_view, 10> kNames = {"rgb", "hsl", "hsv", "hcy", "xyz",
                                                     "lab", "cmy", "cmyk", "yiq", "yuv"};

// One colour of model m at p to RGB, by the one-colour function.
Color torgb(Model m, const float* p) {
    const Color c{p[0], p[1], p[2]};
    switch (m) {
        case Model::rgb: return c;
        case Model::hsl: return hsltorgb(c);
        case Model::hsv: return hsvtorgb(c);
        case Model::hcy: return hcytorgb(c);
        case Model::xyz: return xyztorgb(c);
        case Model::lab: return labtorgb(c);
        case Model::cmy: return cmytorgb(c);
        case Model::cmyk: return cmyktorgb(Color4{p[0], p[1], p[2], p[3]});
        case Model::yiq: return yiqtorgb(c);
        case Model::yuv: return yuvtorgb(c);
    }
    return c;
}

// One RGB colour to model m at p, by the one-colour function.
void fromrgb(Model m, const Color& c, float* p) {
    Color r = c;
    switch (m) {
        case Model::rgb: break;
        case Model::hsl: r = rgbtohsl(c); break;
        case Model::hsv: r = rgbtohsv(c); break;
        case Model::hcy: r = rgbtohcy(c); break;
        case Model::xyz: r = rgbtoxyz(c); break;
        case Model::lab: r = rgbtolab(c); break;
        case Model::cmy: r = rgbtocmy(c); break;
        case Model::cmyk: {
            const Color4 k = rgbtocmyk(c);
            std::copy(k.begin(), k.end(), p);
            return;
        }
        case Model::yiq: r = rgbtoyiq(c); break;
        case Model::yuv: r = rgbtoyuv(c); break;
    }
    std::copy(r.begin(), r.end(), p);
}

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
    for (std::size_t i = 0; i < count; ++i) fromrgb(to, torgb(from, in.data() + i * nin), out.data() + i * nout);
    return count;
}

}  // namespace pixel
