// Deterministic, scriptable play: the game driven frame by frame by a mouse script and/or a
// built-in player, headless or in a window, with a per-frame trace and a final screenshot.
//
// Script files: one command per line, "#" starts a comment, blank lines are skipped.
//   FRAME X Y [BUTTON...]   from frame FRAME on the cursor is at (X, Y) and exactly the
//                           named buttons (left, right, middle) are held
//   FRAME wheel N           from frame FRAME on the wheel's running count is N
// Frames count from 1 and may not go backwards; a state holds until the next line changes
// it. Before the first line the cursor rests at (0, 0) with no button held and wheel 0.
//
// The built-in player (autopilot) keeps the cursor under the ball and presses the left
// button on every other frame while the ball waits (never once the wall is cleared). With a
// script as well, the script supplies the right and middle buttons and the wheel, the
// player the cursor and the left button.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <game/game.h>
#include <platform/display.h>
#include <platform/pixmap.h>

namespace game {

// Limits of a script, checked while it is read, so no script makes a run hold more than
// about 50 MB (32 bytes a command) or read for long, whatever the file or stream holds (a
// device, a pipe that never ends, a sparse file): reading stops at the first limit passed.
inline constexpr std::uint64_t kScriptMaxBytes = 16u << 20;  // the whole script, comments included
inline constexpr std::size_t kScriptMaxLineBytes = 4096;      // one line, without its line break
inline constexpr std::size_t kScriptMaxCommands = 1u << 20;   // lines that are not blank or comments
inline constexpr std::int64_t kScriptMaxFrame = 100'000'000;  // frame numbers run from 1 to this

// A script that cannot be read: a bad line, or one past a limit above. what() names the file
// and the line ("NAME:LINE: ..."); tokens from the file in it are cut to 40 characters with
// their control bytes escaped.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& message, int line) : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

class Script {
public:
    // Reads a script; `name` appears in error messages ("NAME:LINE: ...", made printable).
    // Raises ScriptError for a bad line or a limit passed, io::RuntimeError when the
    // stream fails.
    static Script parse(std::istream& in, const std::string& name);
    // Reads a script file (a regular file larger than kScriptMaxBytes is refused from its size,
    // unread); raises io::RuntimeError naming a file that cannot be opened or read.
    static Script load(const std::string& path);

    // The frame of the last command (0 for an empty script).
    std::int64_t lastframe() const { return events_.empty() ? 0 : events_.back().frame; }
    // The mouse state in force at `frame` (frames count from 1).
    platform::MouseSample at(std::int64_t frame) const;

private:
    struct Event {
        std::int64_t frame;
        bool wheel;  // a wheel command, else a cursor-and-buttons command
        platform::MouseSample sample;
    };
    std::vector<Event> events_;
    mutable std::size_t next_ = 0;  // speeds up frames asked for in increasing order
    mutable std::int64_t lastasked_ = 0;
    mutable platform::MouseSample current_;
};

// What the built-in player does with the mouse before frame `frame`, given the game as the
// previous frame left it.
platform::MouseSample autopilot(const Game& game, std::int64_t frame);

// One frame as the trace records it, taken after the frame was presented.
struct FrameRecord {
    std::int64_t frame = 0;
    std::uint32_t ms = 0;  // program clock
    std::int32_t score = 0, deaths = 0, paused = 0, winner = 0;
    std::int64_t entities = 0;
    double ballx = 0, bally = 0, ballxv = 0, ballyv = 0;
    std::int32_t ballhidden = 0;
    double paddlex = 0, paddlerealxv = 0;
};
FrameRecord record(const Game& game, std::int64_t frame, std::uint32_t ms);
// The record as one JSON object on one line (no newline). Doubles are written in the
// shortest form that reads back to the same value; NaN and infinities as null.
std::string tracejson(const FrameRecord& r);

struct PlayOptions {
    bool headless = false;
    std::optional<std::int64_t> frames;  // stop after this many frames
    std::optional<Script> script;
    bool autopilot = false;
    bool keeplastframe = false;  // keep a copy of the final frame in the result
    // The status lines' font; none: the built-in font, loaded for this run.
    std::shared_ptr<font::Font> font;
    platform::WindowOptions window;  // renderer and scale of a windowed run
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
// Raises std::invalid_argument for a headless run with neither `frames` nor a script, and
// platform::WindowError when a windowed run cannot open its window.
PlayResult play(const PlayOptions& options);

// Writes a frame as a PNG file as io::OutputFile writes any output (atomically for a
// file, in place for a device or FIFO); raises io::RuntimeError naming the path and
// the reason.
void savescreenshot(const platform::Pixmap& frame, const std::string& path);

}  // namespace game
