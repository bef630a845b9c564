/*
 * Moves exact byte counts, little-endian integers and narrowed strings over memory or a C file.
 * The typed methods go through readexact and writeexact, which call the virtual readsome and
 * writesome and turn a shortfall into a RuntimeError. openread chooses the backing: an "incbin::"
 * url is looked up in a shared map that registerresource must have filled beforehand, and other
 * urls are file paths. A failed open gives a null pointer, not an exception.
 */
#include <io/error.h>
#include <io/stream.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace io {

// ---------- exact reads and writes ----------

void Stream::readexact(void* buffer, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        // readsome may deliver less than asked, so the loop continues until n is used up. A closed
        // stream counts as zero bytes and raises the same error as end of data; bytes taken before
        // the failure stay consumed.
        std::size_t got = isclosed() ? 0 : readsome(p, n);
        if (got == 0) throw RuntimeError(kReadError);
        p += got;
        n -= got;
    }
}

int Stream::readbyte() {
    std::uint8_t b;
    readexact(&b, 1);
    return b;
}

int Stream::readshort() {
    std::uint8_t b[2];
    readexact(b, 2);
    // Low byte first and never sign-extended: bytes 34 12 give 0x1234, and FF FF gives 65535, not
    // -1.
    return b[0] | (b[1] << 8);
}

std::int32_t Stream::readint() {
    std::uint8_t b[4];
    readexact(b, 4);
    // Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more would not
    // fit a signed int after the shift by 24.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}

void Stream::writeexact(const void* buffer, std::size_t n) {
    // An empty write succeeds even on a closed stream.
    if (n == 0) return;
    if (isclosed() || !writesome(buffer, n)) throw RuntimeError(kWriteError);
}

void Stream::writebyte(int value) {
    std::uint8_t b = static_cast<std::uint8_t>(value);
    writeexact(&b, 1);
}

void Stream::writeshort(int value) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    writeexact(b, 2);
}

void Stream::writeint(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    writeexact(b, 4);
}

void Stream::writestring(std::u16string_view s) {
    std::string bytes;
    bytes.reserve(s.size());
    // Only the low byte of each unit is kept, so U+0141 is written as 0x41. No length or
    // terminator is added.
    for (char16_t c : s) bytes.push_back(static_cast<char>(c & 0xFF));
    writeexact(bytes.data(), bytes.size());
}

// ---------- memory stream ----------

std::size_t MemoryStream::readsome(void* buffer, std::size_t n) {
    if (closed_) return 0;
    std::span<const std::uint8_t> src = isview_ ? view_ : std::span<const std::uint8_t>(bytes_);
    // Also keeps the unsigned subtraction below from wrapping.
    if (pos_ >= src.size()) return 0;
    std::size_t k = std::min(n, src.size() - pos_);
    std::memcpy(buffer, src.data() + pos_, k);
    pos_ += k;
    return k;
}

bool MemoryStream::writesome(const void* buffer, std::size_t n) {
    if (closed_ || isview_) return false;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Grows only past the current end: with 10 bytes held, writing 4 at position 8 overwrites two
    // and extends to 12.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, p, n);
    pos_ += n;
    return true;
}

// The bytes are not copied, so they must outlive the stream, and writesome refuses a view.
std::shared_ptr<MemoryStream> MemoryStream::view(std::span<const std::uint8_t> bytes) {
    auto s = std::make_shared<MemoryStream>();
    s->view_ = bytes;
    s->isview_ = true;
    return s;
}

// ---------- file stream ----------

namespace {

class FileStream : public Stream {
public:
    explicit FileStream(std::FILE* f) : f_(f) {}
    ~FileStream() override { close(); }
    std::size_t readsome(void* buffer, std::size_t n) override {
        return f_ ? std::fread(buffer, 1, n, f_) : 0;
    }
    bool writesome(const void* buffer, std::size_t n) override {
        return f_ && std::fwrite(buffer, 1, n, f_) == n;
    }
    void flush() override {
        if (!f_ || std::fflush(f_) != 0) throw RuntimeError(kWriteError);
    }
    void close() override {
        // A null f_ marks the stream closed, so the destructor does not close the file again after
        // an explicit close.
        if (f_) {
            std::fclose(f_);
            f_ = nullptr;
        }
    }
    bool isclosed() const override { return f_ == nullptr; }

private:
    std::FILE* f_;
};

std::map<std::string, std::span<const std::uint8_t>, std::less<>>& resources() {
    // Built on first call, so registration works even during static initialisation; std::less<>
    // allows lookup by string_view without building a string.
    static std::map<std::string, std::span<const std::uint8_t>, std::less<>> r;
    return r;
}

constexpr std::string_view kIncbin = "incbin::";

}  // namespace

void registerresource(std::string_view name, std::span<const std::uint8_t> bytes) {
    // A repeated name replaces the earlier entry. Only the span is stored, so the bytes must stay
    // alive.
    resources()[std::string(name)] = bytes;
}

bool hasresource(std::string_view name) { return resources().find(name) != resources().end(); }

StreamPtr openread(std::string_view url) {
    if (url.substr(0, kIncbin.size()) == kIncbin) {
        auto it = resources().find(url.substr(kIncbin.size()));
        if (it == resources().end()) return nullptr;
        return MemoryStream::view(it->second);
    }
    std::string path(url);
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    return std::make_shared<FileStream>(f);
}

StreamPtr openwrite(std::string_view url) {
    if (url.substr(0, kIncbin.size()) == kIncbin) return nullptr;
    std::string path(url);
    if (path.empty()) return nullptr;
    // "wb" empties an existing file as soon as it is opened.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    return std::make_shared<FileStream>(f);
}

}  // namespace io
