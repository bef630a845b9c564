// The game as a reinforcement-learning environment: actions decoded onto the mouse, episodes
// with an end, observations of the frames in several forms, Atari-style frame skipping,
// sticky actions and no-op starts, and snapshots. Front ends (Python's BrickEnv, the native
// vector env in env/vector.h, a future JavaScript one) only map their arguments onto
// EnvOptions and the calls below; every decision is made here.
//
// The game is untouched: each frame is one Game::update() with a mouse sample, paced on a
// virtual clock by the 60 Hz frame timer exactly as a headless display paces it, and every
// picture is drawn from the frame's own drawing. An action only chooses the cursor's column
// and whether the left button goes down; the cursor's row is 480 and the right and middle
// buttons are never held, so an agent can neither pause nor restart the game.
//
// Actions (ActionKind), each decoded to a column x (0..511) and a fire request:
//   box        (x, press), whole numbers, x 0..511, press 0 or 1 (the original Box(int64));
//   multi      the same pair, as MultiDiscrete([512, 2]) hands it;
//   discrete   one whole number a in 0 .. 2 * columns - 1: column c = a mod columns, centred
//              in its band (x = (2c + 1) * 256 / columns, truncated), fire when a >= columns;
//   unit       two reals in -1..1 (values outside are clipped; NaN refused): x = round((a0 + 1)
//              / 2 * 511), fire when a1 > 0.
// Fire is a press, not a held button: the button goes down in a frame when fire is asked for
// and it was up in the frame before, and up otherwise. So fire held step after step presses
// every other frame, and a waiting ball is always launched again (the game launches only on
// a new press).
//
// Frames and observations (ObservationKind), all drawn from the same 512 x 512 frame:
//   bgra       the frame as the canvas holds it: (512, 512, 4) bytes B, G, R, A (alpha 255);
//   rgb        (height, width, 3) bytes R, G, B; at 512 x 512 the frame itself, at any other
//              size its area average (every output pixel the mean of the frame area it covers,
//              partly covered pixels weighted by their share, rounded to nearest);
//   grey       (height, width, 1) bytes: the luma 0.299 R + 0.587 G + 0.114 B of each frame
//              pixel, area-averaged the same way, rounded to nearest;
//              both resized forms are single-precision sums, across each row and then down,
//              each in source order (no fused multiply-adds), so the bytes are the same on
//              every machine and however the frames were reached (steps, resets, restores);
//   state      kStateSize floats, described at StateIndex, with the bounds stateLow/stateHigh.
// With frameskip > 1 an image observation is the element-wise maximum of the observations of
// the step's last two frames (they are pooled after resizing, which at 512 x 512 is the same
// as pooling the frames); maxpool = false keeps the last frame only. Only the rows of the frame
// that changed since the last observation are converted again.
//
// Steps and episodes: a step runs `frameskip` frames. Before each frame, with probability
// repeat_action_probability, the previous frame's action is used instead of the step's
// (sticky actions). The reward is the change of the score over the step: a brick pays 200
// when its flash ends, about a second (63 frames) after the hit; losing the ball halves the
// score, so that penalty grows with the score. An episode terminates when the wall is cleared,
// and, with end_on_ball_lost, when a ball is lost; it is truncated after max_episode_steps
// steps (0: never). reset() starts a new game and runs a random number of no-op frames, 0 to
// noop_max (the cursor kept where it is, no button), after the reset frame itself.
//
// Random source: the environment's own generator (SplitMix64), seeded by reset(seed); each
// reset draws the game's seed, the no-op count and then every sticky-action draw from it, so
// a seed fixes a whole run of episodes, and reset() without a seed goes on from where the
// source stands.
//
// Snapshots: save() gives a small value (a few kilobytes) with everything the next frames
// depend on; restore() of it reproduces the following steps bit for bit. The current
// observation after a restore is the one of the saved step's last frame (with frameskip > 1
// and maxpool, that frame alone: the frame before it is not kept). encode()/decode() turn a
// snapshot into bytes and back; decode() checks every size and value before using it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <game/game.h>
#include <platform/canvas.h>
#include <platform/clock.h>

namespace env {

enum class ActionKind { box, multi, discrete, unit };
enum class ObservationKind { bgra, rgb, grey, state };

// The names front ends use for the kinds ("box", "multi_discrete", "discrete", "unit";
// "bgra", "rgb", "grey", "state"); parse raises std::invalid_argument naming the choices.
std::string_view name(ActionKind k);
std::string_view name(ObservationKind k);
ActionKind actionkind(std::string_view name);
ObservationKind observationkind(std::string_view name);

// Options that cannot make an environment: what() is one sentence naming the option.
class EnvError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

inline constexpr int kFrameSide = 512;
inline constexpr int kMaxColumns = 512;
inline constexpr int kMaxFrameskip = 64;
inline constexpr int kMaxNoops = 100000;

struct EnvOptions {
    ActionKind action = ActionKind::box;
    int columns = 16;  // discrete: paddle columns (1..512)
    ObservationKind observation = ObservationKind::bgra;
    int width = kFrameSide, height = kFrameSide;  // rgb and grey: the observation's size (1..512)
    int frameskip = 1;                            // frames per step, 1..kMaxFrameskip
    bool maxpool = true;                          // pool the last two frames' observations
    double repeat_action_probability = 0.0;       // 0..1
    int noop_max = 0;                             // 0..kMaxNoops
    bool end_on_ball_lost = false;
    std::int64_t max_episode_steps = 0;  // 0: no limit
};
// Raises EnvError for options out of range (bgra is always 512 x 512).
void check(const EnvOptions& options);

// An action as the front end hands it: up to two numbers (discrete uses the first).
struct ActionValue {
    double a0 = 0, a1 = 0;
};
// What an action asks of the mouse.
struct Decoded {
    int x = 0;
    bool fire = false;
};
// Decodes `a` by the kind (see above); raises std::invalid_argument naming the bad value.
Decoded decode(const EnvOptions& options, const ActionValue& a);

// The state vector, floats in this order.
namespace StateIndex {
inline constexpr int ballx = 0;      // ball.x / 64
inline constexpr int bally = 1;      // ball.y / 64
inline constexpr int ballxv = 2;     // ball.xv, units per frame
inline constexpr int ballyv = 3;     // ball.yv, units per frame
inline constexpr int ballhidden = 4; // 1 while the ball waits
inline constexpr int paddlex = 5;    // paddle.x / 64
inline constexpr int paddlexv = 6;   // paddle.realxv, units per frame
inline constexpr int bricks = 7;     // 64 entries, brick column i row j at 7 + 8 i + j: 1 while on the field
inline constexpr int score = 71;     // score / 12800 (the score of the whole wall)
inline constexpr int deaths = 72;    // balls lost
}  // namespace StateIndex
inline constexpr int kStateSize = 73;
// The name of state entry i (0..kStateSize - 1), as front ends label it: "ball.x/64",
// "ball.y/64", "ball.xv", "ball.yv", "ball.hidden", "paddle.x/64", "paddle.realxv",
// "brick[i,j]" for the 64 bricks, "score/12800", "deaths"; std::out_of_range beyond.
std::string statefield(int i);
// Bounds every state the game can reach lies within (the velocity bounds follow from the
// game's limits: the paddle's measured speed stays below 56 units a frame, the ball's below
// 1 + 0.015 |yv| + 1.05 x 56 and its vertical speed below 0.25 x 1.015^64).
const std::array<float, kStateSize>& statelow();
const std::array<float, kStateSize>& statehigh();

// The spaces a front end describes to a trainer, made from the options alone.
// An observation: its shape (that of BrickEnv::shape()), its element type (float32 for state,
// bytes for images) and its bounds, one low and high per element for state, a single pair
// for every element of an image (0 and 255).
struct ObservationSpace {
    std::vector<std::size_t> shape;
    bool real = false;  // float32 elements; false: uint8
    std::vector<double> low, high;
};
// An action: `box`, numbers each within low[i]..high[i] (whole numbers, int64, when `integer`;
// else float32 reals): the box kind's (0, 0)..(511, 1) and the unit kind's (-1, -1)..(1, 1);
// `multidiscrete`, whole numbers 0 <= a[i] < counts[i] (the multi kind: 512, 2); `discrete`,
// one whole number 0 <= a < counts[0] (the discrete kind: 2 * columns).
struct ActionSpace {
    enum class Form { box, multidiscrete, discrete };
    Form form = Form::box;
    bool integer = true;
    std::vector<double> low, high;
    std::vector<std::int64_t> counts;
};
// Both raise EnvError for options check() refuses.
ObservationSpace observationspace(const EnvOptions& options);
ActionSpace actionspace(const EnvOptions& options);
// The names of every kind, in the order of the enums ("box", ...; "bgra", ...).
std::vector<std::string_view> actionnames();
std::vector<std::string_view> observationnames();

// What a step or a reset reports besides the observation.
struct Info {
    std::int32_t score = 0, deaths = 0;
    int bricks = 0;            // bricks still on the field (flashing ones too)
    std::int64_t frame = 0;    // frames run since the reset
    std::int64_t steps = 0;    // steps since the reset
    std::int64_t noops = 0;    // no-op frames run by the reset
    double ballx = 0, bally = 0, ballxv = 0, ballyv = 0;
    std::int32_t ballhidden = 0;
    double paddlex = 0, paddlerealxv = 0;
    std::int32_t winner = 0;
};

struct StepResult {
    double reward = 0;
    bool terminated = false, truncated = false;
};

// A small generator with an 8-byte state (so snapshots stay small): SplitMix64.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed = 0) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    std::uint64_t state() const { return s_; }
    void setstate(std::uint64_t s) { s_ = s; }

private:
    std::uint64_t s_;
};

struct Snapshot {
    game::GameState game;
    std::uint32_t clock = 0;
    platform::FrameTimer::State timer;
    std::uint64_t random = 0;
    Decoded last;       // the previous frame's action (sticky actions repeat it)
    bool buttondown = false;
    bool started = false;
    std::int32_t lastscore = 0;
    std::int64_t frame = 0, steps = 0, noops = 0;
};
// The snapshot as bytes, and back (std::invalid_argument for anything malformed, checked
// before any allocation; at most kMaxSnapshotBytes are read).
inline constexpr std::size_t kMaxSnapshotBytes = 1 << 20;
std::vector<std::uint8_t> encode(const Snapshot& s);
Snapshot decode(std::span<const std::uint8_t> bytes);

class BrickEnv {
public:
    // Checks the options (EnvError). `font` draws the status lines; none: the built-in font.
    explicit BrickEnv(EnvOptions options, std::shared_ptr<font::Font> font = nullptr);
    ~BrickEnv();
    BrickEnv(const BrickEnv&) = delete;
    BrickEnv& operator=(const BrickEnv&) = delete;

    const EnvOptions& options() const { return options_; }
    // The observation's shape: (height, width, channels) for images, (kStateSize) for state.
    std::vector<std::size_t> shape() const;
    // Bytes of one observation (floats for state).
    std::size_t observationbytes() const;

    // A new game; a seed restarts the environment's random source first. Runs the reset frame
    // (cursor at the left edge, no button) and the no-op frames.
    void reset(std::optional<std::uint64_t> seed = std::nullopt);
    // One step; std::logic_error before the first reset(), std::invalid_argument for a bad action.
    StepResult step(const ActionValue& a);
    bool started() const { return started_; }

    // Writes the current observation (observationbytes() bytes) to `out`.
    void observe(std::uint8_t* out);
    // The current observation in the environment's own buffer, which stays at this address
    // for the environment's life and changes with every step, reset and restore.
    const std::uint8_t* observation() const;
    // The current frame as (512, 512, 3) R, G, B bytes, converting only rows that changed.
    void renderrgb(std::uint8_t* out);
    // The current frame's pixels, 512 words a row, 0xFFRRGGBB (B, G, R, A in memory).
    const std::uint32_t* frame();
    Info info() const;

    Snapshot save() const;
    // Restores a snapshot of an environment with the same options; std::invalid_argument
    // when it does not fit (nothing changed then).
    void restore(const Snapshot& s);

    game::Game& game() { return *game_; }

private:
    void runframe(const Decoded& d);
    void newgame(std::uint32_t seed);
    void observeframe(std::uint8_t* out);  // the current frame's observation, observationbytes() bytes

    EnvOptions options_;
    mutable platform::VirtualClock clock_;  // now() is not const, but reading it changes nothing
    platform::FrameTimer timer_{60};
    std::unique_ptr<game::Game> game_;
    platform::MouseSample sample_;
    SplitMix64 random_;
    Decoded last_;
    bool buttondown_ = false;
    bool started_ = false;
    std::int32_t lastscore_ = 0;
    std::int64_t frame_ = 0, steps_ = 0, noops_ = 0;

    // Drawing and conversion, made only for image observations and render.
    struct Pictures;
    std::unique_ptr<Pictures> pictures_;
};

}  // namespace env
