/*
 * Checks that stepping several environments together, on one or more threads, gives what stepping
 * them one by one gives. The main test feeds equal seeds and actions to a VectorEnv and to a row
 * of single BrickEnv objects and compares every output after each step, across episode ends. The
 * others cover refused input and the number of threads chosen by default, the last on Linux only,
 * as it changes the set of processors the thread may use.
 */
#include <env/vector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using env::ActionValue;
using env::EnvOptions;
using env::ObservationKind;

// The vector env against the same number of single environments stepped in turn, reset
// whenever an episode ends: equal observations, rewards, flags and autoresets.
TEST(VectorEnv, MatchesSingleEnvironmentsSteppedInTurn) {
    struct Case {
        ObservationKind kind;
        // The cases mix more environments than threads, frame skipping, and a thread count of 0,
        // which leaves the choice to the library.
        int w, n, threads, frameskip;
    } cases[] = {{ObservationKind::state, 512, 7, 3, 1}, {ObservationKind::grey, 84, 5, 2, 4},
                 {ObservationKind::rgb, 84, 3, 0, 2}};
    for (const Case& c : cases) {
        EnvOptions o;
        o.observation = c.kind;
        o.width = o.height = c.w;
        o.frameskip = c.frameskip;
        o.repeat_action_probability = 0.1;
        o.noop_max = 5;
        o.end_on_ball_lost = true;  // many short episodes: many autoresets
        o.max_episode_steps = 150;
        env::VectorEnv vec(o, c.n, c.threads);
        std::vector<std::unique_ptr<env::BrickEnv>> singles;
        for (int i = 0; i < c.n; ++i) singles.push_back(std::make_unique<env::BrickEnv>(o));
        const std::size_t bytes = vec.observationbytes();
        std::vector<std::uint8_t> obs(bytes * c.n), one(bytes);
        std::vector<std::optional<std::uint64_t>> seeds;
        for (int i = 0; i < c.n; ++i) seeds.push_back(100 + i);
        vec.reset(seeds, obs.data());
        for (int i = 0; i < c.n; ++i) {
            singles[i]->reset(100 + i);
            singles[i]->observe(one.data());
            ASSERT_EQ(0, std::memcmp(one.data(), obs.data() + bytes * i, bytes));
        }
        std::vector<ActionValue> actions(c.n);
        std::vector<double> rewards(c.n);
        // done remembers from one step to the next which environments ended their episode; none
        // has at the start.
        std::vector<std::uint8_t> term(c.n), trunc(c.n), done(c.n, 0);
        int resets = 0;
        for (int step = 0; step < 600; ++step) {
            for (int i = 0; i < c.n; ++i)
                actions[i] = {static_cast<double>((step * 37 + i * 101) % 512), static_cast<double>((step + i) % 3 == 0)};
            vec.step(actions.data(), obs.data(), rewards.data(), term.data(), trunc.data());
            for (int i = 0; i < c.n; ++i) {
                double reward = 0;
                bool t = false, u = false;
                // The step after an episode's end is spent on the reset: the action is ignored,
                // the reward is 0 and both flags are false. The single environment is reset
                // without a seed, so its random stream runs on, and it must be reset at the very
                // same steps to stay equal.
                if (done[i]) {
                    singles[i]->reset();
                    ++resets;
                } else {
                    const env::StepResult r = singles[i]->step(actions[i]);
                    reward = r.reward;
                    t = r.terminated;
                    u = r.truncated;
                }
                done[i] = t || u;
                singles[i]->observe(one.data());
                ASSERT_EQ(0, std::memcmp(one.data(), obs.data() + bytes * i, bytes)) << "env " << i << " step " << step;
                ASSERT_EQ(rewards[i], reward);
                ASSERT_EQ(term[i] != 0, t);
                ASSERT_EQ(trunc[i] != 0, u);
                ASSERT_EQ(vec.autoresetting(i), done[i] != 0);
            }
        }
        // Sure to hold if the step limit works: with episodes of at most 150 steps, 600 steps
        // bring at least three resets to each environment.
        EXPECT_GT(resets, c.n);  // the comparison went through autoresets
    }
}

TEST(VectorEnv, BadActionNamesTheEnvironmentAndMovesNothing) {
    EnvOptions o;
    o.observation = ObservationKind::state;
    env::VectorEnv vec(o, 4, 2);
    std::vector<std::uint8_t> obs(vec.observationbytes() * 4), t(4), u(4);
    std::vector<double> r(4);
    std::vector<ActionValue> a(4, ActionValue{10, 0});
    // The actions are valid here, so what is refused is stepping before the first reset.
    EXPECT_THROW(vec.step(a.data(), obs.data(), r.data(), t.data(), u.data()), std::logic_error);
    vec.reset({}, obs.data());
    const auto frames = vec.at(0).info().frame;
    // The box kind ends at 511, so 600 is out of range, and for environment 2 alone.
    a[2] = {600, 0};
    try {
        vec.step(a.data(), obs.data(), r.data(), t.data(), u.data());
        FAIL() << "a bad action was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("environment 2"), std::string::npos) << e.what();
    }
    // Environment 0 had a valid action and comes before the bad one, so its unchanged frame count
    // shows that the actions are checked before it is moved.
    EXPECT_EQ(vec.at(0).info().frame, frames);
    EXPECT_THROW(env::VectorEnv(o, 0), env::EnvError);
    // An empty seed list was accepted above; any other list needs one entry for each environment,
    // and two don't serve four.
    EXPECT_THROW(vec.reset({1, 2}, obs.data()), std::invalid_argument);
}

}  // namespace

#ifdef __linux__
#include <sched.h>

namespace {

// threads = 0 takes the processors the process may run on, not every one the machine has:
// under taskset (or a cpuset) more threads than processors only wait for each other.
TEST(VectorEnv, DefaultThreadsFollowTheProcessorsAllowed) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EnvOptions o;
    o.observation = ObservationKind::state;
    // Eight environments would keep several threads busy, so a result of 1 can only come from the
    // single processor allowed.
    const int alone = env::VectorEnv(o, 8, 0).threads();
    // The saved set is put back before the checks, because the second one counts on it and later
    // tests in this process would otherwise stay on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(alone, 1);
    // There are never more threads than environments: 64 environments on 8 processors give 8
    // threads, on 128 processors 64.
    EXPECT_EQ(env::VectorEnv(o, 64, 0).threads(), std::min(64, CPU_COUNT(&saved)));
}

}  // namespace
#endif
