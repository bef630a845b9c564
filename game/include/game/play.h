// Deterministic, scriptable play: the game driven frame by frame by a mouse script (script.h)
// and/or the built-in player, headless or in a window, with a per-frame trace and a final
// screenshot; a loop over a game session (session.h), which holds the rules of a run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <game/game.h>
#include <game/script.h>
#include <game/session.h>
#include <platform/display.h>
#include <platform/pixmap.h>

namespace game {

// A run's options are a session's (session.h), and what to do with each frame.
struct PlayOptions : SessionOptions {
    // Called after every presented frame; an exception it raises ends the run at once and
    // leaves play().
    std::function<void(const Game&, const FrameRecord&)> onframe;
};

struct PlayResult {
    std::int64_t frames = 0;  // frames run
    std::optional<platform::Pixmap> lastframe;
};

// Starts the game as the program does, on a display of its own (made current nowhere), and
// runs frames until `frames` is reached, the script ends (headless without `frames`) or the
// window is closed. Every run starts its game, clock and random sequence afresh and reads no
// program-wide state, so headless runs repeat exactly.
// Raises SessionError (a std::invalid_argument) for a headless run with neither `frames` nor
// a script, and platform::WindowError when a windowed run cannot open its window.
PlayResult play(const PlayOptions& options);

// Writes a frame as a PNG file as io::OutputFile writes any output (atomically for a
// file, in place for a device or FIFO); raises io::RuntimeError naming the path and
// the reason.
void savescreenshot(const platform::Pixmap& frame, const std::string& path);

}  // namespace game
