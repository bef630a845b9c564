// Output files: written atomically (or directly, for devices and FIFOs), several at once all
// or nothing, and temporary paths removed on every exit path, signals included.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace io {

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

}  // namespace io
