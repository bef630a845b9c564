#include <game/game.h>

#include <assets/embedded.h>
#include <font/font.h>
#include <platform/display.h>
#include <io/stream.h>

#include <cstdio>

namespace game {

int rungame(const platform::WindowOptions& options) {
    assets::registerembedded();  // the game font, "incbin::font_data/mentor.ift"
    // The font is part of the program; should it ever be missing the game still runs, without text.
    auto gamefont = font::loadfont("incbin::font_data/mentor.ift");
    std::unique_ptr<platform::Display> window;
    try {
        window = platform::openwindow("Tessavo Toy", 512, 512, 60, options);
    } catch (const platform::WindowError& e) {
        std::fprintf(stderr, "tessavo: %s; use `tessavo play --headless` to run without one\n", e.what());
        return 1;
    }
    platform::Display& display = *window;
    Game game(gamefont, &display.clock(), [&display] { return display.mouse(); });
    game.setup();
    for (;;) {
        game.frame(display);
        window->present();
        if (window->closerequested()) return 0;
    }
}

}  // namespace game
