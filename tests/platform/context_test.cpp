// Random sources owned by their users (the program's own sequence: tests/current).
#include <platform/clock.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the source by reference, so each call moves the caller's sequence on by n values and the
// next call continues from there.
std::vector<double> draws(platform::Random& r, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(r.range(-1.0, 1.0));
    return out;
}

TEST(Random, EachSourceHasItsOwnSequenceFromTheSameStart) {
    platform::Random a, b;
    const auto first = draws(a, 20);
    // Rules out a source that repeats one constant, which would satisfy the equality checks below.
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(draws(b, 20), first) << "a new source starts where every source starts";
    EXPECT_NE(draws(a, 20), first) << "a source continues its own sequence";
    a.reset();
    EXPECT_EQ(draws(a, 20), first);
    for (double v : first) {
        EXPECT_GE(v, -1.0);
        EXPECT_LT(v, 1.0);
    }
}

}  // namespace
