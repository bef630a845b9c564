/*
 * Passes each name and bytes pair from io's embedded list to its resource registry.
 */
#include <assets/embedded.h>

#include <io/stream.h>

namespace assets {

void registerembedded() {
    for (const auto& r : io::embeddedresources()) io::registerresource(r.name, r.bytes);
}

}  // namespace assets
