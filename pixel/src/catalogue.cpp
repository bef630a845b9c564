// The exported per-channel and pixel members (wrappers around their inline kernels) and the
// registry, both made from the member table (members.h).
#include <pixel/blend.h>

#include <algorithm>
#include <array>
#include <functional>

#include "kernels.h"
#include "members.h"

// Qualified definitions: a member in the table that <pixel/blend.h> does not declare stops
// the build here.
#define PIXEL_EXPORT(name)                                                                       \
    void pixel::name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) { \
        kernel::name(sr, sg, sb, dr, dg, db, r, g, b);                                           \
    }
#define PIXEL_ELSEWHERE(...)
PIXEL_BLEND_MEMBERS(PIXEL_EXPORT, PIXEL_EXPORT, PIXEL_ELSEWHERE, PIXEL_ELSEWHERE)
#undef PIXEL_EXPORT
#undef PIXEL_ELSEWHERE

namespace pixel {

namespace {

#define PIXEL_ENTRY(name, ...) BlendMode{#name, &name},
constexpr BlendMode catalogue[] = {PIXEL_BLEND_MEMBERS(PIXEL_ENTRY, PIXEL_ENTRY, PIXEL_ENTRY, PIXEL_ENTRY)};
#undef PIXEL_ENTRY
static_assert(std::size(catalogue) == members::count);

bool sameletters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool before(BlendFunction a, BlendFunction b) {
    return std::less<>()(reinterpret_cast<void*>(a), reinterpret_cast<void*>(b));
}

// The member numbers sorted by function address, for the lookup by function; members that
// share one address (the linker may fold identical functions) in catalogue order.
const std::array<int, members::count>& byaddress() {
    static const std::array<int, members::count> order = [] {
        std::array<int, members::count> o{};
        for (int i = 0; i < members::count; ++i) o[static_cast<std::size_t>(i)] = i;
        std::stable_sort(o.begin(), o.end(),
                         [](int a, int b) { return before(catalogue[a].function, catalogue[b].function); });
        return o;
    }();
    return order;
}

}  // namespace

std::span<const BlendMode> blendmodes() { return catalogue; }

BlendFunction findblend(std::string_view name) {
    for (const BlendMode& m : catalogue)
        if (sameletters(name, m.name) || sameletters(name, m.name.substr(5))) return m.function;
    return nullptr;
}

std::string_view blendname(BlendFunction fn) {
    const int n = members::numberof(fn);
    return n < 0 ? std::string_view{} : catalogue[n].name;
}

int members::numberof(BlendFunction fn) {
    const auto& order = byaddress();
    const auto it = std::lower_bound(order.begin(), order.end(), fn,
                                     [](int m, BlendFunction f) { return before(catalogue[m].function, f); });
    return it != order.end() && catalogue[*it].function == fn ? *it : -1;
}

}  // namespace pixel
