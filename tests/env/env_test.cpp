/*
 * Drives a brick-breaking environment through its public calls and checks the contract its front
 * ends rely on: which options and actions are accepted, what a step returns, what an observation
 * holds and what a snapshot brings back. Many tests follow one path: fill in EnvOptions, construct
 * a BrickEnv, reset it with a seed, step it with fixed actions, then read info() or copy out an
 * observation. Reset has to come before the first step. Several tests play two environments, or
 * one environment twice, from equal seeds and compare them, so they depend on a trajectory being
 * settled by options, seed and actions alone.
 */
#include <env/env.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using env::ActionKind;
using env::ActionValue;
using env::BrickEnv;
using env::EnvOptions;
using env::ObservationKind;

// The default 512 x 512 is the size of the game's own frame. The bgra form is refused at 84 x 84,
// so tests that shrink the picture use grey or rgb.
EnvOptions opts(ObservationKind o, int w = 512, int h = 512) {
    EnvOptions e;
    e.observation = o;
    e.width = w;
    e.height = h;
    return e;
}

// observe() writes into memory the caller owns, so the buffer is first sized from
// observationbytes(), which depends on the kind and the dimensions.
std::vector<std::uint8_t> observation(BrickEnv& e) {
    std::vector<std::uint8_t> v(e.observationbytes());
    e.observe(v.data());
    return v;
}

// FNV-1a of an observation: trajectories are compared step by step through these.
// (taken a word at a time: a 1 MiB frame per step is hashed often)
std::uint64_t hash(const std::vector<std::uint8_t>& v) {
    std::uint64_t h = 1469598103934665603ull;
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        // memcpy reads the eight bytes without asking for an aligned address. The word takes the
        // machine's byte order, so these hashes are good for comparisons within a run, not as
        // stored constants.
        std::uint64_t w;
        std::memcpy(&w, v.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    // The last size % 8 bytes are folded in singly; without this a change in the tail of an
    // observation would go unnoticed.
    for (; i < v.size(); ++i) h = (h ^ v[i]) * 1099511628211ull;
    return h;
}

// A fixed pseudo-random action sequence for the box kind: the paddle wanders, fire now and then.
ActionValue wander(int step) {
    // The unsigned product wraps modulo 2^32, which scatters neighbouring steps. Step 0 gives h =
    // 0, hence x = 0 with fire pressed; step 1 gives h = 2654435761, hence x = 377, again with
    // fire. The modulo keeps x in 0..511, so the value is a legal box action.
    const unsigned h = static_cast<unsigned>(step) * 2654435761u;
    return {static_cast<double>((h >> 8) % 512), static_cast<double>((h >> 3) % 3 == 0)};
}

TEST(EnvDecode, EachKindMapsOntoTheCursorAndAPress) {
    // For the discrete kind the number carries both parts: the column is a % columns and fire is
    // pressed from a = columns upwards. With 16 columns each is 32 pixels wide, so column 0 has
    // its centre at 16 and column 15 at 15 * 32 + 16 = 496. With 512 columns the last centre,
    // 511.5, is cut to 511. For the unit kind [-1, 1] is stretched over 0..511, and a positive
    // second value means fire.
    struct Case {
        ActionKind kind;
        int columns;
        ActionValue a;
        int x;
        bool fire;
    } cases[] = {
        {ActionKind::box, 16, {0, 0}, 0, false},
        {ActionKind::box, 16, {511, 1}, 511, true},
        {ActionKind::multi, 16, {256, 1}, 256, true},
        {ActionKind::discrete, 16, {0, 0}, 16, false},     // first column's centre
        {ActionKind::discrete, 16, {15, 0}, 496, false},   // last column's centre
        {ActionKind::discrete, 16, {16, 0}, 16, true},     // first column, fire
        {ActionKind::discrete, 16, {31, 0}, 496, true},
        {ActionKind::discrete, 1, {1, 0}, 256, true},
        {ActionKind::discrete, 512, {511, 0}, 511, false},
        {ActionKind::unit, 16, {-1, -1}, 0, false},
        {ActionKind::unit, 16, {1, 0.5}, 511, true},
        {ActionKind::unit, 16, {0, 0}, 256, false},  // 255.5 rounds up; 0 is no fire
        {ActionKind::unit, 16, {-7, 3}, 0, true},    // clipped
    };
    for (const Case& c : cases) {
        EnvOptions o;
        o.action = c.kind;
        o.columns = c.columns;
        const env::Decoded d = env::decode(o, c.a);
        EXPECT_EQ(d.x, c.x) << env::name(c.kind) << " " << c.a.a0;
        EXPECT_EQ(d.fire, c.fire) << env::name(c.kind) << " " << c.a.a0;
    }
}

// The refusals cover values past either end, fractions where whole numbers are due, a fire value
// other than 0 or 1, and NaN. NaN needs cases of its own because every ordered comparison with it
// is false, so a test such as x < 0 || x > 511 would let it pass. The unit kind clips a finite
// value like -7 but still has to refuse NaN.
TEST(EnvDecode, BadValuesAreRefused) {
    struct Case {
        ActionKind kind;
        ActionValue a;
    } cases[] = {
        {ActionKind::box, {512, 0}}, {ActionKind::box, {-1, 0}}, {ActionKind::box, {3.5, 0}},
        {ActionKind::box, {3, 2}},   {ActionKind::multi, {NAN, 0}}, {ActionKind::discrete, {32, 0}},
        {ActionKind::discrete, {-1, 0}}, {ActionKind::discrete, {1.5, 0}}, {ActionKind::unit, {NAN, 0}},
        {ActionKind::unit, {0, NAN}},
    };
    for (const Case& c : cases) {
        EnvOptions o;
        o.action = c.kind;
        EXPECT_THROW(env::decode(o, c.a), std::invalid_argument) << env::name(c.kind) << " " << c.a.a0 << " " << c.a.a1;
    }
}

TEST(EnvOptionsCheck, OutOfRangeOptionsAreRefused) {
    // Each entry breaks one rule and otherwise keeps the defaults, so a missing check shows up as
    // a missing throw. The last two concern size: a width of 0, and a bgra picture that isn't 512
    // x 512. The same 84 x 84 is accepted for grey just below.
    std::vector<EnvOptions> bad(8);
    bad[0].columns = 0;
    bad[1].frameskip = 0;
    bad[2].frameskip = env::kMaxFrameskip + 1;
    bad[3].repeat_action_probability = 1.5;
    bad[4].repeat_action_probability = NAN;
    bad[5].noop_max = -1;
    bad[6] = opts(ObservationKind::grey, 0, 84);
    bad[7] = opts(ObservationKind::bgra, 84, 84);
    for (const EnvOptions& o : bad) EXPECT_THROW(env::check(o), env::EnvError);
    EXPECT_NO_THROW(env::check(opts(ObservationKind::grey, 84, 84)));
    EXPECT_THROW(env::actionkind("float"), env::EnvError);
    // Names and kinds have to convert both ways, so a kind added to one direction only fails here
    // once it is listed.
    for (auto k : {ActionKind::box, ActionKind::multi, ActionKind::discrete, ActionKind::unit})
        EXPECT_EQ(env::actionkind(env::name(k)), k);
    for (auto k : {ObservationKind::bgra, ObservationKind::rgb, ObservationKind::grey, ObservationKind::state})
        EXPECT_EQ(env::observationkind(env::name(k)), k);
}

TEST(Env, StepBeforeResetRaises) {
    BrickEnv e(opts(ObservationKind::state));
    EXPECT_THROW(e.step({0, 0}), std::logic_error);
}

// The game launches only on a new press: fire held step after step must still relaunch the
// ball after every loss, so balls keep being lost with the paddle parked far from them.
TEST(Env, HeldFireLaunchesAgainAfterEveryLoss) {
    BrickEnv e(opts(ObservationKind::state));
    e.reset(1);
    int lost = 0;
    for (int i = 0; i < 3000; ++i) {
        const double x = (i / 400) % 2 ? 0 : 511;  // the paddle swaps sides, the ball is missed
        e.step({x, 1});
        // The count of losses runs on through the whole game, so the value left after the last
        // step is the one to judge.
        lost = e.info().deaths;
    }
    EXPECT_GE(lost, 3);
}

TEST(Env, EpisodeEndsOnLossWhenAsked) {
    EnvOptions o = opts(ObservationKind::state);
    o.end_on_ball_lost = true;
    BrickEnv e(o);
    e.reset(5);
    bool ended = false;
    int steps = 0;
    // The paddle stays central for two steps, then goes to the left edge so that the ball is
    // missed. The limit of 5000 steps turns an episode that never ends into a failure instead of a
    // hang.
    for (; steps < 5000 && !ended; ++steps) ended = e.step({steps < 2 ? 256.0 : 0.0, 1}).terminated;
    ASSERT_TRUE(ended);
    // Exactly one death shows that the episode stopped at the first loss and not at a later one.
    EXPECT_EQ(e.info().deaths, 1);
}

TEST(Env, TruncatesAtTheStepLimit) {
    EnvOptions o = opts(ObservationKind::state);
    o.max_episode_steps = 10;
    BrickEnv e(o);
    e.reset(0);
    // The flag is compared at every step, so truncating early fails as surely as truncating late:
    // steps 1 to 9 must give false and step 10 true.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(e.step({256, 0}).truncated, i == 10) << i;
}

TEST(Env, RewardIsTheScoreChange) {
    EnvOptions o = opts(ObservationKind::state);
    BrickEnv e(o);
    e.reset(3);
    std::int32_t score = e.info().score;
    double total = 0;
    for (int i = 0; i < 4000; ++i) {
        // follow the ball, pressing
        const env::Info in = e.info();
        // The ball's position is counted in cells of 8 pixels, 64 to the frame's width, while the
        // action is a pixel. A ball at 30 gives (30 + 0.5) * 8 = 244. While the ball is hidden the
        // cursor aims at paddlex + 4 instead, so a paddle at 0 gives 32. The value is truncated
        // because the box kind refuses fractions, and clamped because it refuses anything outside
        // 0..511.
        const double x = std::clamp(std::trunc((in.ballhidden ? in.paddlex + 4 : in.ballx + 0.5) * 8), 0.0, 511.0);
        const env::StepResult r = e.step({x, 1});
        // Compared step by step, since a total alone would hide a reward paid out a step late.
        EXPECT_EQ(r.reward, e.info().score - score);
        score = e.info().score;
        total += r.reward;
    }
    EXPECT_GT(total, 0);  // following the ball scores
    EXPECT_LT(e.info().bricks, 64);
}

TEST(Env, FrameskipRunsThatManyFrames) {
    EnvOptions o = opts(ObservationKind::grey, 84, 84);
    o.frameskip = 4;
    BrickEnv e(o);
    e.reset(0);
    const auto before = e.info().frame;
    e.step({100, 0});
    // The difference is taken from the count after the reset, because the reset itself already
    // runs frames.
    EXPECT_EQ(e.info().frame - before, 4);
}

TEST(Env, NoopStartsVaryWithTheSeedAndRepeat) {
    EnvOptions o = opts(ObservationKind::state);
    o.noop_max = 30;
    // Two environments get the same seeds in the same order, so a number of no-ops drawn from
    // anything but the seed would soon differ between them.
    BrickEnv a(o), b(o);
    std::vector<std::int64_t> seen;
    for (std::uint64_t s = 0; s < 8; ++s) {
        a.reset(s);
        b.reset(s);
        EXPECT_EQ(a.info().noops, b.info().noops);
        EXPECT_LE(a.info().noops, 30);
        // A reset runs one frame of its own before the no-ops: 12 no-ops leave the frame counter
        // at 13.
        EXPECT_EQ(a.info().frame, 1 + a.info().noops);
        seen.push_back(a.info().noops);
    }
    std::sort(seen.begin(), seen.end());
    // std::unique only drops neighbouring duplicates, hence the sort above. What is left is the
    // number of distinct counts, and more than one shows that the seed matters.
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1);
}

// Every kind of observation, with frame skipping, sticky actions and no-op starts: the same seed
// gives the same trajectory, another seed another one.
TEST(Env, SameSeedSameTrajectory) {
    for (auto kind : {ObservationKind::bgra, ObservationKind::rgb, ObservationKind::grey, ObservationKind::state}) {
        EnvOptions o = kind == ObservationKind::grey ? opts(kind, 84, 84) : opts(kind);
        // The actions come from wander() and don't depend on the seed, so sticky repeats and no-op
        // starts are what can make two seeds part ways. With both switched off run(11) and run(12)
        // might well agree.
        o.frameskip = 3;
        o.repeat_action_probability = 0.25;
        o.noop_max = 10;
        auto run = [&](std::uint64_t seed) {
            // A new environment for each run, so that nothing kept from an earlier game can make
            // two runs agree or differ.
            BrickEnv e(o);
            e.reset(seed);
            // The observation straight after the reset is recorded too, so a difference in the
            // starting state is caught before any step.
            std::vector<std::uint64_t> all{hash(observation(e))};
            for (int i = 0; i < 300; ++i) {
                const auto r = e.step(wander(i));
                all.push_back(hash(observation(e)));
                all.push_back(static_cast<std::uint64_t>(r.reward));
            }
            return all;
        };
        EXPECT_EQ(run(11), run(11)) << env::name(kind);
        EXPECT_NE(run(11), run(12)) << env::name(kind);
    }
}

// Sticky actions: with probability 1 the first action of the episode is kept for ever.
TEST(Env, StickyActionsRepeatThePreviousFrameAction) {
    EnvOptions o = opts(ObservationKind::state);
    o.repeat_action_probability = 1.0;
    BrickEnv e(o);
    e.reset(0);
    e.step({500, 0});
    EXPECT_EQ(e.info().paddlex, 0);  // the reset frame's cursor (x = 0) stays in force
}

// The area average against a direct sum over the frame, computed here in double precision.
TEST(EnvObservation, ResizedFramesAreAreaAverages) {
    struct Case {
        ObservationKind kind;
        int w, h;
    } cases[] = {{ObservationKind::grey, 84, 84}, {ObservationKind::rgb, 84, 84}, {ObservationKind::rgb, 100, 60},
                 {ObservationKind::grey, 512, 512}, {ObservationKind::grey, 7, 300}};
    for (const Case& c : cases) {
        BrickEnv e(opts(c.kind, c.w, c.h));
        e.reset(2);
        for (int step = 0; step < 200; ++step) {
            e.step(wander(step));
            if (step % 40 != 39) continue;  // between checks only some rows change: the cache is tested
            const auto ob = observation(e);
            const std::uint32_t* px = e.frame();
            const int ch = c.kind == ObservationKind::grey ? 1 : 3;
            // The scales are separate for each axis because the output need not be square: 100 x
            // 60 gives 5.12 source columns and about 8.53 source rows to a pixel.
            const double sx = 512.0 / c.w, sy = 512.0 / c.h;
            int worst = 0;
            for (int oy = 0; oy < c.h; ++oy)
                for (int ox = 0; ox < c.w; ++ox)
                    for (int k = 0; k < ch; ++k) {
                        // An output pixel covers the source span from ox * sx to (ox + 1) * sx,
                        // and a source pixel counts by the share of it inside that span. At width
                        // 84 the scale is about 6.095, so output 1 covers 6.095 to 12.190: source
                        // column 6 weighs 0.905, columns 7 to 11 weigh 1 each and column 12 weighs
                        // 0.190. These add up to the scale again, which is why the sum is divided
                        // by sx * sy.
                        double sum = 0;
                        for (int y = static_cast<int>(oy * sy); y < std::min(512.0, std::ceil((oy + 1) * sy)); ++y) {
                            const double wy = std::min((oy + 1) * sy, y + 1.0) - std::max(oy * sy, double(y));
                            for (int x = static_cast<int>(ox * sx); x < std::min(512.0, std::ceil((ox + 1) * sx)); ++x) {
                                const double wx = std::min((ox + 1) * sx, x + 1.0) - std::max(ox * sx, double(x));
                                const std::uint32_t v = px[y * 512 + x];
                                const double r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
                                const double value = ch == 1 ? 0.299 * r + 0.587 * g + 0.114 * b : (k == 0 ? r : k == 1 ? g : b);
                                sum += wx * wy * value;
                            }
                        }
                        const double expect = sum / (sx * sy);
                        const int got = ob[(static_cast<std::size_t>(oy) * c.w + ox) * ch + k];
                        // The distance is rounded to a whole number with halves going down, so
                        // correct rounding, at most 0.5 away, counts as 0. The limit of 1 below
                        // thus accepts up to 1.5 levels, room for single-precision sums.
                        worst = std::max(worst, static_cast<int>(std::fabs(got - expect) + 0.5 - 1e-9));
                    }
            EXPECT_LE(worst, 1) << env::name(c.kind) << " " << c.w << "x" << c.h << " step " << step;
        }
    }
}

TEST(EnvObservation, FullSizeFormsAreTheFrameItself) {
    // Both environments get the same seed and actions, so they show the same frame and their
    // observations can be compared pixel by pixel.
    BrickEnv bgra(opts(ObservationKind::bgra)), rgb(opts(ObservationKind::rgb));
    bgra.reset(4);
    rgb.reset(4);
    std::vector<std::uint8_t> rendered(512 * 512 * 3);
    for (int i = 0; i < 120; ++i) {
        bgra.step(wander(i));
        rgb.step(wander(i));
        if (i % 30 != 29) continue;
        const auto b = observation(bgra), r = observation(rgb);
        rgb.renderrgb(rendered.data());
        EXPECT_EQ(r, rendered);
        // The bgra observation must be the frame's memory unchanged. The loop below then fixes the
        // channel order: bytes 0, 1 and 2 of a bgra pixel are bytes 2, 1 and 0 of the rgb one, and
        // byte 3 is a constant 255.
        EXPECT_EQ(0, std::memcmp(b.data(), bgra.frame(), b.size()));
        int lit = 0;
        for (std::size_t p = 0; p < 512 * 512; ++p) {
            ASSERT_EQ(b[4 * p + 2], r[3 * p]);
            ASSERT_EQ(b[4 * p + 1], r[3 * p + 1]);
            ASSERT_EQ(b[4 * p], r[3 * p + 2]);
            ASSERT_EQ(b[4 * p + 3], 255);
            // Counting pixels with some red guards against two black pictures, which would pass
            // the comparisons above.
            lit += r[3 * p] != 0;
        }
        EXPECT_GT(lit, 1000);  // the wall is drawn
    }
}

TEST(EnvObservation, MaxPoolingTakesTheBrighterOfTheLastTwoFrames) {
    EnvOptions o = opts(ObservationKind::grey, 512, 512);
    o.frameskip = 2;
    EnvOptions single = o;
    single.frameskip = 1;
    BrickEnv pooled(o), plain(single);
    pooled.reset(9);
    plain.reset(9);
    for (int i = 0; i < 50; ++i) {
        // One pooled step covers two frames, so the plain environment takes the same action twice
        // and both of its frames are kept. At 512 x 512 an output pixel is a single frame pixel,
        // so no averaging blurs the comparison: greys of 40 and 200 must give 200.
        pooled.step({static_cast<double>(i * 10), 0});
        plain.step({static_cast<double>(i * 10), 0});
        const auto a = observation(plain);
        plain.step({static_cast<double>(i * 10), 0});
        const auto b = observation(plain);
        const auto p = observation(pooled);
        for (std::size_t k = 0; k < p.size(); ++k) ASSERT_EQ(p[k], std::max(a[k], b[k])) << i;
    }
}

TEST(EnvObservation, StateStaysWithinItsBoundsAndMatchesTheGame) {
    BrickEnv e(opts(ObservationKind::state));
    e.reset(6);
    const auto& lo = env::statelow();
    const auto& hi = env::statehigh();
    for (int i = 0; i < 6000; ++i) {
        // a paddle that jerks from side to side gives the largest measured speeds
        e.step({i % 7 < 3 ? 0.0 : 511.0, 1});
        const auto ob = observation(e);
        // The state kind delivers its bytes as an array of kStateSize floats, one for each field.
        const float* s = reinterpret_cast<const float*>(ob.data());
        for (int k = 0; k < env::kStateSize; ++k) {
            ASSERT_GE(s[k], lo[k]) << k << " step " << i;
            ASSERT_LE(s[k], hi[k]) << k << " step " << i;
        }
        float bricks = 0;
        // Each brick still standing adds 1 and each broken one 0, so the sum of the 64 fields has
        // to equal the game's own count.
        for (int k = 0; k < 64; ++k) bricks += s[env::StateIndex::bricks + k];
        ASSERT_EQ(bricks, e.info().bricks);
        ASSERT_EQ(s[env::StateIndex::deaths], e.info().deaths);
        // The state holds the ball's position divided by 64, so a ball at 32 is stored as 0.5.
        ASSERT_FLOAT_EQ(s[env::StateIndex::ballx] * 64, static_cast<float>(e.info().ballx));
    }
}

// A snapshot restored into another environment reproduces the next 1,000 frames bit for bit,
// through its bytes as well.
TEST(EnvSnapshot, RestoringReproducesTheNextFramesExactly) {
    for (auto kind : {ObservationKind::bgra, ObservationKind::grey, ObservationKind::state}) {
        EnvOptions o = kind == ObservationKind::grey ? opts(kind, 84, 84) : opts(kind);
        // Sticky actions draw random numbers as the game goes on, so a replay only matches if the
        // snapshot carries the generator's state along with the game's.
        o.repeat_action_probability = 0.25;
        BrickEnv a(o);
        a.reset(21);
        for (int i = 0; i < 500; ++i) a.step(wander(i));
        const env::Snapshot snap = a.save();
        const std::vector<std::uint8_t> bytes = env::encode(snap);
        // A full bgra frame alone takes 1 MiB, so this bound shows that a snapshot holds no
        // picture. The restored environment has to draw the frame again from the game's state.
        EXPECT_LT(bytes.size(), 16u * 1024);
        auto play = [&](BrickEnv& e) {
            std::vector<std::uint64_t> all;
            for (int i = 500; i < 1500; ++i) {
                const auto r = e.step(wander(i));
                all.push_back(hash(observation(e)));
                all.push_back(static_cast<std::uint64_t>(r.reward));
                all.push_back(r.terminated);
            }
            return all;
        };
        // This plays on past the snapshot, which leaves a 1000 steps further on. Restoring snap
        // into a later therefore tests going back, while b tests a start from an unrelated game.
        const auto expected = play(a);
        BrickEnv b(o);
        b.reset(99);  // another game entirely before the restore
        b.step({3, 1});
        b.restore(env::decode(bytes));
        EXPECT_EQ(play(b), expected) << env::name(kind);
        a.restore(snap);
        EXPECT_EQ(play(a), expected) << env::name(kind);
    }
}

TEST(EnvSnapshot, DamagedBytesAreRefused) {
    BrickEnv e(opts(ObservationKind::state));
    e.reset(1);
    for (int i = 0; i < 50; ++i) e.step(wander(i));
    const auto good = env::encode(e.save());
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});
    bad.push_back({good.begin(), good.begin() + 8});                 // the magic alone
    bad.push_back({good.begin(), good.end() - 1});                   // one byte short
    auto extra = good;
    extra.push_back(0);
    bad.push_back(extra);                                            // one byte too many
    auto magic = good;
    magic[0] ^= 1;
    bad.push_back(magic);
    auto many = good;
    // Bytes 8 to 11, right after the magic, hold the entity count. The count has to be checked
    // against the bytes present: an attempt to allocate for it would raise something other than
    // the std::invalid_argument expected below.
    many[8] = many[9] = many[10] = many[11] = 0xFF;                  // 4 billion entities claimed
    bad.push_back(many);
    auto flag = good;
    // The offset comes to 52: the magic, the count, then the 40 bytes of the first entity that
    // precede its flag. It has to follow any change in the layout encode() writes.
    flag[8 + 4 + 8 + 8 + 6 * 4] = 7;                                 // the first entity's history flag
    bad.push_back(flag);
    bad.push_back(std::vector<std::uint8_t>(env::kMaxSnapshotBytes + 1, 0));
    for (const auto& b : bad) EXPECT_THROW(env::decode(b), std::invalid_argument) << b.size();
    // A snapshot whose paddle and ball are the same entity is refused by the restore, which
    // leaves the environment as it was.
    env::Snapshot s = env::decode(good);
    // The snapshot decoded without complaint and only its links are now wrong, so it is restore()
    // that has to notice.
    s.game.ball = s.game.paddle;
    // The encoded bytes stand for the environment's whole saved state: if they are equal before
    // and after, the refused restore changed none of it.
    const auto before = env::encode(e.save());
    EXPECT_THROW(e.restore(s), std::invalid_argument);
    EXPECT_EQ(env::encode(e.save()), before);
}

}  // namespace

namespace {

// The spaces the front ends describe agree with what the environment takes and gives: every
// corner of an action space decodes, a step past it is refused; an observation has the
// space's shape and size, and a state lies within its bounds.
TEST(EnvSpaces, SpacesAgreeWithTheEnvironment) {
    for (std::string_view an : env::actionnames())
        for (std::string_view on : env::observationnames()) {
            EnvOptions o;
            o.action = env::actionkind(an);
            o.observation = env::observationkind(on);
            o.columns = 5;
            // Only grey and rgb can be resized to this shape. Making it wider than high would
            // expose a shape with its two dimensions swapped.
            if (o.observation == ObservationKind::grey || o.observation == ObservationKind::rgb) o.width = 84, o.height = 60;
            const env::ActionSpace as = env::actionspace(o);
            std::vector<double> lo, hi;
            if (as.form == env::ActionSpace::Form::box) {
                lo = as.low, hi = as.high;
            } else {
                // Counted spaces are turned into the same low and high corners as box spaces, so
                // the checks below serve both. A count of n allows 0 to n - 1.
                for (auto n : as.counts) lo.push_back(0), hi.push_back(static_cast<double>(n - 1));
            }
            ASSERT_FALSE(lo.empty()) << an;
            // A space with a single number, such as the discrete one, leaves the second action
            // value at 0.
            const auto value = [&](const std::vector<double>& v) { return ActionValue{v[0], v.size() > 1 ? v[1] : 0.0}; };
            EXPECT_NO_THROW(env::decode(o, value(lo))) << an;
            EXPECT_NO_THROW(env::decode(o, value(hi))) << an;
            if (as.integer) {  // reals are clipped, whole numbers beyond the bounds refused
                for (std::size_t i = 0; i < lo.size(); ++i) {
                    // Only one component leaves its range at a time, so a bound that isn't
                    // enforced can't hide behind another that is.
                    auto below = lo, above = hi;
                    below[i] -= 1;
                    above[i] += 1;
                    EXPECT_THROW(env::decode(o, value(below)), std::invalid_argument) << an << " " << i;
                    EXPECT_THROW(env::decode(o, value(above)), std::invalid_argument) << an << " " << i;
                }
            }
            const env::ObservationSpace os = env::observationspace(o);
            BrickEnv e(o);
            EXPECT_EQ(os.shape, e.shape()) << on;
            std::size_t n = 1;
            for (auto d : os.shape) n *= d;
            // The byte count has to follow from the shape: the product of the dimensions, times
            // four for the floats of a state and times one for pixels.
            EXPECT_EQ(n * (os.real ? sizeof(float) : 1), e.observationbytes()) << on;
            e.reset(3);
            for (int i = 0; i < 100; ++i) e.step(value(i % 2 ? hi : lo));
            const auto ob = observation(e);
            if (os.real) {
                ASSERT_EQ(os.low.size(), n);
                std::vector<float> s(n);
                std::memcpy(s.data(), ob.data(), ob.size());
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_GE(s[i], os.low[i]) << env::statefield(static_cast<int>(i));
                    EXPECT_LE(s[i], os.high[i]) << env::statefield(static_cast<int>(i));
                }
            } else {
                // Pixel spaces give one bound for the whole picture, whereas a state has one for
                // each field.
                EXPECT_EQ(os.low, std::vector<double>{0});
                EXPECT_EQ(os.high, std::vector<double>{255});
            }
        }
    std::vector<std::string> names;
    for (int i = 0; i < env::kStateSize; ++i) names.push_back(env::statefield(i));
    // Bricks are stored row by row, eight to a row, so row 3, column 5 lies 8 * 3 + 5 = 29 places
    // after the first.
    EXPECT_EQ(names[env::StateIndex::bricks + 8 * 3 + 5], "brick[3,5]");
    EXPECT_EQ(names[env::StateIndex::deaths], "deaths");
    std::sort(names.begin(), names.end());
    // After sorting, equal names would be neighbours, so std::unique reaching the end shows that
    // no two fields share a name.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_THROW(env::statefield(env::kStateSize), std::out_of_range);
    EnvOptions bad;
    bad.columns = 0;
    // Both space functions check the options as a whole: a bad column count is refused even where
    // only the observation is asked for.
    EXPECT_THROW(env::actionspace(bad), env::EnvError);
    EXPECT_THROW(env::observationspace(bad), env::EnvError);
}

}  // namespace
