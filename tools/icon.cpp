// `tessavo icon SIZE OUT.png`: the program's icon, drawn from the game's own look: a wall of
// bricks in the colours of a new game (the same checkerboard of darker bricks), the ball and
// the paddle in white, on the playfield's black. A hidden command run at packaging time to
// make the desktop icons at every size.
#include <game/game.h>
#include <platform/canvas.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/output.h>
#include <png/codec.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "registry.h"

namespace tools {

namespace {

// The icon's grid: 32 units a side, edges rounded to whole pixels so neighbours share them.
constexpr int kGrid = 32;

void drawicon(platform::Canvas& canvas, int size) {
    const auto edge = [size](int unit) { return static_cast<float>((unit * size + kGrid / 2) / kGrid); };
    const auto fill = [&](int x, int y, int w, int h, platform::Colour c) {
        canvas.fillrect(edge(x), edge(y), edge(x + w) - edge(x), edge(y + h) - edge(y), c);
    };
    canvas.clear();
    // The bricks of a new game: its first six rows, its first four columns, each 8 x 2 units as
    // in the game, whose colours (checkerboard included) are read from the game's own set-up.
    game::Game g;
    g.setup();
    for (const game::SolidPtr& e : g.entities) {
        if (!g.isbrick(*e)) continue;
        const int column = static_cast<int>(e->x) / 8, row = (static_cast<int>(e->y) - 4) / 2;
        if (column >= 4 || row >= 6) continue;
        const platform::Colour c{static_cast<std::uint8_t>(e->r), static_cast<std::uint8_t>(e->g),
                                 static_cast<std::uint8_t>(e->b)};
        fill(column * 8, 5 + row * 2, 8, 2, c);
    }
    const platform::Colour white{255, 255, 255};
    fill(19, 20, 2, 2, white);  // the ball, on its way down
    fill(11, 27, 8, 2, white);  // the paddle
}

void setup(CLI::App& app) {
    static int size = 0;
    static std::string out;
    auto* cmd = app.add_subcommand("icon", "Draw the program's icon, SIZE x SIZE pixels, into OUT.png");
    cmd->group("");
    addinteger(cmd, "SIZE", 16, 1024, [](std::int64_t v) { size = static_cast<int>(v); }, "Width and height, 16 to 1024")
        ->required();
    cmd->add_option("OUT", out, "The PNG to write")->required();
    cmd->callback([] {
        try {
            platform::PixmapCanvas canvas(size, size);
            drawicon(canvas, size);
            activity() = "encoding the icon";
            io::MemoryStream png;
            if (pngcodec::writepng(&png, canvas.readback(), 9) != 1)
                throw io::RuntimeError("cannot encode the icon");
            io::writefileatomic(out, png.bytes());
        } catch (const io::RuntimeError& e) {
            std::cerr << "tessavo icon: " << e.what() << "\n";
            exitcode() = 1;
        }
    });
}

Registrar registrar(91, setup, {"icon"});

}  // namespace

}  // namespace tools
