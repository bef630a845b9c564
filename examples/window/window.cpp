// window [SECONDS]
// Opens a 64 x 48 window titled "Tessavo window example" and presents a fixed picture (the
// left half red FF2010, the right half blue 1040FF, a white 8 x 8 square at 28,20) at 60
// frames a second until the window is asked to close (its close button, SIGTERM, SIGINT) or
// SECONDS pass (default 30, at most 3600); then prints "presented N frames".
// Exit status: 0 done, 1 no window could be opened, 2 bad arguments.
#include <platform/canvas.h>
#include <platform/display.h>
#include <io/error.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    int seconds = 30;
    if (argc > 2) {
        std::fprintf(stderr, "usage: window [SECONDS]\n");
        return 2;
    }
    if (argc == 2) {
        const std::string_view s = argv[1];
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
        if (ec != std::errc{} || end != s.data() + s.size() || seconds < 1 || seconds > 3600) {
            std::fprintf(stderr, "window: SECONDS must be a whole number from 1 to 3600\n");
            return 2;
        }
    }
    try {
        auto display = platform::openwindow("Tessavo window example", 64, 48, 60);
        platform::Canvas& canvas = display->canvas();
        long presented = 0;
        for (long frame = 0; frame < 60L * seconds && !display->closerequested(); ++frame) {
            canvas.fillrect(0, 0, 32, 48, platform::Colour{0xFF, 0x20, 0x10});
            canvas.fillrect(32, 0, 32, 48, platform::Colour{0x10, 0x40, 0xFF});
            canvas.fillrect(28, 20, 8, 8, platform::Colour{0xFF, 0xFF, 0xFF});
            display->present();
            ++presented;
        }
        std::printf("presented %ld frames\n", presented);
    } catch (const io::RuntimeError& e) {
        std::fprintf(stderr, "window: %s\n", e.what());
        return 1;
    }
    return 0;
}
