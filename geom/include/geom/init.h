#pragma once
namespace geom {
// Once-only initialiser of the geometry and factorisation module.
void init();
}
