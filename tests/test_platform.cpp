/*
 * Checks the platform layer from outside: drawing, images, scaling, text, input events, start and
 * stop, and file helpers, through their public calls and a few test hooks. Most checks follow one
 * path: a draw or image call changes an Image, then pixel() reads it back and the result is
 * compared with coordinates or colours worked out by hand. The helpers at the top turn an Image
 * into counts and lists of painted coordinates, so a shape can be checked by its exact extent.
 * Window, text and input tests call platform_init() first, since they share one process-wide
 * platform. Image tests need no window, and those that use files work by relative names in the
 * current directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "game/seams.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/testing/hooks.h"
#include "platform/text.h"
#include "platform/window.h"
#include "support/fixtures.h"

namespace mw {
namespace {

// The same colour in the two types the tests need: PAINT is handed to the drawing calls, PAINTED
// is what pixel() gives back, with alpha 255. They must change together, and must stay different
// from BLACK, or the painted-pixel helpers would count the background.
constexpr Color PAINT{200, 40, 10};
constexpr Rgba PAINTED{200, 40, 10, 255};
constexpr Rgba BLACK{0, 0, 0, 255};

// Compares the whole colour exactly, alpha included, so a pixel that is blended or softened at an
// edge does not count as painted.
bool painted(const Image& image, int x, int y) { return image.pixel(x, y) == PAINTED; }

// Counts by adding the bool from painted() as 0 or 1. Together with a few probed pixels this pins
// down a shape: the right total with its corners in place leaves little room for an error.
int painted_count(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += painted(image, x, y);
    return n;
}

// The painted pixels of column x (or of row y), as a list of coordinates.
std::vector<int> painted_in_column(const Image& image, int x) {
    // Coordinates are collected in ascending order, so front() and back() are the extremes and
    // back - front + 1 == size means one unbroken run. An unpainted column gives an empty list, on
    // which front() and back() must not be called.
    std::vector<int> ys;
    for (int y = 0; y < image.height(); ++y)
        if (painted(image, x, y)) ys.push_back(y);
    return ys;
}

std::vector<int> painted_in_row(const Image& image, int y) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        if (painted(image, x, y)) xs.push_back(x);
    return xs;
}

// Half-open, as the pixel extents are: range(4, 7) gives 4, 5, 6, and from >= to gives an empty
// list.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Read in binary so that no byte of a PNG is translated. A file that cannot be opened gives an
// empty string rather than an error, so a caller has to check the size before relying on the
// content.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drawing happens on the real window surface of the dummy video driver.
class Drawing : public ::testing::Test {
protected:
    // The platform must be up before a window is opened. The fill gives each test a black
    // background with alpha 255, the BLACK that the untouched pixels are compared with.
    void SetUp() override {
        platform_init();
        window = window_open(64, 48);
        fill(window.surface(), Color{0, 0, 0});
    }
    Image& screen() { return window.surface(); }
    Window window;
};

TEST_F(Drawing, WindowSurfaceIsTheRequestedSizeAndShowsWhatIsDrawn) {
    EXPECT_EQ(screen().width(), 64);
    EXPECT_EQ(screen().height(), 48);
    fill(screen(), PAINT);
    EXPECT_EQ(painted_count(screen()), 64 * 48);
    window_set_caption(window, "Oskellan: Murkwane");
    window_present(window);
    // Out-of-range reads are all zero rather than a stray read.
    EXPECT_EQ(screen().pixel(64, 0), Rgba{});
    // Rgba{} has alpha 0 while a drawn window pixel reads back with alpha 255, so a read outside
    // the picture can be told from a black pixel inside it.
    EXPECT_EQ(screen().pixel(-1, 5), Rgba{});
}

// The picture scaled as large as fits, centred, and the pointer mapped back through it;
// outside the picture, the nearest edge of it.
TEST(Letterbox, FitsCentredAndMapsThePointerBack) {
    // One window size with the box expected for it and one pointer position to map back. The box
    // is left, top, width, height in window pixels; the last point is in the 1280x720 picture.
    struct Case {
        int area_w, area_h;
        Letterbox box;
        Point window_point, picture_point;
    };
    // The smaller of the two ratios decides the scale. For 1024x768 it is 1024/1280 = 0.8, giving
    // 1024x576 with (768 - 576) / 2 = 96 above. Back again for 1440x1080: (720, 540) lies 405
    // below the top of the box, and 405 * 720 / 810 = 360. Fractions are dropped, so 3839 / 3
    // gives 1279, the last column, and never 1280.
    const Case cases[] = {
        {1280, 720, {0, 0, 1280, 720}, {17, 700}, {17, 700}},
        {1920, 1080, {0, 0, 1920, 1080}, {300, 885}, {200, 590}},
        {1440, 1080, {0, 135, 1440, 810}, {720, 540}, {640, 360}},
        {2560, 1080, {320, 0, 1920, 1080}, {320 + 480, 900}, {320, 600}},
        {1024, 768, {0, 96, 1024, 576}, {0, 95}, {0, 0}},         // in the bar above
        {2560, 1080, {320, 0, 1920, 1080}, {2559, 1079}, {1279, 719}},  // in the bar to the right
        {3840, 2160, {0, 0, 3840, 2160}, {3839, 2159}, {1279, 719}},
    };
    for (const Case& c : cases) {
        // The box is computed once and then used for the mapping, so a wrong box usually fails
        // both checks; the first one is the one to read.
        const Letterbox box = letterbox_fit(1280, 720, c.area_w, c.area_h);
        EXPECT_EQ(box, c.box) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(letterbox_to_picture(box, 1280, 720, c.window_point), c.picture_point)
            << c.area_w << "x" << c.area_h;
    }
}

// Fullscreen on the dummy driver fills its 1024x768 screen: the picture keeps its size and
// its object, is shown scaled with bars, and the pointer is mapped. (Back in the window,
// the size is a window manager's to restore, which the dummy driver has none of: that is
// tested in a real X window.)
TEST_F(Drawing, FullscreenKeepsThePictureAndMapsThePointer) {
    Window big = window_open(1280, 720);
    // The address is kept, not just the content: code that holds a reference to the surface must
    // still be drawing on the same Image after the window changes mode.
    Image* const picture = &big.surface();
    // At its own size the window shows the picture one to one, so the mapping changes nothing.
    // This is the base against which the scaled mapping below differs.
    EXPECT_EQ(window_point_to_picture(big, Point{512, 384}), (Point{512, 384}));
    window_toggle_fullscreen(big);
    ASSERT_TRUE(window_is_fullscreen(big));
    EXPECT_EQ(&big.surface(), picture);
    EXPECT_EQ(big.surface().width(), 1280);
    EXPECT_EQ(big.surface().height(), 720);
    EXPECT_EQ(big.view(), (Letterbox{0, 96, 1024, 576}));
    // The pointer is 288 below the top bar of 96, and 288 * 720 / 576 = 360; across, 512 * 1280 /
    // 1024 = 640. The centre of the screen is the centre of the picture.
    EXPECT_EQ(window_point_to_picture(big, Point{512, 96 + 288}), (Point{640, 360}));
    fill(big.surface(), PAINT);
    // Drawing still uses picture coordinates while fullscreen: the whole 1280x720 is painted
    // although the screen shows it at 1024x576.
    EXPECT_EQ(painted_count(big.surface()), 1280 * 720);
    window_present(big);
    window_toggle_fullscreen(big);
    EXPECT_FALSE(window_is_fullscreen(big));
    EXPECT_EQ(&big.surface(), picture);
}

// Any other size given from outside goes the same way as fullscreen; back at its own
// size, the picture is the window's surface again, shown as drawn.
TEST_F(Drawing, AResizedWindowKeepsThePictureAndMapsThePointer) {
    Window big = window_open(1280, 720);
    Image* const picture = &big.surface();
    window_resize(big, 1000, 700);
    window_sync(big);
    EXPECT_EQ(&big.surface(), picture);
    EXPECT_EQ(big.surface().width(), 1280);
    EXPECT_EQ(big.surface().height(), 720);
    // The width limits the scale: 1000 / 1280 * 720 = 562.5, which is rounded to 563, and the 137
    // rows left over are halved to a bar of 68 above, with the odd row going below.
    EXPECT_EQ(big.view(), (Letterbox{0, 68, 1000, 563}));
    // Because the height was rounded up to 563, row 281 of the box maps to 281 * 720 / 563 =
    // 359.4, so 359 and not 360.
    EXPECT_EQ(window_point_to_picture(big, Point{500, 68 + 281}), (Point{640, 359}));
    // Across, 10 * 1280 / 1000 = 12.8 becomes 12. Down, row 5 is in the bar above the picture and
    // is held to its top row, 0.
    EXPECT_EQ(window_point_to_picture(big, Point{10, 5}), (Point{12, 0}));
    fill(big.surface(), PAINT);
    window_present(big);

    window_resize(big, 1280, 720);
    window_sync(big);
    // The Image must be the same one after both size changes, so the return to an unscaled window
    // may not replace it either.
    EXPECT_EQ(&big.surface(), picture);
    EXPECT_EQ(big.view(), (Letterbox{0, 0, 1280, 720}));
    EXPECT_EQ(window_point_to_picture(big, Point{10, 5}), (Point{10, 5}));
    fill(big.surface(), PAINT);
    EXPECT_EQ(painted_count(big.surface()), 1280 * 720);
    window_present(big);
}

TEST_F(Drawing, FilledRectCoversExactlyItsArea) {
    // Starting at (3, 5) with size 7x4, the last covered pixel is (3 + 7 - 1, 5 + 4 - 1) = (9, 8).
    // The probes below take that pixel and the ones just right of it and just below it.
    draw_rect(screen(), PAINT, Rect(3, 5, 7, 4));
    EXPECT_EQ(painted_count(screen()), 7 * 4);
    EXPECT_TRUE(painted(screen(), 3, 5));
    EXPECT_TRUE(painted(screen(), 9, 8));
    EXPECT_FALSE(painted(screen(), 10, 8));
    EXPECT_FALSE(painted(screen(), 9, 9));
}

TEST_F(Drawing, FilledRoundedRectLeavesItsCornersUntouched) {
    for (int radius : {1, 3, 8}) {
        fill(screen(), Color{0, 0, 0});
        const Rect r(10, 10, 30, 20);
        // The fourth argument is the outline width, where 0 means filled, and the fifth is the
        // corner radius. The rect covers x 10 to 39 and y 10 to 29, so the four probed corners are
        // its outermost pixels, and even radius 1 has to leave them out.
        draw_rect(screen(), PAINT, r, 0, radius);
        for (auto [x, y] : {std::pair{10, 10}, {39, 10}, {10, 29}, {39, 29}}) {
            EXPECT_EQ(screen().pixel(x, y), BLACK) << "radius " << radius << " corner " << x << "," << y;
        }
        // Edges' middles and the centre are still filled.
        for (auto [x, y] : {std::pair{25, 10}, {25, 29}, {10, 20}, {39, 20}, {25, 20}}) {
            EXPECT_TRUE(painted(screen(), x, y)) << "radius " << radius << " at " << x << "," << y;
        }
    }
}

TEST_F(Drawing, OutlineIsExactlyAsThickAsAskedInwardFromTheEdge) {
    struct Case {
        int width, radius;
    };
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{3, 6}, Case{5, 2}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " radius " << c.radius);
        fill(screen(), Color{0, 0, 0});
        const Rect r(4, 6, 40, 30);  // right edge at x 43, bottom at y 35
        draw_rect(screen(), PAINT, r, c.width, c.radius);
        // The middle row and column lie well away from the corners, whose largest radius here is
        // 6, so the rounding cannot change the thickness measured on them.
        const int mid_x = 4 + 20;
        const int mid_y = 6 + 15;
        // For width 3 the expected row is 4, 5, 6 and then 41, 42, 43. The list is compared as a
        // whole, so a stroke that spills outside the rect, is too thin, or paints the hollow
        // middle fails alike.
        std::vector<int> across_row = range(4, 4 + c.width);
        for (int x : range(44 - c.width, 44)) across_row.push_back(x);
        EXPECT_EQ(painted_in_row(screen(), mid_y), across_row);
        std::vector<int> down_column = range(6, 6 + c.width);
        for (int y : range(36 - c.width, 36)) down_column.push_back(y);
        EXPECT_EQ(painted_in_column(screen(), mid_x), down_column);
        // With radius 0 the corner belongs to the outline, so it is expected to be empty for the
        // rounded cases alone.
        if (c.radius > 0) {
            EXPECT_EQ(screen().pixel(4, 6), BLACK);
        }
    }
}

TEST_F(Drawing, OutlineThickerThanHalfTheRectFillsIt) {
    // Three rows from the top and three from the bottom meet in a height of 6, leaving no hollow:
    // 10 * 6 = 60 pixels, none of them outside the rect.
    draw_rect(screen(), PAINT, Rect(0, 0, 10, 6), 3);
    EXPECT_EQ(painted_count(screen()), 60);
}

TEST_F(Drawing, HorizontalAndVerticalLinesAreExactlyTheirWidth) {
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        fill(screen(), Color{0, 0, 0});
        draw_line(screen(), PAINT, {5, 20}, {50, 20}, width);
        const std::vector<int> rows = painted_in_column(screen(), 30);
        // Stops here on a wrong count, since front() and back() just below need a list that is not
        // empty.
        ASSERT_EQ(static_cast<int>(rows.size()), width);
        // The span equals the count, so the rows are adjacent. The next two checks ask that the
        // band includes row 20 but not how it is centred, because an even width has no middle row.
        EXPECT_EQ(rows.back() - rows.front() + 1, width);
        EXPECT_LE(rows.front(), 20);
        EXPECT_GE(rows.back(), 20);
        // Both ends are drawn, nothing beyond them.
        EXPECT_TRUE(painted(screen(), 5, 20));
        EXPECT_TRUE(painted(screen(), 50, 20));
        EXPECT_FALSE(painted(screen(), 4, 20));
        EXPECT_FALSE(painted(screen(), 51, 20));

        fill(screen(), Color{0, 0, 0});
        // Drawn from the bottom up, so an end point smaller than the start has to work as well as
        // the other order.
        draw_line(screen(), PAINT, {30, 40}, {30, 2}, width);
        const std::vector<int> columns = painted_in_row(screen(), 20);
        ASSERT_EQ(static_cast<int>(columns.size()), width);
        EXPECT_EQ(columns.back() - columns.front() + 1, width);
    }
    // Wider than the widest a line may be, it is drawn as wide as that.
    for (int width : {LINE_MAX_WIDTH + 1, 1000, std::numeric_limits<int>::max()}) {
        fill(screen(), Color{0, 0, 0});
        // The largest int is among the widths, so the limit must be applied before any arithmetic
        // that could overflow. The check also needs the widest band around row 20 to fit in the 48
        // rows of the screen; a much larger LINE_MAX_WIDTH would be clipped and fail here.
        draw_line(screen(), PAINT, {5, 20}, {50, 20}, width);
        EXPECT_EQ(static_cast<int>(painted_in_column(screen(), 30).size()), LINE_MAX_WIDTH) << width;
    }
}

TEST_F(Drawing, SlantedLinesHaveNoGaps) {
    struct Case {
        Vector2 from, to;
        int width;
    };
    // Flat, steep and exactly diagonal lines, going right, left and upward. The last one moves 37
    // both ways, the point where the choice between stepping by columns and by rows changes.
    const Case cases[] = {
        {{2, 3}, {60, 40}, 1}, {{60, 3}, {2, 40}, 1}, {{10, 45}, {20, 1}, 1},
        {{2, 3}, {60, 40}, 4}, {{10, 45}, {20, 1}, 5}, {{3, 3}, {40, 40}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " to " << c.to.x << ","
                                        << c.to.y << " width " << c.width);
        fill(screen(), Color{0, 0, 0});
        draw_line(screen(), PAINT, c.from, c.to, c.width);
        EXPECT_TRUE(painted(screen(), static_cast<int>(c.from.x), static_cast<int>(c.from.y)));
        EXPECT_TRUE(painted(screen(), static_cast<int>(c.to.x), static_cast<int>(c.to.y)));
        // A line is checked along the axis on which it moves further, where it must have pixels at
        // each step. From (10, 45) to (20, 1) it moves 10 across and 44 down, so rows 1 to 45 are
        // examined; by columns, one step could hold several pixels. Equal distances count as not
        // steep.
        const bool steep = std::abs(c.to.y - c.from.y) > std::abs(c.to.x - c.from.x);
        const int lo = static_cast<int>(steep ? std::min(c.from.y, c.to.y) : std::min(c.from.x, c.to.x));
        const int hi = static_cast<int>(steep ? std::max(c.from.y, c.to.y) : std::max(c.from.x, c.to.x));
        for (int m = lo; m <= hi; ++m) {
            const auto run = steep ? painted_in_row(screen(), m) : painted_in_column(screen(), m);
            ASSERT_FALSE(run.empty()) << "gap at " << m;
            // One unbroken run, at least as thick as asked.
            EXPECT_EQ(run.back() - run.front() + 1, static_cast<int>(run.size())) << m;
            // At least, not exactly: the thickness is measured straight along a row or column, and
            // a slanted band is wider in that direction than across itself.
            EXPECT_GE(static_cast<int>(run.size()), c.width) << m;
        }
    }
}

TEST_F(Drawing, EllipseFillsInsideItsRectAndOutlinesInward) {
    // The odd sizes give the ellipse one single middle row and column: x runs from 10 to 50 around
    // 30, and y from 4 to 24 around 14. With even sizes the symmetry checks below would need other
    // numbers.
    const Rect r(10, 4, 41, 21);  // centre (30, 14)
    draw_ellipse(screen(), PAINT, r);
    EXPECT_EQ(painted_in_row(screen(), 14), range(10, 51));
    EXPECT_EQ(painted_in_column(screen(), 30), range(4, 25));
    for (auto [x, y] : {std::pair{10, 4}, {50, 4}, {10, 24}, {50, 24}}) {
        EXPECT_EQ(screen().pixel(x, y), BLACK) << x << "," << y;
    }
    // Symmetric left to right and top to bottom.
    for (int y = 4; y < 25; ++y) {
        const auto row = painted_in_row(screen(), y);
        ASSERT_FALSE(row.empty()) << y;
        // The gap on the left, from column 10, equals the gap on the right, to column 50. Then row
        // y is compared with row 28 - y, so row 4 pairs with 24 and row 14 with itself.
        EXPECT_EQ(row.front() - 10, 50 - row.back()) << y;
        EXPECT_EQ(row, painted_in_row(screen(), 4 + 24 - y)) << y;
    }

    fill(screen(), Color{0, 0, 0});
    draw_ellipse(screen(), PAINT, r, 2);
    // An outline of width 2 takes two pixels inward from each end of the middle row, and the
    // centre stays unpainted.
    std::vector<int> across = {10, 11, 49, 50};
    EXPECT_EQ(painted_in_row(screen(), 14), across);
    std::vector<int> down = {4, 5, 23, 24};
    EXPECT_EQ(painted_in_column(screen(), 30), down);
    EXPECT_EQ(screen().pixel(30, 14), BLACK);
    // The ring is closed: every row of it is painted.
    for (int y = 4; y < 25; ++y) EXPECT_FALSE(painted_in_row(screen(), y).empty()) << y;
}

TEST_F(Drawing, ShapesClipAtTheEdgesAndOffTargetDrawsDoNothing) {
    // The rect spans x -5 to 4 and y -3 to 6, so columns 0 to 4 and rows 0 to 6 are visible: 5 *
    // 7. A shape partly outside loses just the outside part and is not moved or shrunk to fit.
    draw_rect(screen(), PAINT, Rect(-5, -3, 10, 10));
    EXPECT_EQ(painted_count(screen()), 5 * 7);
    fill(screen(), Color{0, 0, 0});
    draw_rect(screen(), PAINT, Rect(60, 40, 10, 10), 2, 3);
    draw_ellipse(screen(), PAINT, Rect(-10, 40, 20, 20), 0);
    draw_line(screen(), PAINT, {-100, 47}, {1000, 47}, 1);
    EXPECT_EQ(painted_in_row(screen(), 47), range(0, 64));
    // This pixel is on the top edge of the outlined rect, past its rounded left corner and in the
    // last column of the screen. The next one lies inside the ellipse, whose middle is left of and
    // below the visible part.
    EXPECT_TRUE(painted(screen(), 63, 40));
    EXPECT_TRUE(painted(screen(), 0, 45));

    fill(screen(), Color{0, 0, 0});
    // Far outside the range of an int. Converting such a double, or a NaN, to int is undefined in
    // C++, so positions like these have to be dealt with while they are still floating point.
    const double huge = 1e12;
    draw_rect(screen(), PAINT, Rect(-1000, -1000, 10, 10));
    draw_rect(screen(), PAINT, Rect(2000000000, 5, 100, 100), 3, 5);
    // Starts at column 64, one past the last one, so it touches the edge of the screen without a
    // pixel on it.
    draw_ellipse(screen(), PAINT, Rect(64, 0, 30, 30), 2);
    draw_line(screen(), PAINT, {-huge, -huge}, {-huge + 5, -huge}, 5);
    draw_line(screen(), PAINT, {100, 10}, {200, 60}, 3);
    draw_line(screen(), PAINT, {std::nan(""), -50}, {5, -1e300}, 2);
    blit(screen(), image_create(8, 8, false), 64, 48);
    blit(screen(), image_create(8, 8, false), -huge, huge);
    draw_rect(screen(), PAINT, Rect(5, 5, 0, 10));
    // A negative width means nothing to draw; it is not turned round into a rect that extends to
    // the left.
    draw_rect(screen(), PAINT, Rect(5, 5, -4, 10));
    EXPECT_EQ(painted_count(screen()), 0);
}

TEST_F(Drawing, BlitBlendsAlphaAndCopiesOpaqueImages) {
    fill(screen(), Color{0, 0, 255});
    Image half = image_from_pixels(2, 2, std::vector<Rgba>(4, Rgba{255, 0, 0, 128}));
    blit(screen(), half, 1, 1);
    const Rgba mixed = screen().pixel(1, 1);
    // The tolerance of 2 leaves room for how the halves are rounded; the exact arithmetic is
    // pinned down separately, alpha by alpha, in the test that follows this one.
    EXPECT_NEAR(mixed.r, 128, 2);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_NEAR(mixed.b, 127, 2);
    EXPECT_EQ(screen().pixel(0, 0), (Rgba{0, 0, 255, 255}));

    Image clear = image_from_pixels(2, 2, std::vector<Rgba>(4, Rgba{255, 0, 0, 0}));
    blit(screen(), clear, 10, 10);
    EXPECT_EQ(screen().pixel(10, 10), (Rgba{0, 0, 255, 255}));

    // An image without alpha is copied as it is.
    Image solid = image_create(2, 2, false);
    fill(solid, Color{9, 8, 7});
    blit(screen(), solid, 20, 20);
    EXPECT_EQ(screen().pixel(21, 21), (Rgba{9, 8, 7, 255}));

    // Onto an image with alpha, an opaque pixel makes the target opaque.
    Image layer = image_create(4, 4, true);
    blit(layer, solid, 1, 1);
    EXPECT_EQ(layer.pixel(1, 1), (Rgba{9, 8, 7, 255}));
    // The pixel the blit did not cover keeps its alpha of 0, so the layer becomes opaque only
    // where something was drawn on it.
    EXPECT_EQ(layer.pixel(0, 0), (Rgba{0, 0, 0, 0}));
}

// Every build blends with the arithmetic of SDL's MMX blitter, the one the x86 games have
// always used, so that the browser's pictures are the desktop's to the last bit: each
// channel (source * alpha >> 8) + (target * (255 - alpha) >> 8), alpha 0 and 255 exact. One
// row holds every alpha between four wholly clear pixels and eight wholly opaque ones, an odd
// length leaving a few pixels past the last whole four, over targets whose channels differ
// from the source's.
TEST_F(Drawing, BlendsEveryAlphaAsTheX86GamesAlwaysHave) {
    constexpr int COUNT = 4 + 256 + 9;
    std::vector<Rgba> pixels;
    // Index minus 4, held to 0 to 255, is the alpha: index 4 has 0, index 132 has 128 and index
    // 259 has 255. Blue is i * 5 wrapped to a byte, so neighbouring pixels differ and a pixel
    // blended into the wrong place shows.
    for (int i = 0; i < COUNT; ++i) {
        pixels.push_back(Rgba{201, 17, static_cast<std::uint8_t>(i * 5),
                              static_cast<std::uint8_t>(std::clamp(i - 4, 0, 255))});
    }
    const Image row = image_from_pixels(COUNT, 1, pixels);
    for (const Color under : {Color{0, 0, 0}, Color{255, 255, 255}, Color{30, 222, 99}}) {
        // Five wider than the row, which is placed at x 3, so there are untouched pixels on both
        // sides of it; the one just left of the row is checked after the loop.
        Image target = image_create(COUNT + 5, 1, false);
        fill(target, under);
        blit(target, row, 3, 0);
        for (int i = 0; i < COUNT; ++i) {
            const Rgba s = pixels[static_cast<std::size_t>(i)];
            // Both products are shifted down on their own before they are added, so both can lose
            // a fraction. Source 201 at alpha 128 over 255 gives (25728 >> 8) + (32385 >> 8) = 100
            // + 126 = 226. Adding first and shifting once could differ by one.
            const auto mix = [a = s.a](int source, int behind) {
                return static_cast<std::uint8_t>((source * a >> 8) + (behind * (255 - a) >> 8));
            };
            // The two ends need their own cases because the formula does not reproduce them: at
            // alpha 255, 201 * 255 >> 8 is 200, not 201, and at alpha 0 the target would darken in
            // the same way.
            const Rgba expected = s.a == 0     ? Rgba{under.r, under.g, under.b, 255}
                                  : s.a == 255 ? Rgba{s.r, s.g, s.b, 255}
                                               : Rgba{mix(s.r, under.r), mix(s.g, under.g), mix(s.b, under.b), 255};
            ASSERT_EQ(target.pixel(3 + i, 0), expected) << "alpha " << int{s.a};
        }
        EXPECT_EQ(target.pixel(2, 0), (Rgba{under.r, under.g, under.b, 255}));
    }
}

TEST_F(Drawing, BlitPositionsTruncateTowardZeroAndClip) {
    struct Case {
        double x, y;
        int left, top, right, bottom;  // painted area, end exclusive
    };
    // Truncation differs from rounding down for negative positions: -0.99 becomes 0, so the square
    // of 4 keeps all its columns, where rounding down would lose one. With -2.5 and -3.7 it lands
    // at (-2, -3), and columns 0 to 1 and row 0 remain. At 62.9 and 46.1 it is cut by the right
    // and bottom edges instead.
    const Case cases[] = {
        {2.7, 3.2, 2, 3, 6, 7},      {-0.5, -0.5, 0, 0, 4, 4},   {-0.99, 5.99, 0, 5, 4, 9},
        {-2.0, 1.9, 0, 1, 2, 5},     {-2.5, -3.7, 0, 0, 2, 1},   {62.9, 46.1, 62, 46, 64, 48},
    };
    Image square = image_create(4, 4, false);
    fill(square, PAINT);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        fill(screen(), Color{0, 0, 0});
        blit(screen(), square, c.x, c.y);
        // The area and the two opposite corners together fix where the visible part of the square
        // lies.
        EXPECT_EQ(painted_count(screen()), (c.right - c.left) * (c.bottom - c.top));
        EXPECT_TRUE(painted(screen(), c.left, c.top));
        EXPECT_TRUE(painted(screen(), c.right - 1, c.bottom - 1));
    }
}

TEST(Platform, InitTwiceAndShutdownTwiceAreHarmless) {
    platform_init();
    platform_init();
    {
        // Both windows live in an inner scope so that they are destroyed before
        // platform_shutdown() is called.
        Window first = window_open(32, 32);
        Window second = window_open(16, 8);
        EXPECT_EQ(second.surface().width(), 16);
        // The moved window brings its surface along: first was 32 high and now reports 8. The
        // source is not used again after the move.
        first = std::move(second);
        EXPECT_EQ(first.surface().height(), 8);
    }
    platform_shutdown();
    platform_shutdown();
    platform_init();
    Window again = window_open(8, 8);
    EXPECT_FALSE(again.surface().empty());
}

TEST(Platform, AFailedStartNamesWhatFailedAndShutsDownCleanly) {
    // An earlier test in the same process may have left the platform running, and then the bad
    // driver name would not be looked at.
    platform_shutdown();
    // Copied into a string at once, because the pointer from getenv() may no longer be valid after
    // setenv() changes the variable.
    const std::string previous = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
    try {
        platform_init();
        // Reached only if no exception was thrown, which would otherwise let the test pass without
        // having checked anything.
        ADD_FAILURE() << "started without a video driver";
    } catch (const PlatformError& error) {
        // rfind with position 0 can match only at the start, so this tests the prefix. The rest of
        // the message comes from the failure itself and is shown but not compared.
        EXPECT_EQ(std::string(error.what()).rfind("cannot start the video system: ", 0), 0u)
            << error.what();
    }
    // Shutting down must work after a start that failed, and the start after it shows that nothing
    // of the failure is left to block a new one.
    platform_shutdown();
    setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    EXPECT_NO_THROW(platform_init());
    EXPECT_NO_THROW(window_open(8, 8));
}

class Images : public test::TempDirTest {};

TEST_F(Images, NewImagesAreBlankInTheirFormat) {
    const Image with_alpha = image_create(3, 2, true);
    EXPECT_TRUE(with_alpha.has_alpha());
    // A new image with alpha is fully transparent, while one without reads as opaque black. The
    // difference matters to a later blit: the first leaves its target as it was, the second covers
    // it.
    EXPECT_EQ(with_alpha.pixel(2, 1), (Rgba{0, 0, 0, 0}));
    const Image opaque = image_create(3, 2, false);
    EXPECT_FALSE(opaque.has_alpha());
    EXPECT_EQ(opaque.pixel(2, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_THROW(image_create(0, 5, true), PlatformError);
}

TEST_F(Images, FromPixelsKeepsRowOrderAndStraightAlpha) {
    const std::vector<Rgba> pixels = {{1, 2, 3, 4}, {5, 6, 7, 255}, {8, 9, 10, 0},
                                      {11, 12, 13, 128}, {14, 15, 16, 17}, {18, 19, 20, 21}};
    const Image image = image_from_pixels(3, 2, pixels);
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 2);
    EXPECT_TRUE(image.has_alpha());
    // Index i sits at column i % 3 of row i / 3, so index 4 is pixel (1, 1). The low alphas matter
    // here: had the colours been multiplied by alpha on the way in, {1, 2, 3, 4} could not come
    // back unchanged.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixel(i % 3, i / 3), pixels[i]) << i;
    EXPECT_THROW(image_from_pixels(3, 3, pixels), PlatformError);
    EXPECT_THROW(image_from_pixels(0, 0, {}), PlatformError);
    // The product of -2 and -3 is 6, which matches the number of pixels given, so comparing the
    // count alone would let this through; the sign of the sizes has to be checked too.
    EXPECT_THROW(image_from_pixels(-2, -3, pixels), PlatformError);
}

TEST_F(Images, LoadKeepsOrDropsAlpha) {
    test::write_png("half.png", 3, 2, Rgba{10, 20, 30, 128});
    const Image kept = image_load("half.png", true);
    EXPECT_TRUE(kept.has_alpha());
    EXPECT_EQ(kept.width(), 3);
    EXPECT_EQ(kept.height(), 2);
    EXPECT_EQ(kept.pixel(2, 1), (Rgba{10, 20, 30, 128}));

    const Image dropped = image_load("half.png", false);
    EXPECT_FALSE(dropped.has_alpha());
    // Dropping the alpha keeps the stored colour as it is. It is not darkened or blended with a
    // background; the pixel just becomes opaque.
    EXPECT_EQ(dropped.pixel(2, 1), (Rgba{10, 20, 30, 255}));

    // A link to a picture is as good as the picture.
    std::filesystem::create_symlink("half.png", "link.png");
    EXPECT_EQ(image_load("link.png", true).pixel(0, 0), (Rgba{10, 20, 30, 128}));
}

// The 24 bytes every PNG starts with, for a picture of the given size.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string h("\x89PNG\r\n\x1a\n", 8);
    // The lengths are passed explicitly because these pieces contain zero bytes, at which a string
    // built from a plain literal would end.
    h += std::string("\0\0\0\x0dIHDR", 8);
    for (std::uint32_t v : {width, height}) {
        // Most significant byte first, as PNG stores its numbers: 16385 becomes 00 00 40 01.
        for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((v >> shift) & 0xFF);
    }
    h += std::string("\x08\x06\0\0\0", 5);
    h += std::string("\0\0\0\0", 4);  // CRC, never reached
    return h;
}

TEST_F(Images, LoadRefusesWhatIsNotAWholeSanePng) {
    // Uneven bytes compress badly, which keeps the saved file long enough for the cuts and the
    // flipped bit below to land inside the picture data.
    std::vector<Rgba> noise;
    for (int i = 0; i < 64 * 64; ++i) {
        noise.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                         static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(i)});
    }
    image_save_png(image_from_pixels(64, 64, noise), "whole.png");
    const std::string whole = read_bytes("whole.png");
    // The damaged files are cut from these bytes at fixed places, so an empty or tiny file must
    // stop the test here.
    ASSERT_GT(whole.size(), 200u);

    test::write_file("empty.png", "");
    test::write_file("text.png", "this is not a picture at all, only some words");
    test::write_file("half.png", whole.substr(0, whole.size() / 2));
    // 33 bytes are the 8 of the signature and the 25 of the complete header chunk, so the size is
    // known but no pixel data follows.
    test::write_file("header_only.png", whole.substr(0, 33));
    // The closing chunk of a PNG is 12 bytes long, so this file has all its pixels and lacks just
    // the end mark.
    test::write_file("no_end.png", whole.substr(0, whole.size() - 12));
    std::string flipped = whole;
    // One changed bit in the middle leaves the length and the header as they were, so it takes a
    // look at the data or its checksums to notice it.
    flipped[whole.size() / 2] ^= 0x40;
    test::write_file("flipped.png", flipped);
    test::write_file("wide.png", png_header(16385, 4));
    test::write_file("tall.png", png_header(4, 20000));
    // Read as a signed 32-bit number this size is -1, and read as unsigned its pixel count
    // overflows 32 bits, so it has to be refused either way before memory is reserved for it.
    test::write_file("huge.png", png_header(0xFFFFFFFF, 0xFFFFFFFF));
    test::write_file("zero.png", png_header(0, 16));
    std::filesystem::create_directory("folder.png");
    std::filesystem::create_symlink("nowhere.png", "dangling.png");

    // Refused quietly: a bad picture is replaced by a drawing, not reported.
    testing::internal::CaptureStderr();
    for (const char* name : {"missing.png", "empty.png", "text.png", "half.png", "header_only.png",
                             "no_end.png", "flipped.png", "wide.png", "tall.png", "huge.png",
                             "zero.png", "folder.png", "dangling.png"}) {
        // Both ways of loading are tried, since dropping the alpha must not skip a check.
        for (bool alpha : {true, false}) {
            EXPECT_THROW(image_load(name, alpha), PlatformError) << name;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The undamaged file loads, which shows that the refusals above come from the damage and not
    // from the picture itself.
    EXPECT_NO_THROW(image_load("whole.png", true));
}

TEST_F(Images, SaveToAnImpossiblePlaceThrows) {
    EXPECT_THROW(image_save_png(image_create(2, 2, true), "no/such/dir/x.png"), PlatformError);
    EXPECT_THROW(image_save_png(Image(), "empty.png"), PlatformError);
}

TEST(ImageOps, ScalesGiveExactlyTheSizeAskedInTheSourceFormat) {
    using Scaler = Image (*)(const Image&, int, int);
    // Both scalers have the same signature, so one table of sizes checks them through a function
    // pointer. The size of the source itself is in the table, since a shortcut for it must still
    // keep the format.
    for (Scaler scale : {Scaler{image_scale}, Scaler{image_smooth_scale}}) {
        for (bool alpha : {true, false}) {
            const Image source = image_create(10, 6, alpha);
            for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {40, 25}, {10, 6}, {3, 60}}) {
                const Image scaled = scale(source, w, h);
                EXPECT_EQ(scaled.width(), w);
                EXPECT_EQ(scaled.height(), h);
                EXPECT_EQ(scaled.has_alpha(), alpha);
            }
            for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}}) {
                EXPECT_THROW(scale(source, w, h), PlatformError) << w << "x" << h;
            }
            EXPECT_THROW(scale(Image(), 4, 4), PlatformError);
        }
    }
}

TEST(ImageOps, PlainScalePicksNearestPixelsAndCopiesAlphaAsIs) {
    const Image source = image_from_pixels(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 64}});
    // Doubling 2x1 to 4x2 maps columns 0 and 1 to source column 0, and 2 and 3 to column 1. The
    // alpha of 64 arrives unchanged because scaling replaces the target pixels and does not blend
    // onto them.
    const Image scaled = image_scale(source, 4, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(scaled.pixel(0, y), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(scaled.pixel(1, y), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(scaled.pixel(2, y), (Rgba{0, 0, 255, 64}));
        EXPECT_EQ(scaled.pixel(3, y), (Rgba{0, 0, 255, 64}));
    }
}

// The window's scaling gives what SDL's own nearest scaling gives (image_scale), at whole
// factors, odd sizes, other proportions and downscales, placed inside a larger target
// without touching a pixel around it. One scaler serves the whole table, so every change
// of size must be noticed.
TEST(ImageOps, NearestScalerGivesSdlsNearestPixelsAtEverySize) {
    constexpr Rgba MARK{1, 2, 3, 255};
    // Every pixel differs from its neighbours, so a column or row off by one shows.
    const auto noise = [](int width, int height) {
        std::vector<Rgba> pixels;
        std::uint32_t seed = 12345;
        for (int i = 0; i < width * height; ++i) {
            // A fixed seed and unsigned arithmetic that wraps give the same picture on each run.
            // The colours come from the upper 24 bits, since the lowest bits of a generator of
            // this kind repeat after a few steps.
            seed = seed * 1664525u + 1013904223u;
            pixels.push_back(Rgba{static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                                  static_cast<std::uint8_t>(seed >> 8), 255});
        }
        Image opaque = image_create(width, height, false);
        // image_from_pixels() gives an image with alpha, and the comparison needs one without.
        // With alpha 255 throughout, the blit carries the colours over exactly.
        blit(opaque, image_from_pixels(width, height, pixels), 0, 0);
        return opaque;
    };
    const Image picture = noise(1280, 720);
    const Image small = noise(7, 5);
    struct Case {
        const Image* source;
        int width, height;
    };
    // The order of the table matters. The last entry repeats the first after the source and the
    // size have both changed, so anything the scaler keeps from one call to the next must be
    // matched against both.
    const Case cases[] = {{&picture, 1920, 1080}, {&picture, 2560, 1440}, {&picture, 3840, 2160},
                          {&picture, 1366, 768},  {&picture, 1000, 563},  {&picture, 1000, 700},
                          {&picture, 1440, 810},  {&picture, 1280, 720},  {&picture, 640, 360},
                          {&picture, 853, 480},   {&small, 21, 10},       {&small, 20, 13},      {&small, 28, 20},
                          {&picture, 1920, 1080}};
    NearestScaler scaler;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source->width()) + " to " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const Image expected = image_scale(*c.source, c.width, c.height);
        // The margins are unequal, so mixing up left and top shifts the result and is caught.
        constexpr int left = 3, top = 2;
        Image target = image_create(c.width + 2 * left, c.height + 2 * top, false);
        fill(target, Color{MARK.r, MARK.g, MARK.b});
        scaler.scale(*c.source, target, left, top, c.width, c.height);
        // Totals are checked once per case, not pixel by pixel: the largest size has 3840 * 2160 =
        // 8294400 pixels, and a failure would otherwise print a message for each wrong one.
        long long wrong = 0, touched_outside = 0;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const Rgba got = target.pixel(x, y);
                const bool inside = x >= left && x < left + c.width && y >= top && y < top + c.height;
                if (!inside) {
                    touched_outside += got != MARK;
                } else {
                    wrong += got != expected.pixel(x - left, y - top);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(touched_outside, 0);
    }
}

TEST(ImageOps, SmoothScaleFiltersWithoutDarkeningEdges) {
    // A flat colour stays exactly that colour, up or down.
    const Image flat = image_from_pixels(5, 3, std::vector<Rgba>(15, Rgba{90, 150, 210, 200}));
    for (auto [w, h] : {std::pair{17, 11}, {2, 1}, {5, 3}}) {
        const Image scaled = image_smooth_scale(flat, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(scaled.pixel(x, y), (Rgba{90, 150, 210, 200}));
    }

    // Enlarging blends neighbours; shrinking averages what each pixel covers.
    const Image ramp = image_from_pixels(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    const Image wide = image_smooth_scale(ramp, 8, 1);
    EXPECT_EQ(wide.pixel(0, 0).r, 0);
    EXPECT_EQ(wide.pixel(7, 0).r, 255);
    for (int x = 1; x < 8; ++x) EXPECT_GE(wide.pixel(x, 0).r, wide.pixel(x - 1, 0).r);
    EXPECT_GT(wide.pixel(4, 0).r, 0);
    EXPECT_LT(wide.pixel(3, 0).r, 255);
    const Image stripes = image_from_pixels(4, 1, {{0, 0, 0, 255}, {0, 0, 0, 255},
                                                   {255, 255, 255, 255}, {100, 100, 100, 255}});
    // Four pixels become two, each the average of a pair. The second pair is 255 and 100, whose
    // average 177.5 is rounded to 178.
    const Image narrow = image_smooth_scale(stripes, 2, 1);
    EXPECT_EQ(narrow.pixel(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(narrow.pixel(1, 0).r, 178);

    // The colour of an invisible pixel never leaks into its visible neighbour.
    const Image sprite = image_from_pixels(2, 1, {{255, 0, 0, 0}, {0, 0, 255, 255}});
    // Red lies under alpha 0 next to opaque blue. Averaging the colours without weighting them by
    // alpha would mix red into the edge. Results that are themselves fully transparent are
    // skipped, since their colour is not seen.
    const Image edge = image_smooth_scale(sprite, 8, 1);
    for (int x = 0; x < 8; ++x) {
        const Rgba p = edge.pixel(x, 0);
        if (p.a > 0) {
            EXPECT_EQ(p.r, 0) << x;
        }
    }
}

TEST(ImageOps, FlipMirrorsAndCopyIsIndependent) {
    const Image source = image_from_pixels(3, 1, {{1, 0, 0, 10}, {0, 2, 0, 20}, {0, 0, 3, 30}});
    const Image flipped = image_flip_horizontal(source);
    EXPECT_EQ(flipped.pixel(0, 0), (Rgba{0, 0, 3, 30}));
    EXPECT_EQ(flipped.pixel(1, 0), (Rgba{0, 2, 0, 20}));
    EXPECT_EQ(flipped.pixel(2, 0), (Rgba{1, 0, 0, 10}));
    EXPECT_TRUE(flipped.has_alpha());

    for (bool alpha : {true, false}) {
        Image original = image_create(4, 3, alpha);
        // Two pixels, (1, 1) and (2, 1). Overwriting the copy and finding these two still in the
        // original shows that they do not share pixels.
        draw_rect(original, PAINT, Rect(1, 1, 2, 1));
        Image copy = image_copy(original);
        EXPECT_EQ(copy.has_alpha(), alpha);
        EXPECT_EQ(painted_count(copy), 2);
        fill(copy, Color{1, 2, 3});
        EXPECT_EQ(painted_count(original), 2);
        EXPECT_EQ(original.pixel(0, 0), (Rgba{0, 0, 0, alpha ? std::uint8_t{0} : std::uint8_t{255}}));
    }
    // A copy blends, or covers, exactly as its original does.
    for (bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        Image sprite = alpha ? image_from_pixels(2, 1, {{200, 0, 0, 100}, {0, 0, 200, 0}})
                             : image_create(2, 1, false);
        Image under_original = image_create(2, 1, false);
        Image under_copy = image_create(2, 1, false);
        fill(under_original, Color{0, 90, 0});
        fill(under_copy, Color{0, 90, 0});
        blit(under_original, sprite, 0, 0);
        blit(under_copy, image_copy(sprite), 0, 0);
        for (int x = 0; x < 2; ++x) EXPECT_EQ(under_copy.pixel(x, 0), under_original.pixel(x, 0)) << x;
        // This is where a lost blend setting would show: the second sprite pixel has alpha 0, so
        // the green background must stay, whereas the opaque sprite covers it with black.
        EXPECT_EQ(under_copy.pixel(1, 0), alpha ? (Rgba{0, 90, 0, 255}) : (Rgba{0, 0, 0, 255}));
    }
    EXPECT_THROW(image_copy(Image()), PlatformError);
    EXPECT_THROW(image_flip_horizontal(Image()), PlatformError);
}

TEST(ImageOps, CopyIntoGivesTheCopyOrTheMirrorAndReusesATargetThatFits) {
    const std::vector<Rgba> pixels = {{1, 0, 0, 10}, {0, 2, 0, 20}, {0, 0, 3, 30},
                                      {4, 4, 4, 40}, {5, 5, 5, 0},  {6, 0, 6, 255}};
    const Image source = image_from_pixels(3, 2, pixels);
    Image target;
    // The first pass starts from an empty target and has to create it; the later ones reuse it.
    // Mirroring twice in a row shows that the result comes from the source and is not the old
    // target flipped again.
    for (bool mirror : {false, true, true, false}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as it is");
        const void* before = target.surface();
        image_copy_into(target, source, mirror);
        if (before) {
            EXPECT_EQ(target.surface(), before);  // the same pixels reused, nothing allocated
        }
        const Image expected = mirror ? image_flip_horizontal(source) : image_copy(source);
        ASSERT_EQ(target.width(), 3);
        ASSERT_EQ(target.height(), 2);
        EXPECT_TRUE(target.has_alpha());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(target.pixel(x, y), expected.pixel(x, y));
    }
    // A target of another size or format becomes a new image.
    for (bool wider : {true, false}) {
        // Each target fails to fit in one way only: the first has the right format but is one
        // column wider, the second has the right size but no alpha.
        Image other = wider ? image_create(4, 2, true) : image_create(3, 2, false);
        image_copy_into(other, source, true);
        EXPECT_EQ(other.width(), 3);
        EXPECT_TRUE(other.has_alpha());
        EXPECT_EQ(other.pixel(0, 0), (Rgba{0, 0, 3, 30}));
    }
    EXPECT_THROW(image_copy_into(target, Image(), false), PlatformError);
}

TEST(ImageOps, SmoothScaleToTheSameSizeShowsEveryPixelAsItWas) {
    // The pixel with alpha 1 is the hard one: 90 * 1 / 255 rounds to 0 in a byte, so a scaler that
    // goes through colours multiplied by alpha in 8 bits could not give 90 back.
    const std::vector<Rgba> pixels = {{200, 100, 50, 255}, {9, 8, 7, 0},     {90, 80, 70, 1},
                                      {255, 255, 255, 128}, {0, 0, 0, 0},    {13, 14, 15, 254}};
    const Image sprite = image_smooth_scale(image_from_pixels(3, 2, pixels), 3, 2);
    for (int i = 0; i < 6; ++i) {
        const Rgba got = sprite.pixel(i % 3, i / 3);
        // The colour under alpha 0 need not survive, so here only the alpha is compared.
        if (pixels[i].a == 0) {
            EXPECT_EQ(got.a, 0) << i;
        } else {
            EXPECT_EQ(got, pixels[i]) << i;
        }
    }
    Image opaque = image_create(2, 1, false);
    fill(opaque, Color{7, 77, 177});
    EXPECT_EQ(image_smooth_scale(opaque, 2, 1).pixel(1, 0), (Rgba{7, 77, 177, 255}));
}

TEST(ImageOps, MultiplyScalesEveryChannelAnd255KeepsIt) {
    const std::vector<Rgba> pixels = {{0, 1, 127, 128}, {200, 255, 254, 255}, {3, 99, 250, 0}};
    struct Case {
        std::uint8_t r, g, b, a;
    };
    for (const Case c : {Case{255, 255, 255, 255}, Case{128, 0, 255, 64}, Case{0, 0, 0, 0}}) {
        Image image = image_from_pixels(3, 1, pixels);
        image_multiply(image, c.r, c.g, c.b, c.a);
        for (int i = 0; i < 3; ++i) {
            const Rgba got = image.pixel(i, 0);
            const Rgba was = pixels[i];
            // A tolerance of half a step asks for correct rounding of value * factor / 255. A
            // plain shift would not do: 255 * 64 >> 8 is 63, where the division gives 64.
            EXPECT_NEAR(got.r, was.r * c.r / 255.0, 0.5) << i;
            EXPECT_NEAR(got.g, was.g * c.g / 255.0, 0.5) << i;
            EXPECT_NEAR(got.b, was.b * c.b / 255.0, 0.5) << i;
            EXPECT_NEAR(got.a, was.a * c.a / 255.0, 0.5) << i;
            if (c.r == 255 && c.a == 255) {
                EXPECT_EQ(got, was) << i;
            }
        }
    }
    // Without per-pixel alpha there is no alpha to scale.
    Image opaque = image_create(2, 2, false);
    fill(opaque, Color{100, 200, 50});
    // The alpha factor of 0 has no effect on an image without alpha, which stays at 255. Green is
    // 200 * 128 / 255 = 100.4, so 100.
    image_multiply(opaque, 255, 128, 255, 0);
    EXPECT_EQ(opaque.pixel(1, 1), (Rgba{100, 100, 50, 255}));
}

class Text : public ::testing::Test {
protected:
    void SetUp() override { platform_init(); }
};

TEST_F(Text, RendersAntiAliasedOnATransparentBackground) {
    const Font font = font_default(36);
    const Image text = font_render(font, "Murkwane", Color{255, 255, 255});
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.has_alpha());
    EXPECT_GT(text.width(), text.height());
    // Collects the different alphas in the text. Letters with hard edges would give just 0 and
    // 255; more than two values means that the edges are softened.
    std::set<int> alphas;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) alphas.insert(text.pixel(x, y).a);
    EXPECT_GT(alphas.size(), 2u);
    EXPECT_TRUE(alphas.count(0));
    EXPECT_TRUE(alphas.count(255));
    EXPECT_EQ(text.pixel(0, 0).a, 0);
    // In the one format of every picture with alpha: a picture of its size takes its pixels
    // in place.
    Image same_size = image_create(text.width(), text.height(), true);
    const void* before = same_size.surface();
    image_copy_into(same_size, text, false);
    EXPECT_EQ(same_size.surface(), before);

    // The larger size gives larger letters.
    const Image big = font_render(font_default(60), "Murkwane", Color{255, 255, 255});
    EXPECT_GT(big.height(), text.height());

    // Empty text is not an error and gives an empty image, so a caller has to expect one with no
    // pixels. A font size of 0 does throw.
    EXPECT_TRUE(font_render(font, "", Color{255, 255, 255}).empty());
    EXPECT_THROW(font_default(0), PlatformError);
}

TEST_F(Text, BlendsOntoTheScreen) {
    Window window = window_open(200, 60);
    fill(window.surface(), Color{0, 0, 0});
    blit(window.surface(), font_render(font_default(36), "Mw", Color{0, 255, 0}), 0, 0);
    int green = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) green += window.surface().pixel(x, y).g > 0;
    EXPECT_GT(green, 50);
    // The far corner keeps the black fill, so drawing the text did not paint a background over the
    // window.
    EXPECT_EQ(window.surface().pixel(199, 59), BLACK);
}

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        platform_init();
        window = window_open(32, 32);
        std::vector<Event> ignored;
        events_poll(ignored);  // the window's own start-up events
    }
    Window window;
};

TEST_F(Input, EventsArriveInOrderWithRepeatsDropped) {
    push_event({Event::Type::key_down, Key::space});
    // The two repeats have no entry in the expected list, where the space key appears once. The
    // hook is needed because a plain pushed key_down counts as a first press.
    push_key_repeat(Key::space);
    push_key_repeat(Key::space);
    push_event({Event::Type::key_down, Key::r});
    // The key of an event other than a key press carries no meaning; Key::other fills the field,
    // and the loop below compares keys for key_down alone.
    push_event({Event::Type::mouse_down, Key::other});
    push_event({Event::Type::key_down, Key::a});
    push_event({Event::Type::mouse_up, Key::other});
    push_event({Event::Type::key_down, Key::d});
    push_event({Event::Type::key_down, Key::other});
    push_event({Event::Type::key_down, Key::escape});
    push_event({Event::Type::key_down, Key::p});
    push_event({Event::Type::key_down, Key::m});
    push_event({Event::Type::key_down, Key::start});
    push_event({Event::Type::focus_lost, Key::other});
    push_event({Event::Type::quit, Key::other});

    std::vector<Event> events = {{Event::Type::mouse_up, Key::r}};  // stale, must go
    events_poll(events);
    using T = Event::Type;
    const std::vector<std::pair<T, Key>> expected = {
        {T::key_down, Key::space}, {T::key_down, Key::r}, {T::mouse_down, Key::other},
        {T::key_down, Key::a},     {T::mouse_up, Key::other}, {T::key_down, Key::d},
        {T::key_down, Key::other}, {T::key_down, Key::escape}, {T::key_down, Key::p},
        {T::key_down, Key::m},     {T::key_down, Key::start}, {T::focus_lost, Key::other},
        {T::quit, Key::other}};
    // The loop indexes both lists by the same number, so unequal lengths must stop the test first.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i].first) << i;
        if (events[i].type == T::key_down) {
            EXPECT_EQ(events[i].key, expected[i].second) << i;
        }
    }

    // The same vector is passed again while it still holds the events of the first poll: it has to
    // come back empty, and none of them may be delivered twice.
    events_poll(events);
    EXPECT_TRUE(events.empty());
}

// A game's seams read the real platform unless replaced, and replacing one set leaves
// another's, and the platform's, as they were.
TEST_F(Input, SeamsReadThePlatformUnlessReplacedForThatGameAlone) {
    GameSeams real;
    GameSeams replaced;
    // These are set on one GameSeams object, and the untouched one beside it must not notice them.
    replaced.key_held = [](Key key) { return key == Key::a; };
    replaced.pointer = [] { return Point{17, 23}; };
    replaced.ticks = [] { return std::uint64_t{123456}; };
    replaced.pad_aim = [] { return std::optional<Vector2>(Vector2{0.5, -0.5}); };
    push_event({Event::Type::key_down, Key::r});

    EXPECT_TRUE(replaced.key_held(Key::a));
    EXPECT_FALSE(replaced.key_held(Key::d));
    // The key is held according to the replaced set alone, so the untouched set and the platform's
    // own function both still say no.
    EXPECT_FALSE(real.key_held(Key::a));
    EXPECT_FALSE(key_held(Key::a));

    EXPECT_EQ(replaced.pointer(), (Point{17, 23}));
    // Left empty, each game reads it through its own window.
    EXPECT_FALSE(real.pointer);

    EXPECT_EQ(replaced.pad_aim()->x, 0.5);
    // Compared with the platform's own answer and not with a fixed value, so the check holds
    // whether or not a pad is connected.
    EXPECT_EQ(real.pad_aim(), pad_aim());

    EXPECT_EQ(replaced.ticks(), 123456u);
    const std::uint64_t first = real.ticks();
    // Tells the platform's clock from the replaced one by its value, so it counts on the real
    // ticks still being below 123456 when the test gets here. The next check reads the clock
    // later, so it may not be smaller.
    EXPECT_LT(first, 123456u);
    EXPECT_GE(ticks_ms(), first);

    std::vector<Event> events;
    // The event pushed near the top of the test went to the platform's queue, and the untouched
    // set takes it from there. Exactly one is expected, because the fixture has already drained
    // the start-up events.
    real.events(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, Key::r);
}

class Files : public test::TempDirTest {};

TEST_F(Files, FileExistsOnlyForRegularFilesAndLinksToThem) {
    test::write_file("real.png", "x");
    std::filesystem::create_directory("folder");
    std::filesystem::create_symlink("real.png", "link.png");
    std::filesystem::create_symlink("gone.png", "dangling.png");
    struct Case {
        const char* name;
        bool exists;
    };
    // Links are followed before the kind is judged, so one to a regular file counts and one to
    // nothing does not. A directory exists but is not a regular file, and an empty name gives
    // false and does not throw.
    for (const Case c : {Case{"real.png", true}, Case{"link.png", true}, Case{"folder", false},
                         Case{"missing.png", false}, Case{"dangling.png", false}, Case{"", false}}) {
        EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
    }
}

TEST_F(Files, WorkingDirectoryBecomesTheExecutablesOwn) {
    set_working_directory_to_executable();
    // On Linux this link points to the running executable, here the test program itself, which
    // gives an answer independent of the function under test.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::current_path(), exe.parent_path());
}

}  // namespace
}  // namespace mw
