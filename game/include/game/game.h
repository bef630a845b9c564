// The game: start-up, the frame loop and its rules.
#pragma once

namespace game {

// Runs the game in a 512 x 512 window titled "Tessavo Toy" until the window is closed;
// returns the exit status (0).
int rungame();

}  // namespace game
