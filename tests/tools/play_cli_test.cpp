// tessavo play, run as a program.
#include <png/codec.h>
#include <platform/stream.h>

#include <gtest/gtest.h>

#include "process.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Outcome = testing_process::Result;
using testing_process::readfile;

class PlayCli : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("tessavo_play_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
    write("bad.txt", "1 10 10\n# fine so far\n3 10 10 sideways\n");
    write("backwards.txt", "5 1 1\n4 1 1\n");
    struct Case {
        std::string args, mentions;
    } cases[] = {
        {"--headless --script '" + (dir / "bad.txt").string() + "'", "bad.txt:3:"},
        {"--headless --script '" + (dir / "backwards.txt").string() + "'", "backwards.txt:2:"},
        {"--headless --script '" + (dir / "missing.txt").string() + "'", "missing.txt"},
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
    auto in = platform::openread(shot.string());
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
