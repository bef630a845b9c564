// `tessavo color` driven as a program: its output against the conversions it fronts.
#include <pixel/color.h>

#include <gtest/gtest.h>

#include "process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ColorRun = testing_process::Result;

ColorRun runcolor(const std::vector<std::string>& args, const std::string& input = "") {
    return testing_process::tessavo("color", args, input);
}

template <class Array>
std::string formatted(const Array& c) {
    std::string out;
    char buffer[32];
    for (std::size_t i = 0; i < c.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(c[i]));
        out += (i ? " " : "") + std::string(buffer);
    }
    return out + "\n";
}

}  // namespace

TEST(ColorCli, ConvertsAsTheLibraryDoes) {
    using namespace pixel;
    const Color c{0.25f, 0.5f, 0.875f};
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"rgb", "hsl", "1", "0", "0.5"}, "0.916666687 1 0.5\n"},
        {{"rgb", "rgb", "0.1", "0.2", "0.3"}, formatted(Color{0.1f, 0.2f, 0.3f})},
        {{"rgb", "lab", "0.25", "0.5", "0.875"}, formatted(rgbtolab(c))},
        {{"RGB", "xyz", "0.25", "0.5", "0.875"}, formatted(rgbtoxyz(c))},
        {{"rgb", "cmyk", "0.25", "0.5", "0.875"}, formatted(rgbtocmyk(c))},
        {{"rgb", "yuv", "0", "0", "0"}, "-1 0 0\n"},
        {{"cmyk", "rgb", "0", "0", "0", "1"}, "0 0 0\n"},
        {{"hsv", "rgb", "-0.5", "1", "1"}, "0 0 0\n"},
        {{"hcy", "rgb", "0.916666687", "1", "0.355"}, formatted(hcytorgb({0.916666687f, 1, 0.355f}))},
        // Neither side rgb: through rgb.
        {{"hsl", "yiq", "0.3", "0.6", "0.4"}, formatted(rgbtoyiq(hsltorgb({0.3f, 0.6f, 0.4f})))},
        {{"xyz", "lab", "0.5", "0.4", "0.3"}, formatted(rgbtolab(xyztorgb({0.5f, 0.4f, 0.3f})))},
        {{"cmyk", "hsv", "0.1", "0.2", "0.3", "0.4"}, formatted(rgbtohsv(cmyktorgb({0.1f, 0.2f, 0.3f, 0.4f})))},
        {{"lab", "lab", "50", "20", "-30"}, formatted(rgbtolab(labtorgb({50, 20, -30})))},
        {{"rgb", "hsl", "1e0", "0", ".5"}, "0.916666687 1 0.5\n"},
    };
    for (const auto& k : cases) {
        const auto r = runcolor(k.args);
        EXPECT_EQ(r.status, 0) << k.args[0] << " " << k.args[1] << ": " << r.err;
        EXPECT_EQ(r.out, k.expected) << k.args[0] << " " << k.args[1];
    }
}

TEST(ColorCli, ReadsOneColourPerLineWithoutComponents) {
    const auto r = runcolor({"rgb", "hsv"}, "1 0 0\n\n0 0 1\r\n0.5, 0.5, 0.5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 1 1\n0.666666687 1 1\n0 0 0.5\n");
    const auto bad = runcolor({"cmyk", "rgb"}, "0 0 0 1\n0 0 0\n0 0 0 0\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "0 0 0\n");
    EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("4 components"), std::string::npos) << bad.err;
}

TEST(ColorCli, UsageErrorsExitTwoAndNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string errpart;
    } cases[] = {
        {{"rgb", "hsx", "1", "0", "0"}, "hsx"},
        {{"rbg", "hsl", "1", "0", "0"}, "rbg"},
        {{"rgb", "hsl", "1", "0"}, "3 components"},
        {{"cmyk", "rgb", "1", "0", "0"}, "4 components"},
        {{"rgb", "hsl", "1", "zero", "0"}, "zero"},
        {{"rgb"}, "TO"},
    };
    for (const auto& k : cases) {
        const auto r = runcolor(k.args);
        EXPECT_EQ(r.status, 2) << k.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(k.errpart), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}
