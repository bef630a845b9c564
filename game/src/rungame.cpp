#include <game/game.h>

#include <font/font.h>
#include <platform/display.h>
#include <platform/stream.h>

namespace game {

namespace {

// Makes the embedded font reachable as "incbin::font_data/mentor.ift".
void registerfont() {
    for (const auto& r : platform::embeddedresources())
        if (std::string_view(r.name) == "font_data/mentor.ift") platform::registerresource(r.name, r.bytes);
}

}  // namespace

int rungame() {
    registerfont();
    // The font is part of the program; should it ever be missing the game still runs, without text.
    auto gamefont = font::loadfont("incbin::font_data/mentor.ift");
    auto window = platform::openwindow("Tessavo Toy", 512, 512, 60);
    Game game(input::mousestate, gamefont);
    game.setup();
    for (;;) {
        game.frame();
        window->present();
        if (window->closerequested()) return 0;
    }
}

}  // namespace game
