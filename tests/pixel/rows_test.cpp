// The row conversions against plain per-pixel definitions written here: every conversion of
// the library's table, at every instruction-set level the processor offers, over widths that
// end inside and at the edges of every vector block, at odd byte offsets, separate and in
// place; nothing outside the row touched; and the argument checks.
#include <pixel/rows.h>
#include <pixel/simd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pixel;

namespace {

// Caps the vector paths for one scope.
struct VectorCap {
    explicit VectorCap(VectorLevel level) { capvector(level); }
    ~VectorCap() { capvector(VectorLevel::avx512); }
    VectorCap(const VectorCap&) = delete;
    VectorCap& operator=(const VectorCap&) = delete;
};

std::vector<VectorLevel> levels() {
    std::vector<VectorLevel> out;
    for (int l = 0; l <= static_cast<int>(supportedvector()); ++l) out.push_back(static_cast<VectorLevel>(l));
    return out;
}

std::uint32_t wordat(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// One pixel of each conversion, from its meaning. A conversion added to the library fails
// here until it has its own definition.
std::vector<std::uint8_t> reference(RowConversion c, const std::vector<std::uint8_t>& in, std::size_t n) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) {
        switch (c) {
        case RowConversion::widen:
            out.insert(out.end(), {in[3 * i], in[3 * i + 1], in[3 * i + 2], 255});
            break;
        case RowConversion::narrow:
            out.insert(out.end(), {in[4 * i], in[4 * i + 1], in[4 * i + 2]});
            break;
        case RowConversion::argbtorgba:
        case RowConversion::xrgbtorgba: {
            const std::uint32_t w = wordat(&in[4 * i]);
            const std::uint8_t a = c == RowConversion::xrgbtorgba ? 255 : static_cast<std::uint8_t>(w >> 24);
            out.insert(out.end(), {static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(w), a});
            break;
        }
        case RowConversion::rgbatoargb: {
            const std::uint32_t w = std::uint32_t{in[4 * i + 3]} << 24 | std::uint32_t{in[4 * i]} << 16 |
                                    std::uint32_t{in[4 * i + 1]} << 8 | in[4 * i + 2];
            std::uint8_t b[4];
            std::memcpy(b, &w, 4);
            out.insert(out.end(), b, b + 4);
            break;
        }
        case RowConversion::premultiply:
        case RowConversion::unpremultiply: {
            const int a = in[4 * i + 3];
            for (int k = 0; k < 3; ++k) {
                const int v = in[4 * i + k];
                // premultiplied: v * a / 255 to nearest; straight: v * 255 / a to nearest, at most
                // 255, and the pixel unchanged at alpha 0 and 255.
                const int p = (2 * v * a + 255) / 510;
                const int u = (a == 0 || a == 255) ? v : std::min(255, (2 * v * 255 + a) / (2 * a));
                out.push_back(static_cast<std::uint8_t>(c == RowConversion::premultiply ? p : u));
            }
            out.push_back(static_cast<std::uint8_t>(a));
            break;
        }
        default:
            ADD_FAILURE() << "no definition here for row conversion " << static_cast<int>(c);
            return out;
        }
    }
    return out;
}

// Widths below, at and past each block of the vector forms (4 and 8 pixels, and the widening
// forms' lookahead of 6 and 11), and a few long rows.
const std::size_t kWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 23, 24, 31, 32, 33, 63, 64, 65, 100, 257, 1021};
const std::size_t kOffsets[] = {0, 1, 3};  // byte offsets of the rows: no alignment is assumed
constexpr std::size_t kGuard = 64;          // bytes either side of a row that must stay as they were
constexpr std::uint8_t kFill = 0xA5;

TEST(RowConversions, TableIsConsistent) {
    std::set<std::string_view> names;
    for (const auto& entry : rowconversions()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_EQ(&rowconversioninfo(entry.conversion), &entry) << entry.name;
        EXPECT_TRUE(entry.inbytes == 3 || entry.inbytes == 4) << entry.name;
        EXPECT_TRUE(entry.outbytes == 3 || entry.outbytes == 4) << entry.name;
    }
    EXPECT_FALSE(rowconversions().empty());
}

TEST(RowConversions, SeparateBuffersMatchTheDefinitions) {
    std::mt19937 rng(7);
    for (const auto& entry : rowconversions())
        for (VectorLevel level : levels())
            for (std::size_t n : kWidths)
                for (std::size_t off : kOffsets) {
                    SCOPED_TRACE(std::string(entry.name) + " level " + std::to_string(static_cast<int>(level)) +
                                 " width " + std::to_string(n) + " offset " + std::to_string(off));
                    std::vector<std::uint8_t> in(n * entry.inbytes);
                    for (auto& b : in) b = static_cast<std::uint8_t>(rng());
                    const auto want = reference(entry.conversion, in, n);
                    // The input ends where its allocation ends, so a read past the row is an
                    // error in the sanitizer build; the output's guards show stray writes.
                    std::vector<std::uint8_t> inbuf(off + in.size(), kFill);
                    if (!in.empty()) std::memcpy(inbuf.data() + off, in.data(), in.size());
                    std::vector<std::uint8_t> outbuf(kGuard + off + want.size() + kGuard, kFill);
                    {
                        VectorCap cap(level);
                        convertrow(entry.conversion, inbuf.data() + off, outbuf.data() + kGuard + off, n);
                    }
                    EXPECT_EQ(std::vector<std::uint8_t>(outbuf.begin() + kGuard + off, outbuf.end() - kGuard), want);
                    for (std::size_t i = 0; i < kGuard + off; ++i) ASSERT_EQ(outbuf[i], kFill) << "before the row, byte " << i;
                    for (std::size_t i = outbuf.size() - kGuard; i < outbuf.size(); ++i)
                        ASSERT_EQ(outbuf[i], kFill) << "after the row, byte " << i;
                    EXPECT_EQ(std::vector<std::uint8_t>(inbuf.begin() + static_cast<std::ptrdiff_t>(off), inbuf.end()), in)
                        << "the input changed";
                }
}

// Every conversion whose output pixel is no larger than its input pixel runs in place: the
// row's first bytes become the output, the rest of the input is left as it was.
TEST(RowConversions, InPlaceMatchesTheDefinitions) {
    std::mt19937 rng(11);
    int tried = 0;
    for (const auto& entry : rowconversions()) {
        if (entry.outbytes > entry.inbytes) continue;
        ++tried;
        for (VectorLevel level : levels())
            for (std::size_t n : kWidths)
                for (std::size_t off : kOffsets) {
                    SCOPED_TRACE(std::string(entry.name) + " level " + std::to_string(static_cast<int>(level)) +
                                 " width " + std::to_string(n) + " offset " + std::to_string(off));
                    std::vector<std::uint8_t> in(n * entry.inbytes);
                    for (auto& b : in) b = static_cast<std::uint8_t>(rng());
                    auto want = reference(entry.conversion, in, n);
                    want.insert(want.end(), in.begin() + static_cast<std::ptrdiff_t>(want.size()), in.end());
                    std::vector<std::uint8_t> buf(kGuard + off + in.size() + kGuard, kFill);
                    if (!in.empty()) std::memcpy(buf.data() + kGuard + off, in.data(), in.size());
                    {
                        VectorCap cap(level);
                        convertrow(entry.conversion, buf.data() + kGuard + off, buf.data() + kGuard + off, n);
                    }
                    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + kGuard + off, buf.end() - kGuard), want);
                    for (std::size_t i = 0; i < kGuard + off; ++i) ASSERT_EQ(buf[i], kFill) << "before the row, byte " << i;
                    for (std::size_t i = buf.size() - kGuard; i < buf.size(); ++i)
                        ASSERT_EQ(buf[i], kFill) << "after the row, byte " << i;
                }
    }
    EXPECT_GT(tried, 0);
}

// Every byte value in every position: a wrong shuffle index or a lost alpha shows on some
// pixel. Rows of 256 pixels whose pixel i has byte value (i + k) mod 256 at byte k.
TEST(RowConversions, EveryByteValueInEveryPosition) {
    for (const auto& entry : rowconversions())
        for (VectorLevel level : levels()) {
            SCOPED_TRACE(std::string(entry.name) + " level " + std::to_string(static_cast<int>(level)));
            constexpr std::size_t n = 256;
            std::vector<std::uint8_t> in(n * entry.inbytes);
            for (std::size_t i = 0; i < n; ++i)
                for (int k = 0; k < entry.inbytes; ++k) in[i * entry.inbytes + k] = static_cast<std::uint8_t>(i * 7 + 61 * k);
            std::vector<std::uint8_t> out(n * entry.outbytes);
            {
                VectorCap cap(level);
                convertrow(entry.conversion, in.data(), out.data(), n);
            }
            EXPECT_EQ(out, reference(entry.conversion, in, n));
        }
}

TEST(RowConversions, ArgumentChecks) {
    std::uint8_t buf[16] = {};
    for (const auto& entry : rowconversions()) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_NO_THROW(convertrow(entry.conversion, nullptr, nullptr, 0));
        EXPECT_THROW(convertrow(entry.conversion, nullptr, buf, 1), std::invalid_argument);
        EXPECT_THROW(convertrow(entry.conversion, buf, nullptr, 1), std::invalid_argument);
    }
    const auto unknown = static_cast<RowConversion>(static_cast<int>(rowconversions().size()) + 5);
    EXPECT_THROW(convertrow(unknown, buf, buf, 1), std::invalid_argument);
    EXPECT_THROW(rowconversioninfo(unknown), std::invalid_argument);
}

}  // namespace
