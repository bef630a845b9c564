/*
 * Funnels every call through one static Once, which guards the four start-up calls.
 */
#include <font/init.h>

#include <geom/init.h>
#include <pixel/init.h>
#include <platform/init.h>

namespace font {

void init() {
    static platform::Once once;
    once([] {
        platform::initdrawing();
        platform::initpng();
        geom::init();
        pixel::init();
    });
}

}  // namespace font
