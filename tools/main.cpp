// tessavo: with no arguments the game; with a subcommand one of the library tools.
#include <game/game.h>
#include <platform/error.h>
#include <platform/stream.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "registry.h"

namespace {

// The game runs from the executable's own folder, so relative paths resolve beside it.
void entertheexecutablesfolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) std::filesystem::current_path(exe.parent_path(), ec);
}

struct Args {
    int argc;
    char** argv;
};

int run(void* context) {
    auto* args = static_cast<Args*>(context);
    for (const auto& r : platform::embeddedresources()) platform::registerresource(r.name, r.bytes);

    CLI::App app{"Tessavo Toy: a brick-and-paddle game and the libraries it carries.\n"
                 "With no arguments it opens the game window.",
                 "tessavo"};
    app.require_subcommand(0, 1);
    tools::setupall(app);
    try {
        app.parse(args->argc, args->argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    if (app.get_subcommands().empty()) {
        entertheexecutablesfolder();
        return game::rungame();
    }
    return tools::exitcode();
}

}  // namespace

int main(int argc, char** argv) {
    Args args{argc, argv};
    return platform::runguarded(run, &args);
}
