// Subcommands and headless play never load SDL or anything it brings (X11, Wayland, audio,
// OpenGL), nor the typeface module and FreeType:
// the process's own memory map is read while it is running, held mid-output by a
// full pipe (a blocked write, not a timing).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

struct Seen {
    std::string maps;  // the child's /proc/PID/maps while its output was blocked
    int status = -1;   // exit status once its output was drained
    std::size_t bytes = 0;
};

// Runs tessavo with `args` and `input` on standard input, its standard output into a pipe
// that is read only once the child is blocked writing to it; reads the child's maps then, drains the pipe and waits.
Seen runblocked(const std::vector<std::string>& args, const std::string& input) {
    Seen seen;
    const std::string in = ::testing::TempDir() + "/tessavo_maps_input_" + std::to_string(getpid());
    std::ofstream(in, std::ios::binary) << input;
    int out[2];
    if (pipe(out) != 0) return seen;
    const pid_t pid = fork();
    if (pid == 0) {
        testing_process::resetsignals();
        const int i = open(in.c_str(), O_RDONLY);
        dup2(i, 0);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(TESSAVO_EXE)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TESSAVO_EXE, argv.data());
        _exit(127);
    }
    close(out[1]);
    for (;;) {
        // Blocked writing to the full pipe: the kernel names where it sleeps.
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        if (where.find("pipe_write") != std::string::npos) break;
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {  // ended before filling the pipe: nothing to see
            close(out[0]);
            seen.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return seen;
        }
        usleep(2000);
    }
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    seen.maps = text.str();
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) seen.bytes += static_cast<std::size_t>(n);
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    seen.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return seen;
}

// Libraries that only a window needs.
const char* const kWindowLibraries[] = {"libSDL2",  "libX11",  "libxcb",   "libwayland", "libpulse", "libasound",
                                        "libGL",    "libEGL",  "libGLX",   "_dri.so",    "libLLVM",  "libdbus",
                                        "libdrm",   "libgbm",  "libtessavo_window"};
// Libraries that only a typeface import needs: the typeface module and FreeType with what it
// brings (the program itself links the font library without FreeType).
const char* const kTypefaceLibraries[] = {"libfreetype", "libtessavo_typeface", "libbrotli", "libharfbuzz"};

std::string numbers(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::to_string(1000 + i) + "\n";
    return s;
}

TEST(Libraries, SubcommandsAndHeadlessPlayLoadNothingOfTheWindowOrTypefaces) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {"factor", {"factor"}, numbers(100000)},
        {"headless play", {"play", "--headless", "--autopilot", "--frames", "3000", "--trace", "-"}, ""},
        {"color", {"color", "rgb", "hsl"}, [] {
             std::string s;
             for (int i = 0; i < 40000; ++i) s += "0." + std::to_string(i % 10) + " 0.5 0.25\n";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        const Seen seen = runblocked(c.args, c.input);
        ASSERT_FALSE(seen.maps.empty()) << c.name << " never filled its output pipe (status " << seen.status << ")";
        EXPECT_NE(seen.maps.find("libc.so"), std::string::npos) << c.name << ": maps not read";
        for (const char* lib : kWindowLibraries)
            EXPECT_EQ(seen.maps.find(lib), std::string::npos) << c.name << " loaded " << lib;
        for (const char* lib : kTypefaceLibraries)
            EXPECT_EQ(seen.maps.find(lib), std::string::npos) << c.name << " loaded " << lib;
        EXPECT_EQ(seen.status, 0) << c.name;
        EXPECT_GT(seen.bytes, 65536u) << c.name;
    }
}

}  // namespace
