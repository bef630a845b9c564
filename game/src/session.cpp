#include <game/session.h>

#include <assets/embedded.h>
#include <font/font.h>
#include <io/stream.h>

#include <charconv>
#include <cmath>

namespace game {

// ---------------------------------------------------------------- the built-in player

platform::MouseSample autopilot(const Game& game, std::int64_t frame) {
    platform::MouseSample m;
    m.y = 480;
    if (!game.ball || !game.paddle) return m;
    // The paddle is tested against the ball where the previous frame left it, so centring
    // the paddle on the ball's current position catches it.
    const solid& target = game.ball->hidden ? *game.paddle : *game.ball;
    double px = std::trunc(target.centerx() * 8.0);
    if (!(px >= 0)) px = 0;
    if (!(px <= 511)) px = 511;
    m.x = static_cast<int>(px);
    m.down[1] = game.ball->hidden && !game.winner && frame % 2 == 0;
    return m;
}

// ---------------------------------------------------------------- the frame record

FrameRecord record(const Game& game, std::int64_t frame, std::uint32_t ms) {
    FrameRecord r;
    r.frame = frame;
    r.ms = ms;
    r.score = game.score;
    r.deaths = game.deaths;
    r.paused = game.paused;
    r.winner = game.winner;
    r.entities = static_cast<std::int64_t>(game.entities.count());
    r.ballx = game.ball->x;
    r.bally = game.ball->y;
    r.ballxv = game.ball->xv;
    r.ballyv = game.ball->yv;
    r.ballhidden = game.ball->hidden;
    r.paddlex = game.paddle->x;
    r.paddlerealxv = game.paddle->realxv;
    return r;
}

namespace {

void appendvalue(std::string& out, const FrameValue& v) {
    char buf[64];
    if (const auto* whole = std::get_if<std::int64_t>(&v)) {
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *whole);
        out.append(buf, p);
        return;
    }
    const double d = std::get<double>(v);
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, p);
}

}  // namespace

std::string tracejson(const FrameRecord& r) {
    std::string s;
    s.reserve(256);
    s += '{';
    std::string_view group;
    bool first = true;   // first field of the object being written
    for (const FrameField& f : kFrameFields) {
        if (f.group != group) {
            if (!group.empty()) s += '}';
            group = f.group;
            if (!group.empty()) {
                if (!first) s += ',';
                s += '"';
                s += group;
                s += "\":{";
                first = true;
            }
        }
        if (!first) s += ',';
        first = false;
        s += '"';
        s += f.name;
        s += "\":";
        appendvalue(s, f.value(r));
    }
    if (!group.empty()) s += '}';
    s += '}';
    return s;
}

// ---------------------------------------------------------------- the session

std::shared_ptr<font::Font> builtinfont() {
    assets::registerembedded();
    auto stream = io::openread("incbin::font_data/mentor.ift");
    if (!stream) return nullptr;
    auto f = font::Font::Read(*stream);
    stream->close();
    return f;
}

void Session::check(const SessionOptions& o) {
    if (o.frames && *o.frames < 0) throw SessionError("the frame count must be 0 or more");
    if (o.callerinput) {
        if (o.script) throw SessionError("a run fed the caller's mouse takes no script");
        if (o.autopilot) throw SessionError("a run fed the caller's mouse takes no built-in player");
        return;
    }
    if (o.headless && !o.frames && !o.script) throw SessionError(std::string(kNeedsAnEnd));
}

Session::Session(SessionOptions options) : options_(std::move(options)) {
    check(options_);
    if (!options_.font) options_.font = builtinfont();
    if (options_.headless) {
        auto d = platform::openheadless(512, 512, 60);
        headless_ = d.get();
        display_ = std::move(d);
    } else {
        display_ = platform::openwindow("Tessavo Toy", 512, 512, 60, options_.window);
        if (options_.keeplastframe) display_->keeplastframe(true);
    }
    // The game reads the display's clock (which the frame timer moves) and the mouse the
    // session hands it for each frame.
    game_ = std::make_unique<Game>(options_.font, &display_->clock(), [this] { return sample_; });
    if (options_.seed) game_->random().seed(*options_.seed);
    game_->setup();
    limit_ = options_.frames ? *options_.frames : options_.script ? options_.script->lastframe() : -1;
}

Session::~Session() = default;

bool Session::over() const { return closed_ || (limit_ >= 0 && frame_ >= limit_); }

FrameRecord Session::run(const platform::MouseSample& m, bool present) {
    sample_ = m;
    if (headless_) headless_->setmouse(m);
    game_->frame(*display_);
    if (present) display_->present();
    ++frame_;
    return state();
}

std::optional<FrameRecord> Session::step() {
    if (options_.callerinput) throw std::logic_error("this session is fed the caller's mouse: step(sample)");
    if (over()) return std::nullopt;
    const std::int64_t frame = frame_ + 1;
    platform::MouseSample m;
    if (options_.script || options_.autopilot) {
        if (options_.script) m = options_.script->at(frame);
        if (options_.autopilot) {
            const platform::MouseSample a = autopilot(*game_, frame);
            m.x = a.x;
            m.y = a.y;
            m.down[1] = a.down[1];
        }
    } else {
        m = display_->mouse();
    }
    FrameRecord r = run(m, true);
    if (display_->closerequested()) closed_ = true;
    return r;
}

FrameRecord Session::step(const platform::MouseSample& m) {
    if (!options_.callerinput) throw std::logic_error("this session reads its own mouse: step()");
    return run(m, true);
}

FrameRecord Session::step(const platform::MouseSample& m, std::uint32_t ms) {
    if (!options_.callerinput || !headless_)
        throw std::logic_error("only a headless session fed the caller's mouse takes the caller's clock");
    headless_->virtualclock().waituntil(ms);
    return run(m, false);
}

FrameRecord Session::state() const { return record(*game_, frame_, game_->clock().now()); }

std::optional<platform::Pixmap> Session::lastframe() {
    if (headless_) return headless_->readback();
    if (const platform::Pixmap* p = display_->lastframe()) return *p;
    return std::nullopt;
}

}  // namespace game
