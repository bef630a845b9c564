// Subcommands register themselves here; the entry point adds them to the command line in
// `order` and runs the one chosen. A subcommand reports its exit status through exitcode().
#pragma once
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace tools {

using Setup = void (*)(CLI::App& app);

struct Registrar {
    Registrar(int order, Setup setup);
};

// Calls every registered setup in order.
void setupall(CLI::App& app);
// The exit status the chosen subcommand asks for (0 unless set).
int& exitcode();

}  // namespace tools
