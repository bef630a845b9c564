#include <geom/init.h>

#include <platform/init.h>

namespace geom {

void init() {
    static platform::Once once;
    once([] {});
}

}  // namespace geom
