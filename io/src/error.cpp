#include <io/error.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace io {

int runguarded(int (*body)(void*), void* context) {
    try {
        return body(context);
    } catch (const RuntimeError& e) {
        std::fputs(e.what(), stderr);
        std::fflush(stderr);
        return 255;
    }
}

namespace {
int stdouterror = 0;  // errno of the first failed write to standard output
bool stdoutfailed = false;
}  // namespace

void reservestandardfds() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself; opened for the other direction, every use fails.
        const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) ::close(got);
    }
}

bool standardoutputok() {
    if (stdoutfailed) return false;
    if (std::ferror(stdout) || std::cout.bad()) {
        stdoutfailed = true;
        stdouterror = errno;  // the failed write was the last call to set it
        return false;
    }
    return true;
}

int finishstandardoutput(const char* program) {
    std::cout.flush();
    standardoutputok();
    errno = 0;
    if (std::fflush(stdout) != 0 && !stdoutfailed) {
        stdoutfailed = true;
        stdouterror = errno;
    }
    if (!stdoutfailed) {
        errno = 0;
        // Closing reports errors that only show at the end (network file systems); a
        // standard output closed from the start and never written is no failure.
        if (std::fclose(stdout) != 0 && errno != EBADF) {
            stdoutfailed = true;
            stdouterror = errno;
        }
    }
    if (!stdoutfailed) return 0;
    std::string line = std::string(program) + ": write error on standard output";
    if (stdouterror != 0) line += std::string(": ") + std::strerror(stdouterror);
    line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace io
