#include "status.h"

#include <font/font.h>

namespace game {

StatusLine layoutstatus(const font::Font* font, const std::u16string& text) {
    StatusLine line;
    line.font = font;
    line.text = text;
    if (!font) return line;
    // As Font::Size measures and Font::Draw draws a left-aligned, unlimited text.
    auto layout = std::make_shared<font::TextLayout>(font::layouttext(*font, text, font::TextOptions{}));
    line.x = 256 - layout->size.x / 2;
    line.layout = std::move(layout);
    return line;
}

void drawstatus(const StatusLine& line, int y, platform::Canvas& canvas, platform::Colour colour) {
    if (!line.font || !line.layout) return;
    font::drawlayout(*line.font, *line.layout, line.x, y, canvas, colour);
}

}  // namespace game
