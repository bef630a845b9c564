// tessavo play: the game driven frame by frame, headless or in its window, with an optional
// mouse script, built-in player, per-frame JSON trace and final screenshot.
#include <game/play.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "registry.h"

namespace {

struct Options {
    bool headless = false;
    std::optional<std::int64_t> frames;
    std::string script;
    bool autopilot = false;
    std::string trace;
    std::string screenshot;
    std::string renderer;
    int scale = 1;
};

// Standard output refused a trace line; the program's exit check reports it.
struct StandardOutputFailed {};

// The trace: one JSON line per frame, to a file written as every output is (atomically for
// a file, directly for a device or FIFO) or to standard output ("-"). A line that cannot be
// written stops the run at once.
class Trace {
public:
    explicit Trace(const std::string& path) {
        if (path != "-") file_ = std::make_unique<io::OutputFile>(path);
    }
    void line(const std::string& s) {
        if (file_) {
            file_->write(s);
            file_->write("\n", 1);
            return;
        }
        std::cout << s << '\n';
        if (!io::standardoutputok()) throw StandardOutputFailed{};
    }
    void commit() {
        if (file_) file_->commit();
    }

private:
    std::unique_ptr<io::OutputFile> file_;
};

// "frame N of M (P %)" on standard error, rewritten in place, for long runs at a terminal.
class Progress {
public:
    explicit Progress(std::int64_t total) : total_(total), shown_(total > 100000 && ::isatty(STDERR_FILENO) == 1) {}
    void frame(std::int64_t n) {
        if (!shown_ || (n % 16384 != 0 && n != total_)) return;
        std::fprintf(stderr, "\rtessavo play: frame %lld of %lld (%lld %%)", static_cast<long long>(n),
                     static_cast<long long>(total_), static_cast<long long>(n * 100 / total_));
        std::fflush(stderr);
        drawn_ = true;
    }
    ~Progress() {
        if (drawn_) std::fputs("\n", stderr);
    }

private:
    std::int64_t total_;
    bool shown_;
    bool drawn_ = false;
};

int run(const Options& o) {
    game::PlayOptions po;
    po.headless = o.headless;
    po.frames = o.frames;
    po.autopilot = o.autopilot;
    po.keeplastframe = !o.screenshot.empty();
    if (o.renderer == "software") po.window.renderer = platform::Renderer::Software;
    if (o.renderer == "opengl") po.window.renderer = platform::Renderer::OpenGL;
    po.window.scale = o.scale;
    if (!o.script.empty()) {
        try {
            po.script = game::Script::load(o.script);
        } catch (const game::ScriptError& e) {
            // A script is input like any file: a bad one is named and refused with status 1.
            std::cerr << "tessavo play: " << e.what() << "\n";
            return 1;
        } catch (const io::RuntimeError& e) {
            std::cerr << "tessavo play: " << e.what() << "\n";
            return 1;
        }
    }
    try {
        game::Session::check(po);
    } catch (const game::SessionError& e) {
        std::cerr << "tessavo play: " << e.what() << ": give --frames N or --script FILE\n";
        return 2;
    }
    std::unique_ptr<Trace> trace;
    try {
        if (!o.trace.empty()) trace = std::make_unique<Trace>(o.trace);
    } catch (const io::RuntimeError& e) {
        std::cerr << "tessavo play: " << e.what() << "\n";
        return 1;
    }
    const std::int64_t total = o.frames ? *o.frames : po.script ? po.script->lastframe() : 0;
    Progress progress(o.headless ? total : 0);
    if (trace || o.headless)
        po.onframe = [&trace, &progress](const game::Game&, const game::FrameRecord& r) {
            if (trace) trace->line(game::tracejson(r));
            progress.frame(r.frame);
        };
    game::PlayResult result;
    try {
        result = game::play(po);
    } catch (const StandardOutputFailed&) {
        return 1;
    } catch (const platform::WindowError& e) {
        std::cerr << "tessavo play: " << e.what() << "; use --headless to run without one\n";
        return 1;
    } catch (const io::RuntimeError& e) {
        std::cerr << "tessavo play: " << e.what() << "\n";
        return 1;
    }
    try {
        if (trace) trace->commit();
        if (!o.screenshot.empty()) {
            if (!result.lastframe) throw io::RuntimeError("no frame to save as " + io::printable(o.screenshot, 200));
            game::savescreenshot(*result.lastframe, o.screenshot);
        }
    } catch (const io::RuntimeError& e) {
        std::cerr << "tessavo play: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

void setup(CLI::App& app) {
    auto opts = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("play", "Play the game frame by frame: headless or in the window, scripted or "
                                           "by the built-in player, with a trace and a screenshot");
    cmd->add_flag("--headless", opts->headless,
                  "No window: draw into memory on a virtual clock (no waiting); needs --frames or --script");
    tools::addinteger(cmd, "--frames", 0, std::numeric_limits<std::int64_t>::max(),
                      [opts](std::int64_t v) { opts->frames = v; }, "Stop after N frames (exit status 0)");
    cmd->add_option("--script", opts->script,
                    "Mouse input by frame: lines 'FRAME X Y [left|right|middle...]' or 'FRAME wheel N'; "
                    "frames count from 1 up to 100,000,000, '#' starts a comment; at most 16 MiB, 4,096 bytes a line "
                    "and 1,048,576 commands; a headless run without --frames ends with it");
    cmd->add_flag("--autopilot", opts->autopilot,
                  "Built-in player: keeps the cursor under the ball and launches it (with --script it takes the "
                  "cursor and the left button, the script the rest)");
    cmd->add_option("--trace", opts->trace,
                    "Write one JSON object per frame to FILE ('-': standard output) after it is presented; a line "
                    "that cannot be written stops the run");
    cmd->add_option("--screenshot", opts->screenshot, "Save the last frame as a 512 x 512 PNG");
    cmd->add_option("--renderer", opts->renderer,
                    "How the window shows frames: software (default; no OpenGL) or opengl "
                    "(default: SDL_RENDER_DRIVER when set)")
        ->check(CLI::IsMember({"software", "opengl"}));
    tools::addinteger(cmd, "--scale", 1, 4, [opts](std::int64_t v) { opts->scale = static_cast<int>(v); },
                      "Window pixels per game pixel, 1 to 4 (the frame is scaled by whole pixels)");
    cmd->callback([opts] { tools::exitcode() = run(*opts); });
}

tools::Registrar reg(20, setup, {"play"});

}  // namespace
