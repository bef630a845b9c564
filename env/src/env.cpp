/*
 * Runs one brick game as an environment: an action becomes a pointer position and a button, the
 * game advances by whole frames, and the result comes back as a reward, two end flags and an
 * observation. Control goes from step() through decode() and runframe() to observeframe(), which
 * reads the game itself for the state vector and takes pictures from frame(). The RGB and resized
 * pictures are kept between frames and only their changed rows are converted, so the pending flags
 * must stay in step with the canvas. reset() or restore() has to come before step(), observe() and
 * save().
 */
#include <env/env.h>

#include <game/session.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace env {

// ---------------------------------------------------------------- names and options

namespace {

struct ActionName {
    ActionKind kind;
    std::string_view name;
};
// Both directions of the name lookup, the list of names and the error texts read this table, so a
// name is spelled here alone. The order of the entries is the order in which actionnames() and the
// errors give them.
constexpr ActionName kActionNames[] = {
    {ActionKind::box, "box"}, {ActionKind::multi, "multi_discrete"}, {ActionKind::discrete, "discrete"},
    {ActionKind::unit, "unit"}};
struct ObservationName {
    ObservationKind kind;
    std::string_view name;
};
constexpr ObservationName kObservationNames[] = {
    {ObservationKind::bgra, "bgra"}, {ObservationKind::rgb, "rgb"}, {ObservationKind::grey, "grey"},
    {ObservationKind::state, "state"}};

// A template because the two tables have different entry types that share only a `name` member.
// For the actions it gives "box", "multi_discrete", "discrete", "unit", quotes included.
template <class Table>
std::string choices(const Table& table) {
    std::string s;
    for (const auto& e : table) {
        if (!s.empty()) s += ", ";
        s += '"';
        s += e.name;
        s += '"';
    }
    return s;
}

bool isimage(ObservationKind k) { return k != ObservationKind::state; }

int channels(ObservationKind k) {
    switch (k) {
    case ObservationKind::bgra: return 4;
    case ObservationKind::rgb: return 3;
    case ObservationKind::grey: return 1;
    case ObservationKind::state: return 0;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so that a
    // compiler can warn when a new kind is left out.
    return 0;
}

// Prints a number for an error text: 3.0 as 3, 2.5 as 2.500000. The 1e15 limit keeps the cast to
// long long in range; larger values and infinities go to std::to_string as they are.
std::string number(double v) {
    if (std::isnan(v)) return "nan";
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return std::to_string(v);
}

// A whole number within lo..hi, or invalid_argument naming `what`.
int whole(double v, int lo, int hi, const char* what) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Only after this test is the cast to int below well defined.
    if (!(v >= lo && v <= hi) || v != std::trunc(v))
        throw std::invalid_argument(std::string(what) + " must be a whole number " + std::to_string(lo) + ".." +
                                    std::to_string(hi) + ", not " + number(v));
    return static_cast<int>(v);
}

}  // namespace

std::string_view name(ActionKind k) {
    for (const auto& e : kActionNames)
        if (e.kind == k) return e.name;
    return "?";
}
std::string_view name(ObservationKind k) {
    for (const auto& e : kObservationNames)
        if (e.kind == k) return e.name;
    return "?";
}
ActionKind actionkind(std::string_view n) {
    for (const auto& e : kActionNames)
        if (e.name == n) return e.kind;
    throw EnvError("action must be one of " + choices(kActionNames) + ", not \"" + std::string(n) + "\"");
}
ObservationKind observationkind(std::string_view n) {
    // An accepted second spelling. It is not in the table, so neither observationnames() nor the
    // error text lists it, and name() gives back "grey".
    if (n == "gray") return ObservationKind::grey;
    for (const auto& e : kObservationNames)
        if (e.name == n) return e.kind;
    throw EnvError("observation must be one of " + choices(kObservationNames) + ", not \"" + std::string(n) + "\"");
}

// Throws EnvError at the first option out of range. The constructor calls it before it sizes
// buffers or divides by the width and height. For the state observation the width and height are
// not looked at, since nothing there uses them.
void check(const EnvOptions& o) {
    if (o.columns < 1 || o.columns > kMaxColumns)
        throw EnvError("columns must be 1.." + std::to_string(kMaxColumns) + ", not " + std::to_string(o.columns));
    if (o.observation == ObservationKind::rgb || o.observation == ObservationKind::grey) {
        if (o.width < 1 || o.width > kFrameSide || o.height < 1 || o.height > kFrameSide)
            throw EnvError("the observation size must be 1..512 on each side, not " + std::to_string(o.width) + " x " +
                           std::to_string(o.height));
    } else if (o.observation == ObservationKind::bgra && (o.width != kFrameSide || o.height != kFrameSide)) {
        throw EnvError("the bgra observation is the 512 x 512 frame itself; resize with \"rgb\" or \"grey\"");
    }
    if (o.frameskip < 1 || o.frameskip > kMaxFrameskip)
        throw EnvError("frameskip must be 1.." + std::to_string(kMaxFrameskip) + ", not " + std::to_string(o.frameskip));
    // The negated form also refuses NaN.
    if (!(o.repeat_action_probability >= 0 && o.repeat_action_probability <= 1))
        throw EnvError("repeat_action_probability must be 0..1, not " + number(o.repeat_action_probability));
    if (o.noop_max < 0 || o.noop_max > kMaxNoops)
        throw EnvError("noop_max must be 0.." + std::to_string(kMaxNoops) + ", not " + std::to_string(o.noop_max));
    if (o.max_episode_steps < 0)
        throw EnvError("max_episode_steps must be 0 (no limit) or more, not " + std::to_string(o.max_episode_steps));
}

// Turns an action of the configured kind into a pointer x in 0..511 and a press. It changes
// nothing and throws std::invalid_argument for a bad value, so step() can call it before the game
// moves. The whole-number kinds refuse values out of range, while the unit kind clamps its
// position.
Decoded decode(const EnvOptions& o, const ActionValue& a) {
    Decoded d;
    switch (o.action) {
    case ActionKind::box:
    case ActionKind::multi:
        d.x = whole(a.a0, 0, kFrameSide - 1, "action x");
        d.fire = whole(a.a1, 0, 1, "action press") != 0;
        break;
    case ActionKind::discrete: {
        // The lower half of the values moves without a press, the upper half presses. With 8
        // columns, action 11 is column 11 % 8 = 3 with a press, and x is 7 * 256 / 8 = 224, the
        // middle of the 64 pixels from 192 to 255.
        const int v = whole(a.a0, 0, 2 * o.columns - 1, "action");
        const int column = v % o.columns;
        // Multiplying before dividing keeps the integer result within a pixel of the column's
        // centre when the columns do not divide 512. With 3 columns the centres are 85, 256 and
        // 426.
        d.x = (2 * column + 1) * (kFrameSide / 2) / o.columns;
        d.fire = v >= o.columns;
        break;
    }
    case ActionKind::unit: {
        // NaN has to be refused before the clamp, which would pass it on to lround(), whose result
        // for it is unspecified. Infinities are fine: they clamp to the ends.
        if (std::isnan(a.a0) || std::isnan(a.a1)) throw std::invalid_argument("action must not be NaN");
        const double u = std::clamp(a.a0, -1.0, 1.0);
        // Maps -1 to 0 and 1 to 511. The middle, 0, gives 255.5, which lround() takes away from
        // zero to 256.
        d.x = static_cast<int>(std::lround((u + 1.0) / 2.0 * (kFrameSide - 1)));
        d.fire = a.a1 > 0;
        break;
    }
    }
    return d;
}

// ---------------------------------------------------------------- the state vector

namespace {

constexpr float kScoreScale = 64 * 200;  // the whole wall's score

// Builds the lower or the upper bound of each state entry, with the same scaling as writestate();
// a change of scale there has to be made here too. The velocities are bounded symmetrically, the
// other entries start at 0.
std::array<float, kStateSize> makebounds(bool high) {
    std::array<float, kStateSize> b{};
    const float paddlespeed = 56.0f;
    // 0.25 * 1.015^64 is about 0.648, and the margin makes it about 0.655. It enters the bound of
    // ball.xv below, which comes to about 59.81.
    const float ballyv = 0.25f * static_cast<float>(std::pow(1.015, 64)) * 1.01f;  // a margin for rounding
    const float ballxv = 1.0f + 0.015f * ballyv + 1.05f * paddlespeed;
    b[StateIndex::ballx] = high ? 63.0f / 64 : 0;
    b[StateIndex::bally] = high ? (game::kLossLine + 1.0f) / 64 : 0;
    b[StateIndex::ballxv] = high ? ballxv : -ballxv;
    b[StateIndex::ballyv] = high ? ballyv : -ballyv;
    b[StateIndex::ballhidden] = high ? 1 : 0;
    b[StateIndex::paddlex] = high ? 56.0f / 64 : 0;
    b[StateIndex::paddlexv] = high ? paddlespeed : -paddlespeed;
    for (int i = 0; i < 64; ++i) b[StateIndex::bricks + i] = high ? 1 : 0;
    // Score and deaths are 32-bit counters without a smaller limit here, so the counter's own
    // maximum is the bound; for the score that is about 167772 after scaling.
    b[StateIndex::score] = high ? static_cast<float>(std::numeric_limits<std::int32_t>::max()) / kScoreScale : 0;
    b[StateIndex::deaths] = high ? static_cast<float>(std::numeric_limits<std::int32_t>::max()) : 0;
    return b;
}

void writestate(const game::Game& g, float* out) {
    // Clearing first is what makes a missing brick read 0: the loop below only sets the entries of
    // bricks still among the entities.
    std::fill(out, out + kStateSize, 0.0f);
    const game::solid& ball = *g.ball;
    const game::solid& paddle = *g.paddle;
    out[StateIndex::ballx] = static_cast<float>(ball.x / 64);
    out[StateIndex::bally] = static_cast<float>(ball.y / 64);
    out[StateIndex::ballxv] = static_cast<float>(ball.xv);
    out[StateIndex::ballyv] = static_cast<float>(ball.yv);
    out[StateIndex::ballhidden] = ball.hidden ? 1.0f : 0.0f;
    out[StateIndex::paddlex] = static_cast<float>(paddle.x / 64);
    out[StateIndex::paddlexv] = static_cast<float>(paddle.realxv);
    for (const game::SolidPtr& e : g.entities) {
        if (!g.isbrick(*e)) continue;
        // Bricks are placed by position, not by their order in the list, so an entry keeps its
        // meaning as others vanish. A brick at x 16, y 14 is column 2, row 5 and sets entry 8 * 2
        // + 5 = 21 of the bricks, which statefield() names brick[2,5].
        const int column = static_cast<int>(e->x) / 8;
        const int row = (static_cast<int>(e->y) - 4) / 2;
        // The range test keeps a brick off the 8 x 8 grid from writing into the neighbouring
        // entries.
        if (column >= 0 && column < 8 && row >= 0 && row < 8) out[StateIndex::bricks + 8 * column + row] = 1.0f;
    }
    out[StateIndex::score] = static_cast<float>(g.score) / kScoreScale;
    out[StateIndex::deaths] = static_cast<float>(g.deaths);
}

}  // namespace

std::string statefield(int i) {
    static constexpr std::string_view head[] = {"ball.x/64", "ball.y/64",   "ball.xv",      "ball.yv",
                                                "ball.hidden", "paddle.x/64", "paddle.realxv"};
    // Ties the list of names to the index layout: an entry added before the bricks without a name
    // here stops the build.
    static_assert(std::size(head) == StateIndex::bricks);
    if (i < 0 || i >= kStateSize) throw std::out_of_range("no state entry " + std::to_string(i));
    if (i < StateIndex::bricks) return std::string(head[i]);
    if (i < StateIndex::score) {
        const int b = i - StateIndex::bricks;
        return "brick[" + std::to_string(b / 8) + "," + std::to_string(b % 8) + "]";
    }
    // The 12800 in the name is kScoreScale written out, 64 * 200; the two have to change together.
    return i == StateIndex::score ? "score/12800" : "deaths";
}

const std::array<float, kStateSize>& statelow() {
    // Built on the first call, which the language makes safe across threads, and kept to the end
    // of the program, so callers may hold the reference.
    static const auto b = makebounds(false);
    return b;
}
const std::array<float, kStateSize>& statehigh() {
    static const auto b = makebounds(true);
    return b;
}

std::vector<std::string_view> actionnames() {
    std::vector<std::string_view> v;
    for (const auto& e : kActionNames) v.push_back(e.name);
    return v;
}
std::vector<std::string_view> observationnames() {
    std::vector<std::string_view> v;
    for (const auto& e : kObservationNames) v.push_back(e.name);
    return v;
}

// Describes the buffer that observeframe() fills. The state vector gets one bound per entry; a
// picture gets a single low and high, 0 and 255, that stand for each byte. Pictures are ordered
// height, width, channels, as the rows lie in memory.
ObservationSpace observationspace(const EnvOptions& o) {
    check(o);
    ObservationSpace s;
    if (o.observation == ObservationKind::state) {
        s.shape = {static_cast<std::size_t>(kStateSize)};
        s.real = true;
        s.low.assign(statelow().begin(), statelow().end());
        s.high.assign(statehigh().begin(), statehigh().end());
    } else {
        s.shape = {static_cast<std::size_t>(o.height), static_cast<std::size_t>(o.width),
                   static_cast<std::size_t>(channels(o.observation))};
        s.low = {0};
        s.high = {255};
    }
    return s;
}

// The ranges have to agree with what decode() accepts: 8 columns give 16 discrete actions, 0..15.
// The unit kind is the one that clears `integer`, as its values are real.
ActionSpace actionspace(const EnvOptions& o) {
    check(o);
    ActionSpace s;
    switch (o.action) {
    case ActionKind::box:
        s.form = ActionSpace::Form::box;
        s.low = {0, 0};
        s.high = {kFrameSide - 1, 1};
        break;
    case ActionKind::multi:
        s.form = ActionSpace::Form::multidiscrete;
        s.counts = {kFrameSide, 2};
        break;
    case ActionKind::discrete:
        s.form = ActionSpace::Form::discrete;
        s.counts = {2 * static_cast<std::int64_t>(o.columns)};
        break;
    case ActionKind::unit:
        s.form = ActionSpace::Form::box;
        s.integer = false;
        s.low = {-1, -1};
        s.high = {1, 1};
        break;
    }
    return s;
}

// ---------------------------------------------------------------- pictures

namespace {

// Area averaging along one axis from 512 samples to n: output i covers [i s, (i + 1) s) with
// s = 512 / n, each source sample weighted by the share of it that falls inside.
struct Axis {
    std::vector<int> first, count;  // source span of each output
    std::vector<float> weights;     // count[i] weights per output, one after the other
    std::vector<int> offset;        // where output i's weights start
    // With these, a changed source row leads straight to the output rows it affects. For n = 200,
    // source sample 2 lies in outputs 0 and 1.
    std::vector<int> lo, hi;        // per source sample: the first and last output reading it

    // lo starts above and hi below each valid output, so the first output that reads a sample sets
    // both. With n = 200, s is 2.56: output 0 reads samples 0 to 2 with weights 0.390625, 0.390625
    // and 0.21875, which add up to 1. n must be 1..512.
    explicit Axis(int n) : lo(kFrameSide, n), hi(kFrameSide, -1) {
        const double s = static_cast<double>(kFrameSide) / n;
        for (int i = 0; i < n; ++i) {
            const double begin = i * s, end = (i + 1) * s;
            const int a = static_cast<int>(std::floor(begin));
            const int b = std::min(kFrameSide, static_cast<int>(std::ceil(end)));
            first.push_back(a);
            count.push_back(b - a);
            offset.push_back(static_cast<int>(weights.size()));
            for (int j = a; j < b; ++j) {
                const double share = std::min(end, j + 1.0) - std::max(begin, static_cast<double>(j));
                weights.push_back(static_cast<float>(share / s));
                lo[j] = std::min(lo[j], i);
                hi[j] = std::max(hi[j], i);
            }
        }
    }
};

// A key of a frame row's pixels (equal rows, equal keys), position by position: running sums
// of the row's 8-byte words in four independent lanes, so it runs at the speed of reading.
std::uint64_t rowkey(const std::uint32_t* px) {
    std::uint64_t a[4] = {}, b[4] = {};
    for (int x = 0; x < kFrameSide; x += 8)
        for (int k = 0; k < 4; ++k) {
            a[k] += px[x + 2 * k] | static_cast<std::uint64_t>(px[x + 2 * k + 1]) << 32;
            // Adding up the running sums makes the key depend on order. In one lane, words 1, 2
            // and words 2, 1 both end with a = 3, but b is 1 + 3 = 4 for the first and 2 + 3 = 5
            // for the second.
            b[k] += a[k];
        }
    std::uint64_t key = 0;
    // Folds the lanes into one key. Different rows can still share a key, so a match is only a
    // hint and observeframe() compares the pixels as well.
    for (int k = 0; k < 4; ++k) key = (key ^ a[k] ^ (b[k] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return key;
}

inline std::uint8_t rounded(float v) {
    v += 0.5f;
    // Adding 0.5 and cutting off rounds to nearest: 99.6 becomes 100. The range tests come before
    // the cast because casting a float that does not fit the byte is undefined; sums of weights
    // can land slightly past 255.
    if (!(v < 255.0f)) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<std::uint8_t>(v);
}

}  // namespace

struct BrickEnv::Pictures {
    std::unique_ptr<platform::FrameCanvas> canvas;  // made on first use
    platform::Colour pen;         // texts are drawn in the colour the frame before left
    // -1 matches no frame number, as those are never negative, so setting it forces the next
    // frame() to draw.
    std::int64_t drawn = -1;      // the frame number the canvas shows
    // Observation and RGB mirror are brought up to date at different times, so each has its own
    // flags; one shared set would let the first reader hide changes from the second. All start at
    // 1, so that the first conversion covers the whole picture.
    std::vector<std::uint8_t> pendingobs = std::vector<std::uint8_t>(kFrameSide, 1);  // rows the observation has not converted
    std::vector<std::uint8_t> pendingrgb = std::vector<std::uint8_t>(kFrameSide, 1);  // rows the RGB mirror has not converted
    std::vector<std::uint8_t> rgb;  // sized on first use
    // Resized observations: `rows` holds the horizontal pass of every frame row (width * c
    // floats a row), kept until the row changes; a changed row is summed across again, and the
    // output rows reading it down again.
    int c = 0;
    std::unique_ptr<Axis> across, down;
    std::vector<float> rows;
    std::vector<float> line;          // one row's values (luma, or R, G, B) being summed
    std::vector<std::uint8_t> dirty;  // per output row: to be summed down again
    // Rows summed across lately: the row's pixels (empty: none yet), a key of them, the sums.
    struct Memo {
        std::uint64_t key = 0;
        std::vector<std::uint32_t> pixels;
        std::vector<float> sums;
    };
    std::array<Memo, 8> memo;
    // Entries are replaced in turn, whether or not they were found lately; a hit does not move
    // this index.
    std::size_t memonext = 0;  // the entry a new row replaces
    std::vector<float> sums;          // one output row's vertical sums
    // Kept apart from `current` because step() pools into that one in place. Rows that are not
    // dirty are reused from here, and must hold the plain picture of the frame, not a pooled one.
    std::vector<std::uint8_t> resized;  // the resized observation, kept between frames
    // The current observation and the one of the frame before it (max-pooling).
    std::vector<std::uint8_t> current, previous;
};

BrickEnv::BrickEnv(EnvOptions options, std::shared_ptr<font::Font> font) : options_(options) {
    check(options_);
    if (!font) font = game::builtinfont();
    // The game keeps the address of clock_ and a callback on `this`, so the environment must stay
    // at its address while the game lives.
    game_ = std::make_unique<game::Game>(std::move(font), &clock_, [this] { return sample_; });
    game_->setup();
    pictures_ = std::make_unique<Pictures>();
    Pictures& p = *pictures_;
    // The state observation draws nothing: its canvas is made on the first frame() or render.
    if (isimage(options_.observation)) {
        p.current.assign(observationbytes(), 0);
        p.previous.assign(observationbytes(), 0);
        // Grey takes this way even at 512 x 512, since the luma is worked out there; each axis
        // then has spans of one sample with weight 1. RGB at full size has no Axis, which is how
        // observeframe() knows to copy the mirror instead.
        const bool resize = options_.observation == ObservationKind::grey ||
                            (options_.observation == ObservationKind::rgb &&
                             (options_.width != kFrameSide || options_.height != kFrameSide));
        if (resize) {
            p.c = channels(options_.observation);
            p.across = std::make_unique<Axis>(options_.width);
            p.down = std::make_unique<Axis>(options_.height);
            p.rows.assign(static_cast<std::size_t>(kFrameSide) * options_.width * p.c, 0.0f);
            p.line.assign(static_cast<std::size_t>(kFrameSide) * p.c, 0.0f);
            // All output rows start dirty. A first frame row whose sums are all 0 equals the
            // zeroed `rows` and marks nothing, so without this its output would not be summed.
            p.dirty.assign(options_.height, 1);
            p.sums.assign(static_cast<std::size_t>(options_.width) * p.c, 0.0f);
            p.resized.assign(observationbytes(), 0);
        }
    } else {
        p.current.assign(observationbytes(), 0);
    }
}

BrickEnv::~BrickEnv() = default;

std::vector<std::size_t> BrickEnv::shape() const { return observationspace(options_).shape; }

// Must match shape() times the entry size. Callers' buffers, `current` and the copies in
// observeframe() rely on it.
std::size_t BrickEnv::observationbytes() const {
    if (options_.observation == ObservationKind::state) return kStateSize * sizeof(float);
    return static_cast<std::size_t>(options_.height) * options_.width * channels(options_.observation);
}

void BrickEnv::newgame(std::uint32_t seed) {
    // Assigned in place, so the address handed to the game stays valid.
    clock_ = platform::VirtualClock(0);
    timer_ = platform::FrameTimer(60);
    // The font is taken out of the old game first, as the assignment below destroys that game.
    std::shared_ptr<font::Font> font = game_->gamefont;
    game_ = std::make_unique<game::Game>(std::move(font), &clock_, [this] { return sample_; });
    // Seeded before setup(), so that whatever setup() draws already comes from this seed.
    game_->random().seed(seed);
    game_->setup();
    buttondown_ = false;
    last_ = Decoded{};
    frame_ = steps_ = noops_ = 0;
    // Frame numbers start again at 0. Without this, a canvas showing frame 1 of the last game
    // would pass for frame 1 of the new one.
    pictures_->drawn = -1;
}

// Advances the game by one frame. The sample is filled in before update() because the game can
// also fetch it through its callback.
void BrickEnv::runframe(const Decoded& d) {
    sample_ = platform::MouseSample{};
    sample_.x = d.x;
    sample_.y = 480;
    // The press is reported for a single frame: a button that was down in the frame before is let
    // go. Since buttondown_ takes the reported state and not d.fire, a press held over four frames
    // comes out as down, up, down, up.
    sample_.down[1] = d.fire && !buttondown_;
    buttondown_ = sample_.down[1];
    game_->update(sample_);
    timer_.wait(clock_);
    ++frame_;
}

void BrickEnv::reset(std::optional<std::uint64_t> seed) {
    // A seed restarts the environment's random source; without one it goes on from where the last
    // episode left it, so the next episode differs yet is still determined by the first seed.
    if (seed) random_.setstate(*seed);
    newgame(static_cast<std::uint32_t>(random_.next() >> 32));
    runframe(Decoded{});
    // Gives 0..noop_max, both included: with 30 the remainder is taken by 31. With noop_max 0 no
    // number is drawn, which leaves the random sequence untouched.
    const int noops = options_.noop_max ? static_cast<int>(random_.next() % (options_.noop_max + 1u)) : 0;
    for (int i = 0; i < noops; ++i) runframe(Decoded{last_.x, false});
    noops_ = noops;
    // Taken after the idle frames, so points made in them are not part of the first step's reward.
    lastscore_ = game_->score;
    started_ = true;
    observeframe(pictures_->current.data());
}

StepResult BrickEnv::step(const ActionValue& a) {
    if (!started_) throw std::logic_error("the environment must be reset before its first step");
    // Decoded before anything changes: a bad action throws and leaves the environment as it was.
    const Decoded wanted = decode(options_, a);
    const std::int32_t deaths = game_->deaths;
    const bool pool = isimage(options_.observation) && options_.maxpool && options_.frameskip > 1;
    for (int f = 0; f < options_.frameskip; ++f) {
        Decoded d = wanted;
        // Each frame decides anew whether to repeat, so the wanted action can start partway
        // through a step. last_ holds the action really applied, which lets a repeat carry on over
        // several frames and into the next step. At probability 0 no random number is drawn.
        if (options_.repeat_action_probability > 0 && random_.uniform() < options_.repeat_action_probability) d = last_;
        last_ = d;
        runframe(d);
        // Pooling needs the last two frames: with a frameskip of 4 those are f = 2 here and f = 3
        // after the loop. The frames before them are not drawn for the observation at all.
        if (pool && f == options_.frameskip - 2) observeframe(pictures_->previous.data());
    }
    ++steps_;
    observeframe(pictures_->current.data());
    if (pool) {
        auto& cur = pictures_->current;
        const auto& prev = pictures_->previous;
        // The maximum is taken byte by byte, so a thing visible in only one of the two frames
        // stays visible if it is brighter than what replaces it.
        for (std::size_t i = 0; i < cur.size(); ++i) cur[i] = std::max(cur[i], prev[i]);
    }
    StepResult r;
    // Converted before subtracting, so the difference of two 32-bit scores cannot overflow.
    r.reward = static_cast<double>(game_->score) - static_cast<double>(lastscore_);
    lastscore_ = game_->score;
    // Judged after all frames of the step; the loop does not stop early on a win or a lost ball.
    // Comparing deaths with the count from before the loop catches a loss in whichever frame it
    // came.
    r.terminated = game_->winner != 0 || (options_.end_on_ball_lost && game_->deaths != deaths);
    // steps_ counts calls of step(), not frames: with a limit of 10 the tenth call returns
    // truncated. Both flags can be true at once.
    r.truncated = options_.max_episode_steps > 0 && steps_ >= options_.max_episode_steps;
    return r;
}

// Returns the canvas's pixels for the current frame, drawing at most once per frame number, so an
// observation and a render of the same frame share the drawing. The memory belongs to the canvas.
const std::uint32_t* BrickEnv::frame() {
    Pictures& p = *pictures_;
    if (!p.canvas) p.canvas = std::make_unique<platform::FrameCanvas>(kFrameSide, kFrameSide);
    if (p.drawn != frame_) {
        game_->draw(*p.canvas, p.pen);
        p.drawn = frame_;
    }
    const std::uint32_t* pixels = p.canvas->pixels();
    const auto& changes = p.canvas->changes();
    for (int y = 0; y < kFrameSide; ++y)
        if (changes[y]) p.pendingobs[y] = p.pendingrgb[y] = 1;
    p.canvas->takechanges();
    return pixels;
}

// Writes 512 * 512 * 3 = 786432 bytes to `out`. Only pending rows are converted, but the whole
// mirror is copied, since the caller's buffer may hold anything.
void BrickEnv::renderrgb(std::uint8_t* out) {
    const std::uint32_t* pixels = frame();
    Pictures& p = *pictures_;
    if (p.rgb.empty()) p.rgb.assign(static_cast<std::size_t>(kFrameSide) * kFrameSide * 3, 0);
    for (int y = 0; y < kFrameSide; ++y) {
        if (!p.pendingrgb[y]) continue;
        p.pendingrgb[y] = 0;
        const std::uint32_t* src = pixels + y * kFrameSide;
        std::uint8_t* dst = p.rgb.data() + y * kFrameSide * 3;
        for (int x = 0; x < kFrameSide; ++x) {
            const std::uint32_t v = src[x];
            // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            dst[3 * x] = static_cast<std::uint8_t>(v >> 16);
            dst[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            dst[3 * x + 2] = static_cast<std::uint8_t>(v);
        }
    }
    std::memcpy(out, p.rgb.data(), p.rgb.size());
}

void BrickEnv::observeframe(std::uint8_t* out) {
    Pictures& p = *pictures_;
    switch (options_.observation) {
    case ObservationKind::state:
        {
            // Filled as real floats and then copied bytewise, because `out` is a byte buffer that
            // need not be aligned for float.
            float state[kStateSize];
            writestate(*game_, state);
            std::memcpy(out, state, sizeof state);
        }
        return;
    case ObservationKind::bgra:
        std::memcpy(out, frame(), p.current.size());
        return;
    case ObservationKind::rgb:
        if (!p.across) {
            renderrgb(out);
            return;
        }
        break;
    case ObservationKind::grey:
        break;
    }
    // Resized. Each pixel's value is a float: for grey its luma 0.299f R + 0.587f G + 0.114f B,
    // for rgb the channel. Across, output o of a frame row is the float sum, in source order
    // from 0, of weight times value over its span; down, the same over the rows' sums; then
    // rounded to nearest. Only the rows the canvas reports changed are summed again, so the
    // result is always that of the whole frame done afresh.
    const std::uint32_t* pixels = frame();
    const int w = options_.width, h = options_.height, c = p.c;
    const Axis& ax = *p.across;
    const Axis& ay = *p.down;
    float* line = p.line.data();
    const std::size_t rowfloats = static_cast<std::size_t>(w) * c;
    for (int y = 0; y < kFrameSide; ++y) {
        if (!p.pendingobs[y]) continue;
        p.pendingobs[y] = 0;
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * kFrameSide;
        // The sums across are a function of the row's pixels alone, and a frame holds few
        // different rows (the empty field, a band of bricks, the ball's and the paddle's rows),
        // so a row seen lately is looked up, its pixels compared whole, before it is summed.
        const std::uint64_t key = rowkey(src);
        // Looks among the last few different rows. The key rules out most entries cheaply, and the
        // full comparison decides.
        Pictures::Memo* hit = nullptr;
        for (Pictures::Memo& m : p.memo)
            if (!m.pixels.empty() && m.key == key &&
                std::memcmp(m.pixels.data(), src, sizeof(std::uint32_t) * kFrameSide) == 0) {
                hit = &m;
                break;
            }
        if (!hit) {
            hit = &p.memo[p.memonext];
            p.memonext = (p.memonext + 1) % p.memo.size();
            hit->key = key;
            hit->pixels.assign(src, src + kFrameSide);
            // Sized on the entry's first use; later rows reuse the memory.
            hit->sums.resize(rowfloats);
            if (c == 1) {
                for (int x = 0; x < kFrameSide; ++x) {
                    const std::uint32_t v = src[x];
                    line[x] = 0.299f * static_cast<float>((v >> 16) & 255) +
                              0.587f * static_cast<float>((v >> 8) & 255) + 0.114f * static_cast<float>(v & 255);
                }
            } else {
                for (int x = 0; x < kFrameSide; ++x) {
                    const std::uint32_t v = src[x];
                    line[3 * x] = static_cast<float>((v >> 16) & 255);
                    line[3 * x + 1] = static_cast<float>((v >> 8) & 255);
                    line[3 * x + 2] = static_cast<float>(v & 255);
                }
            }
            float* across = hit->sums.data();
            for (int o = 0; o < w; ++o) {
                const float* wt = ax.weights.data() + ax.offset[o];
                // Channels lie interleaved in `line`, so the span starts at first * c and the loop
                // below steps by c to stay in one channel.
                const float* in = line + static_cast<std::size_t>(ax.first[o]) * c;
                for (int k = 0; k < c; ++k) {
                    float sum = 0;
                    for (int j = 0; j < ax.count[o]; ++j) sum += wt[j] * in[j * c + k];
                    across[o * c + k] = sum;
                }
            }
        }
        float* row = p.rows.data() + static_cast<std::size_t>(y) * rowfloats;
        // A row can be reported changed and yet have the same sums, as when it is redrawn alike;
        // its output rows then stay clean.
        if (std::memcmp(row, hit->sums.data(), sizeof(float) * rowfloats) == 0) continue;  // drawn again, same sums
        std::memcpy(row, hit->sums.data(), sizeof(float) * rowfloats);
        // The output rows whose span holds this row sum down again.
        for (int oy = ay.lo[y]; oy <= ay.hi[y]; ++oy) p.dirty[oy] = 1;
    }
    float* sums = p.sums.data();
    for (int oy = 0; oy < h; ++oy) {
        if (!p.dirty[oy]) continue;
        p.dirty[oy] = 0;
        const int n = w * c;
        const float* wt = ay.weights.data() + ay.offset[oy];
        // Element by element the same sums as one output at a time, laid out to run in lanes.
        std::fill(sums, sums + n, 0.0f);
        // A dirty output row is summed anew from all its source rows, not corrected by the
        // difference, so no rounding error builds up from frame to frame.
        for (int j = 0; j < ay.count[oy]; ++j) {
            const float weight = wt[j];
            const float* in = p.rows.data() + static_cast<std::size_t>(ay.first[oy] + j) * rowfloats;
            for (int i = 0; i < n; ++i) sums[i] += weight * in[i];
        }
        std::uint8_t* dst = p.resized.data() + static_cast<std::size_t>(oy) * rowfloats;
        for (int i = 0; i < n; ++i) dst[i] = rounded(sums[i]);
    }
    std::memcpy(out, p.resized.data(), p.resized.size());
}

const std::uint8_t* BrickEnv::observation() const { return pictures_->current.data(); }

// Copies the observation that the last reset(), step() or restore() left, with any pooling;
// nothing is drawn.
void BrickEnv::observe(std::uint8_t* out) {
    if (!started_) throw std::logic_error("the environment must be reset before it is observed");
    std::memcpy(out, pictures_->current.data(), pictures_->current.size());
}

Info BrickEnv::info() const {
    Info i;
    const game::Game& g = *game_;
    i.score = g.score;
    i.deaths = g.deaths;
    // Rests on exactly two entities not being bricks; writestate() asks isbrick() for each one
    // instead.
    i.bricks = static_cast<int>(g.entities.count()) - 2;
    i.frame = frame_;
    i.steps = steps_;
    i.noops = noops_;
    i.ballx = g.ball->x;
    i.bally = g.ball->y;
    i.ballxv = g.ball->xv;
    i.ballyv = g.ball->yv;
    i.ballhidden = g.ball->hidden;
    i.paddlex = g.paddle->x;
    i.paddlerealxv = g.paddle->realxv;
    i.winner = g.winner;
    return i;
}

// ---------------------------------------------------------------- snapshots

Snapshot BrickEnv::save() const {
    if (!started_) throw std::logic_error("the environment must be reset before a snapshot is taken");
    Snapshot s;
    s.game = game_->save();
    s.clock = clock_.now();
    s.timer = timer_.state();
    s.random = random_.state();
    s.last = last_;
    s.buttondown = buttondown_;
    s.started = started_;
    s.lastscore = lastscore_;
    s.frame = frame_;
    s.steps = steps_;
    s.noops = noops_;
    return s;
}

// The checks and the game's own restore come first, so a refused snapshot leaves the environment
// unchanged; the fields after them are plain assignments.
void BrickEnv::restore(const Snapshot& s) {
    if (!s.started) throw std::invalid_argument("a snapshot of an environment that was never reset");
    // last_.x goes straight to the game when an action is repeated, without passing decode()
    // again, so its range is checked here.
    if (s.last.x < 0 || s.last.x >= kFrameSide) throw std::invalid_argument("a snapshot's last action is out of range");
    if (s.frame < 0 || s.steps < 0 || s.noops < 0) throw std::invalid_argument("a snapshot's counters are negative");
    game_->restore(s.game);  // checks its own part, changing nothing when it fails
    clock_ = platform::VirtualClock(s.clock);
    timer_.setstate(s.timer);
    random_.setstate(s.random);
    last_ = s.last;
    buttondown_ = s.buttondown;
    started_ = true;
    lastscore_ = s.lastscore;
    frame_ = s.frame;
    steps_ = s.steps;
    noops_ = s.noops;
    // The restored frame number may equal the one on the canvas while the game differs, so a new
    // drawing is forced.
    pictures_->drawn = -1;
    // The observation after a restore is that of the single current frame, without pooling, as a
    // snapshot holds no earlier picture.
    observeframe(pictures_->current.data());
}

}  // namespace env
