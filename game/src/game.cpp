#include <game/game.h>

#include <platform/clock.h>
#include <platform/display.h>
#include <platform/text.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "status.h"

namespace game {

namespace {

// A drawing colour from channel values, each clamped to 0..255 as the drawing layer clamps them.
platform::Colour colour(int r, int g, int b) {
    auto channel = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    return platform::Colour{channel(r), channel(g), channel(b)};
}

// The rows [begin, end) of a canvas that a rectangle of height `h` at `y` covers, by the
// canvas's rules (truncation, a height below 1 counts as 1, clipped).
std::pair<int, int> rectrows(float y, float h, int height) {
    const std::int64_t y0 = platform::canvascoordinate(y);
    const std::int64_t rows = std::max(platform::canvascoordinate(h), 1);
    const std::int64_t b = std::max<std::int64_t>(y0, 0), e = std::min<std::int64_t>(y0 + rows, height);
    if (e <= b) return {0, 0};
    return {static_cast<int>(b), static_cast<int>(e)};
}

// A canvas that draws nothing and notes the rows the drawing may touch (a cell's full height,
// whatever its pixels and columns): what a status line covers is found by laying it out.
class RowSpan final : public platform::Canvas {
public:
    explicit RowSpan(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void clear() override { add(0, height_); }
    void fillrect(float, float y, float, float h, platform::Colour) override {
        const auto [b, e] = rectrows(y, h, height_);
        add(b, e);
    }
    void drawcell(const platform::CellImage& cells, int index, float, float y, platform::Colour) override {
        if (index < 0 || index >= cells.count() || cells.cellwidth() <= 0 || cells.cellheight() <= 0) return;
        const auto [b, e] = rectrows(y, static_cast<float>(cells.cellheight()), height_);
        add(b, e);
    }
    platform::Pixmap readback() const override { return platform::Pixmap(0, 0); }
    int begin = 0, end = 0;

private:
    void add(int b, int e) {
        if (b >= e) return;
        if (begin == end) {
            begin = b;
            end = e;
        } else {
            begin = std::min(begin, b);
            end = std::max(end, e);
        }
    }
    int width_, height_;
};

}  // namespace

std::array<RowColor, 8> rowcolors() {
    return {{{255, 0, 0}, {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
             {0, 192, 255}, {0, 128, 255}, {128, 0, 255}, {192, 64, 255}}};
}

Game::Game(std::shared_ptr<font::Font> font, platform::Clock* clock, input::MouseSource mouse)
    : gamefont(std::move(font)),
      ownclock_(clock ? nullptr : std::make_unique<platform::VirtualClock>(0)),
      clock_(clock ? clock : ownclock_.get()),
      source_(std::move(mouse)) {}

int Game::setup() {
    const auto colors = rowcolors();
    entities = EntityList();
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            auto brick = std::make_shared<solid>(clock_->now());
            brick->x = 8 * i;
            brick->y = 2 * j + 4;
            brick->w = 8;
            brick->h = 2;
            brick->r = colors[j].r;
            brick->g = colors[j].g;
            brick->b = colors[j].b;
            if ((i + j) % 2 == 1) {  // checkerboard: darken every other brick
                brick->r = std::max(brick->r - 18, 0);
                brick->g = std::max(brick->g - 6, 0);
                brick->b = std::max(brick->b - 36, 0);
            }
            brick->link = entities.append(brick);
        }
    }
    paddle = std::make_shared<solid>(clock_->now());
    paddle->x = 0;
    paddle->y = 60.0;
    paddle->w = 8;
    paddle->h = 2;
    paddle->r = paddle->g = paddle->b = 255;
    entities.append(paddle);

    ball = std::make_shared<solid>(clock_->now());
    ball->w = 1;
    ball->h = 1;
    ball->r = ball->g = ball->b = 255;
    ball->hidden = 1;
    entities.append(ball);
    ball->yv = -0.25;

    score = 0;
    deaths = 0;
    return 0;
}

void Game::update() { update(source_ ? source_() : platform::MouseSample{}); }

void Game::update(const platform::MouseSample& m) {
    input::updatemouse(mouse, m, *clock_);
    drawing_.clear();
    drawing_.push_back(DrawOp{});  // clear the frame
    rules();
}

void Game::rules() {
    const input::MouseState& m = mouse;
    if (m.pressed[2]) paused = !paused;
    if (m.pressed[3]) setup();

    winner = 0;
    if (entities.count() == 2) {
        winner = 1;
        drawcentred(u"WINNER!", 250);
        drawcentred(u"DIED " + platform::decimal(deaths) + u" TIMES", 258);
    }

    if (!paused) paddle->x = m.x / 8.0 - paddle->w / 2.0;
    if (!(paddle->x >= 0)) paddle->x = 0;
    if (!(paddle->x <= 64 - paddle->w)) paddle->x = 64 - paddle->w;

    if (ball->hidden && m.pressed[1] && !winner) {
        ball->x = paddle->x + paddle->w / 2.0 - ball->w / 2.0;
        ball->y = paddle->y - ball->h - 0.5;
        const double carried = paddle->realxv * 0.25;
        ball->xv = carried < 0.75 ? carried : 0.75;
        ball->yv = -std::fabs(ball->yv);
        ball->hidden = 0;
    }

    if (!(ball->xv >= -1.0)) ball->xv = -1.0;
    if (!(ball->xv <= 1.0)) ball->xv = 1.0;

    if (!(ball->y <= kLossLine)) {
        ball->hidden = 1;
        ball->y = 1.0;
        if (!winner) {
            score /= 2;
            ball->yv = ball->yv * kLossSlowdown;
            deaths = static_cast<std::int32_t>(static_cast<std::uint32_t>(deaths) + 1u);
        }
    }

    // The entity pass: flash and remove struck bricks, draw, move, and let the ball respond
    // to the first entity it overlaps (at most one response per frame) or to the walls.
    bool collisiondone = false;
    const World w = world();
    for (auto it = entities.begin(); it != entities.end();) {
        auto current = it++;
        SolidPtr keep = *current;  // the entity outlives its removal from the list below
        solid& e = *keep;
        if (!e.hidden) {
            std::int32_t r = e.r, g = e.g, b = e.b;
            if (isbrick(e) && e.collided != 0) {
                if ((e.collided / 4) % 2 != 0) r = g = b = 255;
                if (!paused) ++e.collided;
                if (e.collided == 64) {
                    entities.remove(*e.link);
                    e.link.reset();
                    score = static_cast<std::int32_t>(static_cast<std::uint32_t>(score) + 200u);
                    continue;
                }
            }
            DrawOp op;
            op.kind = DrawOp::Kind::rect;
            op.x = static_cast<float>(e.x * 8);
            op.y = static_cast<float>(e.y * 8);
            op.w = static_cast<float>(e.w * 8);
            op.h = static_cast<float>(e.h * 8);
            op.colour = colour(r, g, b);
            drawing_.push_back(std::move(op));
            e.update(w);
        }
        if (&e != ball.get() && e.overlaps(*ball) && !collisiondone && !paused) {
            collide(e);
            collisiondone = true;
            continue;
        }
        if (&e == ball.get()) walls();
    }

    drawcentred(u"SCORE: " + platform::decimal(score), 501);
}

void Game::collide(solid& e) {
    solid& bl = *ball;
    // Undo the last step one axis at a time to find the axis of the hit.
    bool horizontal = false, vertical = false;
    bl.y -= bl.yv;
    if (e.overlaps(bl)) {
        bl.y += bl.yv;
        horizontal = true;
    } else {
        bl.y += bl.yv;
        bl.x -= bl.xv;
        if (e.overlaps(bl)) {
            vertical = true;
        } else {
            horizontal = vertical = true;  // across a corner
        }
        bl.x += bl.xv;
    }
    if (horizontal) bl.xv = -bl.xv;
    if (vertical) bl.yv = -bl.yv;

    if (&e != paddle.get() && e.hit == 0) bl.yv = bl.yv * kSpeedUp;

    const double r1 = random_.range(-kDeflect, kDeflect);
    const double r2 = random_.range(kCarryLow, kCarryHigh);
    bl.xv = bl.xv + (r1 * bl.yv + e.realxv * r2);

    e.collided = 1;
    e.hit = 1;
}

void Game::walls() {
    solid& bl = *ball;
    if (!(bl.x >= 0)) {
        bl.xv = std::fabs(bl.xv);
        bl.x = 0;
    }
    if (!(bl.x <= kRightWall)) {
        bl.xv = -std::fabs(bl.xv);
        bl.x = kRightWall;
    }
    if (!(bl.y >= 0)) {
        bl.yv = std::fabs(bl.yv);
        bl.y = 0;
    }
}

void Game::drawcentred(const std::u16string& text, int y) {
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    op.text = text;
    op.texty = y;
    drawing_.push_back(std::move(op));
}

void Game::draw(platform::Canvas& canvas, platform::Colour& pen) const {
    for (const DrawOp& op : drawing_) {
        switch (op.kind) {
        case DrawOp::Kind::clear:
            canvas.clear();
            break;
        case DrawOp::Kind::rect:
            pen = op.colour;
            canvas.fillrect(op.x, op.y, op.w, op.h, pen);
            break;
        case DrawOp::Kind::text:
            drawstatus(gamefont.get(), op.text, op.texty, canvas, pen);
            break;
        }
    }
}

std::vector<Game::Placed> Game::place(const platform::Canvas& canvas, platform::Colour pen) const {
    std::vector<Placed> out;
    out.reserve(drawing_.size());
    for (const DrawOp& op : drawing_) {
        Placed p{op, pen, 0, 0};
        switch (op.kind) {
        case DrawOp::Kind::clear:
            p.end = canvas.height();
            break;
        case DrawOp::Kind::rect:
            p.pen = pen = op.colour;
            std::tie(p.begin, p.end) = rectrows(op.y, op.h, canvas.height());
            break;
        case DrawOp::Kind::text: {
            RowSpan rows(canvas.width(), canvas.height());
            drawstatus(gamefont.get(), op.text, op.texty, rows, pen);
            p.begin = rows.begin;
            p.end = rows.end;
            break;
        }
        }
        out.push_back(std::move(p));
    }
    return out;
}

void Game::drawchanges(platform::PixmapCanvas& canvas, platform::Colour& pen) {
    std::vector<Placed> now = place(canvas, pen);
    const int height = canvas.height();
    // Only a frame that starts by clearing the canvas and never clears it again can be drawn
    // row by row: every row then holds exactly what the steps covering it draw.
    auto startsclear = [](const std::vector<Placed>& steps) {
        if (steps.empty() || steps[0].op.kind != DrawOp::Kind::clear) return false;
        return std::none_of(steps.begin() + 1, steps.end(),
                            [](const Placed& p) { return p.op.kind == DrawOp::Kind::clear; });
    };
    const bool whole = showncanvas_ != canvas.id() || shownrevision_ != canvas.revision() || !startsclear(now) ||
                       !startsclear(shown_);
    if (whole) {
        draw(canvas, pen);
    } else if (now == shown_) {
        // The same picture again (a paused game, a ball waiting): the canvas already shows it.
        for (const Placed& p : now)
            if (p.op.kind == DrawOp::Kind::rect) pen = p.op.colour;
    } else {
        auto index = [height](const std::vector<Placed>& steps, std::vector<std::vector<int>>& rows) {
            rows.resize(static_cast<std::size_t>(height));
            for (auto& r : rows) r.clear();
            for (std::size_t i = 1; i < steps.size(); ++i)
                for (int y = steps[i].begin; y < steps[i].end; ++y)
                    rows[static_cast<std::size_t>(y)].push_back(static_cast<int>(i));
        };
        index(now, rowsnow_);
        index(shown_, rowsshown_);
        std::vector<std::uint8_t> dirty(static_cast<std::size_t>(height), 0);
        for (std::size_t y = 0; y < dirty.size(); ++y) {
            const auto &a = rowsnow_[y], &b = rowsshown_[y];
            bool same = a.size() == b.size();
            for (std::size_t k = 0; same && k < a.size(); ++k)
                same = now[static_cast<std::size_t>(a[k])] == shown_[static_cast<std::size_t>(b[k])];
            dirty[y] = !same;
        }
        // A status line is drawn whole, so every row it covers is redrawn with it.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Placed& p : now) {
                if (p.op.kind != DrawOp::Kind::text) continue;
                const auto first = dirty.begin() + p.begin, last = dirty.begin() + p.end;
                if (std::find(first, last, 1) != last && std::find(first, last, 0) != last) {
                    std::fill(first, last, std::uint8_t{1});
                    grew = true;
                }
            }
        }
        std::vector<std::pair<int, int>> bands;  // runs of dirty rows
        for (int y = 0; y < height;) {
            if (!dirty[static_cast<std::size_t>(y)]) {
                ++y;
                continue;
            }
            int e = y;
            while (e < height && dirty[static_cast<std::size_t>(e)]) ++e;
            bands.emplace_back(y, e);
            y = e;
        }
        const auto width = static_cast<float>(canvas.width());
        for (const auto& [b, e] : bands)
            canvas.fillrect(0, static_cast<float>(b), width, static_cast<float>(e - b), platform::Colour{0, 0, 0});
        for (std::size_t i = 1; i < now.size(); ++i) {
            const Placed& p = now[i];
            if (p.op.kind == DrawOp::Kind::rect) {
                for (const auto& [b, e] : bands) {
                    const int lo = std::max(b, p.begin), hi = std::min(e, p.end);
                    if (lo < hi)
                        canvas.fillrect(p.op.x, static_cast<float>(lo), p.op.w, static_cast<float>(hi - lo), p.pen);
                }
            } else if (p.begin < p.end && dirty[static_cast<std::size_t>(p.begin)]) {
                drawstatus(gamefont.get(), p.op.text, p.op.texty, canvas, p.pen);
            }
        }
        for (const Placed& p : now)
            if (p.op.kind == DrawOp::Kind::rect) pen = p.op.colour;
    }
    shown_ = std::move(now);
    showncanvas_ = canvas.id();
    shownrevision_ = canvas.revision();
}

void Game::frame() {
    update();
    int r, g, b;
    platform::getdrawcolor(r, g, b);
    platform::Colour pen = colour(r, g, b);
    if (platform::Display* d = platform::display()) {
        drawchanges(d->canvas(), pen);
    } else {
        for (const DrawOp& op : drawing_)
            if (op.kind == DrawOp::Kind::rect) pen = op.colour;
    }
    platform::setdrawcolor(pen.r, pen.g, pen.b);
}

}  // namespace game
