// tessavo.game: the game headless, one frame per step, exactly as `tessavo play --headless`
// runs it: the game's own virtual clock paced by a 60 Hz frame timer, the update with the
// step's mouse sample, the drawing onto a 512 x 512 in-memory canvas. The frame is a
// read-only numpy view of the canvas (no copy per step); the state after each step is the
// trace's record.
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

class PyGame {
public:
    explicit PyGame(std::optional<std::uint32_t> seed) : canvas_(512, 512) { reset(seed); }

    void reset(std::optional<std::uint32_t> seed) {
        game_ = std::make_unique<game::Game>(gamefont(), nullptr, input::MouseSource{});
        if (seed) game_->random().seed(*seed);
        game_->setup();
        canvas_.clear();
        timer_ = platform::FrameTimer(60);
        pen_ = platform::Colour{255, 255, 255};
        frame_ = 0;
    }

    game::FrameRecord step(const platform::MouseSample& m) {
        game_->update(m);
        game_->draw(canvas_, pen_);
        canvas_.finish();
        timer_.wait(game_->clock());
        ++frame_;
        return game::record(*game_, frame_, game_->clock().now());
    }

    game::Game& game() { return *game_; }
    const platform::FrameCanvas& canvas() const { return canvas_; }
    std::int64_t frame() const { return frame_; }

private:
    std::unique_ptr<game::Game> game_;
    platform::FrameCanvas canvas_;
    platform::FrameTimer timer_;
    platform::Colour pen_;
    std::int64_t frame_ = 0;
};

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
    if (py::isinstance<py::int_>(o) && !py::isinstance<py::bool_>(o)) {
        const int mask = static_cast<int>(checkedint(o, "buttons", 0, 7));
        m.down[1] = mask & 1;
        m.down[2] = mask & 2;
        m.down[3] = mask & 4;
    } else if (py::isinstance<py::str>(o)) {
        std::istringstream in(o.cast<std::string>());
        for (std::string w; in >> w;) name(w);
    } else if (py::isinstance<py::sequence>(o)) {
        for (auto item : o) {
            if (!py::isinstance<py::str>(item)) throw py::type_error("buttons: each button must be a str, not " + typename_of(item));
            name(item.cast<std::string>());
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
        .def_property_readonly("frame_number", [](const Step& s) { return s.record.frame; }, "Frames run, counting from 1.")
        .def_property_readonly("ms", [](const Step& s) { return s.record.ms; }, "The game's clock in milliseconds.")
        .def_property_readonly("score", [](const Step& s) { return s.record.score; }, "The score.")
        .def_property_readonly("deaths", [](const Step& s) { return s.record.deaths; }, "Balls lost.")
        .def_property_readonly("paused", [](const Step& s) { return s.record.paused; }, "1 while paused.")
        .def_property_readonly("winner", [](const Step& s) { return s.record.winner; }, "1 while the wall is cleared.")
        .def_property_readonly("entities", [](const Step& s) { return s.record.entities; }, "Entities on the playfield.")
        .def_property_readonly(
            "ball",
            [](const Step& s) {
                const auto& r = s.record;
                return py::make_tuple(r.ballx, r.bally, r.ballxv, r.ballyv, r.ballhidden);
            },
            "The ball: (x, y, xv, yv, hidden) in playfield units (64 x 64) and units per frame.")
        .def_property_readonly(
            "paddle", [](const Step& s) { return py::make_tuple(s.record.paddlex, s.record.paddlerealxv); },
            "The paddle: (x, measured x velocity).")
        .def_readonly("frame", &Step::frame,
                      "The frame: the game's read-only (512, 512, 4) uint8 view, B,G,R,A (alpha 255). It is the\n"
                      "same memory every step, so it shows the latest frame; copy it to keep one.")
        .def("json", [](const Step& s) { return game::tracejson(s.record); },
             "The record as the trace's JSON line (without a newline).")
        .def("__repr__", [](const Step& s) { return "<tessavo.game.Step " + game::tracejson(s.record) + ">"; });

    py::class_<PyGame>(m, "Game", py::dynamic_attr(),
                       "The game, headless: reset() starts a game, step() runs one frame with a mouse sample.\n"
                       "Deterministic: the same seed and steps give the same frames as `tessavo play --headless`.")
        .def(py::init([](const py::handle& seed) { return std::make_unique<PyGame>(seedfrom(seed)); }), py::kw_only(),
             py::arg("seed") = py::none(),
             "A new game, ready for its first frame. seed: None (the game's own fixed sequence, as\n"
             "`tessavo play` runs) or 0..2**32-1 to start the random source from that seed.")
        .def(
            "reset", [](PyGame& g, const py::handle& seed) { g.reset(seedfrom(seed)); }, py::kw_only(),
            py::arg("seed") = py::none(), "Starts a new game: clock at 0, frame 0, the random source from `seed` (None: as new).")
        .def(
            "step",
            [](py::object self, const py::handle& x, const py::handle& y, const py::handle& buttons, const py::handle& wheel) {
                PyGame& g = self.cast<PyGame&>();
                platform::MouseSample s;
                s.x = static_cast<int>(checkedint(x, "x", INT_MIN, INT_MAX));
                s.y = static_cast<int>(checkedint(y, "y", INT_MIN, INT_MAX));
                s.wheel = static_cast<int>(checkedint(wheel, "wheel", INT_MIN, INT_MAX));
                buttonsfrom(buttons, s);
                Step out{g.step(s), self.attr("frame")};
                return out;
            },
            py::arg("x"), py::arg("y"), py::arg("buttons") = 0, py::arg("wheel") = 0,
            "Runs one frame with the mouse at window pixel (x, y) (0..511 inside), `buttons` held (an int\n"
            "mask 1 left, 2 right, 4 middle, or names such as \"left\") and the wheel's running count;\n"
            "returns the Step. The left button launches the waiting ball.")
        .def_property_readonly(
            "frame",
            [](py::object self) {
                // One view per game object, kept on the instance: no copy, no new array per step.
                py::object cached = py::getattr(self, "_frame_view", py::none());
                if (!cached.is_none()) return cached;
                const PyGame& g = self.cast<const PyGame&>();
                py::array view(py::dtype::of<std::uint8_t>(), {512, 512, 4}, {512 * 4, 4, 1},
                               reinterpret_cast<const std::uint8_t*>(g.canvas().pixels()), self);
                view.attr("setflags")(py::arg("write") = false);
                py::setattr(self, "_frame_view", view);
                return py::object(view);
            },
            "The latest frame: a read-only (512, 512, 4) uint8 view of the canvas, B,G,R,A.")
        .def_property_readonly("frame_number", &PyGame::frame, "Frames run since reset().")
        .def_property_readonly("score", [](PyGame& g) { return g.game().score; }, "The score.")
        .def_property_readonly("deaths", [](PyGame& g) { return g.game().deaths; }, "Balls lost.")
        .def_property_readonly("winner", [](PyGame& g) { return g.game().winner; }, "1 while the wall is cleared.")
        .def(
            "autopilot", [](PyGame& g) { return sampletuple(game::autopilot(g.game(), g.frame() + 1)); },
            "What the built-in player does in the next frame: (x, y, buttons, wheel) for step(*...).")
        .def(
            "state", [](PyGame& g) { return Step{game::record(g.game(), g.frame(), g.game().clock().now()), py::none()}; },
            "The current state as a Step (its frame is None).");

    py::class_<game::Script>(m, "Script", "A mouse script as `tessavo play --script` reads it.")
        .def_static(
            "load", [](const std::string& path) { return game::Script::load(path); }, py::arg("path"),
            "Reads a script file; ValueError naming the line for a bad line, tessavo.Error for a file that cannot be read.")
        .def_static(
            "parse",
            [](const std::string& text, const std::string& name) {
                std::istringstream in(text);
                return game::Script::parse(in, name);
            },
            py::arg("text"), py::arg("name") = "<script>", "Reads a script from a string.")
        .def_property_readonly("last_frame", &game::Script::lastframe, "The frame of the last command.")
        .def(
            "at", [](const game::Script& s, std::int64_t frame) { return sampletuple(s.at(frame)); }, py::arg("frame"),
            "The mouse at `frame` (from 1): (x, y, buttons, wheel), for Game.step(*script.at(n)).");
}

}  // namespace tessavo::python
