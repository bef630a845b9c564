// headless FRAMES TRACE SHOT.png
// Plays FRAMES frames of the game headless with the built-in player, writing the trace (one
// JSON object per frame, as `tessavo play --trace` writes it) to TRACE and the last frame to
// SHOT.png, then prints the final score. The same run as
// `tessavo play --headless --autopilot --frames FRAMES --trace TRACE --screenshot SHOT.png`.
// Exit status: 0 done, 1 a file could not be written, 2 bad arguments.
#include <game/play.h>
#include <io/error.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::int64_t frames = 0;
    if (argc == 4) {
        const std::string_view s = argv[1];
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), frames);
        if (ec != std::errc{} || end != s.data() + s.size()) frames = 0;
    }
    if (frames < 1 || frames > 1'000'000) {
        std::fprintf(stderr, "usage: headless FRAMES TRACE SHOT.png (FRAMES from 1 to 1000000)\n");
        return 2;
    }
    std::ofstream trace(argv[2], std::ios::binary);
    if (!trace) {
        std::fprintf(stderr, "headless: cannot write %s\n", argv[2]);
        return 1;
    }
    game::PlayOptions options;
    options.headless = true;
    options.frames = frames;
    options.autopilot = true;
    options.keeplastframe = true;
    std::int32_t score = 0;
    options.onframe = [&](const game::Game&, const game::FrameRecord& r) {
        trace << game::tracejson(r) << '\n';
        score = r.score;
    };
    try {
        const game::PlayResult result = game::play(options);
        trace.close();
        if (!trace) throw io::RuntimeError(std::string("cannot write ") + argv[2]);
        game::savescreenshot(*result.lastframe, argv[3]);
        std::printf("%lld frames, score %d\n", static_cast<long long>(result.frames), static_cast<int>(score));
    } catch (const io::RuntimeError& e) {
        std::fprintf(stderr, "headless: %s\n", e.what());
        return 1;
    }
    return 0;
}
