// The status lines: texts centred on x = 256 with the game's font.
#pragma once
#include <memory>
#include <string>

#include <game/game.h>
#include <platform/canvas.h>

namespace game {

// Lays a status line out with `font` (none: nothing to draw).
StatusLine layoutstatus(const font::Font* font, const std::u16string& text);
// Draws the line with its top-left at (line.x, y) onto `canvas` in `colour`. Without a font
// nothing is drawn.
void drawstatus(const StatusLine& line, int y, platform::Canvas& canvas, platform::Colour colour);

}  // namespace game
