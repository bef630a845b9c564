#include "status.h"

#include <font/font.h>

namespace game {

void drawstatus(font::Font* font, const std::u16string& text, int y, platform::Canvas& canvas,
                platform::Colour colour) {
    if (!font) return;
    const int width = font->Size(text, std::nullopt).x;
    font->Draw(canvas, colour, text, 256 - width / 2, y);
}

}  // namespace game
