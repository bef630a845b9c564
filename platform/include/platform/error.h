// The system's runtime error and the program-level handling of errors nothing catches.
#pragma once
#include <stdexcept>
#include <string>

namespace platform {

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

}  // namespace platform
