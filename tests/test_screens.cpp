#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "actors/mask.h"
#include "actors/npc.h"
#include "core/constants.h"
#include "game/game.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace mw {
namespace {

using test::GameTest;

constexpr Color BLACK{0, 0, 0};
constexpr Color WHITE{255, 255, 255};
constexpr Color DEATH_RED{255, 50, 50};
constexpr Color EMBLEM_FACE{230, 230, 220};
constexpr Color EMBLEM_TENTACLE{255, 100, 100};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    friend bool operator==(const Box&, const Box&) = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.left << ", " << b.top << ") to (" << b.right << ", " << b.bottom << ")";
}

bool is_ink(Rgba p, Color color, bool need_opaque) {
    return p.r == color.r && p.g == color.g && p.b == color.b && (!need_opaque || p.a == 255);
}

// The bounding box of the pixels of exactly `color` within rows [top, bottom) and
// columns [left, right).
std::optional<Box> ink_box(const Image& image, Color color, int top, int bottom,
                           bool need_opaque = false, int left = 0, int right = 1 << 30) {
    std::optional<Box> box;
    top = std::max(top, 0);
    bottom = std::min(bottom, image.height());
    left = std::max(left, 0);
    right = std::min(right, image.width());
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!is_ink(image.pixel(x, y), color, need_opaque)) continue;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x + 1);
            box->top = std::min(box->top, y);
            box->bottom = std::max(box->bottom, y + 1);
        }
    }
    return box;
}

struct Line {
    std::string text;
    bool large;
    Color color;
    int centre_y;
};

class Screens : public GameTest {
protected:
    const Font& font_of(const Line& line) const { return line.large ? game->font() : game->small_font(); }

    // Where the fully inked pixels of `line` must land when its rendered image is
    // centred on (640, centre_y), halves rounded down.
    Box expected_ink(const Line& line) const {
        const Image rendered = font_render(font_of(line), line.text, line.color);
        const int x = SCREEN_WIDTH / 2 - rendered.width() / 2;
        const int y = line.centre_y - rendered.height() / 2;
        // Only what lands inside the window: a line wider than it is cut off.
        const std::optional<Box> ink = ink_box(rendered, line.color, 0, rendered.height(),
                                               /*need_opaque=*/true, -x, SCREEN_WIDTH - x);
        EXPECT_TRUE(ink) << line.text;
        return Box{ink->left + x, ink->top + y, ink->right + x, ink->bottom + y};
    }

    // Each line in its colour, exactly where it belongs, and centred on its y.
    void expect_lines(const std::vector<Line>& lines) const {
        for (const Line& line : lines) {
            SCOPED_TRACE(line.text);
            const Box want = expected_ink(line);
            const std::optional<Box> got =
                ink_box(game->screen(), line.color, want.top - 3, want.bottom + 3);
            ASSERT_TRUE(got) << "no pixel of its colour near y " << line.centre_y;
            // An edge pixel blended onto a background close to the text's colour can
            // come out as that colour too: one pixel of slack at each side.
            EXPECT_NEAR(got->left, want.left, 1) << *got << " for " << want;
            EXPECT_NEAR(got->top, want.top, 1) << *got << " for " << want;
            EXPECT_NEAR(got->right, want.right, 1) << *got << " for " << want;
            EXPECT_NEAR(got->bottom, want.bottom, 1) << *got << " for " << want;
            EXPECT_NEAR((got->top + got->bottom) / 2.0, line.centre_y, 8);
            EXPECT_NEAR((got->left + got->right) / 2.0, SCREEN_WIDTH / 2, 8);
        }
    }

    Color at(int x, int y) const {
        const Rgba p = game->screen().pixel(x, y);
        return {p.r, p.g, p.b};
    }
};

const std::vector<Line> STORY = {
    {"OSKELLAN: TARVOSK", true, TITLE_COLOR, 210},
    {"Experiment 734 failed.", false, TEXT_COLOR, 300},
    {"Your consciousness has transferred to the prototype Tarvosk Mask.", false, TEXT_COLOR, 340},
    {"Your original body lies comatose in Sector Z.", false, TEXT_COLOR, 380},
    {"Your tentacles wither without a host's neural energy.", false, TEXT_COLOR, 420},
    {"Latch onto scientists to hijack their motor functions.", false, TEXT_COLOR, 460},
    {"The host body will eventually reject you.", false, TEXT_COLOR, 500},
    {"Reach your body before you succumb.", false, TEXT_COLOR, 540},
    {"[ PRESS SPACE TO BEGIN ]", false, TEXT_COLOR, 620},
};

TEST_F(Screens, StoryLinesSitOnTheirRowsAndTheEmptyLineKeepsItsSlot) {
    start();
    ASSERT_TRUE(frame_with({}));
    expect_lines(STORY);
    // Between "Reach your body..." and the prompt only the empty line's slot (580).
    EXPECT_FALSE(ink_box(game->screen(), TEXT_COLOR, 563, 600));
}

TEST_F(Screens, TheEmblemIsDrawnOverTheStory) {
    start();
    ASSERT_TRUE(frame_with({}));
    // The line under the face does reach into it...
    const Line& under = STORY[7];
    const Image rendered = font_render(game->small_font(), under.text, under.color);
    const int x0 = SCREEN_WIDTH / 2 - rendered.width() / 2;
    const int y0 = under.centre_y - rendered.height() / 2;
    // Well inside the face's ellipse (centre (640, 560), half-axes 40 and 30).
    auto inside_face = [](int x, int y) {
        const double dx = (x + 0.5 - 640) / 40.0;
        const double dy = (y + 0.5 - 560) / 30.0;
        return dx * dx + dy * dy < 0.9;
    };
    int covered = 0;
    for (int y = 530; y < 590; ++y) {
        for (int x = 600; x < 680; ++x) {
            if (inside_face(x, y) && is_ink(rendered.pixel(x - x0, y - y0), under.color, true)) {
                ++covered;
            }
        }
    }
    ASSERT_GT(covered, 0);
    // ...but there the face is all that shows.
    for (int y = 530; y < 590; ++y) {
        for (int x = 600; x < 680; ++x) {
            if (inside_face(x, y)) {
                ASSERT_EQ(at(x, y), EMBLEM_FACE) << x << ", " << y;
            }
        }
    }
    // The middle tentacle runs down through the prompt's row.
    for (int y = 592; y < 628; ++y) EXPECT_EQ(at(640, y), EMBLEM_TENTACLE) << y;
    EXPECT_EQ(at(617, 610), EMBLEM_TENTACLE);
    EXPECT_EQ(at(663, 610), EMBLEM_TENTACLE);
}

TEST_F(Screens, EmptyTextDrawsNothing) {
    start();
    fill(game->screen(), BG_DARK);
    game->draw_text_centered("", game->font(), WHITE, 0);
    EXPECT_FALSE(ink_box(game->screen(), WHITE, 0, SCREEN_HEIGHT));
}

// Both kinds of death, reached through real playing frames in one game, each after the
// other: the dead screen tells them apart by whether the mask still has its host, and a
// death never shows the words of the one before it.
TEST_F(Screens, DeadScreenNamesTheKindOfDeath) {
    struct Case {
        bool in_host;
        std::vector<Line> lines;
    };
    const Case dried_out{false,
                         {{"NO HOST FOUND", true, DEATH_RED, 310},
                          {"Biomass Dried Out. Press [R] to Restart.", false, TEXT_COLOR, 410}}};
    const Case in_host{true,
                       {{"HOST REJECTION CRITICAL", true, DEATH_RED, 310},
                        {"Biomass Destroyed. Press [R] to Restart.", false, TEXT_COLOR, 410}}};
    Game& g = start();
    ASSERT_TRUE(frame_with({}));  // the story first
    bool first = true;
    for (const Case& c : {dried_out, in_host, dried_out}) {
        SCOPED_TRACE(c.in_host ? "in a host" : "without a host");
        ASSERT_TRUE(frame_with({key(first ? Key::space : Key::r)}));
        first = false;
        ASSERT_EQ(g.state(), GameState::playing);
        if (c.in_host) {
            g.attempt().mask.possessed_npc = g.attempt().npcs.front().id;
            g.attempt().mask.possession_timer = 1.0;
        } else {
            g.attempt().mask.air_timer = 1.0;
        }
        ASSERT_TRUE(frame_with({}));
        ASSERT_EQ(g.state(), GameState::dead);
        ASSERT_TRUE(frame_with({}));
        expect_lines(c.lines);
    }
}

TEST_F(Screens, WonScreenTurnsToTheErrorAtThreeSeconds) {
    const std::vector<Line> success = {
        {"OSKELLAN LOCATED", true, TITLE_COLOR, 310},
        {"INITIATING NEURAL TRANSFER...", false, TEXT_COLOR, 370},
    };
    const std::vector<Line> failure = {
        {"CRITICAL ERROR", true, BLACK, 310},
        {"ORIGINAL HOST INCOMPATIBLE.", false, BLACK, 370},
        {"TRANSFER REJECTED.", false, BLACK, 410},
        {"[R] TO RESTART SIMULATION", false, WHITE, 510},
    };
    struct Case {
        std::uint64_t now;
        bool error_phase;
    };
    const Case cases[] = {
        {10000, false},
        {12999, false},
        {13000, true},
        {60000, true},
        {9000, false},  // a clock behind the win never counts as three seconds on
    };
    Game& g = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        g.set_state(GameState::won);
        g.attempt().win_start_time = 10000;
        now_ms = c.now;
        ASSERT_TRUE(frame_with({}));
        EXPECT_EQ(at(0, 0), c.error_phase ? BG_ERROR : BG_DARK);
        expect_lines(c.error_phase ? failure : success);
        EXPECT_EQ(g.state(), GameState::won);
    }
}

}  // namespace
}  // namespace mw
