#include <env/vector.h>

#include <game/session.h>

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

namespace env {

namespace {

// The processors this process may run on (taskset, cgroups' cpusets), else the machine's.
int usableprocessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

VectorEnv::VectorEnv(EnvOptions options, int n, int threads) : options_(options) {
    check(options_);
    if (n < 1 || n > kMaxVectorEnvs)
        throw EnvError("the number of environments must be 1.." + std::to_string(kMaxVectorEnvs) + ", not " +
                       std::to_string(n));
    if (threads < 0) throw EnvError("threads must be 0 (one per hardware thread) or more, not " + std::to_string(threads));
    if (threads == 0) threads = usableprocessors();
    threads = std::min(threads, n);
    // Each environment draws with a font of its own: nothing is shared between the threads.
    for (int i = 0; i < n; ++i) envs_.push_back(std::make_unique<BrickEnv>(options_, game::builtinfont()));
    done_.assign(n, 0);
    threads_ = threads;
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { worker(t); });
}

VectorEnv::~VectorEnv() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void VectorEnv::worker(int index) {
    (void)index;
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        std::exception_ptr error;
        try {
            share(*job);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        if (error && !error_) error_ = error;
        if (--pending_ == 0) finished_.notify_one();
    }
}

// Threads take runs of environments from a shared counter until none are left, so a thread
// that the system holds back (a loaded machine) delays the batch by one run, not by its share.
void VectorEnv::share(const std::function<void(int)>& job) {
    const int n = size();
    const int run = std::max(1, n / (threads() * 4));
    for (int begin; (begin = next_.fetch_add(run)) < n;)
        for (int i = begin; i < std::min(n, begin + run); ++i) job(i);
}

void VectorEnv::run(const std::function<void(int)>& job) {
    next_ = 0;
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        pending_ = static_cast<int>(workers_.size());
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr error;
    try {
        share(job);
    } catch (...) {
        error = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return pending_ == 0; });
    if (!error) error = error_;
    if (error) std::rethrow_exception(error);
}

void VectorEnv::reset(const std::vector<std::optional<std::uint64_t>>& seeds, std::uint8_t* obs) {
    if (!seeds.empty() && seeds.size() != envs_.size())
        throw std::invalid_argument("reset needs one seed per environment (" + std::to_string(size()) + "), not " +
                                    std::to_string(seeds.size()));
    const std::size_t bytes = observationbytes();
    run([&](int i) {
        envs_[i]->reset(seeds.empty() ? std::nullopt : seeds[i]);
        envs_[i]->observe(obs + bytes * i);
        done_[i] = 0;
    });
    started_ = true;
}

void VectorEnv::step(const ActionValue* actions, std::uint8_t* obs, double* rewards, std::uint8_t* terminated,
                     std::uint8_t* truncated) {
    if (!started_) throw std::logic_error("the vector environment must be reset before its first step");
    for (int i = 0; i < size(); ++i) {
        if (done_[i]) continue;  // its action is ignored
        try {
            decode(options_, actions[i]);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("environment " + std::to_string(i) + ": " + e.what());
        }
    }
    const std::size_t bytes = observationbytes();
    run([&](int i) {
        BrickEnv& e = *envs_[i];
        if (done_[i]) {
            e.reset();
            rewards[i] = 0;
            terminated[i] = truncated[i] = 0;
            done_[i] = 0;
        } else {
            const StepResult r = e.step(actions[i]);
            rewards[i] = r.reward;
            terminated[i] = r.terminated;
            truncated[i] = r.truncated;
            done_[i] = r.terminated || r.truncated;
        }
        e.observe(obs + bytes * i);
    });
}

}  // namespace env
