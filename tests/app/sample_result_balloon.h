// The balloon a battle of the sample game ends with, read on a captured
// 1024 x 576 frame: its lines in the battle's result font (face kind 2, 20
// high, at the picture's own size) in dark brown (28, 14, 0) on the
// balloon's pale paper. The lines begin at one x, each 24 below the one
// before, and the widest is in the middle of the balloon, which stands in
// the middle of the screen.
#pragma once
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace sampleresult {

// The first page of both of the sample's battles (the gate's, group 1, and
// the cellar's, group 2), worked out from the sample's tables:
//   - each battle's two foes were installed at the battle's base level (1,
//     the second number of the scripts' btl_initialize_) plus their own
//     relative level (none given: 0), so both are of level 1; a reinforcement
//     called in the cellar counts for nothing, being summoned;
//   - a won battle's experience is the sum over the defeated foes of the
//     experience table's reward for their level (btExp: level 1 is worth 12),
//     2 x 12 = 24, shared among the party units that gain experience (the
//     members whose race has the party flag: Ilse, race 1, and Bram, race 2,
//     both of flags 1): 24 / 2 = 12 each, rounded half to even, at least 1;
//   - each member's share is multiplied by 1 + the experience passives (kind
//     20) they carry: the sample's only passive (btPassive) is of kind 12, so
//     the multiplier is 1 and each gains 12;
//   - the experience page comes first (before level-ups, gem level-ups and
//     items), one line a member in the order of their race's place in btRace
//     (Ilse, then Bram), each in the battle texts' format 89, "%s gains %d
//     EXP.", with the member's name (btText group 1: "Ilse", "Bram").
inline const std::vector<std::string> kExperienceLines = {"Ilse gains 12 EXP.", "Bram gains 12 EXP."};

// What a frame shows of a result balloon.
struct Reading {
    bool all_lines = false;  // every line looked for is on the frame
    bool placed = false;     // at one x, 24 apart, the widest in the middle of the screen
    bool alone = false;      // alone on the balloon's pale paper
    std::string seen;        // the lines found and where, for messages
};

// Reads the lines (UTF-8, in their order on the page) in the middle of the
// frame.
Reading Read(const testsupport::CapturedFrame& frame, const std::vector<std::string>& lines);

// True when the frame shows the battle's experience (kExperienceLines) in
// its balloon: every line, placed as the balloon lays them out, alone on its
// paper. `seen` keeps what a frame with lines on it showed, for messages.
bool ShowsExperience(const testsupport::CapturedFrame& frame, std::string* seen);

}  // namespace sampleresult
