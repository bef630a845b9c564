#include <game/game.h>

#include <platform/display.h>

namespace game {

int rungame() {
    auto window = platform::openwindow("Tessavo Toy", 512, 512, 60);
    for (;;) {
        window->clear();
        window->present();
        if (window->closerequested()) return 0;
    }
}

}  // namespace game
