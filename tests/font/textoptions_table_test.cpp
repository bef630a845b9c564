// The text options as the font library reads them, from the table of option cases every
// front end shares (tests/cases/options.tsv): alignment names and code pages.
#include <font/font.h>
#include <io/error.h>

#include <gtest/gtest.h>

#include "cases/optioncases.h"

namespace {

TEST(TextOptions, TheSharedTable) {
    int checked = 0;
    for (const auto& c : optioncases::load()) {
        if (c.kind != "align" && c.kind != "encoding") continue;
        const std::string where = "line " + std::to_string(c.line) + ": " + c.kind + " \"" + c.text + "\"";
        ++checked;
        try {
            const font::TextOptions o = c.kind == "align" ? font::maketextoptions(c.text, 0, 0, 0, false, "")
                                                          : font::maketextoptions("left", 0, 0, 0, false, c.text);
            EXPECT_TRUE(c.ok) << where << " was accepted";
            if (c.kind == "align") {
                EXPECT_EQ(font::alignname(static_cast<font::Align>(o.align)), c.result) << where;
            } else {
                ASSERT_TRUE(o.encoding) << where;
                EXPECT_EQ(*o.encoding, c.result) << where;
            }
        } catch (const io::RuntimeError& e) {
            EXPECT_FALSE(c.ok) << where << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), c.result) << where;
        }
    }
    EXPECT_GE(checked, 8);
}

}  // namespace
