// What the sample's old cellar shows, read on a captured frame in the
// picture's 1024 x 576 points: the brick faces of its walls, the lantern's
// lamp and the pale floor. The camera of mesh/map/cellar_env.txt stands
// behind and above Ilse, who stays in the middle of the picture; from her
// first cell the north wall's face runs across the picture above her head,
// the west wall's face down its left, and the lantern stands to her right.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tests/app/sample_road_start.h"
#include "tests/support/program_run.h"

namespace sampledungeon {

// A copy of the built sample in the scratch folder's "game" whose start
// script makes the party and enters the cellar at once (its first page, then
// the floor).
inline void WriteCellarStart(const testsupport::ScratchDir& scratch) {
    sampleroad::CopySampleStartingAt(scratch, "make_party() return 'e', 'cellar', 'top'");
}

// The brick of the wall tiles' faces ("#66261A" lit from above, drawn in
// the tiles' own colours): red well over twice green, green not below blue.
inline bool Brick(uint32_t c) {
    using namespace testsupport;
    return Red(c) >= 50 && Red(c) > 2 * Green(c) && Green(c) >= Blue(c);
}
// The lantern's lamp ("#99801A" lit): bright yellow.
inline bool Lamp(uint32_t c) {
    using namespace testsupport;
    return Red(c) > 200 && Green(c) > 170 && Red(c) - Blue(c) > 60;
}
// The floor's pale flagstones (warm grey: red, then green, then blue).
inline bool Floor(uint32_t c) {
    using namespace testsupport;
    return Red(c) > 120 && Red(c) >= Green(c) && Green(c) >= Blue(c);
}

// The middle row of the rows of [100, 450) in which at least 600 of the
// 1024 points are brick: the north wall's face seen across the room (some
// 20 rows high); none when fewer than 8 rows are.
template <typename Frame>
std::optional<double> WallBand(const Frame& f) {
    double sum = 0;
    int rows = 0;
    for (int y = 100; y < 450; ++y) {
        int n = 0;
        for (int x = 0; x < 1024; ++x) n += Brick(f.At(x, y));
        if (n >= 600) sum += y, ++rows;
    }
    if (rows < 8) return std::nullopt;
    return sum / rows;
}

struct Spot {
    int points = 0;
    double x = 0, y = 0;  // their middle
};

// The points of [x0, x1) x [y0, y1) that pass `test`.
template <typename Frame, typename Test>
Spot Find(const Frame& f, int x0, int y0, int x1, int y1, Test test) {
    Spot s;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(f.At(x, y))) s.x += x, s.y += y, ++s.points;
    if (s.points) s.x /= s.points, s.y /= s.points;
    return s;
}

// The lantern's lamp right of the middle, between the wall and the floor's
// near edge.
template <typename Frame>
Spot LampOf(const Frame& f) { return Find(f, 600, 150, 1024, 450, Lamp); }

}  // namespace sampledungeon
