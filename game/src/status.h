// The status lines: texts centred on x = 256 with the game's font.
#pragma once
#include <string>

#include <platform/canvas.h>

namespace font {
class Font;
}

namespace game {

// Where a status line starts so that it is centred on x = 256: 256 - width / 2, truncating,
// with the width `font` measures for `text` (256 without a font).
int statusx(font::Font* font, const std::u16string& text);
// Draws `text` with `font` onto `canvas` with its top-left at (x, y), in `colour`. Without a
// font nothing is drawn.
void drawstatus(font::Font* font, const std::u16string& text, int x, int y, platform::Canvas& canvas,
                platform::Colour colour);

}  // namespace game
