#include "harness.h"

#include <gtest/gtest.h>

namespace {

using gametest::Harness;

TEST(Setup, WallColoursWithCheckerboardDarkening) {
    Harness h;
    const int plain[8][3] = {{255, 0, 0}, {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                             {0, 192, 255}, {0, 128, 255}, {128, 0, 255}, {192, 64, 255}};
    const int dark[8][3] = {{237, 0, 0}, {237, 122, 0}, {237, 249, 0}, {0, 249, 0},
                            {0, 186, 219}, {0, 122, 219}, {110, 0, 219}, {174, 58, 219}};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const game::solid& b = h.brick(i, j);
            const int* c = (i + j) % 2 ? dark[j] : plain[j];
            EXPECT_EQ(b.r, c[0]) << i << "," << j;
            EXPECT_EQ(b.g, c[1]) << i << "," << j;
            EXPECT_EQ(b.b, c[2]) << i << "," << j;
        }
    }
    auto rows = game::rowcolors();
    EXPECT_EQ(rows[4].g, 192);
    EXPECT_EQ(rows[7].r, 192);
}

TEST(Setup, EntityOrderSizesAndStartingValues) {
    Harness h;
    ASSERT_EQ(h.game.entities.count(), 66u);
    int index = 0;
    for (const auto& e : h.game.entities) {
        if (index < 64) {
            const int i = index / 8, j = index % 8;  // column by column, each top to bottom
            EXPECT_EQ(e->x, 8.0 * i) << index;
            EXPECT_EQ(e->y, 2.0 * j + 4) << index;
            EXPECT_EQ(e->w, 8);
            EXPECT_EQ(e->h, 2);
            ASSERT_TRUE(e->link.has_value());
            EXPECT_EQ((*e->link)->get(), e.get());
            EXPECT_TRUE(h.game.isbrick(*e));
        }
        ++index;
    }
    auto it = h.game.entities.begin();
    std::advance(it, 64);
    EXPECT_EQ(it->get(), h.game.paddle.get());
    EXPECT_EQ((++it)->get(), h.game.ball.get());

    const game::solid& p = *h.game.paddle;
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 60.0);
    EXPECT_EQ(p.w, 8);
    EXPECT_EQ(p.h, 2);
    EXPECT_EQ(p.r + p.g + p.b, 765);
    EXPECT_FALSE(p.link.has_value());

    const game::solid& b = *h.game.ball;
    EXPECT_EQ(b.w, 1);
    EXPECT_EQ(b.h, 1);
    EXPECT_EQ(b.hidden, 1);
    EXPECT_EQ(b.yv, -0.25);
    EXPECT_EQ(b.xv, 0.0);
    EXPECT_EQ(b.x + b.y, 0.0);
    EXPECT_FALSE(b.link.has_value());
    EXPECT_EQ(h.game.score, 0);
    EXPECT_EQ(h.game.deaths, 0);
}

TEST(Setup, RestartDiscardsEverythingButPause) {
    Harness h;
    std::weak_ptr<game::solid> oldbrick = *h.game.entities.begin();
    std::weak_ptr<game::solid> oldball = h.game.ball;
    h.brick(0, 0).collided = 10;  // a flashing brick
    h.game.entities.remove(*h.brick(3, 3).link);
    h.placeball(20, 30, 0.5, 0.6);
    h.game.score = 1400;
    h.game.deaths = 3;
    h.game.paused = 1;
    h.game.setup();
    EXPECT_TRUE(oldbrick.expired()) << "the old entities are released";
    EXPECT_TRUE(oldball.expired());
    EXPECT_EQ(h.game.entities.count(), 66u);
    EXPECT_EQ(h.brick(0, 0).collided, 0);
    EXPECT_EQ(h.game.ball->yv, -0.25);
    EXPECT_EQ(h.game.ball->hidden, 1);
    EXPECT_EQ(h.game.score, 0);
    EXPECT_EQ(h.game.deaths, 0);
    EXPECT_EQ(h.game.paused, 1);
}

}  // namespace
