// The game: the playfield's entities, the set-up of a new game, the frame and its rules,
// the ball's collision and wall responses, and the status lines.
//
// Units: the playfield is 64 x 64 units, x to the right, y downward; one unit is drawn as
// 8 x 8 window pixels, so the playfield fills the 512 x 512 window. Speeds are units per
// frame; the frame rate is held at 60 by the display's frame timer.
//
// Exactness: tuning constants that were chosen in single precision are used as those
// float values widened to double (0.95 is 0.949999988079071). Limits are written as "not
// inside" tests, so a NaN coordinate or speed counts as outside and is reset.
//
// The ball is not moved out of an entity it strikes: the response only changes its
// velocity, the reversed velocity carries it out over the following frames, and a ball
// still overlapping in the next frame is reflected again.
//
// The embedded font is not checked at start-up; should it fail to load (loadfont gives
// none) the game runs without its status lines rather than stopping.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <input/mouse.h>
#include <platform/display.h>
#include <platform/list.h>

namespace font {
class Font;
}

namespace game {

struct solid;
using SolidPtr = std::shared_ptr<solid>;
using EntityList = platform::List<SolidPtr>;

// Single-precision constants, widened.
inline constexpr double kSpeedUp = static_cast<double>(1.015f);     // first strike of a brick
inline constexpr double kDeflect = static_cast<double>(0.015f);     // random factor on ball.yv: +-this
inline constexpr double kCarryLow = static_cast<double>(0.95f);     // random factor on e.realxv
inline constexpr double kCarryHigh = static_cast<double>(1.05f);
inline constexpr double kLossSlowdown = static_cast<double>(0.95f);  // ball.yv on a loss
inline constexpr double kRightWall = 63.0;                           // largest ball.x
inline constexpr double kLossLine = 66.0;                            // ball.y above this is lost

// What an entity's update() needs to know of the game.
struct World {
    bool paused = false;
    const solid* paddle = nullptr;
    const solid* ball = nullptr;
};

// Every object on the playfield: an axis-aligned rectangle with a colour, a velocity and a
// short history of its own positions from which it measures how fast it really moves.
struct solid {
    static constexpr int vh = 64;  // length of the position histories

    double x = 0, y = 0;  // top-left corner, playfield units
    std::int32_t w = 0, h = 0;
    std::int32_t r = 0, g = 0, b = 0;  // drawing colour, 0..255
    std::int32_t hidden = 0;           // neither drawn nor moved while set (only the waiting ball)
    std::array<double, vh> lx{};       // x samples, newest at 0
    std::array<double, vh> ly{};       // y samples, newest at 0
    double realxv = 0, realyv = 0;     // measured velocity
    double xv = 0, yv = 0;             // velocity, added every unpaused frame
    std::int32_t collided = 0;         // 1 at every strike; on bricks then counts the flash frames
    std::int32_t hit = 0;              // 1 from the first strike on
    std::optional<EntityList::Link> link;  // a brick's place in the entity list
    std::int32_t lms = 0;                  // clock at the latest history sample

    // A new entity: all zero, histories 0.0, lms = the current clock reading.
    solid();

    double centerx() const { return x + w / 2.0; }
    double centery() const { return y + h / 2.0; }
    // Moves the entity by its velocity unless the game is paused; the paddle and the ball
    // also measure their velocity and sample their position when more than 32 ms passed
    // since the previous sample. Returns 0.
    int update(const World& world);
    // 1 if the two rectangles share positive area (touching edges do not count; NaN never overlaps).
    int overlaps(const solid& other) const;
};

// The whole game state and its rules. Draws on the current display.
class Game {
public:
    // `mouse` is the tracker record the frame reads (the program's by default);
    // `font` draws the status lines (none: no text is drawn).
    explicit Game(input::MouseState& mouse = input::mousestate, std::shared_ptr<font::Font> font = nullptr);

    // Builds a fresh game: the 8 x 8 wall, the paddle and the waiting ball; score and
    // deaths 0. `paused` is kept. Returns 0.
    int setup();
    // One frame up to, not including, presentation: tracker update (when `track` is set),
    // clear, commands, rules, entity pass and status lines.
    void frame(bool track = true);
    // The ball's response to striking `e`: reverse the axis of the hit, speed up on a
    // brick's first strike, deflect, mark `e` as struck.
    void collide(solid& e);
    // The ball bounces off the left, right and top walls.
    void walls();

    World world() const { return {paused != 0, paddle.get(), ball.get()}; }
    bool isbrick(const solid& e) const { return &e != paddle.get() && &e != ball.get(); }

    EntityList entities;
    SolidPtr paddle, ball;
    std::int32_t score = 0;
    std::int32_t deaths = 0;
    std::int32_t paused = 0;
    std::int32_t winner = 0;  // set while the wall is gone, recomputed every frame
    std::shared_ptr<font::Font> gamefont;

private:
    void drawcentred(const std::u16string& text, int y);

    input::MouseState* mouse_;
};

// Row colours of the wall, top row first.
struct RowColor {
    std::int32_t r, g, b;
};
std::array<RowColor, 8> rowcolors();

// Runs the game in a 512 x 512 window titled "Tessavo Toy" until the window is closed;
// returns the exit status: 0, or 1 (with one line on standard error) when no window opens.
int rungame(const platform::WindowOptions& window = {});

}  // namespace game
