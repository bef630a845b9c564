#include <platform/display.h>
#include <platform/module.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "backend.h"

namespace platform {

namespace {

Display* currentdisplay = nullptr;

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The window module's open function, loaded once; raises WindowError when it cannot be.
window::OpenFunction windowmodule() {
    static window::OpenFunction open = nullptr;
    if (open) return open;
    // The module stays loaded for the rest of the program: SDL keeps state across windows.
    try {
        open = reinterpret_cast<window::OpenFunction>(
            loadmodule({window::kModuleFile, "window module", "TESSAVO_WINDOW_MODULE"}, window::kOpenSymbol));
    } catch (const ModuleError& e) {
        throw WindowError(std::string("cannot open a window: ") + e.what());
    }
    return open;
}

}  // namespace

Display::~Display() {
    // The thin layer must not be left pointing at what is gone.
    if (currentdisplay == this) currentdisplay = nullptr;
    if (clock_ && &platform::clock() == clock_.get()) setclock(nullptr);
}

void Display::clear() { canvas_->clear(); }

void Display::fillrect(float x, float y, float w, float h, Colour colour) { canvas_->fillrect(x, y, w, h, colour); }

void Display::drawcell(const CellImage& cells, int index, float x, float y, Colour colour) {
    canvas_->drawcell(cells, index, x, y, colour);
}

void Display::present() {
    canvas_->finish();
    if (keeplast_) last_ = std::make_unique<Pixmap>(canvas_->readback());
    if (backend_) backend_->pump();
    timer_.wait(*clock_);
    if (backend_) {
        backend_->present(canvas_->pixels(), canvas_->changes().data());
        canvas_->takechanges();
    }
}

bool Display::closerequested() {
    if (backend_ && backend_->takeclose()) return true;
    if (closerequests_ > 0) {
        --closerequests_;
        return true;
    }
    return false;
}

MouseSample Display::mouse() {
    if (backend_) return backend_->mouse();
    return scripted_;
}

std::string Display::presenter() const { return backend_ ? backend_->presenter() : "memory"; }

std::unique_ptr<Display> openwindow(const std::string& title, int width, int height, int rate,
                                    const WindowOptions& options) {
    if (options.scale < 1 || options.scale > 4)
        throw WindowError("cannot open a window: scale " + std::to_string(options.scale) + " is not 1 to 4");
    // Without any display there is no need to load the window system to find that out.
    if (!env("SDL_VIDEODRIVER") && !env("DISPLAY") && !env("WAYLAND_DISPLAY"))
        throw WindowError(std::string("cannot open a window: no display (DISPLAY is ") +
                          (std::getenv("DISPLAY") ? "empty)" : "not set)"));
    std::unique_ptr<Display> d(new Display());
    d->canvas_ = std::make_unique<FrameCanvas>(width, height);
    d->width_ = d->canvas_->width();
    d->height_ = d->canvas_->height();
    d->timer_ = FrameTimer(rate);

    window::Request request;
    request.title = title.c_str();
    request.width = d->width_;
    request.height = d->height_;
    request.scale = options.scale;
    request.renderer = options.renderer;
    char error[512] = "";
    // In a window SIGINT and SIGTERM are close requests, not the end of the program.
    io::releaseinterrupts();
    window::Backend* backend = windowmodule()(window::kModuleVersion, &request, error, sizeof error);
    if (!backend) throw WindowError(std::string("cannot open a window: ") + error);
    d->backend_.reset(backend);
    d->clock_ = std::make_unique<RealClock>();
    return d;
}

std::unique_ptr<HeadlessDisplay> openheadless(int width, int height, int rate) {
    std::unique_ptr<HeadlessDisplay> d(new HeadlessDisplay());
    d->canvas_ = std::make_unique<FrameCanvas>(width, height);
    d->headless_ = true;
    d->width_ = d->canvas_->width();
    d->height_ = d->canvas_->height();
    d->timer_ = FrameTimer(rate);
    d->clock_ = std::make_unique<VirtualClock>(0);
    return d;
}

void setdisplay(Display* d) { currentdisplay = d; }

Display* display() { return currentdisplay; }

// The colour the drawing layer draws in now, as the canvas takes it.
static Colour currentcolour() {
    int r, g, b;
    getdrawcolor(r, g, b);
    return Colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}


void cleardisplay() {
    if (currentdisplay) currentdisplay->clear();
}
void fillrect(float x, float y, float w, float h) {
    if (currentdisplay) currentdisplay->fillrect(x, y, w, h, currentcolour());
}
void drawcell(const CellImage& cells, int index, float x, float y) {
    if (currentdisplay) currentdisplay->drawcell(cells, index, x, y, currentcolour());
}
float drawscalex() { return 1.0f; }
float drawscaley() { return 1.0f; }


}  // namespace platform
