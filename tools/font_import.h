// `tessavo font import` and `tessavo font export-bmfont`, added to the `font` command.
#pragma once
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tools {

// Adds the import and export-bmfont subcommands to `font`.
void setupfontimport(CLI::App* font);

// Ascending codes as a "0-31,127" style list of runs.
std::string coderanges(const std::vector<int>& codes);

}  // namespace tools
