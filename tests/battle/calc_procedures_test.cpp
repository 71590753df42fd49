// The procedures that run through the procedure port.
#include <gtest/gtest.h>

#include "battle/calc/procedures.h"
#include "battle/calc/records.h"
#include "battle/unit_body.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

// Runs the escape procedure through the shared procedure services on hit flags set by hand, so no
// hit chance is involved. One hit among the targets gives 1; no hits, or no targets at all, give
// -1.
TEST(CalcProcedures, EscapeSucceedsWhenAnyTargetIsHit) {
    struct { std::vector<uint8_t> hits; int32_t expected; } cases[] = {
        {{}, -1}, {{0}, -1}, {{0, 0}, -1}, {{1}, 1}, {{0, 1}, 1},
    };
    auto user = std::make_shared<unit::unit_t>();
    escape_proc_t escape;
    const auto skill = make_skill(ronsel::skill_t{}, 1, 0);
    for (const auto& c : cases) {
        std::vector<target_data_t> targets(c.hits.size());
        for (size_t i = 0; i < c.hits.size(); ++i) targets[i].hit = c.hits[i];
        // A new result for each case keeps an earlier escape from carrying over.
        result_t result;
        procedure_services().execute(escape, result, *user, targets, *skill, 0, true);
        EXPECT_EQ(result.escape, c.expected) << c.hits.size() << " targets";
    }
}

}  // namespace
