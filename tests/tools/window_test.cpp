// The game in a real window, on a private X server (Xvfb): title and size, the same
// picture as the headless backend, clicks that launch and pause, and a clean exit on SIGTERM.
// Xvfb, xdotool and xwininfo come with the test install; without them these tests fail.
#include "../game/harness.h"

#include <font/font.h>
#include <platform/stream.h>

#include <gtest/gtest.h>

#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits (polling) until `ready` holds or `seconds` pass; true when it held. Only a guard
// against hanging: nothing here measures speed.
bool eventually(const std::function<bool()>& ready, double seconds = 30) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// Xlib, loaded at run time so the test needs no link-time X dependency.
struct Xlib {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    decltype(&XOpenDisplay) open = lib ? reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(lib, "XOpenDisplay")) : nullptr;
    decltype(&XCloseDisplay) close = lib ? reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(lib, "XCloseDisplay")) : nullptr;
    decltype(&XGetImage) getimage = lib ? reinterpret_cast<decltype(&XGetImage)>(dlsym(lib, "XGetImage")) : nullptr;
    decltype(&XSetErrorHandler) seterrorhandler =
        lib ? reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(lib, "XSetErrorHandler")) : nullptr;
    bool ok() const { return open && close && getimage && seterrorhandler; }
};


// Runs a shell command with DISPLAY set; returns its standard output.
std::string x11cmd(const std::string& display, const std::string& cmd, int* status = nullptr) {
    std::string full = "DISPLAY=" + display + " " + cmd + " 2>/dev/null";
    std::string out;
    if (FILE* f = popen(full.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        int rc = pclose(f);
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

// Allocations that the system's X, D-Bus and OpenGL libraries keep until exit: a leak check
// (LeakSanitizer builds) must not count them against the game.
std::string systemleaks() {
    const std::string path = ::testing::TempDir() + "/tessavo_window_lsan.supp";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        for (const char* lib : {"libdbus-1.so", "libX11.so", "libxcb", "libGLX", "libGL.so", "libEGL", "libglapi",
                                "_dri.so", "libLLVM", "libdrm", "libXcursor", "libXi.so", "libXrandr", "libXext",
                                "libXfixes", "libXss", "libXxf86vm", "libgallium", "libexpat"})
            std::fprintf(f, "leak:%s\n", lib);
        std::fclose(f);
    }
    return path;
}

// The running game.
class Game {
public:
    explicit Game(const std::string& display) {
        const std::string suppressions = systemleaks();
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            std::string lsan = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
            lsan += (lsan.empty() ? "" : ":") + std::string("suppressions=") + suppressions;
            setenv("LSAN_OPTIONS", lsan.c_str(), 1);
            execl(TESSAVO_EXE, TESSAVO_EXE, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Game() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends a signal and waits for the exit status (-1 when it did not exit normally).
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        std::optional<int> result;
        eventually([&] {
            if (waitpid(pid_, &status, WNOHANG) == pid_) result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result.has_value();
        });
        if (result) pid_ = -1;
        return result.value_or(-2);
    }

private:
    pid_t pid_ = -1;
};

// The window's 512 x 512 client area as 0xRRGGBB values.
struct Shot {
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * 512 + x]; }
    bool operator==(const Shot&) const = default;
};

int ignoreerrors(::Display*, XErrorEvent*) { return 0; }

std::optional<Shot> capture(Xlib& x, const std::string& display, unsigned long window) {
    ::Display* d = x.open(display.c_str());
    if (!d) return std::nullopt;
    x.seterrorhandler(ignoreerrors);
    std::optional<Shot> shot;
    if (XImage* img = x.getimage(d, window, 0, 0, 512, 512, AllPlanes, ZPixmap)) {
        Shot s;
        s.px.resize(512 * 512);
        for (int yy = 0; yy < 512; ++yy)
            for (int xx = 0; xx < 512; ++xx) s.px[static_cast<std::size_t>(yy) * 512 + xx] = XGetPixel(img, xx, yy) & 0xFFFFFF;
        XDestroyImage(img);
        shot = std::move(s);
    }
    x.close(d);
    return shot;
}

// The headless frame for the same cursor, with the game's font.
platform::Pixmap headlessframe(int cursorx) {
    for (const auto& r : platform::embeddedresources())
        if (std::string_view(r.name) == "font_data/mentor.ift") platform::registerresource(r.name, r.bytes);
    gametest::Harness h(font::loadfont("incbin::font_data/mentor.ift"));
    h.steps(3, gametest::cursor(cursorx));
    return h.display->readback();
}

TEST(Window, GameRunsInARealWindow) {
    Xlib xlib;
    ASSERT_TRUE(xlib.ok()) << "libX11 is missing";
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "could not start Xvfb (install the xvfb package)";
    int status = -1;
    x11cmd(server.name(), "xdotool version", &status);
    ASSERT_EQ(status, 0) << "xdotool is missing (install the xdotool package)";

    Game game(server.name());
    std::string id;
    ASSERT_TRUE(eventually([&] {
        id = x11cmd(server.name(), "xdotool search --name '^Tessavo Toy$'");
        return !id.empty();
    })) << "no window titled \"Tessavo Toy\"";
    id = id.substr(0, id.find('\n'));
    const unsigned long window = std::stoul(id);

    const std::string info = x11cmd(server.name(), "xwininfo -id " + id);
    EXPECT_NE(info.find("\"Tessavo Toy\""), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 512"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 512"), std::string::npos) << info;

    // The same picture as the headless frame for the same cursor: wall, paddle and score line.
    x11cmd(server.name(), "xdotool mousemove --window " + id + " 256 300");
    const platform::Pixmap expected = headlessframe(256);
    auto rowsmatch = [&](const Shot& s, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 512; ++x)
                if (s.at(x, y) != (expected.getargb(x, y) & 0xFFFFFF)) return false;
        return true;
    };
    std::optional<Shot> shot;
    const bool same = eventually([&] {
        shot = capture(xlib, server.name(), window);
        return shot && rowsmatch(*shot, 0, 512);
    });
    ASSERT_TRUE(shot.has_value()) << "cannot read the window";
    EXPECT_TRUE(rowsmatch(*shot, 32, 160)) << "wall rows differ from the headless frame";
    EXPECT_TRUE(rowsmatch(*shot, 496, 512)) << "score line rows differ from the headless frame";
    EXPECT_TRUE(same) << "the window's frame differs from the headless frame";
    EXPECT_EQ(shot->at(256, 485), 0xFFFFFFu) << "paddle under the cursor";
    EXPECT_EQ(shot->at(0, 32), 0xFF0000u);

    // A left click launches the ball: a white square appears between the wall and the paddle.
    auto ballrow = [](const Shot& s) {
        for (int y = 160; y < 480; ++y)
            for (int x = 0; x < 512; ++x)
                if (s.at(x, y) == 0xFFFFFFu) return y;
        return -1;
    };
    // The tracker polls the held state once a frame, so a click is held over a few frames.
    x11cmd(server.name(), "xdotool mousedown 1 sleep 0.4 mouseup 1");
    int launched = -1;
    ASSERT_TRUE(eventually([&] {
        auto s = capture(xlib, server.name(), window);
        launched = s ? ballrow(*s) : -1;
        return launched >= 0;
    })) << "the left click did not launch the ball";
    // It moves up.
    EXPECT_TRUE(eventually([&] {
        auto s = capture(xlib, server.name(), window);
        int row = s ? ballrow(*s) : -1;
        return row >= 0 && row < launched;
    }));

    // A right click pauses: the ball stops and the paddle no longer follows the cursor.
    x11cmd(server.name(), "xdotool mousedown 3 sleep 0.4 mouseup 3");
    std::optional<Shot> a, b;
    ASSERT_TRUE(eventually([&] {
        a = capture(xlib, server.name(), window);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        b = capture(xlib, server.name(), window);
        return a && b && *a == *b;
    })) << "the game did not pause";
    x11cmd(server.name(), "xdotool mousemove --window " + id + " 40 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto paused = capture(xlib, server.name(), window);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->at(256, 485), 0xFFFFFFu) << "paddle held still while paused";
    EXPECT_EQ(paused->at(10, 485), 0x000000u);
    EXPECT_EQ(*paused, *b);

    // SIGTERM is a close request: the game ends with status 0.
    EXPECT_EQ(game.stop(SIGTERM), 0);
}

TEST(Window, InterruptIsACloseRequestToo) {
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "could not start Xvfb (install the xvfb package)";
    Game game(server.name());
    ASSERT_TRUE(eventually([&] { return !x11cmd(server.name(), "xdotool search --name '^Tessavo Toy$'").empty(); }));
    EXPECT_EQ(game.stop(SIGINT), 0);
}

}  // namespace
