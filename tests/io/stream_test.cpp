#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <io/text.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using io::MemoryStream;
using io::RuntimeError;

namespace {

std::string errorof(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Stream, WritesLittleEndianAndReadsBackExactly) {
    MemoryStream s;
    s.writebyte(0x1FF);  // low 8 bits only
    s.writeshort(0x12345);
    s.writeint(-2);
    s.writestring(u"A\u0141");
    EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{0xFF, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0x41}));
    s.seek(0);
    EXPECT_EQ(s.readbyte(), 255);
    EXPECT_EQ(s.readshort(), 0x2345);
    EXPECT_EQ(s.readint(), -2);
    EXPECT_EQ(s.readshort(), 0x4141);
}

TEST(Stream, ShortValuesReadUnsignedAndIntsSigned) {
    MemoryStream s({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
    EXPECT_EQ(s.readshort(), 65535);
    EXPECT_EQ(s.readint(), INT32_MIN);
}

TEST(Stream, ReadingPastTheEndRaisesTheReadError) {
    MemoryStream s({1, 2, 3});
    EXPECT_EQ(errorof([&] { s.readint(); }), "Error reading from stream");
    MemoryStream empty;
    EXPECT_EQ(errorof([&] { empty.readbyte(); }), "Error reading from stream");
    MemoryStream closed({1, 2});
    closed.close();
    EXPECT_EQ(errorof([&] { closed.readbyte(); }), "Error reading from stream");
}

TEST(Stream, RefusedWritesRaiseTheWriteError) {
    static const std::uint8_t bytes[] = {1, 2};
    auto view = MemoryStream::view(bytes);
    EXPECT_EQ(errorof([&] { view->writebyte(1); }), "Error writing to stream");
    MemoryStream closed;
    closed.close();
    EXPECT_EQ(errorof([&] { closed.writeint(1); }), "Error writing to stream");
}

TEST(Stream, IncbinResourcesOpenByNameAndUnknownUrlsGiveNone) {
    static const std::uint8_t bytes[] = {7, 8, 9};
    io::registerresource("test/data.bin", bytes);
    auto s = io::openread("incbin::test/data.bin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->readbyte(), 7);
    EXPECT_EQ(s->readshort(), 0x0908);
    EXPECT_EQ(errorof([&] { s->readbyte(); }), "Error reading from stream");
    EXPECT_EQ(io::openread("incbin::test/missing.bin"), nullptr);
    EXPECT_EQ(io::openread("/nonexistent/folder/file"), nullptr);
    EXPECT_EQ(io::openread(""), nullptr);
    EXPECT_EQ(io::openwrite("incbin::test/data.bin"), nullptr);
    EXPECT_EQ(io::openwrite("/nonexistent/folder/file"), nullptr);
}

TEST(Stream, FilesRoundTrip) {
    auto path = (std::filesystem::temp_directory_path() / ("tessavo_stream_test_" + std::to_string(getpid()) + ".bin")).string();
    {
        auto w = io::openwrite(path);
        ASSERT_NE(w, nullptr);
        w->writeint(123456789);
        w->close();
        EXPECT_EQ(errorof([&] { w->writebyte(1); }), "Error writing to stream");
    }
    auto r = io::openread(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->readint(), 123456789);
    EXPECT_EQ(errorof([&] { r->readbyte(); }), "Error reading from stream");
    std::remove(path.c_str());
}

TEST(Stream, AtomicWriteLeavesNoPartialFileOnFailure) {
    auto dir = std::filesystem::temp_directory_path() / ("tessavo_atomic_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "out.bin").string();
    std::vector<std::uint8_t> bytes{1, 2, 3};
    io::writefileatomic(path, bytes);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    EXPECT_THROW(io::writefileatomic((dir / "missing" / "x.bin").string(), bytes), RuntimeError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::span<const std::uint8_t> bytesof(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

fs::path freshfolder(const std::string& name) {
    auto dir = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Every entry of a folder, hidden temporary files included.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Output, WhatEachKindOfPathBecomes) {
    const fs::path dir = freshfolder("tessavo_output_kinds");
    std::ofstream(dir / "old.txt") << "old contents";
    fs::permissions(dir / "old.txt", fs::perms(0640));
    std::ofstream(dir / "target.txt") << "target before";
    fs::create_symlink("target.txt", dir / "link.txt");
    fs::create_symlink(dir / "nothing-yet.txt", dir / "dangling.txt");
    fs::create_directory(dir / "folder");

    struct Case {
        std::string given;        // the output path, in dir
        std::string written;      // where the bytes must land
        bool islink;              // the given path must still be a symlink afterwards
    } cases[] = {
        {"new.txt", "new.txt", false},
        {"old.txt", "old.txt", false},
        {"link.txt", "target.txt", true},
        {"dangling.txt", "nothing-yet.txt", true},
    };
    for (const auto& c : cases) {
        const std::string text = "written through " + c.given;
        io::writefileatomic((dir / c.given).string(), bytesof(text));
        EXPECT_EQ(slurp(dir / c.written), text) << c.given;
        EXPECT_EQ(fs::is_symlink(dir / c.given), c.islink) << c.given;
    }
    // A replaced file keeps its permission bits.
    EXPECT_EQ(fs::status(dir / "old.txt").permissions() & fs::perms::all, fs::perms(0640));

    // A directory is refused and stays as it was.
    const std::string message = errorof([&] { io::writefileatomic((dir / "folder").string(), bytesof("x")); });
    EXPECT_EQ(message, "cannot write " + (dir / "folder").string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));

    // No temporary file stays behind after any of this.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"dangling.txt", "folder", "link.txt", "new.txt",
                                                     "nothing-yet.txt", "old.txt", "target.txt"}));
    fs::remove_all(dir);
}

TEST(Output, DevicesAndFifosAreWrittenInPlace) {
    if (access("/dev/full", W_OK) == 0) {
        const std::string message = errorof([] { io::writefileatomic("/dev/full", bytesof("some bytes")); });
        EXPECT_EQ(message, "cannot write /dev/full: No space left on device");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    io::writefileatomic("/dev/null", bytesof("discarded"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path dir = freshfolder("tessavo_output_fifo");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(fifo); });
    const std::string big(200000, 'q');  // larger than the writer's buffer
    io::writefileatomic(fifo.string(), bytesof(big));
    reader.join();
    EXPECT_EQ(received, big);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"pipe"});
    fs::remove_all(dir);
}

TEST(Output, AnUncommittedOutputLeavesNothing) {
    const fs::path dir = freshfolder("tessavo_output_uncommitted");
    std::ofstream(dir / "kept.txt") << "as before";
    {
        io::OutputFile out((dir / "kept.txt").string());
        out.write("half a file");
        out.flush();
        EXPECT_EQ(entries(dir).size(), 2u);  // the temporary file exists meanwhile
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(slurp(dir / "kept.txt"), "as before");
    fs::remove_all(dir);
}

TEST(Output, SeveralFilesAreWrittenAllOrNothing) {
    const fs::path dir = freshfolder("tessavo_output_set");
    const std::string a = (dir / "a.png").string(), b = (dir / "a.dat").string();
    io::writefiles({{a, bytesof("first")}, {b, bytesof("second")}});
    EXPECT_EQ(slurp(a), "first");
    EXPECT_EQ(slurp(b), "second");

    // The second path cannot be written: the first keeps its old contents.
    fs::remove(b);
    fs::create_directory(b);
    EXPECT_NE(errorof([&] { io::writefiles({{a, bytesof("new first")}, {b, bytesof("new second")}}); })
                  .find("a.dat: Is a directory"),
              std::string::npos);
    EXPECT_EQ(slurp(a), "first");

    // A new first file is taken away again when the second fails.
    const std::string c = (dir / "c.png").string();
    EXPECT_THROW(io::writefiles({{c, bytesof("x")}, {b, bytesof("y")}}), RuntimeError);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.png"}));
    fs::remove_all(dir);
}

TEST(Output, TemporaryPathsGoAwayWithTheirHolder) {
    const fs::path dir = freshfolder("tessavo_temporary");
    {
        io::TemporaryPath folder((dir / "sub").string());
        fs::create_directory(dir / "sub");
        io::TemporaryPath file((dir / "sub" / "f").string());
        std::ofstream(dir / "sub" / "f") << "x";
        io::TemporaryPath kept((dir / "kept").string());
        std::ofstream(dir / "kept") << "y";
        kept.release();
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"kept"});
    fs::remove_all(dir);
}

TEST(Text, PrintableCutsAndEscapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"tab\there", "tab\\there"},
        {"a\nb\r", "a\\nb\\r"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},           // valid UTF-8 stays
        {"bad\xC3(", "bad\\xC3("},                 // a broken sequence does not
        {"\xFF\xFE", "\\xFF\\xFE"},
        {std::string(41, 'x'), std::string(40, 'x') + "..."},
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(io::printable(c.in), c.out) << c.in;
    EXPECT_EQ(io::printable(std::string(1 << 20, '\x01')).size(), 40u * 4 + 3);
    // Text already made printable keeps its backslashes; control bytes are still escaped.
    EXPECT_EQ(io::printable("\"a\\x1B\"\x1b", 40, true), "\"a\\x1B\"\\x1B");
}

TEST(Text, DecimalAndPathHelpers) {
    EXPECT_EQ(io::decimal(0), u"0");
    EXPECT_EQ(io::decimal(-2147483648LL), u"-2147483648");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"fonts/big.ift", "fonts/big"}, {"fonts.old/big", "fonts.old/big"},
                 {"a\\b.c\\d.ift", "a/b.c/d"}, {"noext", "noext"}, {".hidden", ""}, {"x.tar.gz", "x.tar"}};
    for (const auto& c : cases) EXPECT_EQ(io::stripextension(c.in), c.out) << c.in;
    EXPECT_EQ(io::toutf8(io::fromutf8("A\xC5\x81 \xF0\x9F\x98\x80")), "A\xC5\x81 \xF0\x9F\x98\x80");
    EXPECT_EQ(io::fromutf8("\xC5\x81"), u"\u0141");
}

TEST(Errors, AnUncaughtRuntimeErrorPrintsItsMessageWithoutALineBreakAndExits255) {
    testing::internal::CaptureStderr();
    int status = io::runguarded([](void*) -> int { throw RuntimeError("Failed to read font"); }, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to read font");
    EXPECT_EQ(status, 255);
    EXPECT_EQ(io::runguarded([](void*) { return 7; }, nullptr), 7);
}
