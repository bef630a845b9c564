// Rasterising a typeface into a Font with FreeType: size selection, the Latin-1 glyphs,
// cell sizing on a shared baseline, and the metrics taken from the typeface.
#include <font/import.h>

#include <platform/error.h>
#include <platform/pixmap.h>
#include <platform/text.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_BDF_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace font {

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
    throw platform::RuntimeError(path + ": " + why);
}

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// The file's bytes and the FreeType face over them; the bytes live as long as the face.
struct OpenFace {
    std::vector<FT_Byte> bytes;
    LibraryPtr library;
    FacePtr face;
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
    return bytes;
}

// A face over `bytes` (a file's contents, within the size budget; `path` names it in errors).
OpenFace openface(std::vector<FT_Byte> bytes, const std::string& path) {
    if (bytes.empty()) fail(path, "no bytes, not a typeface");
    OpenFace of;
    of.bytes = std::move(bytes);
    FT_Library lib = nullptr;
    if (FT_Error e = FT_Init_FreeType(&lib)) fail(path, "cannot start FreeType: " + fterror(e));
    of.library.reset(lib);
    FT_Face face = nullptr;
    if (FT_Error e = FT_New_Memory_Face(lib, of.bytes.data(), static_cast<FT_Long>(of.bytes.size()), 0, &face))
        fail(path, "not a typeface FreeType can read (" + fterror(e) + ")");
    of.face.reset(face);
    return of;
}

std::vector<int> strikesizes(FT_Face face) {
    std::vector<int> sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) sizes.push_back(static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6));
    return sizes;
}

// Sets the face to `size` pixels: outlines are scaled, a bitmap-only face picks its strike.
void selectsize(FT_Face face, const std::string& path, int size) {
    if (FT_IS_SCALABLE(face)) {
        if (FT_Error e = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)))
            fail(path, "cannot scale to " + std::to_string(size) + " px (" + fterror(e) + ")");
        return;
    }
    const std::vector<int> sizes = strikesizes(face);
    int pick = -1;
    for (int i = 0; i < static_cast<int>(sizes.size()) && pick < 0; ++i)
        if (sizes[static_cast<std::size_t>(i)] == size) pick = i;
    for (int i = 0; i < face->num_fixed_sizes && pick < 0; ++i)
        if (face->available_sizes[i].height == size) pick = i;
    if (pick < 0) {
        std::string list;
        for (int s : sizes) list += (list.empty() ? "" : ", ") + std::to_string(s);
        fail(path, "a bitmap typeface without a " + std::to_string(size) + " px size (it has " +
                       (list.empty() ? std::string("none") : list) + ")");
    }
    if (FT_Error e = FT_Select_Size(face, pick)) fail(path, "cannot select its bitmap size (" + fterror(e) + ")");
}

// Makes code units read as Latin-1 / Unicode code points where the face allows it.
void selectcharmap(FT_Face face) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return;
    if (FT_Select_Charmap(face, FT_ENCODING_ADOBE_LATIN_1) == 0) return;
    if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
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

Glyph rasterise(FT_Library lib, FT_Face face, FT_UInt index, const ImportOptions& o, const std::string& path, int code) {
    FT_Int32 flags = FT_LOAD_RENDER;
    flags |= o.render == ImportOptions::Render::mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (FT_Error e = FT_Load_Glyph(face, index, flags))
        fail(path, "cannot render " + glyphname(code) + " (" + fterror(e) + ")");
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP)
        fail(path, "FreeType gave no bitmap for " + glyphname(code));
    const FT_Bitmap& bm = slot->bitmap;
    // A glyph larger than a cell may be can never be imported; stop before copying it.
    if (bm.width > static_cast<unsigned>(kImportMaxCell) || bm.rows > static_cast<unsigned>(kImportMaxCell))
        fail(path, glyphname(code) + " is " + std::to_string(bm.width) + " x " +
                       std::to_string(bm.rows) + " pixels, more than a cell of " + std::to_string(kImportMaxCell) +
                       " x " + std::to_string(kImportMaxCell) + " may hold");
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.advance = std::max<long>(0, (slot->advance.x + 32) >> 6);
    if (g.left < -kImportMaxCell || g.left > kImportMaxCell || g.top < -kImportMaxCell || g.top > kImportMaxCell ||
        g.advance > kImportMaxCell)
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
            if (o.render == ImportOptions::Render::mono && a != 0 && a != 255) a = a >= 128 ? 255 : 0;
            g.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(a);
        }
    }
    return g;
}

// Decodes a name-table string: UTF-16BE for the Unicode and Windows platforms, bytes otherwise.
std::u16string sfntstring(const FT_SfntName& n) {
    std::u16string s;
    if (n.platform_id == TT_PLATFORM_APPLE_UNICODE || n.platform_id == TT_PLATFORM_MICROSOFT) {
        for (FT_UInt i = 0; i + 1 < n.string_len; i += 2)
            s.push_back(static_cast<char16_t>((n.string[i] << 8) | n.string[i + 1]));
    } else {
        for (FT_UInt i = 0; i < n.string_len; ++i) s.push_back(static_cast<char16_t>(n.string[i]));
    }
    return s;
}

std::u16string facename(FT_Face face, int size) {
    std::string n = face->family_name ? face->family_name : "";
    if (face->style_name && *face->style_name) n += (n.empty() ? "" : " ") + std::string(face->style_name);
    if (n.empty()) n = "imported";
    return platform::fromutf8(n + " " + std::to_string(size) + "px");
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
        return platform::fromutf8(prop.u.atom);
    return u"unknown";
}

int ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

std::vector<int> typefacestrikes(const std::string& path) {
    OpenFace of = openface(readbudgeted(path), path);
    return strikesizes(of.face.get());
}

namespace {
ImportResult importface(OpenFace of, const std::string& path, const ImportOptions& o);
}  // namespace

ImportResult importfont(const std::string& path, const ImportOptions& o) {
    if (o.size < kImportMinSize || o.size > kImportMaxSize)
        fail(path, "pixel size " + std::to_string(o.size) + " is outside " + std::to_string(kImportMinSize) + ".." +
                       std::to_string(kImportMaxSize));
    return importface(openface(readbudgeted(path), path), path, o);
}

ImportResult importfont(std::span<const std::uint8_t> bytes, const std::string& name, const ImportOptions& o) {
    if (o.size < kImportMinSize || o.size > kImportMaxSize)
        fail(name, "pixel size " + std::to_string(o.size) + " is outside " + std::to_string(kImportMinSize) + ".." +
                       std::to_string(kImportMaxSize));
    if (bytes.size() > kImportMaxFileBytes)
        fail(name, std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(kImportMaxFileBytes) +
                       " a typeface may have");
    return importface(openface(std::vector<FT_Byte>(bytes.begin(), bytes.end()), name), name, o);
}

namespace {

ImportResult importface(OpenFace of, const std::string& path, const ImportOptions& o) {
    FT_Face face = of.face.get();
    selectsize(face, path, o.size);
    selectcharmap(face);

    ImportResult r;
    r.scalable = FT_IS_SCALABLE(face);
    std::vector<Glyph> glyphs(256);
    Glyph notdef = rasterise(of.library.get(), face, 0, o, path, -1);
    const bool notdefusable = notdef.inked() || notdef.advance > 0;
    for (int code = 0; code < 256; ++code) {
        const FT_UInt index = face->charmap ? FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) : 0;
        if (index == 0) {
            if (notdefusable) {
                glyphs[static_cast<std::size_t>(code)] = notdef;
                r.notdef.push_back(code);
            } else {
                r.empty.push_back(code);
            }
            continue;
        }
        glyphs[static_cast<std::size_t>(code)] = rasterise(of.library.get(), face, index, o, path, code);
    }

    // One baseline for all: room above it for the tallest glyph and the typeface's ascent,
    // below it for the deepest glyph and its descent; the pen far enough right for every
    // glyph that reaches left of it.
    const FT_Size_Metrics& m = face->size->metrics;
    const int faceascent = std::max(0, ceil26(m.ascender));
    const int facedescent = std::max(0, ceil26(-m.descender));
    int ascent = faceascent, descent = facedescent, originx = 0;
    for (const Glyph& g : glyphs) {
        if (!g.inked()) continue;
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.rows - g.top);
        originx = std::max(originx, -g.left);
    }
    int cellw = 1;
    for (const Glyph& g : glyphs) {
        cellw = std::max(cellw, originx + g.advance);
        if (g.inked()) cellw = std::max(cellw, originx + g.left + g.width);
    }
    const int cellh = std::max(1, ascent + descent);
    if (cellw > kImportMaxCell || cellh > kImportMaxCell)
        fail(path, "its glyphs at " + std::to_string(o.size) + " px need cells of " + std::to_string(cellw) + " x " +
                       std::to_string(cellh) + " pixels, more than " + std::to_string(kImportMaxCell) + " x " +
                       std::to_string(kImportMaxCell));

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
    f->hspacing = o.hspacing.value_or(0);
    f->vspacing = o.vspacing ? *o.vspacing : std::max(0, ceil26(m.height) - cellh);
    f->name = o.name ? *o.name : facename(face, o.size);
    f->author = o.author ? *o.author : faceauthor(face);
    r.font = f;
    r.originx = originx;
    r.baseline = ascent;
    return r;
}

}  // namespace

}  // namespace font
