#include <platform/display.h>
#include <platform/error.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

Display* currentdisplay = nullptr;

struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

bool sdlvideo = false;

}  // namespace

struct Display::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // headless target
    SDL_Renderer* renderer = nullptr;
    std::unordered_map<std::uint64_t, TexturePtr> atlases;
    int wheel = 0;
    int quits = 0;

    ~Impl() {
        atlases.clear();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (surface) SDL_FreeSurface(surface);
    }

    void pump() {
        if (!window) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) ++quits;
            else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ++quits;
            else if (e.type == SDL_MOUSEWHEEL) {
                int dy = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                wheel += dy;  // positive: turned away from the user
            }
        }
    }

    // One texture per cell image: cells side by side, alpha thresholded at one half.
    SDL_Texture* atlas(const CellImage& cells) {
        auto it = atlases.find(cells.id());
        if (it != atlases.end()) return it->second.get();
        int cw = cells.cellwidth(), ch = cells.cellheight(), n = cells.count();
        if (cw <= 0 || ch <= 0 || n <= 0) return nullptr;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, cw * n, ch, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return nullptr;
        for (int i = 0; i < n; ++i) {
            const Pixmap& cell = cells.cell(i);
            for (int y = 0; y < ch; ++y) {
                auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
                for (int x = 0; x < cw; ++x) {
                    std::uint32_t p = cell.getargb(x, y);
                    dst[i * cw + x] = (p >> 24) >= 128 ? (p | 0xFF000000u) : 0u;
                }
            }
        }
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        atlases.emplace(cells.id(), TexturePtr(t));
        return t;
    }
};

Display::~Display() {
    if (currentdisplay == this) {
        currentdisplay = nullptr;
        setclock(nullptr);
    }
}

void Display::clear() {
    SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(impl_->renderer);
}

void Display::fillrect(float x, float y, float w, float h) {
    int drawr, drawg, drawb;
    getdrawcolor(drawr, drawg, drawb);
    SDL_SetRenderDrawColor(impl_->renderer, static_cast<Uint8>(drawr), static_cast<Uint8>(drawg),
                           static_cast<Uint8>(drawb), 255);
    SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(impl_->renderer, &r);
}

void Display::drawcell(const CellImage& cells, int index, float x, float y) {
    if (index < 0 || index >= cells.count()) return;
    SDL_Texture* t = impl_->atlas(cells);
    if (!t) return;
    int drawr, drawg, drawb;
    getdrawcolor(drawr, drawg, drawb);
    SDL_SetTextureColorMod(t, static_cast<Uint8>(drawr), static_cast<Uint8>(drawg), static_cast<Uint8>(drawb));
    int cw = cells.cellwidth(), ch = cells.cellheight();
    SDL_Rect src{index * cw, 0, cw, ch};
    SDL_FRect dst{x, y, static_cast<float>(cw), static_cast<float>(ch)};
    SDL_RenderCopyF(impl_->renderer, t, &src, &dst);
}

float Display::scalex() const {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(impl_->renderer, &sx, &sy);
    return sx;
}

float Display::scaley() const {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(impl_->renderer, &sx, &sy);
    return sy;
}

Pixmap Display::readback() {
    Pixmap out(width_, height_, PixelFormat::RGBA32, 4);
    if (impl_->surface) {
        SDL_Surface* s = impl_->surface;
        for (int y = 0; y < height_; ++y) {
            auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < width_; ++x) out.setargb(x, y, src[x] | 0xFF000000u);
        }
    } else {
        std::vector<std::uint32_t> buf(static_cast<std::size_t>(width_) * height_);
        SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), width_ * 4);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.setargb(x, y, buf[static_cast<std::size_t>(y) * width_ + x] | 0xFF000000u);
    }
    return out;
}

void Display::present() {
    if (keeplast_) last_ = std::make_unique<Pixmap>(readback());
    impl_->pump();
    timer_.wait(*clock_);
    SDL_RenderPresent(impl_->renderer);
}

bool Display::closerequested() {
    impl_->pump();
    int total = impl_->quits + closerequests_;
    if (total > 0) {
        if (impl_->quits > 0) --impl_->quits;
        else --closerequests_;
        return true;
    }
    return false;
}

MouseSample Display::mouse() {
    if (headless_) return scripted_;
    impl_->pump();
    MouseSample m;
    Uint32 b = SDL_GetMouseState(&m.x, &m.y);
    m.down[1] = (b & SDL_BUTTON_LMASK) != 0;
    m.down[2] = (b & SDL_BUTTON_RMASK) != 0;  // SDL calls right 3 and middle 2
    m.down[3] = (b & SDL_BUTTON_MMASK) != 0;
    m.wheel = impl_->wheel;
    return m;
}

std::unique_ptr<Display> openwindow(const std::string& title, int width, int height, int rate) {
    if (!sdlvideo) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
            throw RuntimeError(std::string("cannot open a window: ") + SDL_GetError());
        sdlvideo = true;
    }
    std::unique_ptr<Display> d(new Display());
    d->impl_ = std::make_unique<Display::Impl>();
    d->width_ = width;
    d->height_ = height;
    d->timer_ = FrameTimer(rate);
    d->impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL);
    if (!d->impl_->window) {
        d->impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                            height, 0);
    }
    if (!d->impl_->window) throw RuntimeError(std::string("cannot open a window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    d->impl_->renderer = SDL_CreateRenderer(d->impl_->window, -1, SDL_RENDERER_ACCELERATED);
    if (!d->impl_->renderer) {
        std::fprintf(stderr, "tessavo: no OpenGL renderer (%s); using the software renderer\n", SDL_GetError());
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        d->impl_->renderer = SDL_CreateRenderer(d->impl_->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!d->impl_->renderer) throw RuntimeError(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(d->impl_->renderer, SDL_BLENDMODE_NONE);
    d->clock_ = std::make_unique<RealClock>();
    currentdisplay = d.get();
    setclock(d->clock_.get());
    return d;
}

std::unique_ptr<HeadlessDisplay> openheadless(int width, int height, int rate) {
    std::unique_ptr<HeadlessDisplay> d(new HeadlessDisplay());
    d->impl_ = std::make_unique<Display::Impl>();
    d->headless_ = true;
    d->width_ = width;
    d->height_ = height;
    d->timer_ = FrameTimer(rate);
    d->impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!d->impl_->surface) throw RuntimeError(std::string("cannot create a surface: ") + SDL_GetError());
    d->impl_->renderer = SDL_CreateSoftwareRenderer(d->impl_->surface);
    if (!d->impl_->renderer) throw RuntimeError(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(d->impl_->renderer, SDL_BLENDMODE_NONE);
    d->clock_ = std::make_unique<VirtualClock>(0);
    currentdisplay = d.get();
    setclock(d->clock_.get());
    return d;
}

Display* display() { return currentdisplay; }

void cleardisplay() {
    if (currentdisplay) currentdisplay->clear();
}
void fillrect(float x, float y, float w, float h) {
    if (currentdisplay) currentdisplay->fillrect(x, y, w, h);
}
void drawcell(const CellImage& cells, int index, float x, float y) {
    if (currentdisplay) currentdisplay->drawcell(cells, index, x, y);
}
float drawscalex() { return currentdisplay ? currentdisplay->scalex() : 1.0f; }
float drawscaley() { return currentdisplay ? currentdisplay->scaley() : 1.0f; }

}  // namespace platform
