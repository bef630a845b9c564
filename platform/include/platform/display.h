// The 2D drawing layer and its window: one interface, two backends on SDL_Renderer.
//  - openwindow(): a real window (OpenGL renderer; SDL's software renderer if OpenGL is
//    missing, with one line on standard error), real clock, real mouse.
//  - openheadless(): the same drawing onto a surface in memory, a virtual clock that the
//    frame timer advances exactly as real time would pass (no sleeping), a scripted mouse.
// The free functions below act on the current display and are no-ops while none is open,
// except that the drawing colour is remembered for the display opened later.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <platform/clock.h>
#include <platform/drawcolor.h>
#include <platform/mouse.h>
#include <platform/pixmap.h>

namespace platform {

class Display {
public:
    virtual ~Display();

    // --- drawing (colour is the layer's current drawing colour) ---
    void clear();                                      // to black
    void fillrect(float x, float y, float w, float h);  // window pixels
    // Draws cell `index` of `cells` with its top-left at (x, y): glyph pixels with alpha
    // below one half are skipped, the others drawn opaque in colour x pixel colour.
    // An index outside the image draws nothing.
    void drawcell(const CellImage& cells, int index, float x, float y);
    float scalex() const;
    float scaley() const;
    // Shows the frame, then waits for the next tick of the frame timer.
    void present();

    // --- input ---
    // True once per close request (window close button, SIGINT/SIGTERM; headless: requestclose()).
    bool closerequested();
    MouseSample mouse();

    // --- frames and time ---
    // When on, present() keeps a copy of every frame for lastframe() (costs a read-back).
    void keeplastframe(bool on) { keeplast_ = on; }
    // The most recent presented frame kept by keeplastframe (RGBA, window size).
    const Pixmap* lastframe() const { return last_.get(); }
    // Reads the back buffer as it is now (RGBA, window size).
    Pixmap readback();
    Clock& clock() { return *clock_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool headless() const { return headless_; }

    struct Impl;

protected:
    Display() = default;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Clock> clock_;
    FrameTimer timer_;
    int width_ = 0, height_ = 0;
    bool headless_ = false;
    bool keeplast_ = false;
    std::unique_ptr<Pixmap> last_;
    MouseSample scripted_;
    int closerequests_ = 0;
    friend std::unique_ptr<Display> openwindow(const std::string&, int, int, int);
    friend class HeadlessDisplay;
};

// A display drawing into memory. Feed it mouse samples and close requests.
class HeadlessDisplay : public Display {
public:
    void setmouse(const MouseSample& m) { scripted_ = m; }
    void requestclose() { ++closerequests_; }
    VirtualClock& virtualclock() { return static_cast<VirtualClock&>(*clock_); }
    friend std::unique_ptr<HeadlessDisplay> openheadless(int, int, int);
};

// Opens a centred, non-resizable window of the given client size and title, pacing
// presentation at `rate` frames a second; makes it the current display and its clock the
// program's clock. Raises RuntimeError when SDL cannot open a window.
std::unique_ptr<Display> openwindow(const std::string& title, int width, int height, int rate = 60);
// Opens a headless display and makes it current (its virtual clock starts at 0).
std::unique_ptr<HeadlessDisplay> openheadless(int width, int height, int rate = 60);

// The current display, or nullptr. Destroying a display makes "none" current again.
Display* display();

// --- the drawing layer's state, as free functions on the current display ---
// (setdrawcolor and getdrawcolor: platform/drawcolor.h)
void cleardisplay();
void fillrect(float x, float y, float w, float h);
void drawcell(const CellImage& cells, int index, float x, float y);
// The current drawing scale; (1, 1) while no display is open.
float drawscalex();
float drawscaley();

}  // namespace platform
