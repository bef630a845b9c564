// Text options as front ends give them: one table of good and bad values, checked once in the
// library, with the words every front end shows.
#include <gtest/gtest.h>

#include <font/font.h>
#include <io/error.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "fixtures.h"

namespace {

font::TextSettings settings(const char* align, std::int64_t wrap, std::int64_t maxheight, std::int64_t maxchars,
                            const char* encoding) {
    font::TextSettings s;
    s.align = align;
    s.wrap = wrap;
    s.maxheight = maxheight;
    s.maxchars = maxchars;
    s.encoding = encoding;
    return s;
}

TEST(TextOptions, GoodAndBadValuesInOneTable) {
    struct Case {
        const char* align;
        std::int64_t wrap, maxheight, maxchars;
        const char* encoding;
        const char* field;  // the setting refused; nullptr: accepted
        const char* error;
    };
    const Case cases[] = {
        {"left", 0, 0, 0, "", nullptr, nullptr},
        {"right", 40, 0, 0, "", nullptr, nullptr},
        {"center", 0, 20, -3, "cp437", nullptr, nullptr},
        {"centre", 0, 0, 5, "KOI8-R", nullptr, nullptr},
        {"left", INT_MAX, INT_MAX, INT_MIN, "", nullptr, nullptr},
        {"middle", 0, 0, 0, "", "align", "unknown alignment \"middle\" (left, right or center)"},
        {"Left", 0, 0, 0, "", "align", "unknown alignment \"Left\""},
        {"", 0, 0, 0, "", "align", "unknown alignment \"\""},
        {"left", -1, 0, 0, "", "wrap", "wrap width -1 is negative (0: no wrapping)"},
        {"left", std::int64_t{INT_MAX} + 1, 0, 0, "", "wrap", "wrap width 2147483648 is over 2147483647"},
        {"left", 0, -5, 0, "", "max_height", "height limit -5 is negative (0: none)"},
        {"left", 0, std::int64_t{INT_MAX} + 1, 0, "", "max_height", "height limit 2147483648 is over 2147483647"},
        {"left", 0, 0, std::int64_t{INT_MIN} - 1, "", "max_chars", "character limit -2147483649 is outside the int range"},
        {"left", 0, 0, std::int64_t{INT_MAX} + 1, "", "max_chars", "character limit 2147483648 is outside the int range"},
        {"left", 0, 0, 0, "ebcdic-klingon", "encoding", "unknown encoding \"ebcdic-klingon\""},
        {"left", 0, 0, 0, "utf-8", "encoding", "is not a single-byte code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.align) + " " + std::to_string(c.wrap) + " " + std::to_string(c.maxheight) + " " +
                     std::to_string(c.maxchars) + " " + c.encoding);
        try {
            const font::TextOptions o = font::maketextoptions(settings(c.align, c.wrap, c.maxheight, c.maxchars, c.encoding));
            EXPECT_EQ(c.error, nullptr) << "accepted";
            EXPECT_EQ(o.align, font::parsealign(c.align));
            // Any limit gives a wrap width (0 when only another limit is set): what the lines align within.
            EXPECT_EQ(o.wrapwidth.has_value(), c.wrap != 0 || c.maxheight != 0 || c.maxchars != 0);
            EXPECT_EQ(o.wrapwidth.value_or(0), c.wrap);
            EXPECT_EQ(o.maxheight.value_or(0), c.maxheight);
            EXPECT_EQ(o.maxchars.value_or(0), c.maxchars);
            EXPECT_EQ(o.encoding.has_value(), *c.encoding != 0);
        } catch (const font::TextOptionError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_EQ(e.field(), c.field) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    font::TextSettings words;
    words.words = true;
    EXPECT_EQ(font::maketextoptions(words).wrap, font::Wrap::words);
    EXPECT_EQ(font::maketextoptions(font::TextSettings{}).wrap, font::Wrap::characters);
    EXPECT_STREQ(font::alignname(font::parsealign("centre")), "center");
}

// The named options a front end makes lay a text out exactly as the positional form with the
// same values does (a limits vector whenever any limit is set), alignment included.
TEST(TextOptions, SettingsLayOutAsThePositionalForm) {
    auto f = fonttest::makefont(4, 5, 3);
    const std::u16string text = u"ab cd\nefg hij klm\nn";
    struct Case {
        const char* align;
        int wrap, maxheight, maxchars;
        bool words;
    };
    const Case cases[] = {
        {"left", 0, 0, 0, false},   {"right", 0, 0, 0, false},  {"center", 0, 0, 0, false},
        {"right", 0, 12, 0, false}, {"center", 0, 0, 9, false}, {"right", 0, 0, -2, false},
        {"right", 17, 0, 0, false}, {"center", 17, 0, 0, true}, {"left", 13, 7, 6, true},
        {"right", 30, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.align) + " " + std::to_string(c.wrap) + " " + std::to_string(c.maxheight) + " " +
                     std::to_string(c.maxchars));
        font::TextSettings s = settings(c.align, c.wrap, c.maxheight, c.maxchars, "");
        s.words = c.words;
        const font::TextOptions named = font::maketextoptions(s);
        std::optional<geom::Vector> limits;
        if (c.wrap != 0 || c.maxheight != 0 || c.maxchars != 0) limits = geom::Vector::Create(c.wrap, c.maxheight, c.maxchars);
        const font::TextOptions positional = font::positionaloptions(
            static_cast<int>(font::parsealign(c.align)), limits, c.words ? font::Wrap::words : font::Wrap::characters);
        const font::TextLayout a = font::layouttext(*f, text, named), b = font::layouttext(*f, text, positional);
        EXPECT_EQ(a.size, b.size);
        ASSERT_EQ(a.lines.size(), b.lines.size());
        for (std::size_t i = 0; i < a.lines.size(); ++i) {
            EXPECT_EQ(a.lines[i].t, b.lines[i].t) << "line " << i;
            EXPECT_EQ(a.lines[i].left, b.lines[i].left) << "line " << i;
        }
        EXPECT_EQ(a.glyphx, b.glyphx);
    }
}

// Where the lines align: within the widest line without limits, on the drawing point with a
// wrap width of 0, within a wrap width given; and the positional numbers as Align.
TEST(TextOptions, AlignmentWidthFollowsTheWrapWidth) {
    auto f = fonttest::makefont(4, 5, 3);
    const std::u16string text = u"a\nbbb";
    struct Case {
        font::Align align;
        std::optional<std::int32_t> wrapwidth;
    };
    const Case cases[] = {{font::Align::right, std::nullopt}, {font::Align::right, 0}, {font::Align::right, 50},
                          {font::Align::center, std::nullopt}, {font::Align::center, 0}, {font::Align::center, 50},
                          {font::Align::left, std::nullopt}, {font::Align::left, 0}, {font::Align::left, 50}};
    for (const Case& c : cases) {
        font::TextOptions o;
        o.align = c.align;
        o.wrapwidth = c.wrapwidth;
        const font::TextLayout laid = font::layouttext(*f, text, o);
        ASSERT_EQ(laid.lines.size(), 2u);
        const std::int32_t within = c.wrapwidth.value_or(laid.size.x);
        for (const font::LayoutLine& ln : laid.lines) {
            const std::int32_t want = c.align == font::Align::right    ? within - ln.l
                                      : c.align == font::Align::center ? within / 2 - ln.l / 2
                                                                       : 0;
            EXPECT_EQ(ln.left, want) << font::alignname(c.align) << " " << c.wrapwidth.value_or(-1);
        }
    }
    for (int code : {-1, 0, 1, 2, 3, 1000})
        EXPECT_EQ(static_cast<int>(font::aligncode(code)), code == 1 || code == 2 ? code : 0) << code;
}

TEST(TextOptions, EncodedTextLaysOutInThePagesCodes) {
    auto f = fonttest::makefont(4, 5, 3);
    const font::TextOptions cp437 = font::maketextoptions(settings("left", 0, 0, 0, "cp437"));
    const font::EncodedText t = font::encodetext("é\n☺", cp437);
    EXPECT_EQ(t.codes, (std::u16string{0x82, '\n', 0}));
    EXPECT_EQ(t.missing, 1u);
    // Without an encoding the text's code units are the codes (U+010A breaks a line as before).
    EXPECT_EQ(font::encodetext("\xC4\x8A", font::TextOptions{}).codes, u"\u010A");
    EXPECT_EQ(font::layouttext(*f, t.codes, cp437).lines.size(), 2u);
}

TEST(TextOptions, PictureSizeLimitAndItsWords) {
    EXPECT_EQ(font::parsepicturesize("5x4"), (std::pair<int, int>{5, 4}));
    EXPECT_EQ(font::parsepicturesize("16384X1"), (std::pair<int, int>{16384, 1}));
    for (const char* bad : {"0x5", "5x", "x5", "5*4", "16385x1", "-1x2", "5x4x3", " 5x4", ""}) {
        try {
            font::parsepicturesize(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const io::RuntimeError& e) {
            EXPECT_EQ(std::string(e.what()), "expected WxH with 1..16384 each, not \"" + std::string(bad) + "\"");
        }
    }
    EXPECT_NO_THROW(font::checkpicturesize(16384, 1024));
    try {
        font::checkpicturesize(16384, 1025);
        ADD_FAILURE() << "accepted";
    } catch (const io::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "the picture would be 16384 x 1025 pixels; the limit is 16384 a side and 16777216 pixels");
    }
    EXPECT_THROW(font::checkpicturesize(0, 5), io::RuntimeError);
    EXPECT_THROW(font::checkpicturesize(20000, 1), io::RuntimeError);
}

}  // namespace

// A zoomed picture repeats each pixel as an n x n block; zooms and sizes beyond the limits
// are refused before anything is allocated.
TEST(TextPicture, EnlargeRepeatsEachPixelAndKeepsTheLimits) {
    platform::Pixmap p(3, 2, platform::PixelFormat::RGBA32, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) p.setargb(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 3 + x + 1) * 0x010203u);
    for (int n = 1; n <= font::kMaxZoom; ++n) {
        const platform::Pixmap big = font::enlargepicture(p, n);
        ASSERT_EQ(big.width(), 3 * n);
        ASSERT_EQ(big.height(), 2 * n);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x) ASSERT_EQ(big.getargb(x, y), p.getargb(x / n, y / n)) << n;
    }
    for (int n : {0, -1, font::kMaxZoom + 1}) EXPECT_THROW(font::enlargepicture(p, n), io::RuntimeError) << n;
    platform::Pixmap wide(2000, 1, platform::PixelFormat::RGBA32, 4);
    EXPECT_THROW(font::enlargepicture(wide, 9), io::RuntimeError);  // 18000 a side is over 16384
}

namespace {

// What maketextoptions makes of `s`, as text, so two settings can be compared whole.
std::string made(const font::TextSettings& s) {
    const font::TextOptions o = font::maketextoptions(s);
    const auto opt = [](const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
    return std::string(font::alignname(o.align)) + " " + opt(o.wrapwidth) + " " + opt(o.maxheight) + " " +
           opt(o.maxchars) + " " + (o.wrap == font::Wrap::words ? "words" : "chars") + " " + o.encoding.value_or("-");
}

// Sets row `row` of the table to a value other than its default that maketextoptions accepts.
void setother(const font::TextOptionInfo& row, font::TextSettings& s) {
    switch (row.kind) {
    case font::TextOptionKind::integer: row.setinteger(s, row.integerdefault == row.max ? row.min : row.max); break;
    case font::TextOptionKind::flag: row.setflag(s, !row.flagdefault); break;
    case font::TextOptionKind::choice: {
        const std::string names = row.choices;
        const std::string last = names.substr(names.rfind(' ') + 1);
        row.settext(s, last == row.textdefault ? names.substr(0, names.find(' ')) : last);
        break;
    }
    case font::TextOptionKind::codepage: row.settext(s, "cp437"); break;
    }
}

}  // namespace

// The table front ends make their options from: each row's default is what a TextSettings
// holds untouched, its setter reaches a field of its own (a value other than the default
// changes the options made, and no two rows change the same thing), and a value it refuses is
// reported under the row's name.
TEST(TextOptions, TheTableOfOptionsFollowsTheSettings) {
    const std::string untouched = made(font::TextSettings{});
    std::set<std::string> seen{untouched};
    for (const font::TextOptionInfo& row : font::kTextOptions) {
        SCOPED_TRACE(row.name);
        font::TextSettings s;
        switch (row.kind) {
        case font::TextOptionKind::integer:
            ASSERT_TRUE(row.setinteger);
            EXPECT_LE(row.min, row.integerdefault);
            EXPECT_GE(row.max, row.integerdefault);
            row.setinteger(s, row.integerdefault);
            break;
        case font::TextOptionKind::flag: ASSERT_TRUE(row.setflag); row.setflag(s, row.flagdefault); break;
        case font::TextOptionKind::choice:
            ASSERT_TRUE(row.settext && row.textdefault && row.choices);
            row.settext(s, row.textdefault);
            break;
        case font::TextOptionKind::codepage: ASSERT_TRUE(row.settext); break;  // none by default
        }
        EXPECT_EQ(made(s), untouched) << "the default is not what TextSettings holds";
        font::TextSettings other;
        setother(row, other);
        EXPECT_TRUE(seen.insert(made(other)).second) << "a value other than the default changed nothing of its own";

        font::TextSettings bad;
        switch (row.kind) {
        case font::TextOptionKind::integer:
            row.setinteger(bad, row.min > INT64_MIN ? row.min - 1 : row.max + 1);
            break;
        case font::TextOptionKind::flag: continue;  // nothing to refuse
        case font::TextOptionKind::choice: row.settext(bad, "no such name"); break;
        case font::TextOptionKind::codepage: row.settext(bad, "no-such-code-page"); break;
        }
        try {
            font::maketextoptions(bad);
            ADD_FAILURE() << "a value outside the row was accepted";
        } catch (const font::TextOptionError& e) {
            EXPECT_EQ(e.field(), row.name) << e.what();
        }
    }
    // Every name a choice row offers is one maketextoptions takes.
    for (const font::TextOptionInfo& row : font::kTextOptions) {
        if (row.kind != font::TextOptionKind::choice) continue;
        std::istringstream names(row.choices);
        for (std::string name; names >> name;) {
            font::TextSettings s;
            row.settext(s, name);
            EXPECT_NO_THROW(font::maketextoptions(s)) << row.name << " " << name;
        }
    }
    std::size_t measured = 0;
    for (std::size_t i = 0; i < font::kTextOptions.size(); ++i)
        if (font::kTextOptions[i].measures) {
            EXPECT_EQ(font::kMeasuredTextOptionRows[measured], i);
            ++measured;
        }
    EXPECT_EQ(measured, font::kMeasuredTextOptions);
}
