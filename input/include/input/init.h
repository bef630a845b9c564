#pragma once
namespace input {
// Once-only initialiser of the mouse tracker: brings up polled input and the drawing layer.
void init();
}
