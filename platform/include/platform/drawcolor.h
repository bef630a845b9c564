// The drawing layer's current drawing colour: part of the thin "current" layer, read by the
// drawing layer's free functions (display.h) and the font library's on-screen drawing. White
// until set. Code that draws explicitly passes a Colour instead (canvas.h).
#pragma once
#include <array>

namespace platform {

// Sets the drawing colour; each component is clamped to 0..255.
void setdrawcolor(int r, int g, int b);
// The current drawing colour, each component 0..255.
void getdrawcolor(int& r, int& g, int& b);
// Sets the drawing colour from reals: 255 x each value, truncated toward zero (NaN gives 0),
// then clamped to 0..255.
void setdrawcolorf(float r, float g, float b);
// setdrawcolorf with a colour's three components (a pixel::Color in the RGB model).
void setdrawcolor(const std::array<float, 3>& c);

}  // namespace platform
