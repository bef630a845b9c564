// Byte streams opened by URL: plain files and "incbin::NAME" resources carried in the
// executable, plus an in-memory stream. All multi-byte values are little-endian.
// Safe for untrusted input: every read is bounds-checked and raises on a short read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace io {

class Stream {
public:
    virtual ~Stream() = default;

    // --- raw transfer (implemented by each kind of stream) ---
    // Reads up to n bytes; returns how many were read (0 at the end or when closed).
    virtual std::size_t readsome(void* buffer, std::size_t n) = 0;
    // Writes n bytes; returns false when the stream refuses (closed, read-only, disk full).
    virtual bool writesome(const void* buffer, std::size_t n) = 0;
    // Pushes buffered bytes out; raises "Error writing to stream" when that fails.
    virtual void flush() {}
    // Closes the stream; later reads raise "Error reading from stream", writes "Error writing to stream".
    virtual void close() = 0;
    virtual bool isclosed() const = 0;

    // --- exact reads: raise RuntimeError("Error reading from stream") when the data runs out ---
    void readexact(void* buffer, std::size_t n);
    int readbyte();              // 0..255
    int readshort();             // unsigned 16-bit, 0..65535
    std::int32_t readint();      // signed 32-bit

    // --- writes: raise RuntimeError("Error writing to stream") when refused ---
    void writeexact(const void* buffer, std::size_t n);
    void writebyte(int value);          // low 8 bits
    void writeshort(int value);         // low 16 bits
    void writeint(std::int32_t value);
    void writestring(std::u16string_view s);  // low 8 bits of each code unit, no length, no terminator
};

using StreamPtr = std::shared_ptr<Stream>;

// In-memory stream: reads from and appends to a byte vector; position starts at 0.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t readsome(void* buffer, std::size_t n) override;
    bool writesome(const void* buffer, std::size_t n) override;
    void close() override { closed_ = true; }
    bool isclosed() const override { return closed_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }
    // Read-only view over external bytes that outlive the stream (used for resources).
    static std::shared_ptr<MemoryStream> view(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> bytes_;
    std::span<const std::uint8_t> view_;
    bool isview_ = false;
    std::size_t pos_ = 0;
    bool closed_ = false;
};

// --- resources carried in the executable ---
struct EmbeddedResource {
    const char* name;                    // e.g. "font_data/mentor.ift"
    std::span<const std::uint8_t> bytes;
};
// Every file the build embedded into the executable (defined by the generated assets library).
const std::vector<EmbeddedResource>& embeddedresources();
// Registers bytes under a name for "incbin::NAME"; the bytes must outlive the program run.
// Registering a name again replaces it.
void registerresource(std::string_view name, std::span<const std::uint8_t> bytes);
// True when a resource of that name is registered.
bool hasresource(std::string_view name);

// --- opening by URL ---
// Opens a file path or "incbin::NAME" for reading; nullptr when it cannot be opened.
StreamPtr openread(std::string_view url);
// Creates (truncates) a file for writing; nullptr when it cannot be created ("incbin::" never can).
StreamPtr openwrite(std::string_view url);

}  // namespace io
