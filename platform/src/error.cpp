/*
 * Runs a body and turns an escaping RuntimeError into a stderr message and status 255.
 */
#include <platform/error.h>

#include <cstdio>

namespace platform {

int runguarded(int (*body)(void*), void* context) {
    try {
        return body(context);
    } catch (const RuntimeError& e) {
        std::fputs(e.what(), stderr);
        std::fflush(stderr);
        return 255;
    }
}

}  // namespace platform
