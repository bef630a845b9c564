// The status lines: texts centred on x = 256 with the game's font.
#pragma once
#include <string>

#include <platform/canvas.h>

namespace font {
class Font;
}

namespace game {

// Draws `text` with `font` onto `canvas`, centred on x = 256 (x = 256 - width / 2,
// truncating) at `y`, in `colour`. Without a font nothing is drawn.
void drawstatus(font::Font* font, const std::u16string& text, int y, platform::Canvas& canvas,
                platform::Colour colour);

}  // namespace game
