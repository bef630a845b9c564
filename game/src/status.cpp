#include "status.h"

#include <font/font.h>

namespace game {

int statusx(font::Font* font, const std::u16string& text) {
    if (!font) return 256;
    return 256 - font->Size(text, std::nullopt).x / 2;
}

void drawstatus(font::Font* font, const std::u16string& text, int x, int y, platform::Canvas& canvas,
                platform::Colour colour) {
    if (!font) return;
    font->Draw(canvas, colour, text, x, y);
}

}  // namespace game
