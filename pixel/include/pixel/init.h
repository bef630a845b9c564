#pragma once
namespace pixel {
// Once-only initialiser of compositing and colour: brings up pixmaps and the drawing layer first.
void init();
}
