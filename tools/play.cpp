// tessavo play: the game driven frame by frame, headless or in its window, with an optional
// mouse script, built-in player, per-frame JSON trace and final screenshot.
#include <game/play.h>
#include <platform/error.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// The trace goes to a temporary file beside the target, renamed into place when the run
// ends, so a failed run leaves no partial file ("-" writes to standard output instead).
class TraceFile {
public:
    explicit TraceFile(const std::string& path) : path_(path) {
        if (path == "-") {
            out_ = &std::cout;
            return;
        }
        std::string pattern = path + ".XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw platform::RuntimeError("cannot write trace " + path);
        close(fd);
        temp_ = pattern;
        file_.open(temp_, std::ios::binary | std::ios::trunc);
        if (!file_) {
            std::remove(temp_.c_str());
            throw platform::RuntimeError("cannot write trace " + path);
        }
        out_ = &file_;
    }
    ~TraceFile() {
        if (!temp_.empty()) std::remove(temp_.c_str());
    }
    void line(const std::string& s) { *out_ << s << '\n'; }
    void commit() {
        out_->flush();
        if (temp_.empty()) {
            if (!*out_) throw platform::RuntimeError("cannot write trace to standard output");
            return;
        }
        file_.close();
        if (!file_) throw platform::RuntimeError("cannot write trace " + path_);
        std::error_code ec;
        std::filesystem::rename(temp_, path_, ec);
        if (ec) throw platform::RuntimeError("cannot write trace " + path_ + ": " + ec.message());
        temp_.clear();
    }

private:
    std::string path_, temp_;
    std::ofstream file_;
    std::ostream* out_ = nullptr;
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
            std::cerr << "tessavo play: " << e.what() << "\n";
            return 2;
        } catch (const platform::RuntimeError& e) {
            std::cerr << "tessavo play: " << e.what() << "\n";
            return 2;
        }
    }
    if (o.headless && !o.frames && o.script.empty()) {
        std::cerr << "tessavo play: --headless needs --frames N or --script FILE (it would never end)\n";
        return 2;
    }
    std::unique_ptr<TraceFile> trace;
    if (!o.trace.empty()) {
        try {
            trace = std::make_unique<TraceFile>(o.trace);
        } catch (const platform::RuntimeError& e) {
            std::cerr << "tessavo play: " << e.what() << "\n";
            return 1;
        }
        po.onframe = [&trace](const game::Game&, const game::FrameRecord& r) { trace->line(game::tracejson(r)); };
    }
    game::PlayResult result;
    try {
        result = game::play(po);
    } catch (const platform::WindowError& e) {
        std::cerr << "tessavo play: " << e.what() << "; use --headless to run without one\n";
        return 1;
    }
    try {
        if (trace) trace->commit();
        if (!o.screenshot.empty()) {
            if (!result.lastframe) throw platform::RuntimeError("no frame to save as " + o.screenshot);
            game::savescreenshot(*result.lastframe, o.screenshot);
        }
    } catch (const platform::RuntimeError& e) {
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
    cmd->add_option("--frames", opts->frames, "Stop after N frames (exit status 0)")->check(CLI::NonNegativeNumber);
    cmd->add_option("--script", opts->script,
                    "Mouse input by frame: lines 'FRAME X Y [left|right|middle...]' or 'FRAME wheel N'; "
                    "frames count from 1, '#' starts a comment; a headless run without --frames ends with it");
    cmd->add_flag("--autopilot", opts->autopilot,
                  "Built-in player: keeps the cursor under the ball and launches it (with --script it takes the "
                  "cursor and the left button, the script the rest)");
    cmd->add_option("--trace", opts->trace,
                    "Write one JSON object per frame to FILE ('-': standard output) after it is presented");
    cmd->add_option("--screenshot", opts->screenshot, "Save the last frame as a 512 x 512 PNG");
    cmd->add_option("--renderer", opts->renderer,
                    "How the window shows frames: software (default; no OpenGL) or opengl "
                    "(default: SDL_RENDER_DRIVER when set)")
        ->check(CLI::IsMember({"software", "opengl"}));
    cmd->add_option("--scale", opts->scale, "Window pixels per game pixel, 1 to 4 (the frame is scaled by whole pixels)")
        ->check(CLI::Range(1, 4));
    cmd->callback([opts] { tools::exitcode() = run(*opts); });
}

tools::Registrar reg(20, setup);

}  // namespace
