#include "status.h"

#include <font/font.h>

namespace game {

void drawstatus(font::Font* font, const std::u16string& text, int y) {
    if (!font) return;
    const int width = font->Size(text, std::nullopt).x;
    font->Draw(text, 256 - width / 2, y, font::Font::LALIGN, std::nullopt, 1, 0, nullptr);
}

}  // namespace game
