// The system's runtime error and the program-level handling of errors nothing catches.
#pragma once
#include <stdexcept>
#include <string>

namespace io {

// A runtime error of the system, carrying its message ("Failed to read font",
// "Error reading from stream", "Error writing to stream", "PNG ERROR", ...).
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kReadError = "Error reading from stream";
inline constexpr const char* kWriteError = "Error writing to stream";

// Runs body(); a RuntimeError escaping it writes its message to standard error
// without a line break and yields exit status 255 (-1); otherwise body's result.
int runguarded(int (*body)(void*), void* context);

// --- standard output, checked the way GNU tools check it ---
// At start: a standard descriptor (0, 1, 2) that is closed is filled with /dev/null opened
// the wrong way round, so files opened later never take its number and writes to a closed
// standard output still fail (EBADF).
void reservestandardfds();
// False once a write to standard output (stdout or std::cout) has failed; the first failure's
// reason is kept for finishstandardoutput(). Cheap enough to call after every line.
bool standardoutputok();
// At exit: flushes and closes standard output. On a failure writes one line
// "PROGRAM: write error on standard output: REASON" to standard error and returns 1;
// otherwise returns 0. A standard output that was closed and never written to is no failure.
int finishstandardoutput(const char* program);

}  // namespace io
