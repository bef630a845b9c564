// Headless frames per second of the game with drawing (goal: at least 5,000 frames/s):
// the built-in player plays on the in-memory display, status lines included.
#include <game/play.h>

#include <benchmark/benchmark.h>

namespace {

void BM_HeadlessAutopilotFrames(benchmark::State& state) {
    const std::int64_t frames = state.range(0);
    for (auto _ : state) {
        game::PlayOptions o;
        o.headless = true;
        o.frames = frames;
        o.autopilot = true;
        auto result = game::play(o);
        benchmark::DoNotOptimize(result.frames);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * frames),
                                                    benchmark::Counter::kIsRate);
}
// 12,000 frames: a whole game cleared to "WINNER!" and beyond.
BENCHMARK(BM_HeadlessAutopilotFrames)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_HeadlessTracedFrames(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        game::PlayOptions o;
        o.headless = true;
        o.frames = 3000;
        o.autopilot = true;
        o.onframe = [&](const game::Game&, const game::FrameRecord& r) { bytes += game::tracejson(r).size(); };
        game::play(o);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 3000),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessTracedFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
