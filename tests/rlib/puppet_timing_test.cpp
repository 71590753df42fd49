// The puppet timing file: step forms, bad items, motion objects, kind
// defaults and merging, the case rules and the end rule.
#include <gtest/gtest.h>

#include <cfloat>

#include "tests/rlib/puppet_fixture.h"

namespace {

using namespace puppettest;
using namespace ronsel::puppet;

// Dereferences the lookup result unchecked, relying on timing_record_for to hand back a record
// even for a name the file lacks. Such a lookup also has a side effect: the record it makes stays
// in the table and later lookups find it.
const timing_record_t& TimingRecord(char kind, const char* name) { return *timing_record_for(kind, string_t(name)); }

// A motion without steps yields a shared empty list instead of a dereferenced end(), so a missing
// motion shows up as a size mismatch in ExpectSteps. The list is static because a reference to it
// is returned. Loaded motion names are upper-cased, so callers pass "WALK" even where the file
// says "walk".
const step_list_t& Steps(const timing_record_t& r, const char* motion) {
    static const step_list_t none;
    auto it = r.steps.find(string_t(motion));
    return it == r.steps.end() ? none : it->second;
}

// The outcome of one parsed step. A NaN time with repeat 0 is how a motion played once is stored,
// an infinite time is a loop, and a finite time is taken as written.
struct expected_step_t {
    const char* name;
    double time;
    bool interruptible;
    uint32_t repeat;
};

// The size check is an ASSERT because the loop indexes `got` by the length of `want`. It leaves
// only this helper, so the calling test carries on after a mismatch.
void ExpectSteps(const step_list_t& got, const std::vector<expected_step_t>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name.view(), want[i].name);
        // NaN never equals itself, so EXPECT_EQ would fail even when both times are NaN; that case
        // needs its own branch.
        if (std::isnan(want[i].time))
            EXPECT_TRUE(std::isnan(got[i].time)) << got[i].time;
        else
            EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].interruptible, want[i].interruptible);
        EXPECT_EQ(got[i].repeat, want[i].repeat);
        // No step form in the file sets a resolution, so freshly loaded steps are expected to have
        // 0 here.
        EXPECT_EQ(got[i].resolution, 0);
    }
}

using Timing = PuppetDataTest;

// A bare string is a motion played once. In an array the leading integer picks the form: 0 is a
// nameless wait with a time, 1 a looping motion, 2 a motion with a time, 3 a motion with a repeat
// count. The second item is the interruptible flag.
TEST_F(Timing, EveryStepForm) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"walk", Arr({
                                                          Str("run"),
                                                          Arr({Int(0), Bool(true), Real(1.5)}),
                                                          Arr({Int(0), Int(1), Str("x")}),
                                                          Arr({Int(1), Bool(false), Str("loop")}),
                                                          Arr({Int(2), Bool(true), Str("hit"), Real(0.25)}),
                                                          Arr({Int(2), Bool(false), Str("hit"), Real(kNaN)}),
                                                          Arr({Int(3), Bool(false), Str("spin"), Int(3)}),
                                                          Arr({Int(3), Bool(false), Str("spin"), Int(1)}),
                                                          Arr({Int(3), Bool(false), Str("spin"), Int(0)}),
                                                          Arr({Int(3), Bool(true), Str("spin"), Str("2")}),
                                                      })}})}})}}));
    // Loose values fall back instead of failing. The integer 1 is not a boolean, so the flag reads
    // false; "x" and a NaN time both become 0.0. A repeat count of 3 is kept with time 0.0, while
    // a count of 1, or the text "2", gives the same NaN time and repeat 0 as a motion played once.
    ExpectSteps(Steps(TimingRecord('S', "HERO"), "WALK"), {
                                                        {"RUN", kNaN, false, 0},
                                                        {"", 1.5, true, 0},
                                                        {"", 0.0, false, 0},  // no boolean flag, no number
                                                        {"LOOP", kInf, false, 0},
                                                        {"HIT", 0.25, true, 0},
                                                        {"HIT", 0.0, false, 0},
                                                        {"SPIN", 0.0, false, 3},
                                                        {"SPIN", kNaN, false, 0},
                                                        {"SPIN", 0.0, false, 0},
                                                        {"SPIN", kNaN, true, 0},
                                                    });
    // The fallbacks above are silent; only malformed items and repeat counts out of range write to
    // the log.
    EXPECT_TRUE(Log().empty()) << Log();
}

// The six bad items are a bare number, an unknown form 7, an array that is too short, one that is
// too long for form 0, a string where the form number belongs, and a number where the motion name
// belongs.
TEST_F(Timing, BadItemsGiveSkippedStepsAndOneLogLineEach) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"Walk", Arr({
                                                          Int(5),
                                                          Arr({Int(7), Bool(true)}),
                                                          Arr({Int(1)}),
                                                          Arr({Int(0), Bool(true), Real(1), Real(2)}),
                                                          Arr({Str("a"), Bool(true), Real(1)}),
                                                          Arr({Int(2), Bool(true), Int(4), Real(1)}),
                                                          Str("ok"),
                                                      })}})}})}}));
    const step_list_t& steps = Steps(TimingRecord('S', "HERO"), "WALK");
    // A bad item keeps its place in the list, so the count is 7 and not 1. ASSERT guards the
    // indexing below.
    ASSERT_EQ(steps.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(steps[i].name.empty());
        EXPECT_TRUE(std::isnan(steps[i].time));
        // The placeholder is interruptible even where the item gave no flag at all, as with the
        // bare 5.
        EXPECT_TRUE(steps[i].interruptible);
    }
    // A bad item does not end the reading of the list; the good one after six bad ones is still
    // parsed.
    EXPECT_EQ(steps[6].name.view(), "OK");
    // The log reader gives CR LF line ends as LF.
    const std::string line = "rlib\\rdlPuppet(475): error: puppet source error. \"S/hero/Walk\" \n";
    // The message quotes the path with the file's own spelling, "Walk", although the record is
    // looked up as "WALK".
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += line;
    EXPECT_EQ(Log(), expected);
}

// A repeat count below 0 or past 32 bits plays the motion once, with a log line.
TEST_F(Timing, ARepeatCountOutOfRangePlaysOnceAndIsLogged) {
    // 1 << 33 is 8589934592, beyond 32 bits, while 4294967295 is the largest value that fits and
    // must pass unchanged.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"walk", Arr({
                                                          Arr({Int(3), Bool(false), Str("spin"), Int(-2)}),
                                                          Arr({Int(3), Bool(false), Str("spin"), Int64(int64_t(1) << 33)}),
                                                          Arr({Int(3), Bool(false), Str("spin"), UInt(4294967295u)}),
                                                      })}})}})}}));
    ExpectSteps(Steps(TimingRecord('S', "HERO"), "WALK"), {
                                                        {"SPIN", kNaN, false, 0},
                                                        {"SPIN", kNaN, false, 0},
                                                        {"SPIN", 0.0, false, 4294967295u},
                                                    });
    // Two lines for three steps: the largest 32-bit count is accepted without a message. The
    // rejected value ends the line, so 8589934592 has to be printed in full and not cut to 32
    // bits.
    EXPECT_EQ(Log(),
              "rlib\\rdlPuppet(475): error: puppet repeat count out of range; the motion plays once. \"S/hero/walk\" -2\n"
              "rlib\\rdlPuppet(475): error: puppet repeat count out of range; the motion plays once. \"S/hero/walk\" 8589934592\n");
}

TEST_F(Timing, MotionObjectsAndTheEntryShortValue) {
    // Keys with a leading dot are settings, the others are motions. A motion may be an object of
    // settings, with its steps under ".anime", or directly an array of steps.
    WritePuppetFile(Obj({{"A", Obj({{"hero", Obj({
                                                 {".Short", Real(0.75)},
                                                 {"attack", Obj({{".short", Real(2.5)},
                                                                 {".launch", Real(0.1)},
                                                                 {".end", Real(0.9)},
                                                                 {".hit", Arr({Real(0.6), Real(kNaN), Str("x"), Real(0.3)})},
                                                                 {".hm", Arr({Int(4), Real(0.5), Str("slash"), Int(2)})},
                                                                 {".anime", Arr({Str("swing")})}})},
                                                 {"jump", Obj({{".hit", Real(0.4)}, {".hm", Arr({Int(0), Real(3)})}})},
                                                 {"only", Obj({{".short", Real(1.0)}, {".SHORT", Real(9)}})},
                                                 {"plain", Arr({Str("a")})},
                                                 {"other", Int(3)},
                                             })}})}}));
    const timing_record_t& r = TimingRecord('A', "HERO");
    // The entry's own key is written ".Short" and still counts, unlike the key inside a motion,
    // where ".SHORT" is passed over.
    EXPECT_EQ(r.default_short, 0.75f);
    EXPECT_EQ(r.short_values.at(string_t("ATTACK")), 2.5f);
    const motion_timing_t& attack = r.timings.at(string_t("ATTACK"));
    EXPECT_EQ(attack.launch, 0.1);
    EXPECT_EQ(attack.end, 0.9);
    // The hit times are sorted and the unusable ones dropped: 0.6, NaN, "x", 0.3 becomes 0.3, 0.6.
    EXPECT_EQ(attack.hits, (std::vector<double>{0.3, 0.6}));
    EXPECT_FALSE(attack.interruptible_at_start);
    EXPECT_FALSE(attack.interruptible_at_end);
    const hm_entry_t& hm = r.hm_entries.at(string_t("ATTACK"));
    EXPECT_EQ(hm.number, 4);
    EXPECT_EQ(hm.first, 0.5f);
    EXPECT_EQ(hm.text.view(), "slash");
    // The integer 2 in the file is accepted where a float is stored.
    EXPECT_EQ(hm.second, 2.0f);
    ExpectSteps(Steps(r, "ATTACK"), {{"SWING", kNaN, false, 0}});
    // A single hit number; an hm entry of integer 0 and no text is not kept.
    const motion_timing_t& jump = r.timings.at(string_t("JUMP"));
    EXPECT_EQ(jump.hits, std::vector<double>{0.4});
    // Without an ".end" the value stays NaN, which marks it as not given, as opposed to an end at
    // 0.
    EXPECT_TRUE(std::isnan(jump.end));
    EXPECT_EQ(r.hm_entries.count(string_t("JUMP")), 0u);
    // Only a short value: no timing; motion keys must be lower case.
    EXPECT_EQ(r.timings.count(string_t("ONLY")), 0u);
    EXPECT_EQ(r.short_values.at(string_t("ONLY")), 1.0f);
    ExpectSteps(Steps(r, "PLAIN"), {{"A", kNaN, false, 0}});
    // A plain number is neither a step array nor an object, so the motion gets no entry at all
    // rather than an empty one.
    EXPECT_EQ(r.steps.count(string_t("OTHER")), 0u);
}

// The entry with the empty name holds the defaults of its kind. They are merged motion by motion,
// so a named entry replaces only what it defines itself.
TEST_F(Timing, KindDefaultsFillNamedRecordsAndMissingNames) {
    WritePuppetFile(Obj({{"S", Obj({
                                   {"", Obj({{".short", Real(0.5)},
                                             {"stand", Arr({Arr({Int(1), Bool(true), Str("idle")})})},
                                             {"walk", Arr({Str("step")})},
                                             {"hit", Obj({{".end", Real(0.4)}, {".short", Real(3)}})}})},
                                   {"hero", Obj({{"walk", Arr({Str("run")})}})},
                                   {"mage", Obj({{".short", Real(2)}})},
                                   {"odd", Int(1)},
                               })}}));
    const timing_record_t& hero = TimingRecord('S', "HERO");
    // "hero" defines walk, so its RUN replaces the default STEP instead of being added to it;
    // stand, which it lacks, comes from the defaults.
    ExpectSteps(Steps(hero, "WALK"), {{"RUN", kNaN, false, 0}});
    ExpectSteps(Steps(hero, "STAND"), {{"IDLE", kInf, true, 0}});
    EXPECT_EQ(hero.default_short, 0.5f);
    EXPECT_EQ(hero.timings.at(string_t("HIT")).end, 0.4);
    EXPECT_EQ(hero.short_values.at(string_t("HIT")), 3.0f);
    // The entry's own 2 wins over the default 0.5.
    EXPECT_EQ(TimingRecord('S', "MAGE").default_short, 2.0f);
    ExpectSteps(Steps(TimingRecord('S', "ODD"), "WALK"), {{"STEP", kNaN, false, 0}});  // a non-object entry is empty

    // A name the file lacks gets a copy of the defaults; the copy is its own.
    timing_record_t* nobody = timing_record_for('S', string_t("NOBODY"));
    ExpectSteps(Steps(*nobody, "WALK"), {{"STEP", kNaN, false, 0}});
    EXPECT_TRUE(nobody->fresh);
    nobody->steps.clear();
    // The second lookup returns the same record, not a new copy, so a change made through the
    // pointer lasts.
    EXPECT_EQ(timing_record_for('S', string_t("NOBODY")), nobody);
    // Clearing the copy leaves the defaults whole. The two lists are STAND and WALK; HIT has only
    // an end and a short value and so no steps.
    EXPECT_EQ(timing_kind_defaults().at('S').steps.size(), 2u);
    // A kind without defaults: an empty record with no default short value.
    const timing_record_t& none = TimingRecord('A', "NOBODY");
    EXPECT_TRUE(none.steps.empty());
    EXPECT_TRUE(std::isnan(none.default_short));
}

TEST_F(Timing, CaseRules) {
    // "Hero" and "HERO" become the same key once upper-cased, and "AB" is a section name longer
    // than one letter.
    WritePuppetFile(Obj({
        {"S", Obj({{"Hero", Obj({{"walk", Arr({Str("first")})}})}, {"HERO", Obj({{"walk", Arr({Str("second")})}})}})},
        {"a", Obj({{"", Obj({{"stand", Arr({Str("idle")})}})}, {"knight", Obj({{"walk", Arr({Str("march")})}})}})},
        {"AB", Obj({{"x", Obj({{"walk", Arr({Str("no")})}})}})},
    }));
    // Of two entries that fold to one name, the first in the file is kept.
    ExpectSteps(Steps(TimingRecord('S', "HERO"), "WALK"), {{"FIRST", kNaN, false, 0}});
    // The lower-case section files its animations under the upper-case key;
    // its defaults stay under 'a' and reach nobody.
    const timing_record_t& knight = TimingRecord('A', "KNIGHT");
    ExpectSteps(Steps(knight, "WALK"), {{"MARCH", kNaN, false, 0}});
    EXPECT_EQ(knight.steps.count(string_t("STAND")), 0u);
    EXPECT_EQ(timing_kind_defaults().count('a'), 1u);
    EXPECT_EQ(timing_kind_defaults().count('A'), 0u);
    // Lookups take the name as given.
    EXPECT_TRUE(TimingRecord('S', "Hero").steps.empty());
    // Section "AB" is not taken for kind 'A' by its first letter.
    EXPECT_TRUE(TimingRecord('A', "X").steps.empty());
}

// A motion is found by its name in any case of its single-byte letters (the
// battle's motion sets name motions in lower case); the trail byte of a
// double-byte character still counts as written: 0x83 0x41 and 0x83 0x61 are
// two different katakana.
TEST_F(Timing, MotionNamesMatchInAnyCaseOfTheirLetters) {
    WritePuppetFile(Obj({{"S", Obj({{"HERO", Obj({
                                                 {"Slash", Obj({{".short", Real(2.5)},
                                                                {".launch", Real(0.1)},
                                                                {".hit", Arr({Real(0.3)})},
                                                                {".end", Real(0.7)},
                                                                {".hm", Arr({Int(4), Real(0.5), Str("cut")})},
                                                                {".anime", Arr({Str("swing")})}})},
                                                 {"\x83\x41", Obj({{".end", Real(1.0)}})},
                                                 {"\x83\x61", Obj({{".end", Real(2.0)}})},
                                             })}})}}));
    // The puppet needs a SWING motion of its own, since that is what the steps of "Slash" play.
    auto p = std::make_shared<fake_puppet_t>("HERO", std::map<std::string, fake_puppet_t::motion_t>{
                                                         {"SWING", {0.5, 10}}, {"IDLE", {1.0, 10}}}, "IDLE");
    for (const char* name : {"slash", "Slash", "SLASH", "sLaSh"}) {
        SCOPED_TRACE(name);
        const motion_timing_t& t = p->motion_timing(string_t(name), false);
        EXPECT_EQ(t.launch, 0.1);
        EXPECT_EQ(t.hits, std::vector<double>{0.3});
        EXPECT_EQ(t.end, 0.7);
        const hm_entry_t* hm = p->hm(string_t(name));
        ASSERT_NE(hm, nullptr);
        EXPECT_EQ(hm->number, 4);
        EXPECT_EQ(p->steps_for(string_t(name), false).size(), 1u);
    }
    p->play_motion(string_t("slash"));
    // The request for "slash" goes through its ".anime" list, so the motion running is SWING,
    // started with the short value 2.5 of "Slash".
    EXPECT_EQ(p->Current(), "SWING");
    EXPECT_EQ(p->started.back(), 2.5f);

    const timing_record_t& r = *p->motion.record;
    EXPECT_EQ(r.timings.at(string_t("\x83\x41")).end, 1.0);
    EXPECT_EQ(r.timings.at(string_t("\x83\x61")).end, 2.0);
    EXPECT_EQ(r.timings.count(string_t("\x83\x41\x61")), 0u);
    // SLASH and the two double-byte names. Upper-casing the trail byte 0x61 to 0x41 would merge
    // those two and leave only 2.
    EXPECT_EQ(r.timings.size(), 3u);
}

TEST_F(Timing, AMissingOrShapelessFileLoadsNothing) {
    EXPECT_TRUE(TimingRecord('S', "HERO").steps.empty());
    // The first lookup already loaded the table, with no file present; without this reset the
    // array written next would not be read.
    ronsel::puppet::reset_timing_table_for_tests();
    WritePuppetFile(Arr({Str("S")}));
    EXPECT_TRUE(TimingRecord('S', "HERO").steps.empty());
    // Loaded once: a file written later is not read.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"walk", Arr({Str("run")})}})}})}}));
    EXPECT_TRUE(TimingRecord('S', "HERO").steps.empty());
}

TEST_F(Timing, ValuesOfTheWrongKindAreIgnored) {
    // A value is a function that writes itself, so a lambda can stand in an Arr. 1 << 40 is
    // 1099511627776, too large for a 32-bit count.
    auto huge = [](packed_writer_t& w) { w.write_int64(int64_t(1) << 40); };
    WritePuppetFile(Obj({
        {"S", Obj({{"hero", Obj({
                                {".short", Str("fast")},
                                {"a", Obj({{".hit", Obj({{"x", Real(1)}})},
                                           {".hm", Arr({Int(1), Real(1), Str("x"), Real(1), Real(1)})},
                                           {".launch", Str("soon")},
                                           {".anime", Str("run")}})},
                                {"b", Arr({Arr({Int(3), Bool(true), Str("spin"), huge}),
                                           Arr({Int(3), Bool(true), Str("spin"), Int(-2)}),
                                           Arr({Obj({}), Bool(true)}),
                                           Arr({Int(0), Bool(true), Arr({})})})},
                                {"c", Bool(true)},
                            })}})},
        {"T", Arr({Str("x")})},
        {"U", Int(3)},
    }));
    const timing_record_t& r = TimingRecord('S', "HERO");
    EXPECT_TRUE(std::isnan(r.default_short));
    // Neither the object under ".hit" nor the text under ".launch" is usable, and a motion with no
    // usable time gets no timing entry.
    EXPECT_EQ(r.timings.count(string_t("A")), 0u);
    // Five items are one more than an hm entry may have, so the whole entry is dropped.
    EXPECT_EQ(r.hm_entries.count(string_t("A")), 0u);
    // ".anime" has to be an array; the bare string that is a valid step inside a list is not
    // accepted in its place.
    EXPECT_EQ(r.steps.count(string_t("A")), 0u);
    EXPECT_EQ(r.steps.count(string_t("C")), 0u);
    // The third step is the placeholder of a bad item. The fourth is a valid wait whose time is no
    // number, so it gets 0.0 and no log line.
    ExpectSteps(Steps(r, "B"), {{"SPIN", kNaN, true, 0}, {"SPIN", kNaN, true, 0}, {"", kNaN, true, 0}, {"", 0.0, true, 0}});
    // The two repeat counts out of range are said as such; the shapeless step is a bad item.
    EXPECT_EQ(Log(),
              "rlib\\rdlPuppet(475): error: puppet repeat count out of range; the motion plays once. \"S/hero/b\" 1099511627776\n"
              "rlib\\rdlPuppet(475): error: puppet repeat count out of range; the motion plays once. \"S/hero/b\" -2\n"
              "rlib\\rdlPuppet(475): error: puppet source error. \"S/hero/b\" \n");
}

TEST(PuppetEndRule, Table) {
    // The largest double below 1.0: a finite end lies one representable step before the total, so
    // the rows compare exactly.
    const double below1 = std::nextafter(1.0, 0.0);
    struct row_t {
        double total;
        std::vector<double> hits;
        double end;
    } rows[] = {
        {0.0, {}, 0.0},
        {kInf, {0.5}, kInf},
        {1.0, {}, below1},
        {1.0, {0.5}, below1},
        {1.0, {2.0}, std::nextafter(2.0, 3.0)},
        {kNaN, {}, DBL_MIN},
        {0.0, {-1.0}, DBL_MIN},
        {-3.0, {}, DBL_MIN},
    };
    // With total 1.0 a hit at 0.5 changes nothing, but a hit at 2.0 moves the end to just after
    // that hit. A NaN or negative total, or a zero total with a hit at -1, gives the smallest
    // normal positive double; a zero total without hits stays 0.
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.total);
        EXPECT_EQ(end_from_total(r.total, r.hits), r.end);
    }
    motion_timing_t t;
    t.hits = {0.2};
    complete_timing(t, {true, false, 0.5});
    EXPECT_TRUE(t.interruptible_at_end);
    EXPECT_FALSE(t.interruptible_at_start);
    // The total of 0.5 lies after the hit at 0.2, so the end is the last double before 0.5, by the
    // same rule as in the table.
    EXPECT_EQ(t.end, std::nextafter(0.5, 0.0));
}

}  // namespace
