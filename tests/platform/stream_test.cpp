/*
 * Runs the stream, text and error helpers of the platform library on memory streams, registered
 * resources and temporary files. A memory stream has one position for writing and reading, so a
 * test seeks back to 0 before it reads what it wrote. Failed reads and writes raise a RuntimeError
 * with a fixed text, while a name that cannot be opened gives a null stream, and the tests keep
 * the two apart. File tests remove what they create.
 */
#include <platform/error.h>
#include <platform/stream.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using platform::MemoryStream;
using platform::RuntimeError;

namespace {

// Runs f and hands back the text of the RuntimeError it raised, or an empty string if it returned
// normally. Other exception types pass through and fail the test.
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
    // One byte for 0x1FF, low byte first for 0x2345, four bytes for -2, then the string at one
    // byte per UTF-16 unit with no length or terminator: U+0141 keeps its low byte 0x41.
    EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{0xFF, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0x41}));
    s.seek(0);
    EXPECT_EQ(s.readbyte(), 255);
    EXPECT_EQ(s.readshort(), 0x2345);
    EXPECT_EQ(s.readint(), -2);
    EXPECT_EQ(s.readshort(), 0x4141);
}

TEST(Stream, ShortValuesReadUnsignedAndIntsSigned) {
    MemoryStream s({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
    // FF FF is 65535 as a short; the int bytes 00 00 00 80 make 0x80000000, the smallest negative
    // value.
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
    // The name is registered without the incbin:: prefix that openread is given below.
    platform::registerresource("test/data.bin", bytes);
    auto s = platform::openread("incbin::test/data.bin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->readbyte(), 7);
    EXPECT_EQ(s->readshort(), 0x0908);
    EXPECT_EQ(errorof([&] { s->readbyte(); }), "Error reading from stream");
    EXPECT_EQ(platform::openread("incbin::test/missing.bin"), nullptr);
    EXPECT_EQ(platform::openread("/nonexistent/folder/file"), nullptr);
    EXPECT_EQ(platform::openread(""), nullptr);
    EXPECT_EQ(platform::openwrite("incbin::test/data.bin"), nullptr);
    EXPECT_EQ(platform::openwrite("/nonexistent/folder/file"), nullptr);
}

TEST(Stream, FilesRoundTrip) {
    auto path = (std::filesystem::temp_directory_path() / "tessavo_stream_test.bin").string();
    {
        auto w = platform::openwrite(path);
        ASSERT_NE(w, nullptr);
        w->writeint(123456789);
        w->close();
        EXPECT_EQ(errorof([&] { w->writebyte(1); }), "Error writing to stream");
    }
    auto r = platform::openread(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->readint(), 123456789);
    EXPECT_EQ(errorof([&] { r->readbyte(); }), "Error reading from stream");
    std::remove(path.c_str());
}

TEST(Stream, AtomicWriteLeavesNoPartialFileOnFailure) {
    auto dir = std::filesystem::temp_directory_path() / "tessavo_atomic_test";
    std::filesystem::create_directories(dir);
    auto path = (dir / "out.bin").string();
    std::vector<std::uint8_t> bytes{1, 2, 3};
    platform::writefileatomic(path, bytes);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    EXPECT_THROW(platform::writefileatomic((dir / "missing" / "x.bin").string(), bytes), RuntimeError);
    // A missing parent folder raises the error and is not created along the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

TEST(Text, DecimalAndPathHelpers) {
    EXPECT_EQ(platform::decimal(0), u"0");
    EXPECT_EQ(platform::decimal(-2147483648LL), u"-2147483648");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"fonts/big.ift", "fonts/big"}, {"fonts.old/big", "fonts.old/big"},
                 {"a\\b.c\\d.ift", "a/b.c/d"}, {"noext", "noext"}, {".hidden", ""}, {"x.tar.gz", "x.tar"}};
    // Just a dot after the last slash counts, and the last such dot, so fonts.old/big stays whole
    // and x.tar.gz loses .gz; backslashes come out as slashes.
    for (const auto& c : cases) EXPECT_EQ(platform::stripextension(c.in), c.out) << c.in;
    // The four-byte character lies above U+FFFF and needs a surrogate pair in UTF-16, so the round
    // trip checks that pairs are joined again.
    EXPECT_EQ(platform::toutf8(platform::fromutf8("A\xC5\x81 \xF0\x9F\x98\x80")), "A\xC5\x81 \xF0\x9F\x98\x80");
    EXPECT_EQ(platform::fromutf8("\xC5\x81"), u"\u0141");
}

TEST(Errors, AnUncaughtRuntimeErrorPrintsItsMessageWithoutALineBreakAndExits255) {
    testing::internal::CaptureStderr();
    int status = platform::runguarded([](void*) -> int { throw RuntimeError("Failed to read font"); }, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to read font");
    EXPECT_EQ(status, 255);
    EXPECT_EQ(platform::runguarded([](void*) { return 7; }, nullptr), 7);
}
