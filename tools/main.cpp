// tessavo: with no arguments the game; with a subcommand one of the library tools.
#include <assets/embedded.h>
#include <game/game.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>

#include "registry.h"

namespace {

// The game runs from the executable's own folder, so relative paths resolve beside it.
void entertheexecutablesfolder() {
    // Both calls take the error_code, so failure does not throw: if the link cannot be read or the
    // folder cannot be entered, the current folder stays as it was.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) std::filesystem::current_path(exe.parent_path(), ec);
}

// run takes a single void pointer, so main's two values travel in one struct, which lives in main
// until the guarded call returns.
struct Args {
    int argc;
    char** argv;
};

// "tessavo font render": the program and the chosen subcommands.
std::string commandname(const CLI::App& app) {
    std::string name = "tessavo";
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        name += " " + at->get_name();
    }
    return name;
}

// A message made fit to show: control bytes escaped, very long words (raw tokens quoted by
// the command-line library) cut.
std::string readable(const std::string& message) {
    std::string out, word;
    // The length limit applies to one word at a time, so a long message of short words stays
    // whole. Clearing the word keeps it from being added again at the next space.
    auto put = [&] {
        out += io::printable(word, 200, true);
        word.clear();
    };
    for (char c : message) {
        if (c == ' ') {
            put();
            out.push_back(' ');
        } else {
            word.push_back(c);
        }
    }
    put();
    return out;
}

// The command-line library's own wording for an option given without its value or given
// twice, put plainly ("--size needs a value", "--size is given more than once").
std::string plainmismatch(const CLI::ParseError& e) {
    const std::string m = e.what();
    if (!dynamic_cast<const CLI::ArgumentMismatch*>(&e)) return m;
    const auto colon = m.find(": ");
    if (colon == std::string::npos) return m;
    const std::string name = m.substr(0, colon);
    // "--size: 1 required TEXT missing" becomes "--size needs a value". The length is tested first
    // because m.size() - 8 would wrap round on a shorter text. "--size: At Most 1 required but
    // received 2" also holds " required " but does not end in " missing", so it reaches the next
    // test.
    if (m.find(" required ") != std::string::npos && m.size() >= 8 && m.compare(m.size() - 8, 8, " missing") == 0)
        return name + " needs a value";
    if (m.find(": At Most ") != std::string::npos) return name + " is given more than once";
    return m;
}

int usage(const std::string& command, const std::string& message) {
    std::cout.flush();
    std::cerr << command << ": " << readable(message) << "\n"
              << "Run '" << command << " --help' for more information.\n";
    return 2;
}

int run(void* context) {
    auto* args = static_cast<Args*>(context);
    assets::registerembedded();

    CLI::App app{"Tessavo Toy: a brick-and-paddle game and the libraries it carries.\n"
                 "With no arguments it opens the game window.",
                 "tessavo"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("tessavo (Tessavo Toy) ") + tools::kVersion + "\n" + tools::kLicense,
                         "Print the version and license, and exit");
    std::string renderer;
    int scale = 1;
    auto* rendereropt = app.add_option("--renderer", renderer,
                                       "How the game window shows frames: software (default; no OpenGL) or opengl")
                            ->check(CLI::IsMember({"software", "opengl"}));
    auto* scaleopt = tools::addinteger(&app, "--scale", 1, 4, [&scale](std::int64_t v) { scale = static_cast<int>(v); },
                                       "Game window pixels per game pixel, 1 to 4");
    // Only the chosen command's options are built (the others cost start-up time for nothing);
    // the game, --help and anything unknown get them all.
    tools::setupfor(app, args->argc >= 2 ? std::string_view(args->argv[1]) : std::string_view());
    std::string command = "tessavo";
    try {
        // Subcommands whose data may start with '-' read their own arguments.
        if (args->argc >= 2) {
            if (tools::RawMain raw = tools::findraw(args->argv[1])) {
                command += " " + std::string(args->argv[1]);
                std::vector<std::string> rest(args->argv + 2, args->argv + args->argc);
                return raw(*app.get_subcommand(args->argv[1]), rest);
            }
        }
        app.parse(args->argc, args->argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage(command == "tessavo" ? commandname(app) : command, plainmismatch(e));
    } catch (const tools::UsageError& e) {
        return usage(command == "tessavo" ? commandname(app) : command, e.message);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << (command == "tessavo" ? commandname(app) : command) << ": out of memory while "
                  << tools::activity() << "\n";
        return 1;
    }
    if (app.get_subcommands().empty()) {
        platform::WindowOptions window;
        if (renderer == "software") window.renderer = platform::Renderer::Software;
        if (renderer == "opengl") window.renderer = platform::Renderer::OpenGL;
        window.scale = scale;
        entertheexecutablesfolder();
        try {
            return game::rungame(window);
        } catch (const std::bad_alloc&) {
            std::cerr << "tessavo: out of memory while running the game\n";
            return 1;
        }
    }
    if (rendereropt->count() > 0 || scaleopt->count() > 0) {
        std::fprintf(stderr, "tessavo: --renderer and --scale go with the game (no subcommand) or with `play`\n");
        return 2;
    }
    return tools::exitcode();
}

}  // namespace

int main(int argc, char** argv) {
    io::reservestandardfds();
    Args args{argc, argv};
    const int status = io::runguarded(run, &args);
    const int output = io::finishstandardoutput("tessavo");
    // A failure of run takes precedence: 2 and 1 give 2, while 0 and 1 give 1, so lost output
    // still fails the command.
    return status != 0 ? status : output;
}
