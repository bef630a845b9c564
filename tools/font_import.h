// `tessavo font import` and `tessavo font export-bmfont`, added to the `font` command.
#pragma once
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tools {

// Adds the import and export-bmfont subcommands to `font`.
void setupfontimport(CLI::App* font);

}  // namespace tools
