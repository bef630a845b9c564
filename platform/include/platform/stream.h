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

namespace platform {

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

// --- writing output files ---
// What a path given as output becomes:
//   a new file or a regular file  written to a temporary file in the same folder (flushed to
//                                 disk), then renamed over the path; an existing file keeps
//                                 its permission bits, a new one gets 0666 less the umask
//   a symbolic link               its final target is written the same way, the link kept
//                                 (a dangling link creates its target)
//   a character or block device,  opened and written directly, never replaced (so /dev/null,
//   a FIFO or a socket            /dev/full and pipes work and fail honestly)
//   a directory                   refused
// Every failure raises RuntimeError("cannot write PATH: REASON") with the system's reason;
// the temporary file is removed on every exit path, signals included.
class OutputFile {
public:
    // Opens the output; raises when the path cannot be written at all.
    explicit OutputFile(const std::string& path);
    // An output never committed leaves no temporary file behind.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes (buffered); raises as soon as the system refuses them.
    void write(const void* data, std::size_t n);
    void write(std::string_view s) { write(s.data(), s.size()); }
    // Pushes buffered bytes to the system.
    void flush();
    // Finishes the output: flush, sync and close, then rename into place. Raises on any failure.
    void commit();
    // The path as given.
    const std::string& path() const { return path_; }
    // True when the path is written directly (device, FIFO, socket), not through a temporary file.
    bool isdirect() const { return direct_; }

private:
    friend void writefiles(const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& files);
    void fail(int error) const;
    void finishdata();  // flush, sync, close; the temporary stays
    void publish();     // rename the temporary into place

    std::string path_;    // as given (for messages)
    std::string target_;  // the file finally written (a link's target)
    std::string temp_;    // the temporary file (not for direct outputs)
    bool direct_ = false;
    bool existed_ = false;  // the target was a regular file before
    int fd_ = -1;
    int slot_ = -1;  // place in the registry of temporary paths
    std::vector<char> buffer_;
};

// Writes bytes to an output path as OutputFile does (atomically for files, directly for
// devices and FIFOs); raises RuntimeError naming the path when that fails.
void writefileatomic(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes several outputs all or nothing: every file is staged first, then all are renamed
// into place; when any step fails, files already renamed are put back as they were (a file
// that existed is restored, a new one removed) and RuntimeError names the failing path.
// SIGINT, SIGTERM and SIGHUP arriving while files are renamed into place take effect once
// all are in place (or all put back), so a signal never leaves a mix of old and new files.
// Outputs written directly (devices, FIFOs) cannot be taken back once written.
void writefiles(const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& files);

// --- temporary paths removed on every exit path ---
// Hands SIGINT and SIGTERM back to their default disposition where the temporary-path handler
// holds them, so that a window opened next can take them as close requests (the run then ends
// through its normal path, which removes its temporary files). SIGHUP stays with the handler.
void releaseinterrupts();

// Holds a path that is removed (a file, or an empty folder) when the holder goes away or when
// SIGINT, SIGTERM or SIGHUP end the program; the signal then takes its default course.
// Paths are removed in the reverse order they were taken. Up to 64 paths at once, each shorter
// than 4096 bytes; beyond that the constructor raises RuntimeError.
class TemporaryPath {
public:
    explicit TemporaryPath(const std::string& path);
    ~TemporaryPath();
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;
    const std::string& path() const { return path_; }
    // Keeps the path (it was renamed or is wanted); it is no longer removed.
    void release();

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace platform
