// Reading hostile data within a budget: image sizes at and past each limit, decompression
// bombs, oversized chunks and fonts whose embedded images or metrics are out of bounds.
// Memory is checked through the codec's own count of what libpng and zlib held, which
// works the same under the sanitizers.
#include <font/build.h>
#include <font/font.h>
#include <font/init.h>
#include <font/png.h>
#include <platform/error.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostile_png.h"

namespace {

using hostile::Bytes;
using platform::MemoryStream;

// Everything these cases make libpng and zlib hold stays far below the hard cap.
constexpr std::size_t kSmallWorkingSet = 1u << 20;

// What a read is expected to do: decode (an image of the given size), give none, or raise
// an error whose message holds `message`.
struct Outcome {
    enum Kind { Image, None, Raises } kind;
    int width = 0, height = 0;
    std::string message;
};
Outcome image(int w, int h) { return {Outcome::Image, w, h, {}}; }
Outcome none() { return {Outcome::None, 0, 0, {}}; }
Outcome raises(std::string message) { return {Outcome::Raises, 0, 0, std::move(message)}; }

struct PngCase {
    const char* what;
    std::function<Bytes()> make;
    font::PngLimits limits;
    Outcome outcome;
};

TEST(ReadBudget, HostileDatastreamsAreRefusedCleanlyAndCheaply) {
    const font::PngLimits standard{};
    const font::PngLimits thousand{font::kMaxPngSide, 1000, "test image"};
    const PngCase cases[] = {
        {"pixels at a small budget", [] { return hostile::blank(40, 25); }, thousand, image(40, 25)},
        {"one row past a small budget", [] { return hostile::blank(40, 26); }, thousand,
         raises("test image of 40 x 26 pixels (1,040) exceeds the limit of 1,000 pixels")},
        {"side at the limit", [] { return hostile::blank(16384, 1); }, standard, image(16384, 1)},
        {"width past the limit", [] { return hostile::blank(16385, 1); }, standard,
         raises("PNG image of 16385 x 1 pixels exceeds the limit of 16,384 pixels a side")},
        {"height past the limit", [] { return hostile::headeronly(1, 20000); }, standard,
         raises("PNG image of 1 x 20000 pixels exceeds the limit of 16,384 pixels a side")},
        {"largest side the format allows", [] { return hostile::headeronly(0x7FFFFFFF, 1); }, standard,
         raises("of 2147483647 x 1 pixels exceeds the limit of 16,384 pixels a side")},
        {"bomb: 16384 x 16384 at 1 bit", [] { return hostile::blank(16384, 16384); }, standard,
         raises("PNG image of 16384 x 16384 pixels (268,435,456) exceeds the limit of 67,108,864 pixels")},
        {"zero budget", [] { return hostile::blank(1, 1); }, font::PngLimits{font::kMaxPngSide, 0, "x"},
         raises("x of 1 x 1 pixels (1) exceeds the limit of 0 pixels")},
        {"ancillary chunk claiming 0x7fffffff bytes", [] { return hostile::withchunk("tEXt", {'a', 0, 'b'}, 0x7FFFFFFF); },
         standard, raises("PNG chunk tEXt of 2,147,483,647 bytes exceeds the limit of 4,194,304 bytes")},
        {"unknown chunk claiming 0x7fffffff bytes", [] { return hostile::withchunk("quUx", {1, 2}, 0x7FFFFFFF); },
         standard, raises("PNG chunk quUx of 2,147,483,647 bytes")},
        {"chunk one byte past the cap", [] { return hostile::withchunk("quUx", Bytes(font::kMaxPngChunkBytes + 1)); },
         standard, raises("PNG chunk quUx of 4,194,305 bytes exceeds the limit of 4,194,304 bytes")},
        {"chunk at the cap is skipped", [] { return hostile::withchunk("quUx", Bytes(font::kMaxPngChunkBytes)); },
         standard, image(1, 1)},
        {"zTXt bomb is never inflated", [] { return hostile::withchunk("zTXt", hostile::ztxt(std::uint64_t{1} << 26)); },
         standard, image(1, 1)},
        {"image data continuing 64 MiB past the image", [] { return hostile::trailingbomb(std::uint64_t{1} << 26); },
         standard, image(1, 1)},
        {"IDAT claiming 0x7fffffff bytes", [] {
             Bytes png = hostile::signature();
             hostile::chunk(png, "IHDR", hostile::ihdr(4, 4, 8, 0));
             hostile::chunk(png, "IDAT", hostile::zeros(4), 0x7FFFFFFF);
             return png;
         },
         standard, raises(platform::kReadError)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream s(c.make());
        switch (c.outcome.kind) {
            case Outcome::Image: {
                auto p = font::readpng(&s, c.limits);
                ASSERT_TRUE(p);
                EXPECT_EQ(p->width(), c.outcome.width);
                EXPECT_EQ(p->height(), c.outcome.height);
                EXPECT_EQ(p->getargb(p->width() - 1, p->height() - 1) & 0xFFFFFFu, 0u);
                EXPECT_EQ(s.position(), s.bytes().size());  // read through IEND
                break;
            }
            case Outcome::None: EXPECT_EQ(font::readpng(&s, c.limits), nullptr); break;
            case Outcome::Raises:
                try {
                    font::readpng(&s, c.limits);
                    ADD_FAILURE() << "no error raised";
                } catch (const platform::RuntimeError& e) {
                    EXPECT_NE(std::string(e.what()).find(c.outcome.message), std::string::npos) << e.what();
                }
                break;
        }
        EXPECT_LT(font::pngworkingpeak(), kSmallWorkingSet);
    }
}

TEST(ReadBudget, LimitErrorsAreTheirOwnKindAndLeaveTheCodecUsable) {
    struct Case {
        Bytes png;
        bool pixelbudget;
    };
    const Case cases[] = {{hostile::blank(16384, 16384), true},
                          {hostile::headeronly(16385, 1), false},
                          {hostile::withchunk("tEXt", {}, 0x7FFFFFFF), false}};
    for (const auto& c : cases) {
        MemoryStream s(c.png);
        try {
            font::readpng(&s);
            ADD_FAILURE() << "no error raised";
        } catch (const font::PngLimitError& e) {
            EXPECT_EQ(e.pixelbudget(), c.pixelbudget) << e.what();
        }
    }
    MemoryStream fine(hostile::blank(3, 2, 8, 2));
    auto p = font::readpng(&fine);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format(), platform::PixelFormat::RGB24);
}

TEST(ReadBudget, IntArrayBudgetIsCheckedBeforeDecoding) {
    // 17 x 16 entries against a budget of 256: refused from the header, whatever follows.
    Bytes big = hostile::widthtable(17, 16, 5);
    big.resize(big.size() - 30);  // even cut short, the header alone decides
    MemoryStream s(big);
    try {
        font::readintspng(&s, font::PngLimits{font::kMaxPngSide, 256, "width table"});
        ADD_FAILURE() << "no error raised";
    } catch (const font::PngLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("width table of 17 x 16 pixels (272)"), std::string::npos) << e.what();
    }
    MemoryStream ok(hostile::widthtable(16, 16, 5));
    const auto ints = font::readintspng(&ok, font::PngLimits{font::kMaxPngSide, 256, "width table"});
    ASSERT_EQ(ints.size(), 256u);
    EXPECT_EQ(ints[255], 5);
}

// --- fonts ---

struct FontCase {
    const char* what;
    std::function<Bytes()> make;
    const char* message;  // nullptr: the font reads
};

TEST(ReadBudget, HostileFontsAreRefusedInEverySlot) {
    const Bytes table = hostile::widthtable(16, 16, 4);
    const FontCase cases[] = {
        {"sheet at the budget (2048 x 2048)", [&] { return hostile::ift(hostile::sheet(128, 128), table); }, nullptr},
        {"sheet one column of cells past the budget",
         [&] { return hostile::ift(hostile::blank(2049, 2048, 8, 6), table); },
         "glyph sheet of 2049 x 2048 pixels (4,196,352) exceeds the limit of 4,194,304 pixels"},
        {"bomb in the glyph sheet slot", [&] { return hostile::ift(hostile::blank(16384, 16384), table); },
         "glyph sheet of 16384 x 16384 pixels"},
        {"oversized chunk in the glyph sheet slot",
         [&] { return hostile::ift(hostile::withchunk("iTXt", {}, 0x7FFFFFFF), table); }, "PNG chunk iTXt"},
        {"bomb in the width table slot",
         [&] { return hostile::ift(hostile::sheet(1, 1), hostile::blank(16384, 16384)); },
         "width table of 16384 x 16384 pixels (268,435,456) exceeds the limit of 256 pixels"},
        {"width table one row too many",
         [&] { return hostile::ift(hostile::sheet(1, 1), hostile::widthtable(16, 17, 4)); },
         "width table of 16 x 17 pixels (272) exceeds the limit of 256 pixels"},
        {"width table of 255 entries", [&] { return hostile::ift(hostile::sheet(1, 1), hostile::widthtable(17, 15, 4)); },
         "Failed to read font"},
        {"oversized chunk in the width table slot",
         [&] { return hostile::ift(hostile::sheet(1, 1), hostile::withchunk("zzzz", {}, 0x7FFFFFFF)); },
         "PNG chunk zzzz of 2,147,483,647 bytes"},
    };
    font::init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream s(c.make());
        if (!c.message) {
            auto f = font::Font::Read(s);
            ASSERT_TRUE(f->image);
            EXPECT_EQ(f->image->cellwidth(), 128);
            EXPECT_EQ(f->charw[200], 4);
            continue;
        }
        try {
            font::Font::Read(s);
            ADD_FAILURE() << "no error raised";
        } catch (const platform::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(font::pngworkingpeak(), kSmallWorkingSet);
    }
}

TEST(ReadBudget, OverflowingWidthsAndHeightsReadButMeasureWithoutWrapping) {
    // Widths of 2^30 + 1 and a charh of 2^30 are data, not sizes: the font reads, and its
    // measurements saturate instead of wrapping to small or negative values.
    font::init();
    MemoryStream s(hostile::ift(hostile::sheet(1, 1), hostile::widthtable(16, 16, (1u << 30) + 1), 1 << 30, 1, 0, 0));
    auto f = font::Font::Read(s);
    EXPECT_EQ(f->charw['A'], (1 << 30) + 1);
    const geom::Vector one = f->Size(u"A", std::nullopt);
    EXPECT_EQ(one.x, (1 << 30) + 1);
    EXPECT_EQ(one.y, 1 << 30);
    const geom::Vector two = f->Size(u"AB", std::nullopt);
    EXPECT_EQ(two.x, INT32_MAX);
}

// --- building fonts that read back ---

TEST(BuildLimits, FontsThatWouldMeasureNegativeOrNotReadBackAreRefused) {
    struct Case {
        const char* what;
        std::function<void(font::Font&)> change;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"as built", [](font::Font&) {}, nullptr},
        {"vspacing equal to charh", [](font::Font& f) { f.vspacing = 7; }, nullptr},
        {"vspacing of minus charh", [](font::Font& f) { f.vspacing = -7; }, nullptr},
        {"vspacing above charh", [](font::Font& f) { f.vspacing = 8; }, "vspacing 8 would make text measure negative"},
        {"vspacing -99999", [](font::Font& f) { f.vspacing = -99999; }, "vspacing -99999"},
        {"negative charh", [](font::Font& f) { f.charh = -1; f.vspacing = 0; }, "charh -1 is negative"},
        {"hspacing at the limit", [](font::Font& f) { f.hspacing = -65535; }, nullptr},
        {"hspacing past the limit", [](font::Font& f) { f.hspacing = 65536; }, "hspacing 65536 is outside"},
        {"overflowing width", [](font::Font& f) { f.charw[65] = (1 << 30) + 1; }, "the width of glyph 65"},
        {"negative width", [](font::Font& f) { f.charw[0] = -1; }, "the width of glyph 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string source = "cell 8 7\nglyph A\n";
        for (int i = 0; i < 7; ++i) source += "XXXXXXXX\n";
        auto f = font::buildfromgrid(source);
        c.change(*f);
        if (!c.message) {
            EXPECT_NO_THROW(font::checkreadable(*f));
            continue;
        }
        try {
            font::checkreadable(*f);
            ADD_FAILURE() << "accepted";
        } catch (const platform::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(BuildLimits, CellsTooLargeForAReadableSheetAreRefusedByBothBuilders) {
    // 128 x 128 cells make a 2048 x 2048 sheet, the glyph sheet budget; 129 x 128 do not.
    EXPECT_NO_THROW(font::buildfromgrid("cell 128 128\n"));
    try {
        font::buildfromgrid("name x\ncell 129 128\n");
        ADD_FAILURE() << "accepted";
    } catch (const platform::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2: cells of 129 x 128 pixels make a glyph sheet over the limit"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(font::buildfromgrid("cell 1024 1024\n"), platform::RuntimeError);
    EXPECT_THROW(font::buildfromgrid("cell 8 7\nvspacing 8\n"), platform::RuntimeError);
    EXPECT_THROW(font::buildfromgrid("cell 8 7\ncharh -3\n"), platform::RuntimeError);

    EXPECT_NO_THROW(font::buildfromsheet(platform::Pixmap(2048, 2048)));
    EXPECT_THROW(font::buildfromsheet(platform::Pixmap(2048, 2064)), platform::RuntimeError);
    EXPECT_THROW(font::buildfromsheet(platform::Pixmap(16400, 16)), platform::RuntimeError);
}

}  // namespace
