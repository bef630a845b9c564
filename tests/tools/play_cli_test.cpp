// tessavo play, run as a program.
#include <pngcodec/codec.h>
#include <io/stream.h>

#include <gtest/gtest.h>

#include "process.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Outcome = testing_process::Result;
using testing_process::readfile;

class PlayCli : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("tessavo_play_" + std::to_string(getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome play(const std::string& args) {
        Outcome r;
        const std::string cmd = std::string("'") + TESSAVO_EXE + "' play " + args + " >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
        int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = readfile(dir / "out");
        r.err = readfile(dir / "err");
        return r;
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Files left in the test folder apart from the captured output.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) {
            auto n = e.path().filename().string();
            if (n != "out" && n != "err" && n.find(".txt") == std::string::npos) out.push_back(n);
        }
        return out;
    }
};

TEST_F(PlayCli, HelpListsEveryOption) {
    auto r = play("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--frames", "--script", "--autopilot", "--trace", "--screenshot"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST_F(PlayCli, UsageErrorsExitWithStatus2) {
    struct Case {
        std::string args, mentions;
    } cases[] = {
        {"--headless", "--frames"},
        {"--headless --frames -3", "--frames"},
        {"--headless --frames many", "--frames"},
        {"--headless --frames 5 --bogus", "--bogus"},
    };
    for (const auto& c : cases) {
        auto r = play(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << "\n" << r.err;
    }
}

// A script is input: a bad or hostile one is named with the line and the limit it breaks, in
// one short printable line, and refused with status 1 quickly and in little memory, whatever
// the file or stream holds.
TEST_F(PlayCli, BadAndHostileScriptsAreNamedAndRefused) {
    write("bad.txt", "1 10 10\n# fine so far\n3 10 10 sideways\n");
    write("backwards.txt", "5 1 1\n4 1 1\n");
    write("longline.txt", "1 1 1\n" + std::string(10 << 20, '7') + "\n");
    write("longtoken.txt", "1 1 1 " + std::string(4000, 'A') + "\n");
    write("escape.txt", "1 1 1\n2 \x1b[31mred\x07 1\n");
    write("farframe.txt", "1 1 1\n100000001 1 1\n");
    write("lastframe.txt", "100000000 1 1\n");  // the largest frame is allowed
    write("nul.txt", std::string("1 1 1\n2 1\0 1\n", 13));
    const fs::path sparse = dir / "sparse.txt";
    std::ofstream(sparse).put('1');
    fs::resize_file(sparse, std::uintmax_t{2} << 30);  // 2 GiB, nearly all holes
    fs::create_directory(dir / "folder.txt");
    const std::string quote = "'";
    auto script = [&](const std::string& name) { return "--headless --script '" + (dir / name).string() + quote; };
    struct Case {
        std::string args, mentions;
        std::string input = "";  // a shell command whose output is the script on standard input
    } cases[] = {
        {script("bad.txt"), "bad.txt:3: unknown button \"sideways\""},
        {script("backwards.txt"), "backwards.txt:2:"},
        {script("missing.txt"), "missing.txt: No such file or directory"},
        {script("folder.txt"), "folder.txt: it is a folder"},
        {script("longline.txt"), "longline.txt:2: line longer than the limit of 4,096 bytes"},
        {script("longtoken.txt"), "longtoken.txt:1: unknown button \"" + std::string(40, 'A') + "...\""},
        {script("escape.txt"), "escape.txt:2: X must be a whole number, not \"\\x1B[31mred\\x07\""},
        {script("nul.txt"), "nul.txt:2: X must be a whole number, not \"1\\x00\""},
        {script("farframe.txt"), "farframe.txt:2: frame \"100000001\" is past the limit of 100,000,000 frames"},
        {script("sparse.txt"), "sparse.txt of 2,147,483,648 bytes exceeds the limit of 16,777,216 bytes"},
        {"--headless --frames 5 --script /dev/zero", "/dev/zero:1: line longer than the limit of 4,096 bytes"},
        {"--headless --script /dev/stdin", "/dev/stdin:1048577: more than 1,048,576 commands", "yes '1 5 5'"},
        {"--headless --script /dev/stdin", "script longer than the limit of 16,777,216 bytes",
         "yes '# a comment that never ends'"},
    };
    for (const auto& c : cases) {
        std::string cmd = std::string("'") + TESSAVO_EXE + "' play " + c.args + " >'" + (dir / "out").string() +
                          "' 2>'" + (dir / "err").string() + "'";
        if (!c.input.empty()) cmd = c.input + " | " + cmd;
        const int rc = std::system(cmd.c_str());
        const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        const std::string err = readfile(dir / "err");
        EXPECT_EQ(status, 1) << c.args << "\n" << err;
        EXPECT_NE(err.find("tessavo play: " ), std::string::npos) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << c.args << "\n" << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_LT(err.size(), 400u) << "a long token is cut: " << err.substr(0, 400);
        EXPECT_TRUE(std::none_of(err.begin(), err.end() - 1, [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            << "no raw control byte reaches the terminal: " << err;
        EXPECT_TRUE(readfile(dir / "out").empty());
    }
    // Nothing read whole: every run stayed small (the largest of this test's children).
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine multiply what a run holds; an unbounded
    // read (gigabytes) still shows.
    constexpr long kMaxChildKilobytes = 1024 * 1024;
#else
    constexpr long kMaxChildKilobytes = 200 * 1024;
#endif
    EXPECT_LT(usage.ru_maxrss, kMaxChildKilobytes) << "kilobytes";

    // The largest frame number is allowed.
    auto r = play(script("lastframe.txt") + " --frames 2");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(PlayCli, TraceHasOneObjectPerFrame) {
    auto r = play("--headless --frames 120 --autopilot --trace '" + (dir / "t.jsonl").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(dir / "t.jsonl");
    ASSERT_EQ(l.size(), 120u);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i].rfind("{\"frame\":" + std::to_string(i + 1) + ",", 0), 0u) << l[i];
        for (const char* key : {"\"ms\":", "\"score\":", "\"deaths\":", "\"paused\":", "\"winner\":", "\"entities\":",
                                "\"ball\":{\"x\":", "\"y\":", "\"xv\":", "\"yv\":", "\"hidden\":", "\"paddle\":{\"x\":",
                                "\"realxv\":"})
            ASSERT_NE(l[i].find(key), std::string::npos) << key << " in " << l[i];
    }
    EXPECT_NE(l[59].find("\"ms\":1000,"), std::string::npos) << "60 frames take 1000 ms: " << l[59];
    EXPECT_NE(l[119].find("\"ms\":2000,"), std::string::npos);
    EXPECT_NE(l[0].find("\"entities\":66,"), std::string::npos);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"t.jsonl"}) << "no temporary file left";

    // The same run again writes the same trace; to standard output with "-".
    auto again = play("--headless --frames 120 --autopilot --trace -");
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.out, readfile(dir / "t.jsonl"));
}

TEST_F(PlayCli, HeadlessScriptRunsToItsLastFrame) {
    auto script = write("moves.txt", "1 100 300\n10 100 300 left\n25 100 300 # last\n");
    auto r = play("--headless --script '" + script.string() + "' --trace -");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 25u);
    EXPECT_NE(l[8].find("\"hidden\":1}"), std::string::npos) << l[8];
    EXPECT_NE(l[9].find("\"hidden\":0}"), std::string::npos) << "launched at frame 10: " << l[9];
    // --frames wins over the script's end.
    r = play("--headless --frames 40 --script '" + script.string() + "' --trace -");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 40);
}

TEST_F(PlayCli, ScreenshotIsA512PixelPngOfTheLastFrame) {
    auto shot = dir / "shot.png";
    auto r = play("--headless --frames 3 --screenshot '" + shot.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto in = io::openread(shot.string());
    ASSERT_TRUE(in);
    auto img = pngcodec::readpng(in);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 512);
    EXPECT_EQ(img->height(), 512);
    EXPECT_EQ(img->getargb(0, 32), 0xFFFF0000u);       // top-left brick
    EXPECT_EQ(img->getargb(0, 480), 0xFFFFFFFFu);      // paddle at the left (cursor at 0)
    EXPECT_EQ(img->getargb(300, 300), 0xFF000000u);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"shot.png"});
}

TEST_F(PlayCli, UnwritableOutputsAreNamedAndLeaveNothing) {
    const std::string nowhere = (dir / "no" / "such" / "folder").string();
    auto r = play("--headless --frames 2 --trace '" + nowhere + "/t.jsonl'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(nowhere), std::string::npos) << r.err;
    r = play("--headless --frames 2 --screenshot '" + nowhere + "/s.png'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(nowhere), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
