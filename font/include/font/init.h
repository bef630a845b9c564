#pragma once
namespace font {
// Once-only initialiser of the font library: brings up, in order, the drawing layer, PNG
// loading, the PNG stream codec with geometry and factorisation, the inverted strings and
// pixel compositing with colour.
void init();
}
