// The files the build carries inside the program: every file under assets/font_data, among
// them the built-in font, reachable as "incbin::font_data/mentor.ift" once registered.
//
// Link Tessavo::assets and call registerembedded() once before opening "incbin::" URLs; the
// game and play() call it themselves, so a program that links only Tessavo::game needs
// nothing more.
#pragma once

namespace assets {

// Registers every carried file with io::registerresource under its name below assets/
// ("font_data/mentor.ift"); a later call registers them again, replacing whatever was
// registered under those names in between. Cheap (a few table entries, no copying).
void registerembedded();

}  // namespace assets
