// Rasterising a typeface into a Font with FreeType: face and size selection, the Latin-1
// glyphs within their point, component, cell and time budgets, cell sizing on a shared
// baseline, and the metrics and names taken from the typeface.
#include <font/build.h>
#include <font/codepage.h>
#include <font/console.h>
#include <font/import.h>

#include <io/error.h>
#include <platform/pixmap.h>
#include <io/text.h>
#include <pngcodec/codec.h>

#include "nametext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_BDF_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <time.h>

namespace font {

static_assert(kImportMaxCellSide * 16 <= pngcodec::kMaxPngSide, "a sheet of the largest cells is a readable PNG");
static_assert(std::int64_t{256} * kImportMaxCellPixels <= kMaxGlyphSheetPixels, "a sheet of the largest cells reads back");

namespace {


// FreeType's error texts, built from its own error list.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
struct FtErrorText {
    int code;
    const char* text;
};
const FtErrorText kFtErrors[] =
#include FT_ERRORS_H

std::string fterror(FT_Error e) {
    for (const FtErrorText* p = kFtErrors; p->text; ++p)
        if (p->code == e) return p->text;
    return "FreeType error " + std::to_string(e);
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw io::RuntimeError(path + ": " + why);
}

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// The file's bytes and the FreeType library reading them; faces are opened over the bytes,
// which live as long as this.
struct Typeface {
    std::vector<FT_Byte> bytes;
    LibraryPtr library;
    std::string path;
};

std::vector<FT_Byte> readbudgeted(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kImportMaxFileBytes)
        fail(path, "file of " + std::to_string(st.st_size) + " bytes, more than the " +
                       std::to_string(kImportMaxFileBytes) + " a typeface may have");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) fail(path, "cannot open: " + std::string(std::strerror(errno)));
    std::vector<FT_Byte> bytes;
    FT_Byte chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        if (bytes.size() + n > kImportMaxFileBytes) fail(path, "file grew past the size limit while being read");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(f.get())) fail(path, "cannot read: " + std::string(std::strerror(errno)));
    if (bytes.empty()) fail(path, "empty file, not a typeface");
    // Compressed typefaces (Debian's .pcf.gz) are inflated here, within the same budget.
    if (isgzip(bytes)) bytes = gunzip(bytes, path, kImportMaxFileBytes);
    return bytes;
}

Typeface opentypeface(std::vector<FT_Byte> bytes, const std::string& path) {
    if (bytes.empty()) fail(path, "no bytes, not a typeface");
    Typeface t;
    t.bytes = std::move(bytes);
    t.path = path;
    FT_Library lib = nullptr;
    if (FT_Error e = FT_Init_FreeType(&lib)) fail(path, "cannot start FreeType: " + fterror(e));
    t.library.reset(lib);
    return t;
}

FacePtr openface(const Typeface& t, int index) {
    FT_Face face = nullptr;
    if (FT_Error e = FT_New_Memory_Face(t.library.get(), t.bytes.data(), static_cast<FT_Long>(t.bytes.size()),
                                        index, &face)) {
        if (index == 0) fail(t.path, "not a typeface FreeType can read (" + fterror(e) + ")");
        fail(t.path, "cannot read its face " + std::to_string(index) + " (" + fterror(e) + ")");
    }
    return FacePtr(face);
}

std::vector<int> strikesizes(FT_Face face) {
    std::vector<int> sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) sizes.push_back(static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6));
    return sizes;
}

// The strike of a bitmap-only face for `size` pixels; -1 when it has none.
int strikefor(FT_Face face, int size) {
    const std::vector<int> sizes = strikesizes(face);
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i)
        if (sizes[static_cast<std::size_t>(i)] == size) return i;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].height == size) return i;
    return -1;
}

// --- text ---

using nametext::decodeutf8;
using nametext::putnamechar;

bool validutf8(std::string_view s) {
    bool valid = true;
    decodeutf8(s, false, &valid);
    return valid;
}

// A byte string from the typeface (BDF properties, FreeType's names): UTF-8 when it is
// well-formed, else Latin-1 bytes; then the name rule.
std::u16string typefacetext(std::string_view bytes) {
    std::u16string out;
    int replaced = 0;
    for (char32_t c : decodeutf8(bytes, !validutf8(bytes))) putnamechar(c, out, replaced);
    return out;
}

// A name-table string: UTF-16BE for the Unicode and Windows platforms, bytes otherwise.
std::u16string sfntstring(const FT_SfntName& n) {
    if (n.platform_id != TT_PLATFORM_APPLE_UNICODE && n.platform_id != TT_PLATFORM_MICROSOFT)
        return typefacetext(std::string_view(reinterpret_cast<const char*>(n.string), n.string_len));
    std::u16string out;
    int replaced = 0;
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) {
        char32_t c = static_cast<char32_t>((n.string[i] << 8) | n.string[i + 1]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n.string_len) {
            const char32_t lo = static_cast<char32_t>((n.string[i + 2] << 8) | n.string[i + 3]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        putnamechar(c, out, replaced);
    }
    return out;
}

std::u16string facename(FT_Face face, int size) {
    std::string n = face->family_name ? face->family_name : "";
    if (face->style_name && *face->style_name) n += (n.empty() ? "" : " ") + std::string(face->style_name);
    if (n.empty()) n = "imported";
    return typefacetext(n + " " + std::to_string(size) + "px");
}

std::u16string faceauthor(FT_Face face) {
    if (FT_IS_SFNT(face)) {
        for (FT_UShort wanted : {FT_UShort(TT_NAME_ID_DESIGNER), FT_UShort(TT_NAME_ID_MANUFACTURER)}) {
            const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
            for (FT_UInt i = 0; i < count; ++i) {
                FT_SfntName n;
                if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != wanted) continue;
                const std::u16string s = sfntstring(n);
                if (!s.empty()) return s;
            }
        }
    }
    BDF_PropertyRec prop;
    if (FT_Get_BDF_Property(face, "FOUNDRY", &prop) == 0 && prop.type == BDF_PROPERTY_TYPE_ATOM && prop.u.atom &&
        *prop.u.atom)
        return typefacetext(prop.u.atom);
    return u"unknown";
}

// "face 0 "DejaVu Sans Book" (scalable)" or "face 1 "Fixed" (8 px, 11 px)", for messages.
std::string describeface(FT_Face face, int index) {
    std::string n = face->family_name ? face->family_name : "";
    if (face->style_name && *face->style_name) n += (n.empty() ? "" : " ") + std::string(face->style_name);
    // Each strike by its pixel size, and by its height in rows where that differs (either
    // may be asked for).
    std::string sizes;
    const std::vector<int> ppem = strikesizes(face);
    for (std::size_t i = 0; i < ppem.size(); ++i) {
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(ppem[i]) + " px";
        const int rows = face->available_sizes[i].height;
        if (rows != ppem[i]) sizes += " = " + std::to_string(rows) + " rows";
    }
    std::string what = FT_IS_SCALABLE(face) ? "scalable" : "";
    if (!sizes.empty()) what += (what.empty() ? "" : "; strikes ") + sizes;
    if (what.empty()) what = "no sizes";
    return "face " + std::to_string(index) + " \"" + io::printable(n) + "\" (" + what + ")";
}

// Every face of the file (the first kImportMaxFaces), for messages.
std::string listfaces(const Typeface& t, int count) {
    std::string out;
    const int shown = std::min(count, kImportMaxFaces);
    for (int i = 0; i < shown; ++i) {
        FT_Face face = nullptr;
        out += out.empty() ? "" : "; ";
        if (FT_New_Memory_Face(t.library.get(), t.bytes.data(), static_cast<FT_Long>(t.bytes.size()), i, &face) != 0) {
            out += "face " + std::to_string(i) + " unreadable";
            continue;
        }
        const FacePtr hold(face);
        out += describeface(face, i);
    }
    if (count > shown) out += "; and " + std::to_string(count - shown) + " more";
    return out;
}

// The face to import: the one asked for, else the first (for a bitmap-only file, the first
// holding the size).
FacePtr chooseface(const Typeface& t, const ImportOptions& o, int& chosen) {
    FacePtr first = openface(t, 0);
    const int count = static_cast<int>(std::max<FT_Long>(1, first->num_faces));
    auto holds = [&] {
        return std::string(count == 1 ? "it holds " : "it holds " + std::to_string(count) + " faces: ") +
               listfaces(t, count);
    };
    if (o.face) {
        if (*o.face < 0 || *o.face >= count)
            fail(t.path, "has no face " + std::to_string(*o.face) + " (" + holds() + ")");
        chosen = *o.face;
        FacePtr face = *o.face == 0 ? std::move(first) : openface(t, *o.face);
        if (!FT_IS_SCALABLE(face.get()) && strikefor(face.get(), o.size) < 0)
            fail(t.path, "face " + std::to_string(chosen) + " has no " + std::to_string(o.size) + " px size (" + holds() + ")");
        return face;
    }
    if (FT_IS_SCALABLE(first.get()) || strikefor(first.get(), o.size) >= 0) {
        chosen = 0;
        return first;
    }
    for (int i = 1; i < std::min(count, kImportMaxFaces); ++i) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(t.library.get(), t.bytes.data(), static_cast<FT_Long>(t.bytes.size()), i, &face) != 0)
            continue;
        FacePtr held(face);
        if (!FT_IS_SCALABLE(face) && strikefor(face, o.size) >= 0) {
            chosen = i;
            return held;
        }
    }
    if (count == 1) {
        std::string list;
        for (int s : strikesizes(first.get())) list += (list.empty() ? "" : ", ") + std::to_string(s);
        fail(t.path, "a bitmap typeface without a " + std::to_string(o.size) + " px size (it has " +
                         (list.empty() ? std::string("none") : list) + ")");
    }
    fail(t.path, "no face has a " + std::to_string(o.size) + " px size (" + holds() + ")");
}

// Sets the face to `size` pixels: outlines are scaled, a bitmap-only face picks its strike.
void selectsize(FT_Face face, const std::string& path, int size) {
    if (FT_IS_SCALABLE(face)) {
        if (FT_Error e = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)))
            fail(path, "cannot scale to " + std::to_string(size) + " px (" + fterror(e) + ")");
        return;
    }
    const int pick = strikefor(face, size);
    if (pick < 0) fail(path, "a bitmap typeface without a " + std::to_string(size) + " px size");
    if (FT_Error e = FT_Select_Size(face, pick)) fail(path, "cannot select its bitmap size (" + fterror(e) + ")");
}

// Makes code units read as Latin-1 / Unicode code points where the face allows it.
void selectcharmap(FT_Face face) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return;
    if (FT_Select_Charmap(face, FT_ENCODING_ADOBE_LATIN_1) == 0) return;
    if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
}

// The typeface's glyph for code `code` of the page: by the code's character through a Unicode
// (or, below U+0100, a Latin-1) character map; through `fontpage`, the code page of a BDF or
// PCF face's own charset, when it has one; else by the code itself (the typeface's own
// encoding then decides). 0 when the typeface or the page has none.
// The codes of a BDF or PCF face's own charset: the code holding each character, from the
// charset's code page in iconv, or for JIS X 0201 (which glibc lacks) as the standard gives
// it: Roman with YEN SIGN at 0x5C and OVERLINE at 0x7E, halfwidth katakana U+FF61-U+FF9F at
// 0xA1-0xDF.
struct OwnCodes {
    std::optional<CodePage> page;  // none: JIS X 0201
    std::optional<int> code(char32_t c) const {
        if (page) return page->code(c);
        if (c == 0xA5) return 0x5C;
        if (c == 0x203E) return 0x7E;
        if (c < 0x80 && c != 0x5C && c != 0x7E) return static_cast<int>(c);
        if (c >= 0xFF61 && c <= 0xFF9F) return static_cast<int>(c - 0xFF61 + 0xA1);
        return std::nullopt;
    }
};

FT_UInt charindex(FT_Face face, const CodePage& page, int code, const OwnCodes* fontpage) {
    if (!face->charmap) return 0;
    const char32_t c = page.character(code);
    if (fontpage != nullptr) {
        // The face's codes are those of its own charset: the character goes through it.
        if (c == kNoCharacter) return 0;
        const std::optional<int> own = fontpage->code(c);
        return own ? FT_Get_Char_Index(face, static_cast<FT_ULong>(*own)) : 0;
    }
    if (face->charmap->encoding == FT_ENCODING_UNICODE || face->charmap->encoding == FT_ENCODING_ADOBE_LATIN_1) {
        if (c == kNoCharacter || (face->charmap->encoding == FT_ENCODING_ADOBE_LATIN_1 && c > 0xFF)) return 0;
        return FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    }
    return FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
}

// One rendered glyph: coverage rows (0..255), its placement and advance.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<std::uint8_t> alpha;
    bool inked() const {
        return std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 0; });
    }
};

// "the glyph for code N", or "the notdef glyph" for code -1.
std::string glyphname(int code) {
    return code < 0 ? std::string("the notdef glyph") : "the glyph for code " + std::to_string(code);
}

// Refuses a glyph box no cell may hold, before anything is made for it.
void checkbox(const std::string& path, int code, long width, long rows) {
    if (width > kImportMaxCellSide || rows > kImportMaxCellSide || width * rows > kImportMaxCellPixels)
        fail(path, glyphname(code) + " is " + std::to_string(width) + " x " + std::to_string(rows) +
                       " pixels; a cell may have at most " + std::to_string(kImportMaxCellPixels) + " pixels (" +
                       std::to_string(kImportMaxCellSide) + " a side)");
}

// Processor time of the calling thread: what the import itself spends, however loaded the
// machine is.
std::chrono::nanoseconds threadtime() {
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The budgets of one import: the time it may take and the composite glyphs already counted.
struct Budget {
    std::chrono::nanoseconds deadline{};
    std::chrono::milliseconds allowed{};
    bool truetype = false;
    std::map<FT_UInt, int> outlines;  // glyph index -> outlines it draws, composites followed

    void checktime(const std::string& path) const {
        if (threadtime() > deadline)
            fail(path, "took longer than the " + std::to_string(allowed.count()) +
                           " ms an import may take (too complex a typeface)");
    }
};

// How many simple outlines a TrueType glyph draws, following its components without loading
// their points; refuses composites too many or nested too deep.
int countoutlines(FT_Face face, FT_UInt index, int depth, Budget& b, const std::string& path, int code) {
    if (const auto it = b.outlines.find(index); it != b.outlines.end()) return it->second;
    if (depth > kImportMaxComponentDepth)
        fail(path, glyphname(code) + " nests composite glyphs more than " + std::to_string(kImportMaxComponentDepth) +
                       " deep");
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE)
        return b.outlines[index] = 1;  // a simple glyph, or one the real load reports on
    const FT_UInt parts = face->glyph->num_subglyphs;
    if (parts > static_cast<FT_UInt>(kImportMaxComponents))
        fail(path, glyphname(code) + " is made of " + std::to_string(parts) + " parts, more than the " +
                       std::to_string(kImportMaxComponents) + " a glyph may have");
    std::vector<FT_UInt> subs;
    for (FT_UInt i = 0; i < parts; ++i) {
        FT_Int sub = 0;
        FT_UInt flags = 0;
        FT_Int arg1 = 0, arg2 = 0;
        FT_Matrix m;
        if (FT_Get_SubGlyph_Info(face->glyph, i, &sub, &flags, &arg1, &arg2, &m) == 0 && sub >= 0)
            subs.push_back(static_cast<FT_UInt>(sub));
    }
    int total = 0;
    for (FT_UInt sub : subs) {
        total += countoutlines(face, sub, depth + 1, b, path, code);
        if (total > kImportMaxComponents)
            fail(path, glyphname(code) + " draws more than " + std::to_string(kImportMaxComponents) +
                           " outlines through its composite parts");
    }
    return b.outlines[index] = total;
}

Glyph rasterise(FT_Library lib, FT_Face face, FT_UInt index, const ImportOptions& o, Budget& b, const std::string& path,
                int code) {
    b.checktime(path);
    if (b.truetype) countoutlines(face, index, 0, b, path, code);
    const bool mono = o.render == ImportOptions::Render::mono;
    if (FT_Error e = FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL))
        fail(path, "cannot load " + glyphname(code) + " (" + fterror(e) + ")");
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& ol = slot->outline;
        if (ol.n_points > kImportMaxGlyphPoints || ol.n_contours > kImportMaxGlyphContours)
            fail(path, glyphname(code) + " has " + std::to_string(ol.n_points) + " points in " +
                           std::to_string(ol.n_contours) + " contours, more than the " +
                           std::to_string(kImportMaxGlyphPoints) + " points and " +
                           std::to_string(kImportMaxGlyphContours) + " contours a glyph may have");
        FT_BBox box;
        FT_Outline_Get_CBox(&ol, &box);
        const long width = ((box.xMax + 63) >> 6) - (box.xMin >> 6), rows = ((box.yMax + 63) >> 6) - (box.yMin >> 6);
        checkbox(path, code, width, rows);
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Error e = FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL))
            fail(path, "cannot render " + glyphname(code) + " (" + fterror(e) + ")");
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP)
        fail(path, "FreeType gave no bitmap for " + glyphname(code));
    const FT_Bitmap& bm = slot->bitmap;
    // A glyph larger than a cell may be can never be imported; stop before copying it.
    checkbox(path, code, static_cast<long>(bm.width), static_cast<long>(bm.rows));
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.advance = static_cast<int>(std::clamp<long>((slot->advance.x + 32) >> 6, 0, kImportMaxCellSide + 1));
    if (g.left < -kImportMaxCellSide || g.left > kImportMaxCellSide || g.top < -kImportMaxCellSide ||
        g.top > kImportMaxCellSide || g.advance > kImportMaxCellSide)
        fail(path, glyphname(code) + " is placed or advances beyond any cell");
    g.alpha.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
    if (g.alpha.empty()) return g;

    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    struct Done {
        FT_Library lib;
        FT_Bitmap* bm;
        ~Done() { FT_Bitmap_Done(lib, bm); }
    } done{lib, &converted};
    // A glyph may declare a box yet store no bits (a BDF character without a BITMAP section):
    // it has no ink. FreeType's own conversion would read the missing rows, so stop first.
    if (bm.buffer == nullptr) return g;
    const FT_Bitmap* src = &bm;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY2 || bm.pixel_mode == FT_PIXEL_MODE_GRAY4) {
        if (FT_Error e = FT_Bitmap_Convert(lib, &bm, &converted, 1))
            fail(path, "cannot convert " + glyphname(code) + " (" + fterror(e) + ")");
        src = &converted;
    }
    if (src->buffer == nullptr) return g;
    const int pitch = src->pitch;
    const unsigned stride = static_cast<unsigned>(pitch < 0 ? -pitch : pitch);
    // Rows shorter than the width they claim would be read past their end.
    const unsigned needed = src->pixel_mode == FT_PIXEL_MODE_MONO   ? (bm.width + 7) / 8
                            : src->pixel_mode == FT_PIXEL_MODE_BGRA ? bm.width * 4
                                                                    : bm.width;
    if (stride < needed)
        fail(path, glyphname(code) + " stores rows of " + std::to_string(stride) + " bytes for " +
                       std::to_string(bm.width) + " pixels");
    for (int y = 0; y < g.rows; ++y) {
        const int stored = pitch < 0 ? g.rows - 1 - y : y;  // a negative pitch stores rows bottom-up
        const std::uint8_t* row = src->buffer + static_cast<std::size_t>(stored) * stride;
        for (int x = 0; x < g.width; ++x) {
            int a = 0;
            switch (src->pixel_mode) {
                case FT_PIXEL_MODE_MONO:
                    a = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_GRAY:
                case FT_PIXEL_MODE_GRAY2:
                case FT_PIXEL_MODE_GRAY4: {
                    const int levels = src->num_grays > 1 ? src->num_grays - 1 : 255;
                    a = std::min(255, row[x] * 255 / levels);
                    break;
                }
                case FT_PIXEL_MODE_BGRA:
                    a = row[4 * x + 3];
                    break;
                default:
                    fail(path, glyphname(code) + " has a pixel format FreeType "
                               "cannot give as coverage");
            }
            if (mono && a != 0 && a != 255) a = a >= 128 ? 255 : 0;
            g.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(a);
        }
    }
    return g;
}

// The drawn notdef: a hollow box one pixel thick, half the size wide and 7/10 of it high,
// on the baseline, with a pixel's gap (or a sixteenth of the size) either side.
Glyph drawnnotdef(int size) {
    Glyph g;
    g.width = std::max(3, size / 2);
    g.rows = std::max(3, size * 7 / 10);
    g.left = std::max(1, size / 16);
    g.top = g.rows;
    g.advance = g.width + 2 * g.left;
    g.alpha.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            if (x == 0 || y == 0 || x == g.width - 1 || y == g.rows - 1)
                g.alpha[static_cast<std::size_t>(y * g.width + x)] = 255;
    return g;
}

// The glyph index of a BDF or PCF face's DEFAULT_CHAR property; nullopt when the file names
// none it holds (for a BDF FreeType then stands its first glyph in for glyph 0, which is no
// notdef; a PCF keeps its default character in its encoding table, which FreeType makes glyph 0).
// The charset a BDF or PCF face names (CHARSET_REGISTRY "-" CHARSET_ENCODING), when it is
// not Unicode or Latin-1 (FreeType maps those itself): the code page of its codes, from iconv.
// Refused, naming the charset, when iconv has no single-byte page of that name.
std::optional<OwnCodes> bdfcharset(FT_Face face, const std::string& path) {
    const char* encoding = nullptr;
    const char* registry = nullptr;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) != 0 || registry == nullptr || encoding == nullptr)
        return std::nullopt;
    std::string reg = registry, enc = encoding;
    for (char& ch : reg) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : enc) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (face->charmap && (face->charmap->encoding == FT_ENCODING_UNICODE ||
                          face->charmap->encoding == FT_ENCODING_ADOBE_LATIN_1))
        return std::nullopt;
    if (reg == "ISO10646" || (reg == "ISO8859" && enc == "1")) return std::nullopt;
    if (reg.rfind("JISX0201", 0) == 0) return OwnCodes{};
    // iconv's names for X's charsets: "ISO8859-2" and "KOI8-R" as they are; the encoding alone
    // for a vendor's registry ("MICROSOFT-CP1251" is "CP1251", "PARATYPE-PT154" is "PT154").
    for (const std::string& name : {reg + "-" + enc, enc, reg + enc}) {
        if (name.find_first_not_of("0123456789") == std::string::npos) continue;  // a bare number names no charset
        try {
            return OwnCodes{CodePage(name)};
        } catch (const io::RuntimeError&) {
        }
    }
    fail(path, "its charset \"" + io::printable(std::string(registry) + "-" + encoding) +
                   "\" has no single-byte code page in iconv, so its codes cannot be mapped to the code page asked for");
    return std::nullopt;
}

// Whether a PCF's encoding table names a default character it holds (PCF facts: the file
// begins "\1fcp", then a table count and entries of type, format, size and offset, all
// little-endian; the encodings table, type 32, holds its own format, the byte2 and byte1
// ranges and the default character, then one 16-bit glyph index per code, 0xFFFF for none,
// in the byte order its format says). FreeType stands the first glyph in for a default that
// is not held; nullopt when the bytes are no PCF this reads (FreeType then decides as before).
std::optional<bool> pcfholdsdefault(const std::vector<FT_Byte>& b) {
    const auto le32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
        if (at > b.size() || b.size() - at < 4) return std::nullopt;
        return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
               (static_cast<std::uint32_t>(b[at + 3]) << 24);
    };
    if (b.size() < 8 || b[0] != 1 || b[1] != 'f' || b[2] != 'c' || b[3] != 'p') return std::nullopt;
    const std::optional<std::uint32_t> count = le32(4);
    if (!count || *count > 64) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = 8 + 16 * std::size_t{i};
        const auto type = le32(entry), offset = le32(entry + 12);
        if (!type || !offset) return std::nullopt;
        if (*type != 32) continue;
        const std::size_t at = *offset;
        const auto format = le32(at);
        if (!format || at > b.size() || b.size() - at < 14) return std::nullopt;
        const bool big = (*format & 4) != 0;
        const auto u16 = [&](std::size_t p) -> std::optional<unsigned> {
            if (p > b.size() || b.size() - p < 2) return std::nullopt;
            return big ? (b[p] << 8) | b[p + 1] : b[p] | (b[p + 1] << 8);
        };
        const unsigned min2 = *u16(at + 4), max2 = *u16(at + 6), min1 = *u16(at + 8), max1 = *u16(at + 10),
                       dflt = *u16(at + 12);
        if (min2 > max2 || min1 > max1) return std::nullopt;
        const unsigned byte1 = dflt >> 8, byte2 = dflt & 0xFF;
        if (byte1 < min1 || byte1 > max1 || byte2 < min2 || byte2 > max2) return false;
        const std::size_t index = std::size_t{byte1 - min1} * (max2 - min2 + 1) + (byte2 - min2);
        const std::optional<unsigned> glyph = u16(at + 14 + 2 * index);
        if (!glyph) return std::nullopt;
        return *glyph != 0xFFFF;
    }
    return std::nullopt;
}

std::optional<FT_UInt> bdfdefault(FT_Face face) {
    BDF_PropertyRec prop;
    if (FT_Get_BDF_Property(face, "DEFAULT_CHAR", &prop) != 0) return std::nullopt;
    long code = -1;
    if (prop.type == BDF_PROPERTY_TYPE_INTEGER) code = prop.u.integer;
    if (prop.type == BDF_PROPERTY_TYPE_CARDINAL) code = static_cast<long>(prop.u.cardinal);
    if (code < 0 || !face->charmap) return std::nullopt;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (index == 0) return std::nullopt;
    return index;
}

int ceil26(FT_Pos v) { return static_cast<int>(std::clamp<FT_Pos>((v + 63) >> 6, -(1 << 20), 1 << 20)); }

void checksize(const std::string& path, int size) {
    if (size < kImportMinSize || size > kImportMaxSize)
        fail(path, "pixel size " + std::to_string(size) + " is outside " + std::to_string(kImportMinSize) + ".." +
                       std::to_string(kImportMaxSize));
}

std::string cellsize(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// Refuses cells past the limits; `what` says what needs them.
void checkcell(const std::string& path, int size, int cellw, int cellh, const std::string& what) {
    if (cellw > kImportMaxCellSide || cellh > kImportMaxCellSide ||
        std::int64_t{cellw} * cellh > kImportMaxCellPixels)
        fail(path, what + " at " + std::to_string(size) + " px need" + (what.back() == 's' ? "" : "s") +
                       " cells of at least " + cellsize(cellw, cellh) + " pixels; a cell may have at most " +
                       std::to_string(kImportMaxCellPixels) + " pixels (" + std::to_string(kImportMaxCellSide) +
                       " a side) so that its 16 x 16 glyph sheet stays within " +
                       std::to_string(kMaxGlyphSheetPixels) + " pixels");
}

ImportResult importtypeface(const Typeface& t, const ImportOptions& o) {
    const std::string& path = t.path;
    Budget budget;
    budget.allowed = o.timebudget;
    budget.deadline = threadtime() + o.timebudget;
    ImportResult r;
    FacePtr held = chooseface(t, o, r.face);
    FT_Face face = held.get();
    selectsize(face, path, o.size);
    selectcharmap(face);
    const std::string format = FT_Get_Font_Format(face) ? FT_Get_Font_Format(face) : "";
    budget.truetype = format == "TrueType" && FT_IS_SCALABLE(face);
    r.scalable = FT_IS_SCALABLE(face);

    // The typeface's own line needs this much height whatever its glyphs: refused before any
    // glyph is rasterised. A bitmap strike's widest advance is known as well.
    const FT_Size_Metrics& m = face->size->metrics;
    const int faceascent = std::max(0, ceil26(m.ascender));
    const int facedescent = std::max(0, ceil26(-m.descender));
    checkcell(path, o.size, r.scalable ? 1 : std::max(1, ceil26(m.max_advance)), std::max(1, faceascent + facedescent),
              "its line height and advances");

    std::vector<Glyph> glyphs(256);
    Glyph notdef;
    const bool xfont = format == "BDF" || format == "PCF";
    const std::optional<OwnCodes> fontpage = xfont ? bdfcharset(face, path) : std::nullopt;
    const std::optional<FT_UInt> namedefault = xfont ? bdfdefault(face) : std::optional<FT_UInt>();
    BDF_PropertyRec defaultprop;
    const bool namesdefault = xfont && FT_Get_BDF_Property(face, "DEFAULT_CHAR", &defaultprop) == 0;
    const bool pcfnodefault = format == "PCF" && !namesdefault && pcfholdsdefault(t.bytes) == false;
    if (namedefault) {
        notdef = rasterise(t.library.get(), face, *namedefault, o, budget, path, -1);
    } else if (format == "BDF" || namesdefault || pcfnodefault) {
        // No DEFAULT_CHAR, or one naming a code the file does not hold: the drawn box, never
        // some real glyph standing in.
        notdef = drawnnotdef(o.size);
        r.drawnnotdef = true;
    } else {
        notdef = rasterise(t.library.get(), face, 0, o, budget, path, -1);
    }
    const bool notdefusable = notdef.inked() || notdef.advance > 0;

    // The cell as it grows: one baseline for all, room above it for the tallest glyph and the
    // typeface's ascent, below it for the deepest glyph and its descent, the pen far enough
    // right for every glyph that reaches left of it.
    int ascent = faceascent, descent = facedescent, originx = 0, reach = 1;
    auto grow = [&](const Glyph& g) {
        if (g.inked()) {
            ascent = std::max(ascent, g.top);
            descent = std::max(descent, g.rows - g.top);
            originx = std::max(originx, -g.left);
            reach = std::max(reach, g.left + g.width);
        }
        reach = std::max(reach, g.advance);
        checkcell(path, o.size, originx + reach, std::max(1, ascent + descent), "its glyphs");
    };
    bool notdefgrown = false;
    const CodePage page(o.encoding);
    for (int code = 0; code < 256; ++code) {
        const FT_UInt index = charindex(face, page, code, fontpage ? &*fontpage : nullptr);
        if (index == 0) {
            if (notdefusable) {
                if (!notdefgrown) grow(notdef);
                notdefgrown = true;
                glyphs[static_cast<std::size_t>(code)] = notdef;
                r.notdef.push_back(code);
            } else {
                r.empty.push_back(code);
            }
            continue;
        }
        glyphs[static_cast<std::size_t>(code)] = rasterise(t.library.get(), face, index, o, budget, path, code);
        grow(glyphs[static_cast<std::size_t>(code)]);
    }
    const int cellw = originx + reach;
    const int cellh = std::max(1, ascent + descent);

    // Results that would draw or measure nothing.
    const bool anyink = std::any_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.inked(); });
    if (!anyink) fail(path, "none of its glyphs for codes 0-255 has any pixels at " + std::to_string(o.size) + " px");
    int narrowest = 0;
    for (const Glyph& g : glyphs)
        if (g.advance > 0 && (narrowest == 0 || g.advance < narrowest)) narrowest = g.advance;
    if (narrowest == 0) fail(path, "none of its glyphs for codes 0-255 advances the pen");

    platform::Pixmap sheet(16 * cellw, 16 * cellh, platform::PixelFormat::RGBA32, 4);
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = glyphs[static_cast<std::size_t>(code)];
        const int cx = cellw * (code % 16) + originx + g.left;
        const int cy = cellh * (code / 16) + ascent - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const std::uint32_t a = g.alpha[static_cast<std::size_t>(y * g.width + x)];
                if (a != 0) sheet.setargb(cx + x, cy + y, (a << 24) | 0x00FFFFFFu);
            }
    }

    auto f = std::make_shared<Font>();
    f->image = std::make_shared<platform::CellImage>(sheet, cellw, cellh, 0, 256);
    for (int code = 0; code < 256; ++code)
        f->charw[static_cast<std::size_t>(code)] = glyphs[static_cast<std::size_t>(code)].advance;
    f->charh = cellh;
    f->maxw = cellw;
    f->base = ascent;
    f->top = ascent - faceascent;

    // Spacings: vspacing within -charh..charh, hspacing keeping every advance at least 1.
    if (o.hspacing && (*o.hspacing < 1 - narrowest || *o.hspacing > kImportMaxHspacing))
        fail(path, "hspacing " + std::to_string(*o.hspacing) + " would stop its narrowest glyph (" +
                       std::to_string(narrowest) + " px) from advancing; allowed: " + std::to_string(1 - narrowest) +
                       " to " + std::to_string(kImportMaxHspacing));
    f->hspacing = o.hspacing.value_or(0);
    const std::int64_t gap = std::int64_t{ceil26(m.height)} - cellh;
    const std::int64_t vspacing = o.vspacing ? *o.vspacing : std::max<std::int64_t>(0, gap);
    if (vspacing < -cellh || vspacing > cellh)
        fail(path, std::string(o.vspacing ? "vspacing " : "the typeface's line gap of ") + std::to_string(vspacing) +
                       " would make text measure negative or lines stand apart more than a line; allowed with "
                       "charh " + std::to_string(cellh) + ": " + std::to_string(-cellh) + " to " + std::to_string(cellh) +
                       (o.vspacing ? "" : " (give --vspacing)"));
    f->vspacing = static_cast<int>(vspacing);
    f->name = o.name ? fontname(io::toutf8(*o.name)) : facename(face, o.size);
    f->author = o.author ? fontname(io::toutf8(*o.author)) : faceauthor(face);
    try {
        checkreadable(*f);
    } catch (const io::RuntimeError& e) {
        fail(path, std::string("the result would not read back: ") + e.what());
    }
    // Kerning pairs of the typeface's kern table between the codes that show their own glyph,
    // in whole pixels (26.6 rounded to nearest); pairs of 0 pixels are left out.
    if (FT_HAS_KERNING(face)) {
        std::array<FT_UInt, 256> index{};
        for (int code = 0; code < 256; ++code) index[static_cast<std::size_t>(code)] = charindex(face, page, code, fontpage ? &*fontpage : nullptr);
        for (int a = 0; a < 256; ++a) {
            if (index[static_cast<std::size_t>(a)] == 0) continue;
            for (int b = 0; b < 256; ++b) {
                if (index[static_cast<std::size_t>(b)] == 0) continue;
                FT_Vector k{};
                if (FT_Get_Kerning(face, index[static_cast<std::size_t>(a)], index[static_cast<std::size_t>(b)],
                                   FT_KERNING_DEFAULT, &k) != 0)
                    continue;
                const long px = k.x >= 0 ? (k.x + 32) / 64 : -((-k.x + 32) / 64);
                if (px != 0) r.kerning.push_back({a, b, static_cast<int>(px)});
            }
        }
    }
    r.font = f;
    r.originx = originx;
    r.baseline = ascent;
    return r;
}

}  // namespace

std::vector<int> typefacestrikes(const std::string& path) {
    const Typeface t = opentypeface(readbudgeted(path), path);
    return strikesizes(openface(t, 0).get());
}

ImportResult importfont(const std::string& path, const ImportOptions& o) {
    checksize(path, o.size);
    return importtypeface(opentypeface(readbudgeted(path), path), o);
}

ImportResult importfont(std::span<const std::uint8_t> bytes, const std::string& name, const ImportOptions& o) {
    checksize(name, o.size);
    if (bytes.size() > kImportMaxFileBytes)
        fail(name, std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(kImportMaxFileBytes) +
                       " a typeface may have");
    std::vector<FT_Byte> plain = isgzip(bytes) ? gunzip(bytes, name, kImportMaxFileBytes)
                                               : std::vector<FT_Byte>(bytes.begin(), bytes.end());
    return importtypeface(opentypeface(std::move(plain), name), o);
}

// --- every character of a typeface: into a UnicodeFont ---
namespace {

// How a BDF or PCF face's codes become Unicode characters when its charset is neither
// Unicode nor Latin-1: iconv from the charset, one code at a time, each conversion flushed.
// The 94 x 94 sets X names by their GL codes (0x2121-0x7E7E) are converted as the EUC form
// iconv knows them by (each byte with its high bit set).
class XCharset {
public:
    XCharset(std::string from, bool euc, std::string label) : euc_(euc), label_(std::move(label)) {
        cd_ = iconv_open("UTF-32LE", from.c_str());
    }
    // JIS X 0201, which glibc's iconv lacks: Roman at 0x00-0x7F (ASCII but for 0x5C YEN SIGN
    // and 0x7E OVERLINE), halfwidth katakana U+FF61-U+FF9F at 0xA1-0xDF.
    static std::unique_ptr<XCharset> jisx0201(std::string label) {
        auto x = std::unique_ptr<XCharset>(new XCharset(std::move(label)));
        return x;
    }
    ~XCharset() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    XCharset(const XCharset&) = delete;
    XCharset& operator=(const XCharset&) = delete;
    bool ok() const { return jis_ || cd_ != reinterpret_cast<iconv_t>(-1); }
    const std::string& label() const { return label_; }

    std::optional<char32_t> character(FT_ULong code) {
        if (jis_) {
            if (code == 0x5C) return char32_t{0xA5};
            if (code == 0x7E) return char32_t{0x203E};
            if (code < 0x80) return static_cast<char32_t>(code);
            if (code >= 0xA1 && code <= 0xDF) return static_cast<char32_t>(0xFF61 + (code - 0xA1));
            return std::nullopt;
        }
        char in[2];
        std::size_t inleft = 0;
        if (euc_) {
            if (code < 0x2121 || code > 0x7E7E || (code & 0xFF) < 0x21 || (code & 0xFF) > 0x7E) return std::nullopt;
            in[0] = static_cast<char>(((code >> 8) & 0xFF) | 0x80);
            in[1] = static_cast<char>((code & 0xFF) | 0x80);
            inleft = 2;
        } else {
            if (code > 0xFF) return std::nullopt;
            in[0] = static_cast<char>(code);
            inleft = 1;
        }
        std::uint8_t out[16];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t outleft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t done = iconv(cd_, &ip, &inleft, &op, &outleft);
        // Flushed: converters that hold a character back for a combining mark give it now.
        iconv(cd_, nullptr, nullptr, &op, &outleft);
        if (done == static_cast<std::size_t>(-1) || inleft != 0 || sizeof out - outleft != 4) return std::nullopt;
        const char32_t c = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16)) |
                           (static_cast<char32_t>(out[3]) << 24);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        return c;
    }

private:
    explicit XCharset(std::string label) : cd_(reinterpret_cast<iconv_t>(-1)), euc_(false), label_(std::move(label)), jis_(true) {}
    iconv_t cd_;
    bool euc_;
    std::string label_;
    bool jis_ = false;
};

// The charset of a BDF or PCF face whose codes are not Unicode or Latin-1, or nullptr when
// the face's codes are characters already. A "FontSpecific" (or other) charset iconv does not
// know gives its codes no characters; the caller places them in the Private Use Area.
std::unique_ptr<XCharset> xcharset(FT_Face face, bool& fontspecific, std::string& charsetname) {
    fontspecific = false;
    const char* encoding = nullptr;
    const char* registry = nullptr;
    if (face->charmap && (face->charmap->encoding == FT_ENCODING_UNICODE || face->charmap->encoding == FT_ENCODING_ADOBE_LATIN_1))
        return nullptr;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) != 0 || registry == nullptr || encoding == nullptr) return nullptr;
    std::string reg = registry, enc = encoding;
    charsetname = reg + "-" + enc;
    for (char& ch : reg) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : enc) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (reg == "ISO10646" || (reg == "ISO8859" && enc == "1")) return nullptr;
    struct Known {
        const char* prefix;
        const char* iconvname;
        bool euc;
    };
    if (reg.rfind("JISX0201", 0) == 0) return XCharset::jisx0201(charsetname);
    static const Known known[] = {{"GB2312", "EUC-CN", true}, {"JISX0208", "EUC-JP", true}, {"KSC5601", "EUC-KR", true}};
    for (const Known& k : known)
        if (reg.rfind(k.prefix, 0) == 0) {
            auto x = std::make_unique<XCharset>(k.iconvname, k.euc, charsetname);
            if (x->ok()) return x;
        }
    for (const std::string& name : {reg + "-" + enc, enc, reg + enc}) {
        if (name.find_first_not_of("0123456789") == std::string::npos) continue;  // a bare number names no charset
        auto x = std::make_unique<XCharset>(name, false, charsetname);
        if (x->ok()) return x;
    }
    fontspecific = true;
    return nullptr;
}

}  // namespace

UnicodeImport importunicodefont(const std::string& path, const ImportOptions& o, char32_t first, char32_t last) {
    checksize(path, o.size);
    if (first > last || last > 0x10FFFF)
        fail(path, "the range " + std::to_string(first) + ".." + std::to_string(last) + " is not within U+0000..U+10FFFF");
    const Typeface t = opentypeface(readbudgeted(path), path);
    Budget budget;
    budget.allowed = o.timebudget;
    budget.deadline = threadtime() + o.timebudget;
    UnicodeImport r;
    FacePtr held = chooseface(t, o, r.face);
    FT_Face face = held.get();
    selectsize(face, path, o.size);
    selectcharmap(face);
    if (!face->charmap) fail(path, "has no character map, so no glyph stands for a character");
    const std::string format = FT_Get_Font_Format(face) ? FT_Get_Font_Format(face) : "";
    budget.truetype = format == "TrueType" && FT_IS_SCALABLE(face);
    r.scalable = FT_IS_SCALABLE(face);
    const FT_Size_Metrics& m = face->size->metrics;
    const int faceascent = std::max(0, ceil26(m.ascender));
    const int facedescent = std::max(0, ceil26(-m.descender));
    checkcell(path, o.size, r.scalable ? 1 : std::max(1, ceil26(m.max_advance)), std::max(1, faceascent + facedescent),
              "its line height and advances");

    const bool xfont = format == "BDF" || format == "PCF";
    bool fontspecific = false;
    std::unique_ptr<XCharset> charset = xfont ? xcharset(face, fontspecific, r.charset) : nullptr;
    const bool latin1map = face->charmap->encoding == FT_ENCODING_ADOBE_LATIN_1;
    const bool unicodemap = face->charmap->encoding == FT_ENCODING_UNICODE;
    // A face whose codes carry no characters (a FontSpecific X font, a symbol map): code N
    // stands at U+F0000 + N in the Supplementary Private Use Area-A, which holds every code
    // below 0xFFFE.
    const bool privateuse = !charset && !unicodemap && !latin1map;
    r.privateuse = privateuse;

    // The characters and their glyph indices, in order of character.
    std::map<char32_t, FT_UInt> chars;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        std::optional<char32_t> c;
        if (charset)
            c = charset->character(code);
        else if (privateuse)
            c = code < 0xFFFE ? std::optional<char32_t>(0xF0000 + static_cast<char32_t>(code)) : std::nullopt;
        else if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && (!latin1map || code <= 0xFF))
            c = static_cast<char32_t>(code);
        if (!c) {
            ++r.unmapped;
            continue;
        }
        if (*c < first || *c > last) continue;
        if (chars.size() >= kUnicodeMaxEntries) fail(path, "holds more characters than a Unicode font may map");
        chars.emplace(*c, index);
    }
    if (chars.empty()) fail(path, "has no glyph for any character in the range asked for");

    // The notdef, as the 256-code import chooses it.
    Glyph notdef;
    const std::optional<FT_UInt> namedefault = xfont ? bdfdefault(face) : std::optional<FT_UInt>();
    BDF_PropertyRec defaultprop;
    const bool namesdefault = xfont && FT_Get_BDF_Property(face, "DEFAULT_CHAR", &defaultprop) == 0;
    const bool pcfnodefault = format == "PCF" && !namesdefault && pcfholdsdefault(t.bytes) == false;
    std::optional<FT_UInt> notdefindex;  // the typeface's own glyph, when the notdef is one
    if (namedefault) {
        notdefindex = *namedefault;
        notdef = rasterise(t.library.get(), face, *namedefault, o, budget, path, -1);
    } else if (format == "BDF" || namesdefault || pcfnodefault) {
        notdef = drawnnotdef(o.size);
        r.drawnnotdef = true;
    } else {
        notdefindex = 0;
        notdef = rasterise(t.library.get(), face, 0, o, budget, path, -1);
    }

    // Every distinct glyph rasterised once (aliases share it), its coverage held to the
    // sheet budget as it is made.
    std::map<FT_UInt, std::size_t> slot;  // glyph index -> place in `glyphs`
    std::vector<Glyph> glyphs;
    std::int64_t coverage = 0;
    int ascent = faceascent, descent = facedescent, originx = 0;
    auto grow = [&](const Glyph& g) {
        coverage += static_cast<std::int64_t>(g.alpha.size());
        if (coverage > kUnicodeMaxSheetPixels)
            fail(path, "its glyphs at " + std::to_string(o.size) + " px take more than the " +
                           std::to_string(kUnicodeMaxSheetPixels) + " pixels a Unicode font may hold");
        if (g.inked()) {
            ascent = std::max(ascent, g.top);
            descent = std::max(descent, g.rows - g.top);
            originx = std::max(originx, -g.left);
        }
        checkcell(path, o.size, originx + std::max({1, g.advance, g.left + g.width}), std::max(1, ascent + descent),
                  "its glyphs");
    };
    for (const auto& [c, gi] : chars) {
        if (slot.count(gi)) continue;
        Glyph g = rasterise(t.library.get(), face, gi, o, budget, path, static_cast<int>(std::min<char32_t>(c, INT32_MAX)));
        grow(g);
        slot.emplace(gi, glyphs.size());
        glyphs.push_back(std::move(g));
    }
    const bool notdefusable = notdef.inked() || notdef.advance > 0;
    std::optional<std::size_t> notdefslot;
    if (notdefindex && slot.count(*notdefindex)) {
        notdefslot = slot.at(*notdefindex);  // a glyph of some character already: shared
    } else if (notdefusable) {
        grow(notdef);
        notdefslot = glyphs.size();
        glyphs.push_back(notdef);
    }
    const int cellh = std::max(1, ascent + descent);
    if (glyphs.size() > kUnicodeMaxPages * 256) fail(path, "holds more glyphs than a Unicode font may have");

    UnicodeFont& uf = r.font;
    const std::u16string fname = o.name ? fontname(io::toutf8(*o.name)) : facename(face, o.size);
    const std::u16string fauthor = o.author ? fontname(io::toutf8(*o.author)) : faceauthor(face);
    // The pages' cell widths, and their sheets against the budget, before any sheet is made.
    std::vector<int> cellws;
    std::int64_t sheetpixels = 0;
    for (std::size_t start = 0; start < glyphs.size(); start += 256) {
        const std::size_t end = std::min(glyphs.size(), start + 256);
        int reach = 1;
        for (std::size_t i = start; i < end; ++i) {
            const Glyph& g = glyphs[i];
            reach = std::max(reach, g.advance);
            if (g.inked()) reach = std::max(reach, g.left + g.width);
        }
        cellws.push_back(originx + reach);
        checkcell(path, o.size, cellws.back(), cellh, "its glyphs");
        sheetpixels += std::int64_t{256} * cellws.back() * cellh;
        if (sheetpixels > kUnicodeMaxSheetPixels)
            fail(path, "its glyphs at " + std::to_string(o.size) + " px take glyph sheets of more than the " +
                           std::to_string(kUnicodeMaxSheetPixels) + " pixels a Unicode font may hold (ask for a range)");
    }
    for (std::size_t start = 0; start < glyphs.size(); start += 256) {
        const std::size_t end = std::min(glyphs.size(), start + 256);
        const int cellw = cellws[start / 256];
        platform::Pixmap sheet(16 * cellw, 16 * cellh, platform::PixelFormat::RGBA32, 4);
        auto f = std::make_shared<Font>();
        for (std::size_t i = start; i < end; ++i) {
            const Glyph& g = glyphs[i];
            const int code = static_cast<int>(i - start);
            const int cx = cellw * (code % 16) + originx + g.left;
            const int cy = cellh * (code / 16) + ascent - g.top;
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const std::uint32_t a = g.alpha[static_cast<std::size_t>(y * g.width + x)];
                    if (a != 0) sheet.setargb(cx + x, cy + y, (a << 24) | 0x00FFFFFFu);
                }
            f->charw[static_cast<std::size_t>(code)] = g.advance;
        }
        f->image = std::make_shared<platform::CellImage>(sheet, cellw, cellh, 0, 256);
        f->charh = cellh;
        f->maxw = cellw;
        f->base = ascent;
        f->top = ascent - faceascent;
        f->name = fname;
        f->author = fauthor;
        uf.pages.push_back(std::move(f));
    }
    const auto ref = [](std::size_t i) { return GlyphRef{static_cast<std::uint32_t>(i / 256), static_cast<std::uint8_t>(i % 256)}; };
    for (const auto& [c, gi] : chars) uf.map.emplace(c, ref(slot.at(gi)));
    if (notdefslot) uf.notdef = ref(*notdefslot);
    uf.charh = cellh;
    const std::int64_t gap = std::int64_t{ceil26(m.height)} - cellh;
    const std::int64_t vspacing = o.vspacing ? *o.vspacing : std::max<std::int64_t>(0, gap);
    if (vspacing < -cellh || vspacing > cellh)
        fail(path, std::string(o.vspacing ? "vspacing " : "the typeface's line gap of ") + std::to_string(vspacing) +
                       " is outside " + std::to_string(-cellh) + " to " + std::to_string(cellh) +
                       (o.vspacing ? "" : " (give --vspacing)"));
    uf.vspacing = static_cast<int>(vspacing);
    if (o.hspacing && (*o.hspacing < -kImportMaxHspacing || *o.hspacing > kImportMaxHspacing))
        fail(path, "hspacing " + std::to_string(*o.hspacing) + " is outside " + std::to_string(-kImportMaxHspacing) +
                       " to " + std::to_string(kImportMaxHspacing));
    uf.hspacing = o.hspacing.value_or(0);
    uf.name = io::toutf8(fname);
    uf.author = io::toutf8(fauthor);
    r.originx = originx;
    r.baseline = ascent;
    r.glyphs = glyphs.size();
    return r;
}

}  // namespace font
