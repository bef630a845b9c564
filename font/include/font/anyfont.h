// Any font file the library reads: its format told from its contents, and the one importer
// that the command line (`tessavo font import`) and Python (import_font, import_console) call,
// so every front end reads the same file the same way.
//
// Detection looks at the file's first kDetectBytes (4096) bytes, inflated first when they are
// gzip data (no more than kDetectBytes of the inflated stream are made). First match wins:
//   ift       the .ift magic "gont" or "font"
//   uift      the Unicode font magic "uift" (font/unicodefont.h)
//   psf       the PSF1 magic 36 04 or the PSF2 magic 72 B5 4A 86
//   hex       a first line that is not a '#' comment or blank: 4 to 6 hex digits, ':' and hex
//             digits (a GNU Unifont .hex file)
//   then, when the contents say nothing, the file's name, case ignored: ".ift"; ".uift"; ".psf",
//   ".psfu"; ".hex" (each also with ".gz"), so a file cut short is refused by its own reader
//   with that reader's reason
//   typeface  everything else (TrueType, OpenType, BDF, PCF, Windows FNT, ...): FreeType reads
//             it and refuses what it cannot.
//
// Which options apply (ImportOptions, font/import.h):
//   ift       name and author replace the file's; the font is otherwise read as stored
//             (an .ift records no code page: encoding is not used)
//   psf, hex  encoding, name, author (the glyphs have their own size and no spacing)
//   typeface  all of them; size is required
// An option that does not apply to the file's format (size, face, spacing, mono rendering)
// raises io::RuntimeError naming the file, the format and the option.
//
// Budgets: each reader's own (font/console.h, font/import.h); an .ift at most
// kImportMaxFileBytes (64 MiB), checked before it is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <font/console.h>
#include <font/font.h>
#include <font/import.h>
#include <font/unicodefont.h>

namespace font {

inline constexpr std::size_t kDetectBytes = 4096;

enum class FontFormat { ift, psf, hex, typeface, uift };

// ".ift", "PSF", ".hex", "typeface", ".uift": the format's name in messages.
const char* fontformatname(FontFormat format);

// Every format, in the enum's order: what tests and front ends iterate (a format added to the
// enum is added here too).
inline constexpr FontFormat kFontFormats[] = {FontFormat::ift, FontFormat::psf, FontFormat::hex,
                                              FontFormat::typeface, FontFormat::uift};

// The format of `head` (the first bytes of a file; gzip data is inflated), with `name`
// consulted only when the contents say nothing.
FontFormat detectfontformat(std::span<const std::uint8_t> head, const std::string& name);
// The same for the file at `path` (its first kDetectBytes). Raises io::RuntimeError
// "PATH: cannot open: REASON" when it cannot be read.
FontFormat detectfontformat(const std::string& path);

// The .ift variant `head` begins with: "gont" (with base and top) or "font"; nullopt for
// anything else.
std::optional<std::string> iftvariant(std::span<const std::uint8_t> head);

// A font imported from any file, and what its reader found.
struct AnyImport {
    FontFormat format = FontFormat::typeface;
    FontPtr font;
    ConsoleImport console;  // psf, hex
    ImportResult typeface;  // typeface
};

// What reads a typeface for importanyfont and importanyunicode: the functions of
// font/import.h, or a program's own route to them (tessavo loads them from its typeface module
// the first time one is needed, so its other commands start without FreeType). importanyfont
// calls `importfile`, importanyunicode `importunicode`.
struct TypefaceReader {
    ImportResult (*importfile)(const std::string& path, const ImportOptions& options) = nullptr;
    UnicodeImport (*importunicode)(const std::string& path, const ImportOptions& options, char32_t first,
                                   char32_t last) = nullptr;
};

// Detects the file's format and imports it as the options say (see above), a typeface through
// `typefaces` (the font library; raises io::RuntimeError when a typeface meets a reader
// without `importfile`). A .uift file is refused: its characters are not one code page's 256
// (importanyunicode reads it).
AnyImport importanyfont(const std::string& path, const ImportOptions& options, const TypefaceReader& typefaces);
// The same with font/import.h's importfont as the typeface reader: defined by the font_import
// library, which links FreeType.
AnyImport importanyfont(const std::string& path, const ImportOptions& options);

// Every character of any font file, into a UnicodeFont (font/unicodefont.h):
//   uift      read as stored
//   ift       its 256 codes under the code page `encoding` (each code the character the page
//             gives it), code 0 the notdef, as text through a code page draws a missing one
//   psf, hex  every glyph and every character of the file (importpsfunicode, importhexunicode;
//             `encoding` only for a PSF without a Unicode table)
//   typeface  every character of the face (importunicodefont); size is required
// Only the characters from `first` to `last` are kept (the pages of the other formats are kept
// whole; their characters outside the range are dropped from the map). The options that do
// not apply are refused as for importanyfont; name and author replace the file's.
struct AnyUnicodeImport {
    FontFormat format = FontFormat::typeface;
    UnicodeFont font;
    ConsoleUnicode console;  // psf, hex
    UnicodeImport typeface;  // typeface (its font moved into `font`)
};
// A typeface goes through `typefaces.importunicode` (raises io::RuntimeError without one).
AnyUnicodeImport importanyunicode(const std::string& path, const ImportOptions& options, const TypefaceReader& typefaces,
                                  char32_t first = 0, char32_t last = 0x10FFFF);
// The same with font/import.h's importunicodefont as the reader: defined by font_import.
AnyUnicodeImport importanyunicode(const std::string& path, const ImportOptions& options, char32_t first = 0,
                                  char32_t last = 0x10FFFF);

// The report of an import written to `out`, one line a string (no newlines), as
// `tessavo font import` prints it; every format's wording is here, so a new format needs no
// front-end edit. The first line names `out` and the font ("OUT: \"NAME\", ..."), then what the
// format's reader found:
//   psf, hex  cells, glyphs, the PSF version and Unicode table, the code page
//             (options.encoding, as font/codepage.h's CodePage names it)
//   ift       its cells
//   typeface  cells, charh, maxw, base, spacing, outlines or a bitmap strike, and the face
//             when it is not 0 or options.face was given
// then, when the name or the author given had characters fontname replaced (`namereplaced`,
// `authorreplaced`, font/import.h's fontname counts), a line each; then the codes missing from
// the font, drawn as notdef or left empty, as coderanges runs. Names are made printable
// (io::printable), so a font file cannot drive a terminal.
std::vector<std::string> importreport(const AnyImport& any, const std::string& out, const ImportOptions& options,
                                      int namereplaced = 0, int authorreplaced = 0);
// The report of a Unicode import written to `out`: its characters, glyphs, pages and line
// height and the format it came from, then the further listings kept, a typeface's private-use
// or unmapped codes and the notdef.
std::vector<std::string> importreport(const AnyUnicodeImport& any, const std::string& out);

// Ascending codes as a "0-31,127" style list of runs.
std::string coderanges(const std::vector<int>& codes);

// A PSF or .hex file (told from its contents, then its name) under `page`; any other file
// raises io::RuntimeError "PATH: not a console font (PSF) or .hex file (it reads as FORMAT)".
ConsoleImport importconsolefile(const std::string& path, const CodePage& page);

}  // namespace font
