#include <game/play.h>

#include <assets/embedded.h>
#include <font/font.h>
#include <png/codec.h>
#include <platform/clock.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

namespace game {

// ---------------------------------------------------------------- scripts

namespace {

// The words of a line before any "#", split at spaces, tabs, CR, VT and FF.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    const std::size_t end = std::min(line.find('#'), line.size());
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (std::size_t i = 0; i < end;) {
        while (i < end && space(line[i])) ++i;
        const std::size_t start = i;
        while (i < end && !space(line[i])) ++i;
        if (i > start) out.emplace_back(line, start, i - start);
    }
    return out;
}

template <class Int>
bool parseint(const std::string& s, Int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// "16,777,216": a limit as a person reads it.
std::string grouped(std::uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// A token from the script as messages show it: quoted, cut, control bytes escaped.
std::string shown(const std::string& token) { return "\"" + io::printable(token) + "\""; }

}  // namespace

Script Script::parse(std::istream& in, const std::string& name) {
    Script script;
    const std::string shownname = io::printable(name, 200);
    int number = 0;
    std::int64_t previous = 0;
    platform::MouseSample state;
    auto fail = [&](const std::string& why) {
        throw ScriptError(shownname + ":" + std::to_string(number) + ": " + why, number);
    };
    auto command = [&](const std::string& line) {
        auto w = words(line);
        if (w.empty()) return;
        if (script.events_.size() == kScriptMaxCommands)
            fail("more than " + grouped(kScriptMaxCommands) + " commands (the limit for a script)");
        std::int64_t frame = 0;
        if (!parseint(w[0], frame) || frame < 1)
            fail("frame number must be a whole number from 1 up, not " + shown(w[0]));
        if (frame > kScriptMaxFrame)
            fail("frame " + shown(w[0]) + " is past the limit of " + grouped(kScriptMaxFrame) + " frames");
        if (frame < previous)
            fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(previous) + "; frames may not go backwards");
        previous = frame;
        Event e{frame, false, state};
        if (w.size() >= 2 && w[1] == "wheel") {
            if (w.size() != 3) fail("expected FRAME wheel N");
            if (!parseint(w[2], e.sample.wheel)) fail("wheel count must be a whole number, not " + shown(w[2]));
            e.wheel = true;
        } else {
            if (w.size() < 3) fail("expected FRAME X Y [left|right|middle...] or FRAME wheel N");
            if (!parseint(w[1], e.sample.x)) fail("X must be a whole number, not " + shown(w[1]));
            if (!parseint(w[2], e.sample.y)) fail("Y must be a whole number, not " + shown(w[2]));
            for (int b = 0; b < 4; ++b) e.sample.down[b] = false;
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "left") e.sample.down[1] = true;
                else if (w[i] == "right") e.sample.down[2] = true;
                else if (w[i] == "middle") e.sample.down[3] = true;
                else fail("unknown button " + shown(w[i]) + " (left, right or middle)");
            }
        }
        state = e.sample;
        script.events_.push_back(e);
    };

    // Read in blocks, never more than the limits allow: a line is kept only up to its limit
    // and the whole stream only up to the script's, so a device or an endless pipe ends here.
    std::string line;
    std::uint64_t total = 0;
    bool open = false;  // a line has started and not yet ended
    char block[65536];
    while (in) {
        in.read(block, sizeof block);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        const std::uint64_t room = kScriptMaxBytes - total;
        const std::size_t usable = got < room ? got : static_cast<std::size_t>(room);
        total += usable;
        for (std::size_t i = 0; i < usable; ++i) {
            if (!open) {
                ++number;
                open = true;
            }
            const char c = block[i];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                command(line);
                line.clear();
                open = false;
            } else {
                // (One byte more is kept for a CR, which a CRLF line end drops.)
                if (line.size() >= kScriptMaxLineBytes && !(c == '\r' && line.size() == kScriptMaxLineBytes))
                    fail("line longer than the limit of " + grouped(kScriptMaxLineBytes) + " bytes");
                line.push_back(c);
            }
        }
        if (usable < got) {
            if (!open) ++number;
            fail("script longer than the limit of " + grouped(kScriptMaxBytes) + " bytes");
        }
    }
    if (in.bad()) throw io::RuntimeError("cannot read script " + shownname);
    if (open) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        command(line);
    }
    return script;
}

Script Script::load(const std::string& path) {
    const std::string shown = io::printable(path, 200);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status))
        throw io::RuntimeError("cannot read script " + shown + ": it is a folder");
    if (!ec && std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > kScriptMaxBytes)
            throw ScriptError("script " + shown + " of " + grouped(size) + " bytes exceeds the limit of " +
                                  grouped(kScriptMaxBytes) + " bytes",
                              0);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw io::RuntimeError("cannot open script " + shown + ": " + std::strerror(errno));
    return parse(in, path);
}

platform::MouseSample Script::at(std::int64_t frame) const {
    if (frame < lastasked_) {
        next_ = 0;
        current_ = platform::MouseSample{};
    }
    lastasked_ = frame;
    while (next_ < events_.size() && events_[next_].frame <= frame) current_ = events_[next_++].sample;
    return current_;
}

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

// ---------------------------------------------------------------- trace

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

void appenddouble(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, p);
}

}  // namespace

std::string tracejson(const FrameRecord& r) {
    std::string s;
    s.reserve(256);
    s += "{\"frame\":" + std::to_string(r.frame);
    s += ",\"ms\":" + std::to_string(r.ms);
    s += ",\"score\":" + std::to_string(r.score);
    s += ",\"deaths\":" + std::to_string(r.deaths);
    s += ",\"paused\":" + std::to_string(r.paused);
    s += ",\"winner\":" + std::to_string(r.winner);
    s += ",\"entities\":" + std::to_string(r.entities);
    s += ",\"ball\":{\"x\":";
    appenddouble(s, r.ballx);
    s += ",\"y\":";
    appenddouble(s, r.bally);
    s += ",\"xv\":";
    appenddouble(s, r.ballxv);
    s += ",\"yv\":";
    appenddouble(s, r.ballyv);
    s += ",\"hidden\":" + std::to_string(r.ballhidden);
    s += "},\"paddle\":{\"x\":";
    appenddouble(s, r.paddlex);
    s += ",\"realxv\":";
    appenddouble(s, r.paddlerealxv);
    s += "}}";
    return s;
}

// ---------------------------------------------------------------- running

PlayResult play(const PlayOptions& options) {
    if (options.headless && !options.frames && !options.script)
        throw std::invalid_argument("a headless run needs a frame count or a script");

    font::FontPtr gamefont = options.font;
    if (!gamefont) {
        assets::registerembedded();
        gamefont = font::loadfont("incbin::font_data/mentor.ift");
    }

    std::unique_ptr<platform::Display> display;
    platform::HeadlessDisplay* headless = nullptr;
    if (options.headless) {
        auto hd = platform::openheadless(512, 512, 60);
        headless = hd.get();
        display = std::move(hd);
    } else {
        display = platform::openwindow("Tessavo Toy", 512, 512, 60, options.window);
        if (options.keeplastframe) display->keeplastframe(true);
    }

    // The game reads the display's clock (which the frame timer moves) and either the
    // display's mouse or the scripted sample of the frame.
    const bool scripted = options.script || options.autopilot;
    platform::MouseSample next;
    platform::Display& screen = *display;
    input::MouseSource source = [&screen] { return screen.mouse(); };
    if (scripted) source = [&next] { return next; };
    Game game(gamefont, &screen.clock(), std::move(source));
    game.setup();

    const std::int64_t limit = options.frames ? *options.frames : options.script ? options.script->lastframe() : -1;
    PlayResult result;
    for (std::int64_t frame = 1; limit < 0 || frame <= limit; ++frame) {
        if (scripted) {
            next = options.script ? options.script->at(frame) : platform::MouseSample{};
            if (options.autopilot) {
                auto a = autopilot(game, frame);
                next.x = a.x;
                next.y = a.y;
                next.down[1] = a.down[1];
            }
        }
        if (headless) headless->setmouse(next);
        game.frame(*display);
        display->present();
        result.frames = frame;
        if (options.onframe) options.onframe(game, record(game, frame, game.clock().now()));
        if (display->closerequested()) break;
    }
    if (options.keeplastframe) {
        if (headless) result.lastframe = headless->readback();
        else if (display->lastframe()) result.lastframe = *display->lastframe();
    }
    return result;
}

void savescreenshot(const platform::Pixmap& frame, const std::string& path) {
    auto stream = std::make_shared<io::MemoryStream>();
    if (!pngcodec::writepng(stream.get(), frame, 6)) throw io::RuntimeError("cannot encode screenshot " + io::printable(path, 200));
    io::writefileatomic(path, stream->bytes());
}

}  // namespace game
