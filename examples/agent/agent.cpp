// agent STEPS
// Plays STEPS steps of the environment (state observation, frame skip 2) with a player that
// follows the ball and keeps pressing fire, then prints "STEPS steps, score S, balls lost D,
// bricks left B, grey G" (G: the sum of the bytes of an 84 x 84 grey observation of the same
// run). The same player drives environment 0 of a vector env of four on two threads; the
// program fails when its rewards differ from the single environment's.
// Exit status: 0 done, 1 the vector env disagreed, 2 bad arguments.
#include <env/env.h>
#include <env/vector.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The cursor column over the ball (over the paddle while the ball waits), and fire.
env::ActionValue follow(const env::Info& in) {
    const double x = std::clamp(std::trunc((in.ballhidden ? in.paddlex + 4 : in.ballx + 0.5) * 8), 0.0, 511.0);
    return {x, 1};
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 0;
    if (argc == 2) {
        const std::string_view s = argv[1];
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), steps);
        if (ec != std::errc{} || end != s.data() + s.size()) steps = 0;
    }
    if (steps < 1 || steps > 100000) {
        std::fprintf(stderr, "usage: agent STEPS (STEPS from 1 to 100000)\n");
        return 2;
    }
    env::EnvOptions options;
    options.observation = env::ObservationKind::state;
    options.frameskip = 2;
    env::BrickEnv single(options);
    single.reset(7);

    env::EnvOptions greyopts = options;
    greyopts.observation = env::ObservationKind::grey;
    greyopts.width = greyopts.height = 84;
    env::BrickEnv grey(greyopts);
    grey.reset(7);

    env::VectorEnv vector(options, 4, 2);
    std::vector<std::uint8_t> batch(vector.size() * vector.observationbytes());
    std::vector<std::optional<std::uint64_t>> seeds{7, 8, 9, 10};
    vector.reset(seeds, batch.data());
    std::vector<double> rewards(vector.size());
    std::vector<std::uint8_t> terminated(vector.size()), truncated(vector.size());
    std::vector<env::ActionValue> actions(vector.size());

    for (int i = 0; i < steps; ++i) {
        const env::ActionValue a = follow(single.info());
        const env::StepResult r = single.step(a);
        grey.step(a);
        for (int k = 0; k < vector.size(); ++k) actions[k] = follow(vector.at(k).info());
        vector.step(actions.data(), batch.data(), rewards.data(), terminated.data(), truncated.data());
        if (rewards[0] != r.reward || (terminated[0] != 0) != r.terminated) {
            std::fprintf(stderr, "agent: step %d: the vector env's environment 0 got reward %g, the single one %g\n",
                         i, rewards[0], r.reward);
            return 1;
        }
        if (r.terminated || r.truncated) break;
    }
    std::vector<std::uint8_t> picture(grey.observationbytes());
    grey.observe(picture.data());
    const long long sum = std::accumulate(picture.begin(), picture.end(), 0LL);
    const env::Info in = single.info();
    std::printf("%d steps, score %d, balls lost %d, bricks left %d, grey %lld\n", steps, static_cast<int>(in.score),
                static_cast<int>(in.deaths), in.bricks, sum);
    return 0;
}
