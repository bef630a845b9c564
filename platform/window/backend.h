// The contract between the program and its window module (libtessavo_window.so), which holds
// everything that needs SDL and X11 so that nothing else in the program loads them. The
// program dlopens the module the first time a window is opened and calls
// tessavo_window_open; both sides are built from this tree with the same compiler, and the
// version number guards against a stale module.
#pragma once
#include <platform/display.h>

#include <cstddef>
#include <cstdint>

namespace platform::window {

inline constexpr int kModuleVersion = 2;
inline constexpr const char* kModuleFile = "libtessavo_window.so";
inline constexpr const char* kOpenSymbol = "tessavo_window_open";

struct Request {
    const char* title = "";
    int width = 0, height = 0;  // frame size in frame pixels
    int scale = 1;              // window pixels per frame pixel, 1..4
    Renderer renderer = Renderer::Default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows a frame of width x height words 0xFFRRGGBB, `width` words a row; `changed` holds
    // one flag per row, 0 for rows known to equal the previous frame's.
    virtual void present(const std::uint32_t* pixels, const std::uint8_t* changed) = 0;
    // Reads the events waiting (window close, quit, buttons, wheel).
    virtual void pump() = 0;
    // True once per close request (a window that vanished counts as one).
    virtual bool takeclose() = 0;
    // The mouse in frame pixels; a press since the last call reads as held.
    virtual MouseSample mouse() = 0;
    // What presents the frames: "software" or the SDL render driver's name.
    virtual const char* presenter() const = 0;
};

// Opens a window; on failure returns nullptr with a one-line reason in `error`.
using OpenFunction = Backend* (*)(int version, const Request* request, char* error, std::size_t errorsize);

}  // namespace platform::window
