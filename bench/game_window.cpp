// The windowed game under Xvfb, side by side with Debian's lbreakouthd run the same way (when
// installed): CPU use at 60 frames/s over 20 s (goal: at most 2 % of one core), peak resident
// memory (goal: at most 20 MB) and time from start to the first presented frame (goal: at most
// 150 ms), for the default software presentation and for --renderer opengl.
//
//   bench_game_window [SECONDS]     (default 20)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/tools/xserver.h"

namespace {

using Steady = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::string& display, const char* renderer = nullptr) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (renderer) setenv("SDL_RENDER_DRIVER", renderer, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// User + system CPU seconds of a process so far.
double cpuseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    if (f.size() < 13) return -1;
    // After the name: state(0) ... utime is field 11, stime field 12 (0-based here).
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long peakrsskb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void measure(const char* name, const std::vector<std::string>& argv, const std::string& display, double seconds,
             const char* renderer = nullptr) {
    pid_t pid = spawn(argv, display, renderer);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up is not part of the figure
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        std::printf("%-24s did not keep running (status %d)\n", name, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return;
    }
    const double cpu0 = cpuseconds(pid);
    const auto t0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = cpuseconds(pid);
    const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    const long rss = peakrsskb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::printf("%-24s CPU %.2f %% of one core over %.1f s, peak RSS %.1f MB, exit status %d\n", name,
                100.0 * (cpu1 - cpu0) / wall, wall, rss / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Wall time of `tessavo play --frames 1`: start, one presented frame, exit.
double firstframe(const std::vector<std::string>& argv, const std::string& display) {
    const auto t0 = Steady::now();
    pid_t pid = spawn(argv, display);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const XServer xvfb("1280x1024x24");
    const std::string& display = xvfb.name();
    if (display.empty()) {
        std::fprintf(stderr, "bench_game_window: cannot start Xvfb (install the xvfb package)\n");
        return 1;
    }
    std::printf("Xvfb on %s, %.0f s per program, %ld cores\n", display.c_str(), seconds, sysconf(_SC_NPROCESSORS_ONLN));

    struct Start {
        const char* name;
        std::vector<std::string> args;
    };
    const Start starts[] = {
        {"window (software)", {TESSAVO_EXE, "play", "--frames", "1"}},
        {"window (opengl)", {TESSAVO_EXE, "play", "--frames", "1", "--renderer", "opengl"}},
        {"headless", {TESSAVO_EXE, "play", "--frames", "1", "--headless"}},
    };
    for (const Start& start : starts) {
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            double ms = firstframe(start.args, display);
            if (ms >= 0) times.push_back(ms);
        }
        if (times.empty()) {
            std::printf("%-24s failed\n", start.name);
            continue;
        }
        std::sort(times.begin(), times.end());
        std::printf("%-24s start to first presented frame and exit: best %.1f ms, median %.1f ms (of %zu)\n",
                    start.name, times.front(), times[times.size() / 2], times.size());
    }

    measure("tessavo (software)", {TESSAVO_EXE}, display, seconds);
    // The same through SDL's OpenGL renderer (which Xvfb serves through Mesa's llvmpipe).
    measure("tessavo (opengl)", {TESSAVO_EXE, "--renderer", "opengl"}, display, seconds);
    if (access("/usr/games/lbreakouthd", X_OK) == 0)
        measure("lbreakouthd", {"/usr/games/lbreakouthd"}, display, seconds);
    else
        std::printf("lbreakouthd not installed: no reference figure\n");

    return 0;
}
