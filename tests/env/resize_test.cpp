// The resized observations (grey and rgb below 512 x 512) are computed incrementally: only
// the frame pixels that changed are converted again. These tests hold them, byte for byte,
// to a plain computation from the whole frame: the single-precision separable area average
// the header describes, done afresh at every step from the rendered frame.
#include <env/env.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using env::ActionValue;
using env::BrickEnv;
using env::EnvOptions;
using env::ObservationKind;

// Area weights along one axis, 512 samples to n outputs: output i covers [i s, (i + 1) s),
// s = 512 / n, each sample weighted by its covered share over s, as a float.
struct Weights {
    std::vector<int> first;
    std::vector<std::vector<float>> w;
    explicit Weights(int n) {
        const double s = 512.0 / n;
        for (int i = 0; i < n; ++i) {
            const double lo = i * s, hi = (i + 1) * s;
            const int a = static_cast<int>(std::floor(lo));
            const int b = std::min(512, static_cast<int>(std::ceil(hi)));
            first.push_back(a);
            std::vector<float> row;
            for (int j = a; j < b; ++j)
                row.push_back(static_cast<float>((std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j))) / s));
            w.push_back(row);
        }
    }
};

std::uint8_t nearest(float v) {
    v += 0.5f;
    if (!(v < 255.0f)) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<std::uint8_t>(v);
}

// The whole frame resized: each pixel's value (luma 0.299 R + 0.587 G + 0.114 B in float for
// grey, the channel for rgb), summed across with the column weights, then down with the row
// weights, both in float in source order, rounded to nearest.
std::vector<std::uint8_t> reference(const std::uint32_t* px, int w, int h, int c) {
    const Weights across(w), down(h);
    std::vector<float> rows(static_cast<std::size_t>(512) * w * c);
    for (int y = 0; y < 512; ++y)
        for (int o = 0; o < w; ++o)
            for (int k = 0; k < c; ++k) {
                float s = 0;
                for (std::size_t j = 0; j < across.w[o].size(); ++j) {
                    const std::uint32_t v = px[y * 512 + across.first[o] + static_cast<int>(j)];
                    const float r = static_cast<float>((v >> 16) & 255), g = static_cast<float>((v >> 8) & 255),
                                b = static_cast<float>(v & 255);
                    const float value = c == 1 ? 0.299f * r + 0.587f * g + 0.114f * b : (k == 0 ? r : k == 1 ? g : b);
                    s += across.w[o][j] * value;
                }
                rows[(static_cast<std::size_t>(y) * w + o) * c + k] = s;
            }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * c);
    for (int o = 0; o < h; ++o)
        for (int i = 0; i < w * c; ++i) {
            float s = 0;
            for (std::size_t j = 0; j < down.w[o].size(); ++j)
                s += down.w[o][j] * rows[static_cast<std::size_t>(down.first[o] + static_cast<int>(j)) * w * c + i];
            out[static_cast<std::size_t>(o) * w * c + i] = nearest(s);
        }
    return out;
}

std::vector<std::uint8_t> observation(BrickEnv& e) {
    std::vector<std::uint8_t> v(e.observationbytes());
    e.observe(v.data());
    return v;
}

// A reproducible random action: the paddle jumps or drifts, fire now and then.
struct Agent {
    std::uint64_t s;
    double x = 256;
    ActionValue next() {
        env::SplitMix64 r(s);
        s = r.next();
        const std::uint64_t v = s;
        if (v % 7 == 0) x = static_cast<double>((v >> 8) % 512);
        else x = std::clamp(x + static_cast<double>(static_cast<int>((v >> 20) % 41) - 20), 0.0, 511.0);
        return {x, static_cast<double>((v >> 40) % 5 == 0)};
    }
};

// Two environments run the same random episodes: `observed` is only ever observed (the
// incremental path alone); `drawn` runs the same frames one at a time and hands out its
// frame, from which the reference is made (with frame skip, the pooled maximum of the step's
// last two frames). Resets (new games on the same canvas) and restores are mixed in.
TEST(EnvResize, IncrementalObservationsEqualTheWholeFrameResizedBitForBit) {
    struct Case {
        ObservationKind kind;
        int w, h, frameskip, episodes, steps;
    } cases[] = {
        {ObservationKind::grey, 84, 84, 1, 6, 300},  {ObservationKind::grey, 84, 84, 4, 2, 150},
        {ObservationKind::rgb, 84, 84, 1, 2, 200},   {ObservationKind::rgb, 100, 60, 2, 2, 100},
        {ObservationKind::grey, 7, 300, 1, 1, 150},  {ObservationKind::grey, 512, 512, 1, 1, 40},
        {ObservationKind::grey, 511, 3, 1, 1, 100},  {ObservationKind::rgb, 1, 1, 1, 1, 150},
        {ObservationKind::grey, 300, 200, 3, 1, 50},
    };
    for (const Case& c : cases) {
        EnvOptions o;
        o.observation = c.kind;
        o.width = c.w;
        o.height = c.h;
        o.frameskip = c.frameskip;
        // Sticky draws would differ between one step of n frames and n steps of one frame.
        o.repeat_action_probability = c.frameskip == 1 ? 0.1 : 0.0;
        o.noop_max = 20;
        EnvOptions one = o;
        one.frameskip = 1;
        const int ch = c.kind == ObservationKind::grey ? 1 : 3;
        BrickEnv observed(o), drawn(one);
        Agent agent{static_cast<std::uint64_t>(c.w * 1000 + c.h)};
        std::uint64_t seed = 77;
        for (int ep = 0; ep < c.episodes; ++ep) {
            observed.reset(seed);
            drawn.reset(seed);
            ++seed;
            ASSERT_EQ(observation(observed), reference(drawn.frame(), c.w, c.h, ch));
            env::Snapshot mark;
            for (int step = 0; step < c.steps; ++step) {
                if (step == c.steps / 3) mark = observed.save();
                if (step == 2 * c.steps / 3 && ep % 2 == 1) {
                    // back to an earlier step: the observation is then that step's last frame
                    observed.restore(mark);
                    drawn.restore(mark);
                    ASSERT_EQ(observation(observed), reference(drawn.frame(), c.w, c.h, ch)) << "restore";
                }
                const ActionValue a = agent.next();
                observed.step(a);
                std::vector<std::uint8_t> expect;
                for (int f = 0; f < c.frameskip; ++f) {
                    drawn.step(a);
                    if (f == c.frameskip - 2) expect = reference(drawn.frame(), c.w, c.h, ch);
                }
                const auto last = reference(drawn.frame(), c.w, c.h, ch);
                if (expect.empty()) expect = last;
                for (std::size_t k = 0; k < expect.size(); ++k) expect[k] = std::max(expect[k], last[k]);
                ASSERT_EQ(observation(observed), expect)
                    << env::name(c.kind) << " " << c.w << "x" << c.h << " episode " << ep << " step " << step;
            }
        }
    }
}

}  // namespace
