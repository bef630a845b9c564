// game::Script::parse on arbitrary bytes: it ends within its limits, and what it gives holds
// together: frames within the limit, the state asked for in any order the same, and every
// error one short line with no raw control byte.
#include <game/play.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool same(const platform::MouseSample& a, const platform::MouseSample& b) {
    if (a.x != b.x || a.y != b.y || a.wheel != b.wheel) return false;
    for (int i = 0; i < 4; ++i)
        if (a.down[i] != b.down[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const game::Script script = game::Script::parse(in, "fuzz");
        const std::int64_t last = script.lastframe();
        if (last < 0 || last > game::kScriptMaxFrame) std::abort();
        // Frames asked for backwards and forwards give the same states.
        const std::int64_t frames[] = {1, last / 2 + 1, last, last + 1};
        platform::MouseSample forward[4];
        for (int i = 0; i < 4; ++i) forward[i] = script.at(frames[i]);
        for (int i = 3; i >= 0; --i)
            if (!same(script.at(frames[i]), forward[i])) std::abort();
    } catch (const game::ScriptError& e) {
        const std::string what = e.what();
        if (e.line() < 1 || what.size() > 400) std::abort();
        for (char c : what)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
