// One sample of the polled mouse, as a display (or a script standing in for one) reports it.
// A plain value with no dependencies, so that the mouse tracker need not know the display.
#pragma once

namespace platform {

// Polled mouse: cursor in window pixels, running wheel count (grows when turned away from
// the user), held state of buttons 1 (left), 2 (right), 3 (middle); index 0 is unused.
struct MouseSample {
    int x = 0, y = 0, wheel = 0;
    bool down[4] = {false, false, false, false};
};

}  // namespace platform
