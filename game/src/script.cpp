#include <game/script.h>

#include <io/error.h>
#include <io/text.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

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
                const int b = platform::buttonnumber(w[i]);
                if (b == 0) fail("unknown button " + shown(w[i]) + " (" + std::string(platform::kButtonChoices) + ")");
                e.sample.down[b] = true;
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

}  // namespace game
