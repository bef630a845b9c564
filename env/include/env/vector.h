// N environments stepped together, across threads, into one batch: the native vector env.
//
// Each step hands every environment its action and writes the N observations one after the
// other into the caller's buffer, with the N rewards, terminated and truncated flags. The
// threads (the calling one among them) take runs of environments from a shared counter, so a
// step costs one wake-up per thread, not one per environment, and a thread the system holds
// back delays the batch by one run only.
//
// Autoreset, as Gymnasium 1.x defines it ("next step"): an environment whose episode ended in
// a step is reset in its next step instead of stepped; that step's action is ignored, its
// observation is the reset's, its reward 0 and both flags false. Such a reset takes no seed, so
// the environment's own random source goes on; environment i therefore runs exactly the
// episodes a single BrickEnv reset with the same seed, stepped with the same actions and
// reset whenever an episode ends, would run.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <env/env.h>

namespace env {

inline constexpr int kMaxVectorEnvs = 4096;

class VectorEnv {
public:
    // `n` environments (1..kMaxVectorEnvs) with the same options; `threads`: how many threads
    // step them (0: one per processor this process may run on, as taskset or a cpuset limits
    // it; never more than n). Raises EnvError.
    VectorEnv(EnvOptions options, int n, int threads = 0);
    ~VectorEnv();
    VectorEnv(const VectorEnv&) = delete;
    VectorEnv& operator=(const VectorEnv&) = delete;

    int size() const { return static_cast<int>(envs_.size()); }
    int threads() const { return threads_; }
    const EnvOptions& options() const { return options_; }
    std::size_t observationbytes() const { return envs_.front()->observationbytes(); }

    // Resets every environment (seeds: none, or one per environment, each optional) and writes
    // the observations to `obs` (size() * observationbytes() bytes).
    void reset(const std::vector<std::optional<std::uint64_t>>& seeds, std::uint8_t* obs);
    // One step of every environment with actions[i]; writes the batch. Raises
    // std::invalid_argument naming the environment when an action is bad (checked before any
    // environment moves) and std::logic_error before reset().
    void step(const ActionValue* actions, std::uint8_t* obs, double* rewards, std::uint8_t* terminated,
              std::uint8_t* truncated);
    // True for an environment that will reset in the next step.
    bool autoresetting(int i) const { return done_[i] != 0; }
    BrickEnv& at(int i) { return *envs_[i]; }

private:
    void run(const std::function<void(int)>& job);  // job(i) for every i, across the threads
    void worker(int index);
    void share(const std::function<void(int)>& job);  // this thread's part of a job

    EnvOptions options_;
    std::vector<std::unique_ptr<BrickEnv>> envs_;
    std::vector<std::uint8_t> done_;
    bool started_ = false;

    int threads_ = 1;  // set before any worker starts; the workers read it
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    std::atomic<int> next_{0};  // the next environment no thread has taken
    bool stopping_ = false;
    std::exception_ptr error_;
};

}  // namespace env
