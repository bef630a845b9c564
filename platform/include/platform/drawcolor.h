// The drawing layer's current drawing colour: the one piece of the layer's state that code
// without a display (the colour library, the game's rules) sets. Kept apart from the display
// so that setting a colour needs no window. White until set; remembered while no display is
// open and used by the next one.
#pragma once

namespace platform {

// Sets the drawing colour; each component is clamped to 0..255.
void setdrawcolor(int r, int g, int b);
// The current drawing colour, each component 0..255.
void getdrawcolor(int& r, int& g, int& b);

}  // namespace platform
