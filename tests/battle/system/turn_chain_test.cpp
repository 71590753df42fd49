// The turn end's order, the store-once outcome, reinforcement chances,
// element-point gain, result pages, balloon sizes and the result confirm.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/system/turn_chain.h"

namespace {

using namespace ronsel::battle::phase;

// Answers the core port from plain fields that a test sets beforehand, and records what the code
// under test does back to it. Nothing here decides anything, so each result checked below comes
// from the turn chain itself.
class FakeCore : public turn_chain_core_port {
public:
    // The outcome the battle would have at this moment. It is separate from the stored one, so a
    // test can change it after a result has been stored.
    int32_t now = kOutcomeUndecided;
    int32_t stored = kOutcomeUndecided;
    int finishes = 0;
    std::vector<std::string> known;
    std::vector<std::pair<std::string, std::string>> calls;

    int32_t outcome() override { return now; }
    int32_t stored_result() override { return stored; }
    // Writes the value where stored_result() reads it, so a second settling sees the first one.
    // The counter tells a repeated call apart from one that stores the same value again.
    void finish(int32_t outcome) override {
        stored = outcome;
        ++finishes;
    }
    // Entries are compared by their whole name, and an empty list means the script has none.
    bool script_has_entry(const std::string& name) override {
        return std::find(known.begin(), known.end(), name) != known.end();
    }
    // Keeps target and argument together in call order, so a test can see both which events were
    // dropped and in what order the rest were queued.
    void queue_script_call(const std::string& t, const std::string& a) override { calls.emplace_back(t, a); }
};

TEST(SettleOutcome, StoresOnceAndNeverReplaces) {
    FakeCore core;
    // Neither -2 nor -3 counts as a decided outcome: nothing is stored, and the way stays open for
    // the real result that follows.
    EXPECT_FALSE(settle_outcome(core, -2));
    EXPECT_FALSE(settle_outcome(core, -3));
    EXPECT_EQ(core.stored, kOutcomeUndecided);
    EXPECT_TRUE(settle_outcome(core, kOutcomeLost));
    // A decided outcome is refused as well once a result is stored. The return value tells whether
    // this call stored something, not whether the battle is over.
    EXPECT_FALSE(settle_outcome(core, kOutcomeWon));
    EXPECT_EQ(core.stored, kOutcomeLost);
    EXPECT_EQ(core.finishes, 1);
}

TEST(SettleOutcome, EscapeIsDecided) {
    FakeCore core;
    // Zero is a decision of its own, so an outcome has to be compared with the undecided value and
    // can't be tested for being non-zero.
    core.now = 0;
    EXPECT_TRUE(test_outcome(core));
    EXPECT_EQ(core.stored, 0);
    core.now = kOutcomeWon;  // side 2 emptied later: an escape stays an escape
    // Still true although nothing is stored this time: test_outcome reports that the battle is
    // decided, while settle_outcome returns false on a repeat.
    EXPECT_TRUE(test_outcome(core));
    EXPECT_EQ(core.stored, 0);
    EXPECT_EQ(core.finishes, 1);
}

// The smallest phase the order can hand out; the name is enough to tell which builder made it.
struct Step {
    std::string name;
};

TEST(TurnendOrder, WalksEachStepOnceEventFirstAndLast) {
    std::vector<std::string> ran;
    bool yield = false;
    // Makes a builder that logs its name and gives a step only while yield is set. The name is
    // captured by value, because the parameter is gone by the time the builder runs; the log and
    // the switch are shared by reference.
    auto builder = [&](const char* name) {
        return [&, name]() -> std::shared_ptr<Step> {
            ran.push_back(name);
            return yield ? std::make_shared<Step>(Step{name}) : nullptr;
        };
    };
    turnend_order_t<Step> order({builder("event"), builder("summon"), builder("vital"), builder("ep")});
    yield = true;
    std::vector<std::string> got;
    while (auto p = order.next_sub_phase()) got.push_back(p->name);
    // The event builder is asked twice, at the start and once more after the element points, so
    // events that come due during the turn end still get their turn. After that the order is used
    // up and gives null.
    EXPECT_EQ(got, (std::vector<std::string>{"event", "summon", "vital", "ep", "event"}));
    EXPECT_EQ(order.next_sub_phase(), nullptr);
}

TEST(TurnendOrder, EmptyBuildersStillClearTheirFlags) {
    std::vector<std::string> ran;
    // Three of the four builders give nothing. An empty builder is passed over within the same
    // call, so one call can run several of them.
    turnend_order_t<Step> order({[&]() -> std::shared_ptr<Step> { ran.push_back("event"); return nullptr; },
                                 [&]() -> std::shared_ptr<Step> { ran.push_back("summon"); return nullptr; },
                                 [&]() { ran.push_back("vital"); return std::make_shared<Step>(Step{"vital"}); },
                                 [&]() -> std::shared_ptr<Step> { ran.push_back("ep"); return nullptr; }});
    // This call runs event and summon, gets null from both, and stops at vital.
    auto first = order.next_sub_phase();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "vital");
    // The flags of the empty steps are cleared too, or the next call would ask them again. The ep
    // flag stays set, as its builder has not been reached.
    EXPECT_FALSE(order.event_pending);
    EXPECT_FALSE(order.summon_pending);
    EXPECT_TRUE(order.ep_pending);
    // Runs ep and then the closing event step; both are empty, so the order ends here with null.
    EXPECT_EQ(order.next_sub_phase(), nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"event", "summon", "vital", "ep", "event"}));
}

TEST(DueEvents, UnknownTargetsAreLeftOut) {
    FakeCore core;
    core.known = {"onTurn", "onEnd"};
    // The middle target is not among the script's entries. It is skipped without stopping the
    // loop, so the event after it is still queued.
    size_t n = queue_due_events(core, {{"onTurn", "a"}, {"../../evil", "b"}, {"onEnd", "c"}});
    // The count covers the queued calls, not the events passed in: 2 of 3.
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(core.calls.size(), 2u);
    EXPECT_EQ(core.calls[0].first, "onTurn");
    // The second call carries "c", which shows that "b" was dropped and the order of the others
    // kept.
    EXPECT_EQ(core.calls[1].second, "c");
}

// The chance runs in a straight line: chance at one + (count - 1) / (largest - 1) x (chance at
// largest - chance at one). With count 1 the fraction is 0, with the largest count it is 1.
TEST(Reinforcement, ChanceRunsFromOneEnemyToTheLargestCount) {
    reinforcement_settings_t s;
    s.enabled = true;
    s.largest_count = 5;
    s.chance_at_one = 1.0f;
    s.chance_at_largest = 0.2f;
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 1), 1.0f);
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 3), 0.6f);  // 1 + 2 / 4 x (0.2 - 1)
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 5), 0.2f);  // the chance at the largest count
    s.largest_count = 4;
    s.chance_at_one = 0.5f;
    s.chance_at_largest = 0.1f;
    // 0.5 - 0.8 / 3 is about 0.2333 and has no exact float, so this one is compared with a
    // tolerance.
    EXPECT_NEAR(reinforcement_chance(s, 3), 0.5 - 0.8 / 3.0, 1e-6);  // 0.5 + 2 / 3 x (0.1 - 0.5)
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 4), 0.1f);
    s.largest_count = 1;  // no span to run over: the chance at one, no 0 / 0
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 1), 0.5f);
    s.largest_count = 0;  // counts as 1: no division by zero
    EXPECT_FLOAT_EQ(reinforcement_chance(s, 1), 0.5f);
}

// Equal chances at both ends make the chance 0.5 for each count in range, so the cases below
// depend only on the roll, the room, the caller and the switch.
TEST(Reinforcement, RollNeedsCallerAndRoom) {
    reinforcement_settings_t s;
    s.enabled = true;
    s.largest_count = 3;
    s.chance_at_one = 0.5f;
    s.chance_at_largest = 0.5f;
    // The roll succeeds up to and including the chance: 0.5 against 0.5 calls, 0.51 does not.
    EXPECT_TRUE(reinforcement_called(s, 2, true, 0.5));
    EXPECT_FALSE(reinforcement_called(s, 2, true, 0.51));
    // Four enemies are more than the largest count of 3, so there is no call even with the lowest
    // roll, 0.0. The next line does the same for a missing caller.
    EXPECT_FALSE(reinforcement_called(s, 4, true, 0.0));
    EXPECT_FALSE(reinforcement_called(s, 2, false, 0.0));
    s.enabled = false;
    EXPECT_FALSE(reinforcement_called(s, 2, true, 0.0));
}

// Each point is read within 0..99 and the gain is added without a clamp:
// 98 + 3 is stored as 101 (and reads as 99), 120 reads as 99 and becomes 102.
TEST(ElementPoints, GainIsAddedToThePointReadAndStoredUnclamped) {
    // The first entry passes through untouched, gain or not; the element points start at index 1.
    // The last one, -4, is read as 0 and becomes 3.
    auto out = gain_element_points({0, 98, 0, 50, 120, -4}, 3);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 101, 3, 53, 102, 3}));
    // 99 + 2147483647 does not fit in an int32_t. The sum stops at the largest value instead of
    // wrapping to a negative one.
    EXPECT_EQ(gain_element_points({7, 99, 99, 99, 99, 99}, 2147483647)[1], 2147483647) << "kept within 32 bits";
}

// Numbers the lines L0, L1 and so on, so that a lost, doubled or swapped line shows up when the
// pages are read back.
std::vector<std::string> Lines(size_t n) {
    std::vector<std::string> v;
    for (size_t i = 0; i < n; ++i) v.push_back("L" + std::to_string(i));
    return v;
}

TEST(ResultPages, SplitsAtFifteenLines) {
    struct Case {
        size_t n;
        std::vector<size_t> sizes;
    };
    // The page count is the line count divided by 15, rounded up, and the lines are spread evenly
    // with the surplus on the first pages. So 31 lines need 3 pages and give 11, 10 and 10, not
    // 15, 15 and 1. No lines give no page at all.
    for (const Case& c : {Case{16, {8, 8}}, Case{31, {11, 10, 10}}, Case{20, {10, 10}}, Case{15, {15}},
                          Case{1, {1}}, Case{0, {}}}) {
        page_queue_t q;
        push_pages(q, Lines(c.n), std::string("se_levelup"));
        // Has to stop the test on a mismatch, because the loop below indexes the expected sizes by
        // page.
        ASSERT_EQ(q.size(), c.sizes.size()) << c.n;
        // Runs on across the pages, so the lines must continue from one page to the next without a
        // gap.
        size_t next = 0;
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i].lines.size(), c.sizes[i]) << c.n;
            // The sound belongs to the group and plays once, so only its first page carries it.
            EXPECT_EQ(q[i].sound.has_value(), i == 0) << c.n;
            for (const std::string& l : q[i].lines) EXPECT_EQ(l, "L" + std::to_string(next++));
        }
    }
}

TEST(ResultPages, LaterGroupsComeFirst) {
    // Each pushed group goes in front of those already queued. The groups are therefore pushed in
    // the reverse of the order in which the player sees them.
    page_queue_t q;
    push_pages(q, Lines(2), std::nullopt);                      // items
    int calls = 0;
    push_pages(q, {"lv"}, std::string("se_levelup"), [&] { ++calls; });  // level-ups
    push_pages(q, {"exp"}, std::nullopt);                       // experience
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].lines[0], "exp");
    EXPECT_EQ(q[1].lines[0], "lv");
    ASSERT_TRUE(q[1].callback);
    // push_pages only stores the callback. It has not run before this line, so the count is 1
    // afterwards.
    q[1].callback();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(q[2].sound);
}

TEST(Balloon, SizeAndFirstLine) {
    // Three lines, widest 101 px: 126 × 97; first line at (-50, -16)
    // (-50.5 rounds to even).
    balloon_layout_t b = balloon_layout(101, 3);
    // The frame adds 25 px to the widest line: 101 + 25 = 126. The height is 25 px plus 24 for
    // each line: 25 + 3 x 24 = 97.
    EXPECT_EQ(b.width, 126.0f);
    EXPECT_EQ(b.height, 97.0f);
    EXPECT_EQ(b.first_x, -50.0f);
    EXPECT_EQ(b.first_y, -16.0f);
    // Without lines only the frame is left, 25 by 25. The first line's y starts from 20 and rises
    // by 12 for each line, half a line's height, which gives 20 - 36 = -16 for the three lines
    // above.
    balloon_layout_t e = balloon_layout(0, 0);
    EXPECT_EQ(e.width, 25.0f);
    EXPECT_EQ(e.height, 25.0f);
    EXPECT_EQ(e.first_y, 20.0f);
}

TEST(Confirm, DeviceOfThePress) {
    // No press gives no device, which is different from device 0, the mouse. Callers have to test
    // for a value and not for zero.
    EXPECT_EQ(confirm_device({}), std::nullopt);
    EXPECT_EQ(confirm_device({.keys = true}), 1);
    EXPECT_EQ(confirm_device({.mouse = true}), 0);
    EXPECT_EQ(confirm_device({.keys = true, .mouse = true}), 0);  // same frame: the mouse
    EXPECT_EQ(confirm_device({.pad = true, .pad_present = true}), 2);
    // A pad press is dropped when no pad is present, as if nothing had been pressed.
    EXPECT_EQ(confirm_device({.pad = true, .pad_present = false}), std::nullopt);
}

}  // namespace

#include "battle/system/result_lines.h"

namespace {

using namespace ronsel::battle::phase;

// Supplies formats and names that are easy to read back: a looked-up name contains the id it was
// asked for, so a wrong lookup shows in the finished line.
result_texts_t Texts() {
    result_texts_t t;
    t.format = [](int32_t n) -> std::optional<std::string> {
        switch (n) {
            case 89: return "%s +%d EXP";
            case 90: return "%s Lv%d";
            case 91: return "learned %s";
            case 92: return "%s %s Lv%d";
            case 93: return "%s (%d)";
            case 94: return "%s x%d";
            default: return std::nullopt;
        }
    };
    // Only id 5 has a name of its own. Units, skills and items share this lookup, so skill 7 and
    // item 11 come out as N7 and N11.
    t.name = [](int32_t id) { return id == 5 ? std::string("Ann") : "N" + std::to_string(id); };
    // Only the low 16 bits name the gem: 0x0B020009 becomes G9.
    t.gem_name = [](int32_t id) { return "G" + std::to_string(id & 0xFFFF); };
    return t;
}

TEST(ResultLines, GroupsInShowingOrder) {
    rewards_t r;
    unit_result_t u;
    u.unit_id = 5;
    u.experience = 40;
    u.level_before = 3;
    u.level_after = 4;
    u.skills = {7};
    // Only the middle entry makes a line. Key 0 is skipped although its level goes from 3 to 4,
    // and the last one stays at level 2 and has not risen.
    u.risen = {{0, {3, 4}}, {0x0B020009, {1, 2}}, {0x0B010001, {2, 2}}};
    r.units.push_back(u);
    // Id 0 and a count of 0 are left out. A single item uses format 93, with the count in
    // brackets, and two or more use format 94.
    r.items = {{0, 3}, {11, 1}, {12, 2}, {13, 0}};
    int refreshed = 0;
    page_queue_t q = make_result_pages(r, Texts(), [&] { ++refreshed; });
    // One page for each group, shown as experience, level-ups with the learned skills, risen gems,
    // items.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].lines, (std::vector<std::string>{"Ann +40 EXP"}));
    EXPECT_FALSE(q[0].sound);
    EXPECT_EQ(q[1].lines, (std::vector<std::string>{"Ann Lv4", "learned N7"}));
    EXPECT_EQ(q[1].sound, "se_levelup");
    // The refresh travels with the level-up page and runs when that page's callback is called, not
    // while the pages are made.
    q[1].callback();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(q[2].lines, (std::vector<std::string>{"Ann G9 Lv2"}));
    EXPECT_EQ(q[3].lines, (std::vector<std::string>{"N11 (1)", "N12 x2"}));
}

TEST(ResultLines, DataFormatsAreNotPrintfFormatsAndMissingOnesGiveEmptyLines) {
    rewards_t r;
    // One item with count 1 and one with count 2, so that both item formats are asked for: 93
    // exists below, 94 does not.
    r.items = {{11, 1}, {99, 2}};
    result_texts_t t = Texts();
    t.format = [](int32_t n) -> std::optional<std::string> {
        if (n == 93) return "%n%s";
        return std::nullopt;
    };
    page_queue_t q = make_result_pages(r, t, {});
    ASSERT_EQ(q.size(), 1u);
    // In printf %n writes through a pointer argument. Here the text comes out as it went in, and
    // the %s behind it is not filled either.
    EXPECT_EQ(q[0].lines[0], "%n%s");
    // A missing format leaves an empty line in place instead of dropping it, so the page still has
    // two lines.
    EXPECT_EQ(q[0].lines[1], "");
}

// The experience lines form one page and the level-up lines another, however
// many there are; the item lines are split at 15 (20 of them: 10 and 10).
TEST(ResultLines, TheExperienceAndTheLevelUpsAreOnePageEach) {
    rewards_t r;
    for (int i = 0; i < 20; ++i) {
        unit_result_t u;
        u.unit_id = i;
        u.experience = 1;
        u.level_before = 1;
        u.level_after = 2;
        r.units.push_back(u);
        r.items[100 + i] = 1;
    }
    r.units[3].skills = {7, 8};
    page_queue_t q = make_result_pages(r, Texts(), {});
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].lines.size(), 20u);
    EXPECT_EQ(q[0].lines[19], "N19 +1 EXP");
    EXPECT_EQ(q[1].lines.size(), 22u);
    EXPECT_EQ(q[1].lines[5], "learned N8");
    EXPECT_EQ(q[1].sound, "se_levelup");
    EXPECT_EQ(q[2].lines.size(), 10u);
    EXPECT_EQ(q[3].lines.size(), 10u);
}

TEST(ResultVoice, SideByResult) {
    // A lost battle lets side 2 speak and a won one side 1.
    EXPECT_EQ(result_voice_side(-1, 100.0, true), 2);
    EXPECT_EQ(result_voice_side(1, 100.0, true), 1);
    // 1.5 seconds is too soon for the winner's voice. An escape, result 0, has no voice however
    // much time has passed, and the last argument switches voices off altogether.
    EXPECT_EQ(result_voice_side(1, 1.5, true), std::nullopt);
    EXPECT_EQ(result_voice_side(0, 100.0, true), std::nullopt);
    EXPECT_EQ(result_voice_side(-1, 100.0, false), std::nullopt);
}

}  // namespace
