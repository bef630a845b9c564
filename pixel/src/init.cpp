#include <pixel/init.h>

#include <platform/init.h>

namespace pixel {

void init() {
    static platform::Once once;
    once([] {
        platform::initpixmaps();
        platform::initdrawing();
    });
}

}  // namespace pixel
