// Once-only module initialisers. Each module's init() first runs the initialisers of the
// modules it depends on, then its own body, exactly once per program; later calls return at once.
#pragma once

namespace platform {

class Once {
public:
    // Runs f() the first time only; marks itself done before running f so that cycles end.
    template <class F>
    void operator()(F&& f) {
        if (done_) return;
        done_ = true;
        f();
    }
    bool done() const { return done_; }

private:
    bool done_ = false;
};

// The platform's own initialisers: pixmap support, the 2D drawing layer state, PNG
// loading and polled input. Cheap; they open no window.
void initpixmaps();
void initdrawing();
void initpng();
void initinput();

}  // namespace platform
