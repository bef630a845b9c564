#include "status.h"

#include <font/font.h>
#include <platform/display.h>

namespace game {

void drawstatus(font::Font* font, const std::u16string& text, int y, platform::Canvas& canvas,
                platform::Colour colour) {
    if (!font) return;
    const int width = font->Size(text, std::nullopt).x;
    // The font draws on screen through the drawing layer; point the layer at the canvas.
    platform::DrawTarget target(canvas, colour);
    font->Draw(text, 256 - width / 2, y, font::Font::LALIGN, std::nullopt, 1, 0, nullptr);
}

}  // namespace game
