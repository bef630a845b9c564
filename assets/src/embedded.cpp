#include <assets/embedded.h>

#include <platform/stream.h>

namespace assets {

void registerembedded() {
    for (const auto& r : platform::embeddedresources()) platform::registerresource(r.name, r.bytes);
}

}  // namespace assets
