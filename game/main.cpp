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
    // On Linux this link names the running binary itself, however it was started. A failure here
    // or in the change of folder goes into ec and is ignored: the game then runs from the folder
    // it was started in.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) std::filesystem::current_path(exe.parent_path(), ec);
}

// Carries main()'s two arguments through the single void pointer that run() accepts.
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
    std::string renderer;
    int scale = 1;
    auto* rendereropt = app.add_option("--renderer", renderer,
                                       "How the game window shows frames: software (default; no OpenGL) or opengl")
                            ->check(CLI::IsMember({"software", "opengl"}));
    auto* scaleopt = app.add_option("--scale", scale, "Game window pixels per game pixel, 1 to 4")->check(CLI::Range(1, 4));
    tools::setupall(app);
    // In CLI11 the help and version requests are kinds of ParseError, so they must be caught
    // before it. They return the library's own exit code, while a real parse error prints its
    // message and gives 2.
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
        platform::WindowOptions window;
        // Without --renderer the string is empty and neither test matches, so WindowOptions keeps
        // its own default.
        if (renderer == "software") window.renderer = platform::Renderer::Software;
        if (renderer == "opengl") window.renderer = platform::Renderer::OpenGL;
        window.scale = scale;
        entertheexecutablesfolder();
        return game::rungame(window);
    }
    // count() tells a given option from its default, so even "--scale 1" is refused next to a
    // subcommand.
    if (rendereropt->count() > 0 || scaleopt->count() > 0) {
        std::fprintf(stderr, "tessavo: --renderer and --scale go with the game (no subcommand) or with `play`\n");
        return 2;
    }
    return tools::exitcode();
}

}  // namespace

int main(int argc, char** argv) {
    Args args{argc, argv};
    return platform::runguarded(run, &args);
}
