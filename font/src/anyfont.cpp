// Any font file: its format from its first bytes (then its name), and the one importer the
// front ends call.
#include <font/anyfont.h>

#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace font {

namespace {

// The first kDetectBytes of gzip data, inflated (fewer when the stream is shorter or corrupt:
// detection then falls back on the name and the reader reports the damage).
std::vector<std::uint8_t> inflatedhead(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out(kDetectBytes);
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of a zlib
    // one.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The call does all the work, so the body is empty. The loop ends when the buffer is full or
    // inflate returns anything but Z_OK: the stream's end, damaged data, or no progress because
    // the input ran out. Bytes produced before that are kept.
    while (z.avail_out > 0 && inflate(&z, Z_NO_FLUSH) == Z_OK) {
    }
    // avail_out counts the room left over, so with 100 bytes unused the last 100 zeros are cut off
    // and cannot be taken for file content.
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// The cast matters because isxdigit is undefined for negative values, which bytes from 0x80 up
// become where char is signed.
bool ishexdigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The first line that is neither blank nor a '#' comment reads "XXXX:HEX..." (4-6 digits).
bool lookslikehex(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const bool complete = nl != std::string_view::npos;
        if (!complete) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // For a last line without a line feed this moves pos past the end of the text, which ends
        // the loop.
        pos = nl + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t colon = line.find(':');
        // The colon's index equals the number of code digits: "0041:" has it at 4 and "01F600:" at
        // 6. The first line with content decides alone; later lines are not looked at.
        if (colon == std::string_view::npos || colon < 4 || colon > 6) return false;
        const std::string_view code = line.substr(0, colon), bits = line.substr(colon + 1);
        // A line cut at the end of the head still counts when what it holds is hex digits.
        return std::all_of(code.begin(), code.end(), ishexdigit) && (!bits.empty() || !complete) &&
               std::all_of(bits.begin(), bits.end(), ishexdigit);
    }
    // Reached when the text is empty or holds nothing but blank and comment lines, so such a file
    // is left to the name test.
    return false;
}

// Only s is folded to lower case, so tail must be given in lower case or it never matches.
bool endsnocase(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

std::vector<std::uint8_t> readhead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw io::RuntimeError(io::printable(path) + ": cannot open: " + std::strerror(errno));
    std::vector<std::uint8_t> head(kDetectBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer makes read fail, yet gcount still tells how many bytes
    // arrived. An empty file gives an empty head rather than an error.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return head;
}

// Refuses the typeface-only options for a file of another format.
void onlytypefaceoptions(const std::string& path, FontFormat format, const ImportOptions& o) {
    // The first option set, in this order, is the one named in the message. Name, author and
    // encoding are not refused here, since importanyfont uses them for other formats too.
    const char* option = o.size != 0                                ? "a pixel size"
                         : o.face                                   ? "a face number"
                         : o.hspacing                               ? "hspacing"
                         : o.vspacing                               ? "vspacing"
                         : o.render == ImportOptions::Render::mono ? "mono rendering"
                                                                    : nullptr;
    if (option != nullptr)
        throw io::RuntimeError(io::printable(path) + ": " + option + " is for typefaces; a " + fontformatname(format) +
                               " font has its own size and no spacing");
}

FontPtr readift(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw io::RuntimeError(io::printable(path) + ": cannot open: " + std::strerror(errno));
    // The size is checked before the file is opened for reading, so an oversized file costs no
    // memory.
    if (static_cast<std::uintmax_t>(st.st_size) > kImportMaxFileBytes)
        throw io::RuntimeError(io::printable(path) + ": file of " + std::to_string(st.st_size) + " bytes, more than the " +
                               std::to_string(kImportMaxFileBytes) + " a font file may have");
    auto stream = io::openread(path);
    if (!stream) throw io::RuntimeError(io::printable(path) + ": cannot open");
    try {
        FontPtr f = Font::Read(*stream);
        stream->close();
        return f;
    } catch (const io::RuntimeError& e) {
        // The reader's message does not get the path from this call, so it is put in front here.
        throw io::RuntimeError(io::printable(path) + ": " + e.what());
    }
}

}  // namespace

const char* fontformatname(FontFormat format) {
    switch (format) {
        case FontFormat::ift: return ".ift";
        case FontFormat::psf: return "PSF";
        case FontFormat::hex: return ".hex";
        case FontFormat::typeface: return "typeface";
    }
    return "typeface";
}

std::optional<std::string> iftvariant(std::span<const std::uint8_t> head) {
    // The length test must come first, because the next line reads four bytes without looking at
    // the size.
    if (head.size() < 4) return std::nullopt;
    const std::string magic(reinterpret_cast<const char*>(head.data()), 4);
    if (magic == "gont" || magic == "font") return magic;
    return std::nullopt;
}

FontFormat detectfontformat(std::span<const std::uint8_t> raw, const std::string& name) {
    // Both branches hold at most kDetectBytes, so the tests below see the same kind of plain data
    // whether or not the file was compressed.
    const std::vector<std::uint8_t> head =
        isgzip(raw) ? inflatedhead(raw) : std::vector<std::uint8_t>(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(std::min(raw.size(), kDetectBytes)));
    // Content is tested before the name, so a PSF file named "a.hex" is still PSF. The two magic
    // tests precede the looser text test.
    if (iftvariant(head)) return FontFormat::ift;
    if (ispsf(head)) return FontFormat::psf;
    if (lookslikehex(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()))) return FontFormat::hex;
    std::string base = name;
    // Dropping the suffix lets the inner extension decide: "A.PSF.GZ" becomes "A.PSF" and matches
    // ".psf". Whatever matches nothing falls through to typeface, whose reader then has to accept
    // or refuse it.
    if (endsnocase(base, ".gz")) base.resize(base.size() - 3);
    if (endsnocase(base, ".ift")) return FontFormat::ift;
    if (endsnocase(base, ".psf") || endsnocase(base, ".psfu")) return FontFormat::psf;
    if (endsnocase(base, ".hex")) return FontFormat::hex;
    return FontFormat::typeface;
}

FontFormat detectfontformat(const std::string& path) { return detectfontformat(readhead(path), path); }

AnyImport importanyfont(const std::string& path, const ImportOptions& options, const TypefaceReader& typefaces) {
    AnyImport out;
    out.format = detectfontformat(path);
    // Checked before any importer runs, so an option that could have no effect raises an error
    // instead of being ignored.
    if (out.format != FontFormat::typeface) onlytypefaceoptions(path, out.format, options);
    switch (out.format) {
        case FontFormat::ift: out.font = readift(path); break;
        case FontFormat::psf: out.console = importpsf(path, CodePage(options.encoding)); break;
        case FontFormat::hex: out.console = importhex(path, CodePage(options.encoding)); break;
        case FontFormat::typeface:
            if (options.size == 0)
                throw io::RuntimeError(io::printable(path) + ": a pixel size is required for a typeface (1 to " +
                                       std::to_string(kImportMaxSize) + ")");
            // The typeface reader is supplied by the caller and may be empty, so this code can be
            // used without one; calling it unset would throw std::bad_function_call or worse.
            if (!typefaces.importfile)
                throw io::RuntimeError(io::printable(path) + ": typefaces cannot be imported by this program");
            out.typeface = typefaces.importfile(path, options);
            out.font = out.typeface.font;
            return out;  // the importer has applied the name and author itself
    }
    // Only the PSF and .hex branches fill console; for .ift the font set by readift stays.
    if (out.console.font) out.font = out.console.font;
    // fontname takes UTF-8, so the UTF-16 option is converted first and its replacement rule
    // applies here as well.
    if (options.name) out.font->name = fontname(io::toutf8(*options.name));
    if (options.author) out.font->author = fontname(io::toutf8(*options.author));
    return out;
}

// The format comes from detection rather than the extension alone, and anything but PSF or .hex is
// refused with the detected format named.
ConsoleImport importconsolefile(const std::string& path, const CodePage& page) {
    const FontFormat format = detectfontformat(path);
    if (format == FontFormat::psf) return importpsf(path, page);
    if (format == FontFormat::hex) return importhex(path, page);
    throw io::RuntimeError(io::printable(path) + ": not a console font (PSF) or .hex file (it reads as " +
                           fontformatname(format) + ")");
}

}  // namespace font
