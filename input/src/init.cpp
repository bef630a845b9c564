/*
 * Runs platform::initinput() through one static Once shared by all calls.
 */
#include <input/init.h>

#include <platform/init.h>

namespace input {

void init() {
    static platform::Once once;
    once([] { platform::initinput(); });
}

}  // namespace input
