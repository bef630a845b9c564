// The exported per-channel members (wrappers around their inline kernels) and the registry.
#include <pixel/blend.h>

#include <array>

#include "kernels.h"

namespace pixel {

#define PIXEL_EXPORT(name)                                                               \
    void name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) { \
        kernel::name(sr, sg, sb, dr, dg, db, r, g, b);                                   \
    }
PIXEL_INLINE_KERNELS(PIXEL_EXPORT)
#undef PIXEL_EXPORT

namespace {

#define PIXEL_ENTRY(name) BlendMode{#name, &name},
constexpr BlendMode catalogue[] = {
    PIXEL_CHANNEL_MEMBERS_HEAD(PIXEL_ENTRY)
    // Members that mix components in other colour models.
    BlendMode{"blendhslhue", &blendhslhue},
    BlendMode{"blendhslsaturation", &blendhslsaturation},
    BlendMode{"blendhslsaturationadd", &blendhslsaturationadd},
    BlendMode{"blendhslsaturationburn", &blendhslsaturationburn},
    BlendMode{"blendhslsaturationsubtract", &blendhslsaturationsubtract},
    BlendMode{"blendhslsaturationaverage", &blendhslsaturationaverage},
    BlendMode{"blendhsllightness", &blendhsllightness},
    BlendMode{"blendhsllightnessaverage", &blendhsllightnessaverage},
    BlendMode{"blendhsvvalue", &blendhsvvalue},
    BlendMode{"blendhsvvaluedarken", &blendhsvvaluedarken},
    BlendMode{"blendhsvvaluelighten", &blendhsvvaluelighten},
    BlendMode{"blendhsvvalueaverage", &blendhsvvalueaverage},
    BlendMode{"blendhcychroma", &blendhcychroma},
    BlendMode{"blendhslhuesat", &blendhslhuesat},
    BlendMode{"blendhcyhuechroma", &blendhcyhuechroma},
    BlendMode{"blendhslsatlight", &blendhslsatlight},
    BlendMode{"blendhcychromaluma", &blendhcychromaluma},
    BlendMode{"blendhslhuelight", &blendhslhuelight},
    BlendMode{"blendhcyhueluma", &blendhcyhueluma},
    BlendMode{"blendhsllightnessadd", &blendhsllightnessadd},
    BlendMode{"blendhsllightnessburn", &blendhsllightnessburn},
    BlendMode{"blendhsllightnesssubtract", &blendhsllightnesssubtract},
    BlendMode{"blendcmykmagentayellow", &blendcmykmagentayellow},
    BlendMode{"blendcmykcyanyellow", &blendcmykcyanyellow},
    BlendMode{"blendcmykcyanmagenta", &blendcmykcyanmagenta},
    BlendMode{"blendcmykblack", &blendcmykblack},
    BlendMode{"blendcmykmagentayellowblack", &blendcmykmagentayellowblack},
    BlendMode{"blendcmykcyanyellowblack", &blendcmykcyanyellowblack},
    BlendMode{"blendcmykcyanmagentablack", &blendcmykcyanmagentablack},
    BlendMode{"blendxyzx", &blendxyzx},
    BlendMode{"blendxyzy", &blendxyzy},
    BlendMode{"blendxyzz", &blendxyzz},
    BlendMode{"blendxyzxy", &blendxyzxy},
    BlendMode{"blendxyzyz", &blendxyzyz},
    BlendMode{"blendxyzxz", &blendxyzxz},
    BlendMode{"blendxyzmultiply", &blendxyzmultiply},
    BlendMode{"blendxyzadd", &blendxyzadd},
    BlendMode{"blendxyzlinearburn", &blendxyzlinearburn},
    BlendMode{"blendlabl", &blendlabl},
    BlendMode{"blendlaba", &blendlaba},
    BlendMode{"blendlabb", &blendlabb},
    BlendMode{"blendlabla", &blendlabla},
    BlendMode{"blendlabab", &blendlabab},
    BlendMode{"blendlablb", &blendlablb},
    BlendMode{"blendlabmix", &blendlabmix},
    BlendMode{"blendyiqy", &blendyiqy},
    BlendMode{"blendyiqyadd", &blendyiqyadd},
    BlendMode{"blendyiqysubtract", &blendyiqysubtract},
    BlendMode{"blendyiqmix", &blendyiqmix},
    BlendMode{"blendyiqi", &blendyiqi},
    BlendMode{"blendyiqq", &blendyiqq},
    BlendMode{"blendyiqqmultiply", &blendyiqqmultiply},
    BlendMode{"blendyiqiadd", &blendyiqiadd},
    BlendMode{"blendyiqqadd", &blendyiqqadd},
    BlendMode{"blendyiqyi", &blendyiqyi},
    BlendMode{"blendyiqyq", &blendyiqyq},
    BlendMode{"blendyiqiq", &blendyiqiq},
    BlendMode{"blendyuvu", &blendyuvu},
    BlendMode{"blendyuvv", &blendyuvv},
    BlendMode{"blendyuvuadd", &blendyuvuadd},
    BlendMode{"blendyuvvadd", &blendyuvvadd},
    BlendMode{"blendyuvyu", &blendyuvyu},
    BlendMode{"blendyuvyv", &blendyuvyv},
    BlendMode{"blendyuvuv", &blendyuvuv},
    BlendMode{"blendyiqswap", &blendyiqswap},
    BlendMode{"blendyuvswap", &blendyuvswap},
    PIXEL_CHANNEL_MEMBERS_TAIL(PIXEL_ENTRY)
};
#undef PIXEL_ENTRY

bool sameletters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

std::span<const BlendMode> blendmodes() { return catalogue; }

BlendFunction findblend(std::string_view name) {
    for (const BlendMode& m : catalogue)
        if (sameletters(name, m.name) || sameletters(name, m.name.substr(5))) return m.function;
    return nullptr;
}

std::string_view blendname(BlendFunction fn) {
    for (const BlendMode& m : catalogue)
        if (m.function == fn) return m.name;
    return {};
}

}  // namespace pixel
