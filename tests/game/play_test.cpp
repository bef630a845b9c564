#include "harness.h"

#include <assets/embedded.h>
#include <font/font.h>
#include <pngcodec/codec.h>
#include <game/play.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <unistd.h>

namespace {

game::Script parse(const std::string& text) {
    std::istringstream in(text);
    return game::Script::parse(in, "test");
}

TEST(Script, StatesHoldUntilTheNextLine) {
    auto s = parse(
        "# a comment line\n"
        "\n"
        "5 10 20 left right\n"
        "7 wheel -3   # wheel only\n"
        "9 30 40\r\n"
        "9 31 41 middle\n"
        "12 wheel 2\n");
    EXPECT_EQ(s.lastframe(), 12);
    struct Expect {
        std::int64_t frame;
        int x, y, wheel;
        bool l, r, m;
    } expected[] = {
        {1, 0, 0, 0, false, false, false},  {4, 0, 0, 0, false, false, false},
        {5, 10, 20, 0, true, true, false},  {6, 10, 20, 0, true, true, false},
        {7, 10, 20, -3, true, true, false}, {9, 31, 41, -3, false, false, true},
        {12, 31, 41, 2, false, false, true}, {500, 31, 41, 2, false, false, true},
        {2, 0, 0, 0, false, false, false},  // asking for an earlier frame again
        {8, 10, 20, -3, true, true, false},
    };
    for (const auto& e : expected) {
        auto m = s.at(e.frame);
        EXPECT_EQ(m.x, e.x) << e.frame;
        EXPECT_EQ(m.y, e.y) << e.frame;
        EXPECT_EQ(m.wheel, e.wheel) << e.frame;
        EXPECT_EQ(m.down[1], e.l) << e.frame;
        EXPECT_EQ(m.down[2], e.r) << e.frame;
        EXPECT_EQ(m.down[3], e.m) << e.frame;
    }
    EXPECT_EQ(parse("# nothing\n").lastframe(), 0);
}

TEST(Script, BadLinesNameTheLine) {
    struct Case {
        std::string text;
        int line;
        std::string mentions;
    } cases[] = {
        {"0 1 2\n", 1, "\"0\""},
        {"1 1 2\nx 1 2\n", 2, "\"x\""},
        {"\n\n5 1\n", 3, "FRAME X Y"},
        {"5 1 2 up\n", 1, "\"up\""},
        {"5 1 2 Left\n", 1, "\"Left\""},
        {"5 wheel\n", 1, "wheel N"},
        {"5 wheel x\n", 1, "\"x\""},
        {"5 1 2\n3 1 2\n", 2, "backwards"},
        {"5 1.5 2\n", 1, "\"1.5\""},
        {"5 1 2y\n", 1, "\"2y\""},
        {"99999999999999999999 1 2\n", 1, "frame"},
        {"5 1 99999999999\n", 1, "Y"},
        {"-2 1 2\n", 1, "\"-2\""},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const game::ScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("test:" + std::to_string(c.line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
        }
    }
}

// A stream that never ends, repeating `pattern` (as /dev/zero or `yes` do).
class Endless : public std::streambuf {
public:
    explicit Endless(std::string pattern) : pattern_(std::move(pattern)) {
        for (std::size_t i = 0; i < sizeof buffer_; ++i) buffer_[i] = pattern_[i % pattern_.size()];
    }
    std::uint64_t served() const { return served_; }

protected:
    int_type underflow() override {
        // Every refill continues the pattern where the last one stopped.
        const std::size_t offset = static_cast<std::size_t>(served_ % pattern_.size());
        for (std::size_t i = 0; i < sizeof buffer_; ++i) buffer_[i] = pattern_[(offset + i) % pattern_.size()];
        served_ += sizeof buffer_;
        setg(buffer_, buffer_, buffer_ + sizeof buffer_);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::string pattern_;
    char buffer_[4096];
    std::uint64_t served_ = 0;
};

TEST(Script, HostileScriptsStopAtALimit) {
    struct Case {
        std::string what, pattern;  // an endless stream repeating `pattern`
        int line;
        std::string mentions;
    } cases[] = {
        {"zeros", std::string(1, '\0'), 1, "line longer than the limit of 4,096 bytes"},
        {"one long token", "7", 1, "line longer than the limit of 4,096 bytes"},
        {"commands", "1 5 5\n", 1048577, "more than 1,048,576 commands"},
        {"comments", "# nothing to see here\n", 762601, "script longer than the limit of 16,777,216 bytes"},
        {"blank lines", "\n", 16777217, "script longer than the limit of 16,777,216 bytes"},
    };
    for (const auto& c : cases) {
        Endless source(c.pattern);
        std::istream in(&source);
        try {
            game::Script::parse(in, "endless");
            ADD_FAILURE() << c.what << ": an endless script was accepted";
        } catch (const game::ScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.what << ": " << e.what();
            // Reading stopped at the limit, give or take one block.
            EXPECT_LE(source.served(), game::kScriptMaxBytes + 65536 + 4096) << c.what;
        }
    }
}

TEST(Script, LimitsHoldAtTheirEdges) {
    // Just inside each limit is a script; just past it is not.
    EXPECT_EQ(parse("100000000 1 1\n").lastframe(), game::kScriptMaxFrame);
    EXPECT_EQ(parse("1 1 1 #" + std::string(game::kScriptMaxLineBytes - 7, 'x') + "\n").lastframe(), 1);
    EXPECT_THROW(parse("1 1 1 #" + std::string(game::kScriptMaxLineBytes - 6, 'x') + "\n"), game::ScriptError);
    EXPECT_EQ(parse("1 1 1 #" + std::string(game::kScriptMaxLineBytes - 7, 'x') + "\r\n").lastframe(), 1);
    EXPECT_THROW(parse("1 1 1 #" + std::string(game::kScriptMaxLineBytes - 7, 'x') + "\rx\n"), game::ScriptError);
    std::string many;
    for (std::size_t i = 0; i < game::kScriptMaxCommands; ++i) many += "1 1 1\n";
    EXPECT_EQ(parse(many).lastframe(), 1);
    EXPECT_THROW(parse(many + "2 2 2\n"), game::ScriptError);
    std::string full = "3 3 3\n" + std::string(game::kScriptMaxBytes - 6, '\n');
    EXPECT_EQ(parse(full).lastframe(), 3);
    EXPECT_THROW(parse(full + "\n"), game::ScriptError);
}

TEST(Script, MessagesShowTokensCutAndEscaped) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"1 1 1 " + std::string(4000, 'B') + "\n", "unknown button \"" + std::string(40, 'B') + "...\""},
        {"1 \x1b[2J 1\n", "X must be a whole number, not \"\\x1B[2J\""},
        {"1 1 \r\r\n", "expected FRAME X Y"},
        {"\xff\xfe 1 1\n", "not \"\\xFF\\xFE\""},
        {"1 wheel \\\n", "not \"\\\\\""},
        {"1 wheel 9\t9\n", "expected FRAME wheel N"},
        {"0000000000000000000000000000000000000000000000000000000000005 1 1\n2 1 1\n", "frame 2 comes after frame 5"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
        } catch (const game::ScriptError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.shown), std::string::npos) << what;
            EXPECT_LT(what.size(), 200u) << what;
            for (char ch : what) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << what;
        }
    }
}

TEST(Script, MissingFileIsNamed) {
    try {
        game::Script::load("/nonexistent/folder/moves.txt");
        ADD_FAILURE();
    } catch (const io::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/moves.txt"), std::string::npos);
    }
}

TEST(Trace, DoublesReadBackExactly) {
    game::FrameRecord r;
    r.frame = 12;
    r.ms = 200;
    r.score = 400;
    r.deaths = 2;
    r.paused = 1;
    r.winner = 0;
    r.entities = 64;
    r.ballx = 0.1 + 0.2;
    r.bally = 1.0 / 3.0;
    r.ballxv = -0.7726319567424522;
    r.ballyv = 0.25 * 1.0149999856948853;
    r.ballhidden = 0;
    r.paddlex = 56;
    r.paddlerealxv = 5e-324;
    const std::string json = game::tracejson(r);
    EXPECT_EQ(json.rfind("{\"frame\":12,\"ms\":200,\"score\":400,\"deaths\":2,\"paused\":1,\"winner\":0,\"entities\":64,"
                         "\"ball\":{\"x\":",
                         0),
              0u)
        << json;
    auto value = [&](const std::string& object, const std::string& key) {
        auto at = json.find("\"" + object + "\":{");
        EXPECT_NE(at, std::string::npos);
        auto k = json.find("\"" + key + "\":", at);
        return std::strtod(json.c_str() + k + key.size() + 3, nullptr);
    };
    EXPECT_EQ(value("ball", "x"), r.ballx);
    EXPECT_EQ(value("ball", "y"), r.bally);
    EXPECT_EQ(value("ball", "xv"), r.ballxv);
    EXPECT_EQ(value("ball", "yv"), r.ballyv);
    EXPECT_EQ(value("paddle", "x"), 56.0);
    EXPECT_EQ(value("paddle", "realxv"), 5e-324);
    EXPECT_NE(json.find("\"hidden\":0},\"paddle\":{"), std::string::npos) << json;
    EXPECT_EQ(json.back(), '}');
    r.ballx = std::nan("");
    EXPECT_NE(game::tracejson(r).find("\"ball\":{\"x\":null,"), std::string::npos);
}

TEST(Play, HeadlessRunsRepeatExactly) {
    auto run = [] {
        game::PlayOptions o;
        o.headless = true;
        o.frames = 900;
        o.autopilot = true;
        std::vector<std::string> lines;
        o.onframe = [&](const game::Game&, const game::FrameRecord& r) { lines.push_back(game::tracejson(r)); };
        game::play(o);
        return lines;
    };
    auto a = run();
    auto b = run();
    ASSERT_EQ(a.size(), 900u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a[100], a[101]);
    EXPECT_NE(a.back().find("\"ms\":15000,"), std::string::npos) << "900 frames at 60 Hz: 15 s of virtual time";
}

TEST(Play, HeadlessNeedsAnEnd) {
    game::PlayOptions o;
    o.headless = true;
    EXPECT_THROW(game::play(o), std::invalid_argument);
}

font::FontPtr gamefont() {
    assets::registerembedded();
    auto f = font::loadfont("incbin::font_data/mentor.ift");
    EXPECT_TRUE(f) << "the embedded font loads";
    return f;
}

// Draws the texts where the status lines belong, on a fresh black frame.
platform::Pixmap expectedtext(const std::vector<std::pair<std::u16string, int>>& lines) {
    auto f = gamefont();
    platform::PixmapCanvas canvas(512, 512);
    for (const auto& [text, y] : lines) {
        int width = f->Size(text, std::nullopt).x;
        font::drawlayout(*f, font::layouttext(*f, text), 256 - width / 2, y, canvas, platform::Colour{255, 255, 255});
    }
    return canvas.readback();
}

// Leftmost and rightmost lit column within rows [y0, y1).
std::pair<int, int> inkcolumns(const platform::Pixmap& p, int y0, int y1) {
    int lo = 512, hi = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 512; ++x)
            if (p.getargb(x, y) != 0xFF000000u) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST(Status, ScoreLineEveryFrameAndWinnerLinesFromTheFrameAfterTheLastBrick) {
    // The expected frames are drawn on a headless display; the harness's frames on a fresh canvas.
    auto expected = expectedtext({{u"SCORE: 0", 501}});
    auto expectedwinner = expectedtext({{u"WINNER!", 250}, {u"DIED 3 TIMES", 258}, {u"SCORE: 200", 501}});
    gametest::Harness h(gamefont());
    h.step(gametest::cursor(256));
    auto frame = h.picture();
    for (int y = 250; y < 512; ++y) {
        if (y >= 480 && y < 496) continue;  // the paddle
        for (int x = 0; x < 512; ++x) ASSERT_EQ(frame.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
    }
    auto [lo, hi] = inkcolumns(frame, 501, 512);
    EXPECT_LE(std::abs((lo + hi + 1) - 512), 4) << "centred on x = 256: " << lo << ".." << hi;

    for (int n = 0; n < 63; ++n) h.game.entities.remove(*(*h.game.entities.begin())->link);
    (**h.game.entities.begin()).collided = 63;
    h.game.deaths = 3;
    h.step(gametest::cursor(256));  // the last brick goes
    frame = h.picture();
    EXPECT_EQ(inkcolumns(frame, 240, 280).second, -1) << "no winner lines yet";
    h.step(gametest::cursor(256));
    frame = h.picture();
    expected = expectedwinner;
    for (int y = 200; y < 512; ++y) {
        if (y >= 480 && y < 496) continue;
        for (int x = 0; x < 512; ++x) ASSERT_EQ(frame.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
    }
    EXPECT_NE(inkcolumns(frame, 250, 258).second, -1);
    EXPECT_NE(inkcolumns(frame, 258, 266).second, -1);
}

TEST(Autopilot, ClearsTheWallAndTheFinalScreenshotShowsIt) {
    game::PlayOptions o;
    o.headless = true;
    o.frames = 10400;
    o.autopilot = true;
    o.keeplastframe = true;
    std::int64_t firstwinner = 0;
    std::int64_t maxentities = 0;
    game::FrameRecord last;
    o.onframe = [&](const game::Game&, const game::FrameRecord& r) {
        if (r.winner && !firstwinner) firstwinner = r.frame;
        maxentities = std::max(maxentities, r.entities);
        last = r;
    };
    auto result = game::play(o);
    ASSERT_GT(firstwinner, 0) << "the wall was not cleared";
    EXPECT_EQ(maxentities, 66);
    EXPECT_EQ(last.entities, 2);
    if (last.deaths == 0) {
        EXPECT_EQ(last.score, 12800) << "64 bricks at 200 points, never halved";
    }
    EXPECT_GE(last.score, 200) << "the last brick alone pays 200";
    ASSERT_TRUE(result.lastframe.has_value());
    const platform::Pixmap& shot = *result.lastframe;
    ASSERT_EQ(shot.width(), 512);
    ASSERT_EQ(shot.height(), 512);

    // The wall is gone: only black, or the white ball, where it stood.
    for (int y = 32; y < 160; ++y)
        for (int x = 0; x < 512; ++x) {
            auto p = shot.getargb(x, y);
            ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu) << x << "," << y;
        }

    // The three text lines, centred, pixel for pixel (the ball masked out).
    auto expected = expectedtext({{u"WINNER!", 250},
                                  {u"DIED " + io::decimal(last.deaths) + u" TIMES", 258},
                                  {u"SCORE: " + io::decimal(last.score), 501}});
    const int bx = static_cast<int>(last.ballx * 8), by = static_cast<int>(last.bally * 8);
    for (int y : {250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 501, 502, 503, 504, 505,
                  506, 507, 508, 509, 510, 511})
        for (int x = 0; x < 512; ++x) {
            if (x >= bx - 1 && x <= bx + 9 && y >= by - 1 && y <= by + 9) continue;
            ASSERT_EQ(shot.getargb(x, y), expected.getargb(x, y)) << x << "," << y;
        }
    for (auto [y0, y1] : {std::pair{250, 258}, std::pair{258, 266}, std::pair{501, 512}}) {
        auto [lo, hi] = inkcolumns(expected, y0, y1);
        ASSERT_GE(hi, lo) << "text in rows " << y0;
        EXPECT_LE(std::abs((lo + hi + 1) - 512), 4) << "centred: " << lo << ".." << hi;
    }
}

TEST(Screenshot, SavedAsAPngThatReadsBackTheSame) {
    platform::Pixmap frame(512, 512, platform::PixelFormat::RGBA32, 4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) frame.setargb(x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 131 + y * 7));
    const std::string path = ::testing::TempDir() + "/tessavo_shot_" + std::to_string(getpid()) + ".png";
    game::savescreenshot(frame, path);
    auto in = io::openread(path);
    ASSERT_TRUE(in);
    auto back = pngcodec::readpng(in);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 512);
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 3) ASSERT_EQ(back->getargb(x, y), frame.getargb(x, y));
    std::remove(path.c_str());
    EXPECT_THROW(game::savescreenshot(frame, "/nonexistent/folder/shot.png"), io::RuntimeError);
}

}  // namespace
