// Any font file the library reads: its format told from its contents, and the one importer
// that the command line (`tessavo font import`) and Python (import_font, import_console) call,
// so every front end reads the same file the same way.
//
// Detection looks at the file's first kDetectBytes (4096) bytes, inflated first when they are
// gzip data (no more than kDetectBytes of the inflated stream are made). First match wins:
//   ift       the .ift magic "gont" or "font"
//   psf       the PSF1 magic 36 04 or the PSF2 magic 72 B5 4A 86
//   hex       a first line that is not a '#' comment or blank: 4 to 6 hex digits, ':' and hex
//             digits (a GNU Unifont .hex file)
//   then, when the contents say nothing, the file's name, case ignored: ".ift"; ".psf",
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

#include <font/console.h>
#include <font/font.h>
#include <font/import.h>

namespace font {

inline constexpr std::size_t kDetectBytes = 4096;

enum class FontFormat { ift, psf, hex, typeface };

// "ift", "PSF", ".hex", "typeface": the format's name in messages.
const char* fontformatname(FontFormat format);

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

// What reads a typeface for importanyfont: the functions of font/import.h, or a program's own
// route to them (tessavo loads them from its typeface module the first time one is needed, so
// its other commands start without FreeType). Only `importfile` is called.
struct TypefaceReader {
    ImportResult (*importfile)(const std::string& path, const ImportOptions& options) = nullptr;
};

// Detects the file's format and imports it as the options say (see above), a typeface through
// `typefaces` (the font library; raises io::RuntimeError when a typeface meets a reader
// without `importfile`).
AnyImport importanyfont(const std::string& path, const ImportOptions& options, const TypefaceReader& typefaces);
// The same with font/import.h's importfont as the typeface reader: defined by the font_import
// library, which links FreeType.
AnyImport importanyfont(const std::string& path, const ImportOptions& options);

// A PSF or .hex file (told from its contents, then its name) under `page`; any other file
// raises io::RuntimeError "PATH: not a console font (PSF) or .hex file (it reads as FORMAT)".
ConsoleImport importconsolefile(const std::string& path, const CodePage& page);

}  // namespace font
