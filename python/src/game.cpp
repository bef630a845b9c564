// tessavo.game: the game headless, one frame per step, exactly as `tessavo play --headless`
// runs it: the game's own virtual clock paced by a 60 Hz frame timer, the update with the
// step's mouse sample, the drawing onto a 512 x 512 in-memory canvas. The frame is a
// read-only numpy view of the canvas (no copy per step); the state after each step is the
// trace's record.
//
// Every method checks that its object was made by __init__ (or by the methods that make
// Steps and Scripts): an object made by __new__ alone has no C++ state and raises TypeError.
#include "bindings.h"

#include <font/font.h>
#include <game/game.h>
#include <game/play.h>
#include <platform/canvas.h>
#include <platform/clock.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <sstream>

namespace tessavo::python {

namespace {

font::FontPtr gamefont() {
    static const font::FontPtr f = [] {
        auto s = io::openread("incbin::font_data/mentor.ift");
        return s ? font::Font::Read(*s) : nullptr;
    }();
    return f;
}

struct Step {
    game::FrameRecord record;
    py::object frame;
};

constexpr const char* kMakeGame = "make one with tessavo.game.Game()";
constexpr const char* kMakeStep = "Steps come from Game.step() and Game.state()";
constexpr const char* kMakeScript = "make one with tessavo.game.Script.load() or Script.parse()";

// The game, its canvas and the one numpy view of the canvas's pixels. The view's base is a
// capsule holding the canvas (not the game object): so the game holds the view and the view
// holds only the canvas, and no reference cycle runs through an array, which the garbage
// collector cannot look into.
class PyGame {
public:
    explicit PyGame(std::optional<std::uint32_t> seed) : canvas_(std::make_shared<platform::FrameCanvas>(512, 512)) {
        reset(seed);
    }

    void reset(std::optional<std::uint32_t> seed) {
        game_ = std::make_unique<game::Game>(gamefont(), nullptr, input::MouseSource{});
        if (seed) game_->random().seed(*seed);
        game_->setup();
        canvas_->clear();
        timer_ = platform::FrameTimer(60);
        pen_ = platform::Colour{255, 255, 255};
        frame_ = 0;
    }

    game::FrameRecord step(const platform::MouseSample& m) {
        game_->update(m);
        game_->draw(*canvas_, pen_);
        canvas_->finish();
        timer_.wait(game_->clock());
        ++frame_;
        return game::record(*game_, frame_, game_->clock().now());
    }

    // The read-only (512, 512, 4) view of the canvas, made once.
    py::object view() {
        if (!view_) {
            const std::uint8_t* pixels = reinterpret_cast<const std::uint8_t*>(canvas_->pixels());
            auto* keep = new std::shared_ptr<platform::FrameCanvas>(canvas_);
            py::capsule base(keep, [](void* p) { delete static_cast<std::shared_ptr<platform::FrameCanvas>*>(p); });
            py::array a(py::dtype::of<std::uint8_t>(), {512, 512, 4}, {512 * 4, 4, 1}, pixels, base);
            a.attr("setflags")(py::arg("write") = false);
            view_ = std::move(a);
        }
        return view_;
    }

    game::Game& game() { return *game_; }
    std::int64_t frame() const { return frame_; }

private:
    std::shared_ptr<platform::FrameCanvas> canvas_;
    std::unique_ptr<game::Game> game_;
    platform::FrameTimer timer_;
    platform::Colour pen_;
    std::int64_t frame_ = 0;
    py::object view_;
};

PyGame& gameof(const py::handle& self) { return initialised<PyGame>(self, kMakeGame); }
const Step& stepof(const py::handle& self) { return initialised<Step>(self, kMakeStep); }
const game::Script& scriptof(const py::handle& self) { return initialised<game::Script>(self, kMakeScript); }

std::optional<std::uint32_t> seedfrom(const py::handle& o) {
    if (o.is_none()) return std::nullopt;
    return static_cast<std::uint32_t>(checkedint(o, "seed", 0, 0xFFFFFFFFll));
}

// Buttons: an int mask (1 left, 2 right, 4 middle), or a str / sequence of the names
// "left", "right", "middle".
void buttonsfrom(const py::handle& o, platform::MouseSample& m) {
    auto name = [&m](const std::string& s) {
        if (s == "left") m.down[1] = true;
        else if (s == "right") m.down[2] = true;
        else if (s == "middle") m.down[3] = true;
        else throw py::value_error("buttons: unknown button \"" + io::printable(s) + "\" (left, right or middle)");
    };
    if (isintlike(o)) {
        const int mask = static_cast<int>(checkedint(o, "buttons", 0, 7));
        m.down[1] = mask & 1;
        m.down[2] = mask & 2;
        m.down[3] = mask & 4;
    } else if (py::isinstance<py::str>(o)) {
        std::istringstream in(checkedstr(o, "buttons"));
        for (std::string w; in >> w;) name(w);
    } else if (py::isinstance<py::sequence>(o) && !py::isinstance<py::bytes>(o)) {
        for (auto item : o) {
            if (!py::isinstance<py::str>(item)) throw py::type_error("buttons: each button must be a str, not " + typename_of(item));
            name(checkedstr(item, "buttons"));
        }
    } else {
        throw py::type_error("buttons must be an int mask (1 left, 2 right, 4 middle) or button names, not " + typename_of(o));
    }
}

int buttonmask(const platform::MouseSample& m) { return (m.down[1] ? 1 : 0) | (m.down[2] ? 2 : 0) | (m.down[3] ? 4 : 0); }

py::tuple sampletuple(const platform::MouseSample& m) { return py::make_tuple(m.x, m.y, buttonmask(m), m.wheel); }

}  // namespace

void bindgame(py::module_& m) {
    py::class_<Step>(m, "Step", "The state after one frame, as a line of `tessavo play --trace` records it, and the frame.")
        .def_property_readonly("frame_number", [](const py::handle& s) { return stepof(s).record.frame; }, "Frames run, counting from 1.")
        .def_property_readonly("ms", [](const py::handle& s) { return stepof(s).record.ms; }, "The game's clock in milliseconds.")
        .def_property_readonly("score", [](const py::handle& s) { return stepof(s).record.score; }, "The score.")
        .def_property_readonly("deaths", [](const py::handle& s) { return stepof(s).record.deaths; }, "Balls lost.")
        .def_property_readonly("paused", [](const py::handle& s) { return stepof(s).record.paused; }, "1 while paused.")
        .def_property_readonly("winner", [](const py::handle& s) { return stepof(s).record.winner; }, "1 while the wall is cleared.")
        .def_property_readonly("entities", [](const py::handle& s) { return stepof(s).record.entities; }, "Entities on the playfield.")
        .def_property_readonly(
            "ball",
            [](const py::handle& s) {
                const auto& r = stepof(s).record;
                return py::make_tuple(r.ballx, r.bally, r.ballxv, r.ballyv, r.ballhidden);
            },
            "The ball: (x, y, xv, yv, hidden) in playfield units (64 x 64) and units per frame.")
        .def_property_readonly(
            "paddle",
            [](const py::handle& s) {
                const auto& r = stepof(s).record;
                return py::make_tuple(r.paddlex, r.paddlerealxv);
            },
            "The paddle: (x, measured x velocity).")
        .def_property_readonly(
            "frame", [](const py::handle& s) { return stepof(s).frame; },
            "The frame: the game's read-only (512, 512, 4) uint8 view, B,G,R,A (alpha 255). It is the\n"
            "same memory every step, so it shows the latest frame; copy it to keep one.")
        .def(
            "json", [](const py::handle& s) { return game::tracejson(stepof(s).record); },
            "The record as the trace's JSON line (without a newline).")
        .def("__repr__", [](const py::handle& s) {
            try {
                return "<tessavo.game.Step " + game::tracejson(stepof(s).record) + ">";
            } catch (const py::type_error&) {
                return std::string("<tessavo.game.Step (not initialised)>");
            }
        });

    py::class_<PyGame>(m, "Game", py::dynamic_attr(),
                       "The game, headless: reset() starts a game, step() runs one frame with a mouse sample.\n"
                       "Deterministic: the same seed and steps give the same frames as `tessavo play --headless`.")
        .def(py::init([](const py::handle& seed) { return std::make_unique<PyGame>(seedfrom(seed)); }), py::kw_only(),
             py::arg("seed") = py::none(),
             "A new game, ready for its first frame. seed: None (the game's own fixed sequence, as\n"
             "`tessavo play` runs) or an int 0..2**32-1 (numpy integers too) to start the random source\n"
             "from that seed.")
        .def(
            "reset", [](const py::handle& self, const py::handle& seed) { gameof(self).reset(seedfrom(seed)); },
            py::kw_only(), py::arg("seed") = py::none(),
            "Starts a new game: clock at 0, frame 0, the random source from `seed` (None: as new).")
        .def(
            "step",
            [](const py::handle& self, const py::handle& x, const py::handle& y, const py::handle& buttons,
               const py::handle& wheel) {
                PyGame& g = gameof(self);
                platform::MouseSample s;
                s.x = static_cast<int>(checkedint(x, "x", INT_MIN, INT_MAX));
                s.y = static_cast<int>(checkedint(y, "y", INT_MIN, INT_MAX));
                buttonsfrom(buttons, s);
                s.wheel = static_cast<int>(checkedint(wheel, "wheel", INT_MIN, INT_MAX));
                return Step{g.step(s), g.view()};
            },
            py::arg("x"), py::arg("y"), py::arg("buttons") = 0, py::arg("wheel") = 0,
            "Runs one frame with the mouse at window pixel (x, y) (0..511 inside), `buttons` held (an int\n"
            "mask 1 left, 2 right, 4 middle, or names such as \"left\") and the wheel's running count;\n"
            "returns the Step. The left button launches the waiting ball.")
        .def_property_readonly(
            "frame", [](const py::handle& self) { return gameof(self).view(); },
            "The latest frame: a read-only (512, 512, 4) uint8 view of the canvas, B,G,R,A. One view per\n"
            "game, no copy per step; it keeps the canvas alive after the game is gone.")
        .def_property_readonly("frame_number", [](const py::handle& self) { return gameof(self).frame(); },
                               "Frames run since reset().")
        .def_property_readonly("score", [](const py::handle& self) { return gameof(self).game().score; }, "The score.")
        .def_property_readonly("deaths", [](const py::handle& self) { return gameof(self).game().deaths; }, "Balls lost.")
        .def_property_readonly("winner", [](const py::handle& self) { return gameof(self).game().winner; },
                               "1 while the wall is cleared.")
        .def(
            "autopilot",
            [](const py::handle& self) {
                PyGame& g = gameof(self);
                return sampletuple(game::autopilot(g.game(), g.frame() + 1));
            },
            "What the built-in player does in the next frame: (x, y, buttons, wheel) for step(*...).")
        .def(
            "state",
            [](const py::handle& self) {
                PyGame& g = gameof(self);
                return Step{game::record(g.game(), g.frame(), g.game().clock().now()), py::none()};
            },
            "The current state as a Step (its frame is None).");

    py::class_<game::Script>(m, "Script", "A mouse script as `tessavo play --script` reads it.")
        .def_static(
            "load",
            [](const py::handle& pathobj) {
                const std::string path = checkedpath(pathobj, "path");
                py::gil_scoped_release unlocked;
                return game::Script::load(path);
            },
            py::arg("path"),
            "Reads a script file (str, bytes or os.PathLike; the GIL is released while reading);\n"
            "ValueError naming the line for a bad line or for a path holding a NUL, tessavo.Error for\n"
            "a file that cannot be read.")
        .def_static(
            "parse",
            [](const py::handle& textobj, const py::handle& nameobj) {
                std::istringstream in(checkedstr(textobj, "text"));
                return game::Script::parse(in, checkedstr(nameobj, "name"));
            },
            py::arg("text"), py::arg("name") = "<script>", "Reads a script from a string.")
        .def_property_readonly(
            "last_frame", [](const py::handle& self) { return scriptof(self).lastframe(); }, "The frame of the last command.")
        .def(
            "at",
            [](const py::handle& self, const py::handle& frame) {
                const game::Script& s = scriptof(self);
                return sampletuple(s.at(checkedint(frame, "frame", INT64_MIN, INT64_MAX)));
            },
            py::arg("frame"), "The mouse at `frame` (from 1): (x, y, buttons, wheel), for Game.step(*script.at(n)).");
}

}  // namespace tessavo::python
