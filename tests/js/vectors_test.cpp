// The vectors the npm package's tests check (tests/js/vectors.json), computed here by the
// native libraries: composites through every blend member, conversions between every pair of
// colour models, the 8-bit colour helpers, factors and drawn text. The JavaScript suite
// computes the same cases through the WebAssembly module and must get the same bits; this
// test keeps the file equal to what the native libraries give. Inputs are drawn from one
// xorshift32 generator that tests/js/cases.mjs repeats; results are FNV-1a digests of bytes
// (float results by their bits, every NaN counted as one).
//
// TESSAVO_WRITE_VECTORS=1 rewrites the file instead of comparing it.
#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <numbers/factor.h>
#include <io/stream.h>
#include <pixel/blend.h>
#include <pixel/color.h>
#include <pixel/composite.h>
#include <pixel/layers.h>
#include <platform/pixmap.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The state must not start at 0, since shifts and xors would keep it there forever. The order of
// the three steps is part of the sequence: from seed 1 the first value is 0x42021, by way of
// 0x2001 after the first two steps.
struct Rng {
    std::uint32_t x;
    std::uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// Passing an earlier result as h continues that digest, so hashing a buffer in pieces gives the
// same value as hashing it whole. With n of 0 the result is h itself. The product wraps modulo
// 2^32 as unsigned arithmetic does; the single byte "a" gives e40c292c.
std::uint32_t fnv(const std::uint8_t* p, std::size_t n, std::uint32_t h = 2166136261u) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

std::string hex32(std::uint32_t v) {
    // Eight digits and the terminating NUL. Leading zeros are kept, so 0x1A becomes "0000001a" and
    // digests have one width.
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// A JSON string: quotes, backslashes and control bytes escaped, other UTF-8 as it is.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    // The loop variable is unsigned on purpose: with a signed char, UTF-8 bytes from 0x80 up would
    // be negative, pass the test for less than 0x20 and be escaped.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// An RGBA image of w x h filled from seed.
platform::Pixmap filled(int w, int h, std::uint32_t seed) {
    // One generator step is spent on each byte, row after row from the top, and its highest 8 bits
    // are used. Alpha is random as well. Changing the order of the loops would change the image
    // for a given seed.
    platform::Pixmap p(w, h);
    Rng r{seed};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) p.row(y)[x] = static_cast<std::uint8_t>(r.next() >> 24);
    return p;
}

// Hashes the width * 4 pixel bytes of each row and chains h from row to row, so anything stored
// between rows does not count. The size is not hashed: a 2 x 1 and a 1 x 2 image with the same
// bytes have the same digest.
std::uint32_t digest(const platform::Pixmap& p) {
    std::uint32_t h = 2166136261u;
    for (int y = 0; y < p.height(); ++y) h = fnv(p.row(y), static_cast<std::size_t>(p.width()) * 4, h);
    return h;
}

// The bytes are taken low first by shifting, which makes the digest independent of the host's byte
// order: 1.0f is hashed as 00 00 80 3F. Comparison is by bits, so 0.0 and -0.0 count as different.
std::uint32_t floatdigest(const std::vector<float>& v) {
    std::uint32_t h = 2166136261u;
    for (float f : v) {
        std::uint32_t bits = std::isnan(f) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(f);
        std::uint8_t b[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        h = fnv(b, 4, h);
    }
    return h;
}

// The composite cases: opacity, flags and src's place, each tried on every member.
struct CompositeCase {
    int opacity, flags, x, y;
};
// The places test clipping against the sizes below. At (-5, 7) the source loses 5 columns on the
// left and, as 7 + 19 = 26, 3 rows at the bottom; at (20, -3) it loses 12 columns on the right and
// 3 rows at the top. The other two lie inside. Opacity 300 goes past 255.
constexpr CompositeCase kCompositeCases[] = {{255, 15, 0, 0}, {128, 6, -5, 7}, {300, 9, 20, -3}, {40, 15, 3, 2}};
constexpr int kDstW = 37, kDstH = 23, kSrcW = 29, kSrcH = 19;

// The layer model's cases: every W3C mode under every operator, and every 16th catalogue
// member under a few, each straight and premultiplied, with opacity and place taken in turn
// from kLayerPlaces; then every alias, of a mode under source-over or of an operator under
// normal. Names are the library's own, so the JavaScript side looks them up as given.
struct LayerCase {
    std::string mode, op;
    bool premultiplied;
    int opacity, x, y;
};
constexpr CompositeCase kLayerPlaces[] = {{255, 15, 0, 0}, {128, 15, -5, 7}, {40, 15, 20, -3}};
// The list depends on the order in which the library gives its modes, operators and aliases.
// Adding or moving one shifts the place and opacity of the cases after it, so the vectors file
// then has to be rewritten.
std::vector<LayerCase> layercases() {
    std::vector<LayerCase> cases;
    // Counts over all calls of add and is not reset between the lists: calls 0, 1 and 2 take the
    // three places in order, and call 3 starts again with the first.
    std::size_t turn = 0;
    auto add = [&](std::string_view mode, std::string_view op, bool premultiplied) {
        const CompositeCase& p = kLayerPlaces[turn++ % std::size(kLayerPlaces)];
        cases.push_back({std::string(mode), std::string(op), premultiplied, p.opacity, p.x, p.y});
    };
    for (bool premultiplied : {false, true}) {
        for (const auto& m : pixel::layermodes())
            for (const auto& o : pixel::layeroperators()) add(m.name, o.name, premultiplied);
        const auto members = pixel::blendmodes();
        for (std::size_t i = 0; i < members.size(); i += 16)
            for (std::string_view op : {"source-over", "source-atop", "xor"}) add(members[i].name, op, premultiplied);
    }
    for (const auto& a : pixel::layeraliases()) {
        // An alias does not say which kind it is, so its target is looked up among the operators;
        // if it is not found there, the alias is taken as a mode.
        bool isop = false;
        for (const auto& o : pixel::layeroperators()) isop = isop || o.name == a.target;
        if (isop)
            add("normal", a.alias, false);
        else
            add(a.alias, "source-over", false);
    }
    return cases;
}

// The scale of each component of generated colours, per model (L*a*b* spans 0..100 and +-128).
std::vector<float> colours(pixel::Model m, int count, std::uint32_t seed) {
    const int n = pixel::components(m);
    std::vector<float> v(static_cast<std::size_t>(count * n));
    Rng r{seed};
    for (int i = 0; i < count * n; ++i) {
        const double scale = m == pixel::Model::lab ? (i % n == 0 ? 100.0 : 128.0) : 1.0;
        // The draw lies in [0, 1) and is stretched to about -0.2 to 1.2, so values outside the
        // normal range are converted too. For lab that means about -20 to 120 in the first
        // component and -25.6 to 153.6 in the others. The sum is done in double and rounded once
        // to float.
        v[static_cast<std::size_t>(i)] = static_cast<float>((r.next() / 4294967296.0 * 1.4 - 0.2) * scale);
    }
    return v;
}
constexpr int kColourCount = 1000;

// Kept as text because the larger values do not fit a JavaScript number exactly. Besides 0 and 1
// the list holds 2^63, 2^64 - 1 and large primes next to both limits. 3215031751 is 151 * 751 *
// 28351, yet it passes strong probable-prime tests to the bases 2, 3, 5 and 7.
constexpr const char* kFactorNumbers[] = {"0",          "1",          "2",
                                          "12",         "97",         "4294967311",
                                          "600851475143", "3215031751", "9223372036854775808",
                                          "9223372036854775783", "18446744030759878681", "18446744073709551557",
                                          "18446744073709551615"};

// color is 64 bits wide so that -1 stays distinct from 0xFFFFFFFF, which is a real colour in the
// cases below.
struct TextCase {
    const char* text;
    const char* align;
    int wrap;
    bool words;
    const char* encoding;  // "" for none
    std::int64_t color;    // -1: the glyphs' own colour
    int x, y;
};
// The literals are split before the "e" because a hex escape takes in all hex digits that follow,
// and "e" is one of them. The cases with text beyond ASCII name an encoding, as utf16 cannot
// handle them.
const TextCase kTextCases[] = {
    {"Hello, World!", "left", 0, false, "", -1, 2, 3},
    {"Tessavo Toy\nscore 1200", "right", 0, false, "", 0xFFFF0000, 90, 1},
    {"wrap this line of text please", "center", 40, true, "", 0x8000FF00, 10, 0},
    {"wrap this line of text please", "left", 40, false, "", 0xFF336699, -4, 20},
    {"Gr\xC3\xBC\xC3\x9F" "e \xC2\xBD \xE2\x98\xBA", "left", 0, false, "cp437", 0xFFFFFFFF, 1, 30},
    {"Gr\xC3\xBC\xC3\x9F" "e", "center", 0, false, "latin1", -1, 48, 40},
};
constexpr int kTextW = 96, kTextH = 48;

// A PSF2 font of 256 glyphs 6 x 9 drawn from the generator, no Unicode table.
std::vector<std::uint8_t> psf2() {
    // The four magic bytes and seven 32-bit words, low byte first, fill the 32-byte header. The
    // 2304 glyph bytes follow.
    std::vector<std::uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
    auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    word(0);    // version
    word(32);   // header size
    word(0);    // flags
    word(256);  // glyphs
    word(9);    // bytes a glyph
    word(9);    // height
    word(6);    // width
    Rng r{77};
    // A row of 6 pixels takes one byte, filled from the high bit. The mask clears the two unused
    // low bits, so a draw of 0xB7 is stored as 0xB4.
    for (int i = 0; i < 256 * 9; ++i) b.push_back(static_cast<std::uint8_t>((r.next() >> 24) & 0xFC));
    return b;
}
// After the code point come 32 hex digits, which are 16 rows of 8 pixels: the row 18 sets the two
// middle pixels.
constexpr const char* kHexFont =
    "# two glyphs\n0041:0000000018242442427E424242420000\n0042:00000000007C4242427C4242427C0000\n";

// Widens byte by byte, which is right for ASCII only; a multi-byte UTF-8 character would turn into
// several wrong units.
std::u16string utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Draws a text case as the package does: layout, then the glyph cells composited (normal blend)
// in the case's colour.
std::string textcase(font::Font& f, const TextCase& c, std::uint32_t seed) {
    // The background comes from the seed that is also written to the JSON, so the image can be
    // built again from the case alone.
    platform::Pixmap img = filled(kTextW, kTextH, seed);
    font::TextSettings settings;
    settings.align = c.align;
    settings.wrap = c.wrap;
    settings.words = c.words;
    settings.encoding = c.encoding;
    const font::TextOptions o = font::maketextoptions(settings);
    // With an encoding the text is turned into that encoding's codes; without one its bytes are
    // used as they are.
    const std::u16string codes = o.encoding ? font::encodetext(c.text, o).codes : utf16(c.text);
    const font::TextLayout layout = font::layouttext(f, codes, o);
    // setpixcolor changes the font, which all cases of a list share. Without putting both fields
    // back, the last case, which has colour -1, would be drawn in the white of the case before it.
    const std::uint32_t kept = f.pixrgb;
    const int keptuse = f.usepixrgb;
    if (c.color >= 0) f.setpixcolor(static_cast<std::uint32_t>(c.color));
    font::drawlayout(f, layout, c.x, c.y, img, pixel::Blend{});
    f.pixrgb = kept;
    f.usepixrgb = keptuse;
    std::ostringstream s;
    s << "{\"text\": " << quoted(c.text) << ", \"align\": " << quoted(c.align) << ", \"wrap\": " << c.wrap
      << ", \"words\": " << (c.words ? "true" : "false") << ", \"encoding\": " << quoted(c.encoding)
      << ", \"color\": " << c.color << ", \"x\": " << c.x << ", \"y\": " << c.y << ", \"seed\": " << seed
      << ", \"size\": [" << layout.size.x << ", " << layout.size.y << ", " << layout.size.z << "], \"digest\": \""
      << hex32(digest(img)) << "\"}";
    return s.str();
}

// Builds the whole JSON text by hand, with first deciding whether a comma goes before an entry.
// Equal results give equal text byte for byte, which the file comparison relies on, so even a
// change in spacing makes the stored file differ.
std::string vectors() {
    std::ostringstream j;
    j << "{\n\"composite\": {\"dst\": [" << kDstW << ", " << kDstH << ", 11], \"src\": [" << kSrcW << ", " << kSrcH
      << ", 22], \"cases\": [\n";
    const auto modes = pixel::blendmodes();
    bool first = true;
    for (const auto& m : modes)
        for (const auto& c : kCompositeCases) {
            // Compositing writes into dst, so it is filled anew for each case; otherwise a digest
            // would depend on the cases before it.
            platform::Pixmap dst = filled(kDstW, kDstH, 11);
            const platform::Pixmap src = filled(kSrcW, kSrcH, 22);
            pixel::blendpixmap(dst, c.x, c.y, src, c.opacity, pixel::Blend{m.function, c.flags});
            // The first five characters of the name are dropped, which is the length of "blend". A
            // shorter name would make substr throw.
            j << (first ? "" : ",\n") << "[" << quoted(m.name.substr(5)) << ", " << c.opacity << ", " << c.flags
              << ", " << c.x << ", " << c.y << ", \"" << hex32(digest(dst)) << "\"]";
            first = false;
        }
    // In place: an image composited onto itself, shifted.
    j << "],\n\"self\": [\n";
    first = true;
    for (const auto& m : modes) {
        platform::Pixmap img = filled(kDstW, kDstH, 33);
        // Source and destination are the same pixels and overlap, so the result depends on how
        // pixels already written are kept apart from those still to be read. These digests carry
        // no names: they are matched by their position in the list of members.
        pixel::blendpixmap(img, 3, 2, img, 255, pixel::Blend{m.function, 15});
        j << (first ? "" : ", ") << "\"" << hex32(digest(img)) << "\"";
        first = false;
    }
    j << "]},\n\"layers\": [\n";
    first = true;
    for (const LayerCase& c : layercases()) {
        platform::Pixmap dst = filled(kDstW, kDstH, 11);
        const platform::Pixmap src = filled(kSrcW, kSrcH, 22);
        // This assigns the whole structure, so the operator, opacity and alpha form have to be set
        // after it.
        pixel::Layering how = pixel::layermodebyname(c.mode);
        how.op = pixel::layeroperatorbyname(c.op);
        how.opacity = c.opacity;
        how.premultiplied = c.premultiplied;
        pixel::compositelayerpixmap(dst, c.x, c.y, src, how, 1);
        j << (first ? "" : ",\n") << "[" << quoted(c.mode) << ", " << quoted(c.op) << ", "
          << (c.premultiplied ? "true" : "false") << ", " << c.opacity << ", " << c.x << ", " << c.y << ", \""
          << hex32(digest(dst)) << "\"]";
        first = false;
    }
    j << "],\n\"convert\": {\"count\": " << kColourCount << ", \"cases\": [\n";
    first = true;
    for (const auto& from : pixel::kModels)
        for (const auto& to : pixel::kModels) {
            // The seed depends on the source model alone, so one source model gives the same input
            // for each target. It uses the enumerator's value: renumbering the models changes the
            // vectors.
            const auto in = colours(from.model, kColourCount, 1000 + static_cast<std::uint32_t>(from.model));
            std::vector<float> out(static_cast<std::size_t>(kColourCount * to.components));
            pixel::convertcolors(from.model, to.model, in, out);
            j << (first ? "" : ",\n") << "[" << quoted(from.name) << ", " << quoted(to.name) << ", \""
              << hex32(floatdigest(out)) << "\"]";
            first = false;
        }
    // The 8-bit helpers over generated RGB colours (seed 1000).
    {
        const auto in = colours(pixel::Model::rgb, kColourCount, 1000);
        // Results of all colours are collected in one buffer per helper and hashed once, so a
        // mismatch names the helper but not the colour.
        std::vector<std::uint8_t> pixels, ints, bytes;
        for (int i = 0; i < kColourCount; ++i) {
            const pixel::Color c{in[3 * i], in[3 * i + 1], in[3 * i + 2]};
            const std::uint32_t p = static_cast<std::uint32_t>(pixel::colortopixel(c));
            for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<std::uint8_t>(p >> (8 * k)));
            for (int v : pixel::colortoints(c))
                for (int k = 0; k < 4; ++k) ints.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
            for (auto b : pixel::colortobytes(c)) bytes.push_back(b);
        }
        std::vector<float> fromints, frompixels;
        for (int i = 0; i < 256; ++i) {
            // The third component runs from -300 to 1485 and so leaves the 8-bit range on both
            // sides.
            for (float f : pixel::colorfromints(i, 255 - i, i * 7 - 300)) fromints.push_back(f);
            // The top byte follows i while the lower ones are spread by the multiplier: i = 0
            // gives 0x005AB50E. The arithmetic is unsigned, so large values of i do not overflow.
            for (float f : pixel::colorfrompixel(0x01000000u * i + 0x00010203u * (i ^ 0x5A))) frompixels.push_back(f);
        }
        j << "],\n\"helpers\": {\"toPixel\": \"" << hex32(fnv(pixels.data(), pixels.size())) << "\", \"toInts\": \""
          << hex32(fnv(ints.data(), ints.size())) << "\", \"toBytes\": \"" << hex32(fnv(bytes.data(), bytes.size()))
          << "\", \"fromInts\": \"" << hex32(floatdigest(fromints)) << "\", \"fromPixel\": \""
          << hex32(floatdigest(frompixels)) << "\"}},\n";
    }
    j << "\"factor\": [\n";
    first = true;
    for (const char* text : kFactorNumbers) {
        // The unsigned conversion is needed for the values from 2^63 up, which a signed 64-bit
        // integer cannot hold.
        const std::uint64_t n = std::strtoull(text, nullptr, 10);
        j << (first ? "" : ",\n") << "{\"n\": " << quoted(text) << ", \"prime\": " << (numbers::isprime64(n) ? "true" : "false")
          << ", \"factors\": [";
        const auto f = numbers::primefactors64(n);
        // Factors are written as strings, like n, so that no digits are lost when the JSON is
        // parsed.
        for (std::size_t i = 0; i < f.size(); ++i) j << (i ? ", " : "") << "\"" << f[i] << "\"";
        const auto d = numbers::divisors64(n);
        std::string all;
        // The divisors are hashed as decimal text with a comma after each, in the order divisors64
        // gives them, so a change of order shows as well. For 12 the count beside the digest is 6.
        for (auto v : d) all += std::to_string(v) + ",";
        j << "], \"divisors\": " << d.size() << ", \"divisorDigest\": \""
          << hex32(fnv(reinterpret_cast<const std::uint8_t*>(all.data()), all.size())) << "\"}";
        first = false;
    }
    j << "],\n\"text\": {\"size\": [" << kTextW << ", " << kTextH << "], \"builtin\": [\n";
    auto builtin = [] {
        // If the resource is absent the lambda throws, so the test fails with a message before a
        // font is used.
        for (const auto& r : io::embeddedresources())
            if (std::string_view(r.name) == "font_data/mentor.ift") return font::Font::Read(*io::MemoryStream::view(r.bytes));
        throw std::runtime_error("no built-in font");
    }();
    // Runs on through the three fonts: the six built-in cases take 50 to 55, the six PSF cases 56
    // to 61 and the hex case 62.
    std::uint32_t seed = 50;
    first = true;
    for (const auto& c : kTextCases) {
        j << (first ? "" : ",\n") << textcase(*builtin, c, seed++);
        first = false;
    }
    const auto psf = psf2();
    j << "],\n\"psf2\": \"";
    // The font itself goes into the file, two digits a byte, so the other side loads the same 2336
    // bytes and need not generate them.
    for (auto b : psf) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        j << h;
    }
    const font::CodePage latin1("latin1");
    auto psffont = font::consolefont(font::readpsf(psf, "test.psf"), latin1, "test.psf").font;
    j << "\",\n\"psfcases\": [\n";
    first = true;
    for (const auto& c : kTextCases) {
        j << (first ? "" : ",\n") << textcase(*psffont, c, seed++);
        first = false;
    }
    // importhex gets a span into this string, so the string has to live until the call returns.
    std::string hex = kHexFont;
    auto hexfont =
        font::importhex({reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size()}, "test.hex", latin1).font;
    // The hex font has glyphs for A and B and nothing else, so the text keeps to these two
    // letters.
    const TextCase hexcase{"ABBA", "left", 0, false, "", 0xFF0000FF, 5, 5};
    j << "],\n\"hexfont\": " << quoted(kHexFont)
      << ",\n\"hexcase\": " << textcase(*hexfont, hexcase, seed++) << "}\n}\n";
    return j.str();
}

TEST(JsVectors, FileHoldsTheNativeResults) {
    const std::string path = std::string(TESSAVO_SOURCE_DIR) + "/tests/js/vectors.json";
    const std::string now = vectors();
    // Just the exact value "1" rewrites the file; with "0" or an empty value the comparison is
    // made.
    if (const char* w = std::getenv("TESSAVO_WRITE_VECTORS"); w && std::string(w) == "1") {
        // Binary mode keeps line ends as they are on all platforms, matching the binary read
        // below. The skip that follows ends the test, so a rewriting run is reported as skipped
        // and not as passed.
        std::ofstream(path, std::ios::binary) << now;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing (TESSAVO_WRITE_VECTORS=1 writes it)";
    std::stringstream kept;
    kept << in.rdbuf();
    // The whole text is compared, so one changed digest is enough to fail.
    EXPECT_EQ(kept.str(), now) << "the native libraries no longer give " << path
                               << "; if the change is meant, rewrite it with TESSAVO_WRITE_VECTORS=1";
}

// The digests differ where the pixels do: a changed member or a moved source shows.
TEST(JsVectors, DigestsTellCasesApart) {
    // Both start from the same pixels, so a difference can come only from the blend member used.
    platform::Pixmap a = filled(kDstW, kDstH, 11), b = filled(kDstW, kDstH, 11);
    const platform::Pixmap src = filled(kSrcW, kSrcH, 22);
    pixel::blendpixmap(a, 0, 0, src, 255, pixel::Blend{pixel::blendmultiply, 15});
    pixel::blendpixmap(b, 0, 0, src, 255, pixel::Blend{pixel::blendscreen, 15});
    EXPECT_NE(digest(a), digest(b));
    platform::Pixmap c = filled(kDstW, kDstH, 11);
    // Same member and source as for a, moved by one column.
    pixel::blendpixmap(c, 1, 0, src, 255, pixel::Blend{pixel::blendmultiply, 15});
    EXPECT_NE(digest(a), digest(c));
}

}  // namespace
