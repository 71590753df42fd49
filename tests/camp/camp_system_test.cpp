// The camp system: its start through the script port and through the port's
// unit start, the background picture, the party's units in their order, an
// empty party, the cancel input, the unit memory, the phase stack's life
// token and the release.
#include <gtest/gtest.h>

#include "camp/camp_skill_phase.h"
#include "tests/camp/camp_fixture.h"

#include "app/wiring.h"
#include "battle/system/bindings/port_functions.h"
#include "foundation/system/seam_log.h"
#include "rlib/image_cells.h"
#include "script/lua_script.h"

namespace {

using namespace ronsel;
using camptest::CampTest;
using camptest::g_sounds;

// The ids keep the list's order, so comparing the result with an expected list checks the order of
// the units as well as their number. Each pointer is dereferenced unchecked: a null entry would
// crash the test.
std::vector<int32_t> RacesOf(const std::vector<std::shared_ptr<unit_dat_t>>& units) {
    std::vector<int32_t> out;
    for (const auto& u : units) out.push_back(u->race_id());
    return out;
}

std::string BackgroundName(const camp::system_t& camp) {
    if (!camp.background || !camp.background->cell()) return "<none>";
    return std::string(camp.background->cell()->file);
}

class CampScript : public CampTest {
protected:
    // The services are wired after the fixture is up and before the script host exists, and
    // TearDown undoes these steps in the opposite order.
    void SetUp() override {
        CampTest::SetUp();
        app::wire_services();
        host = std::make_unique<LuaScript>();
        ASSERT_TRUE(host->Init());
    }
    void TearDown() override {
        // The processes go first, while the script host and the wired services still exist; the
        // host follows, then the services, then the fixture.
        port::terminate_all_silently();
        host.reset();
        app::unwire_services();
        CampTest::TearDown();
    }
    std::string Eval(const std::string& expr) {
        std::string code = "return tostring(" + expr + ")";
        ScriptValueList results;
        if (!host->DoBuffer(code.data(), code.size(), "eval", &results, 1)) return "<error>";
        return results.empty() ? "<none>" : results[0].text;
    }
    std::unique_ptr<LuaScript> host;
};

// The script starts the camp through the installed contract, runs it, and
// its release stores 0 as the result.
TEST_F(CampScript, AScriptStartsRunsAndReleasesTheCamp) {
    Party({1, 2});
    EXPECT_EQ(Eval("camp_initialize_(5)"), "true");
    auto camp = std::dynamic_pointer_cast<camp::system_t>(port::current_camp());
    ASSERT_TRUE(camp) << "the installed camp made the process \"Camp\"";
    EXPECT_EQ(camp->log_name.c_str(), std::string("Camp"));
    EXPECT_FALSE(camp->single_unit);
    EXPECT_EQ(camp->field_id, 5);
    EXPECT_EQ(camp->party, user_dat_t::current());
    EXPECT_EQ(BackgroundName(*camp), camptest::kFieldPicture);
    EXPECT_TRUE(camp->start_parameters);
    // Initialising only builds the camp; it becomes active with camp_run_, which is why the same
    // question is asked before and after the run.
    EXPECT_EQ(Eval("camp_is_active()"), "false");
    EXPECT_EQ(Eval("camp_run_()"), "true");
    EXPECT_FALSE(camp->start_parameters) << "the run deletes the start parameters";
    EXPECT_EQ(Eval("camp_is_active()"), "true");
    EXPECT_EQ(Eval("camp_is_visible()"), "true");
    // Still no result while the camp runs, but 0 after the release: together the two checks show
    // that the release writes the 0.
    EXPECT_EQ(camp->result(), core::core_t::kNoResult) << "the camp stores no result of its own";
    // The test's own reference has to go before the release, or it would keep the camp object
    // alive past it.
    camp.reset();
    EXPECT_EQ(Eval("camp_release()"), "true");
    EXPECT_FALSE(port::current_camp());
    EXPECT_EQ(core::last_result(), 0);
    EXPECT_EQ(Eval("btl_result_()"), "0");
}

// The battle's camp for one unit goes through the same port.
TEST_F(CampScript, ABattleCampShowsItsOneUnit) {
    Party({1, 2, 3});
    ASSERT_TRUE(port::start_camp_for_unit(Member(2), camptest::kField));
    auto camp = std::dynamic_pointer_cast<camp::system_t>(port::current_camp());
    ASSERT_TRUE(camp);
    EXPECT_TRUE(camp->single_unit);
    EXPECT_EQ(camp->current_unit, Member(2));
    ASSERT_TRUE(camp->unit_selector);
    // The party has three members, but the selector holds just the unit handed to the port.
    EXPECT_EQ(RacesOf(camp->unit_selector->units), std::vector<int32_t>{2});
    EXPECT_FALSE(camp->unit_selector->prev_button) << "one unit: no arrows";
    EXPECT_FALSE(port::start_camp_for_unit(nullptr, camptest::kField)) << "a battle camp needs its unit";
}

TEST_F(CampTest, TheUnitsStandInTheRaceTablesOrder) {
    Party({1, 2, 3, 4});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    // The expected order 3, 1, 2, 4 is neither the order of the party nor that of the ids. Its
    // first unit becomes the current one, and the unit memory starts out tied to it.
    EXPECT_EQ(RacesOf(camp->unit_list()), (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_EQ(camp->current_unit->race_id(), 3);
    EXPECT_EQ(camp->unit_memory.memory_unit, Member(3).get());
    // Race 4 has no standing picture: it is not on the carousel.
    std::vector<int32_t> shown;
    for (const auto& u : camp->char_viewer->shown_units()) shown.push_back(u->race);
    EXPECT_EQ(shown, (std::vector<int32_t>{3, 1, 2}));
    ASSERT_TRUE(camp->unit_selector->prev_button && camp->unit_selector->next_button);
    // Four status rows and three characters make seven buttons: race 4 keeps its status row
    // although it has no place on the carousel.
    EXPECT_EQ(camp->unit_selector->unit_buttons.size(), 4u + 3u) << "status rows, then characters";
    EXPECT_EQ(BackgroundName(*camp), "<none>") << "no btField record, no background";
}

TEST_F(CampTest, TheBackgroundNameIsReadWithinItsFieldAndCheckedAsABareName) {
    EXPECT_EQ(camp::field_picture_name(camptest::kField), camptest::kFieldPicture);
    // Exactly 36 letters must come back, so a read that ran on into the bytes behind the name
    // would fail here.
    EXPECT_EQ(camp::field_picture_name(camptest::kLongNameField), std::string(36, 'a'));
    EXPECT_EQ(camp::field_picture_name(camptest::kNoField), "");
    Party({1});
    auto camp = StartCamp(camptest::kBadNameField);
    ASSERT_TRUE(camp);
    ASSERT_TRUE(camp->background) << "a record makes the drawer";
    EXPECT_EQ(BackgroundName(*camp), "") << "a climbing name is refused";
    EXPECT_NE(Log().find("secret"), std::string::npos) << "the refusal is logged";
}

TEST_F(CampTest, AnEmptyPartyShowsTheBackgroundAndOnlyCancelWorks) {
    // Party is not called, so the camp starts without a unit while the field still supplies its
    // picture.
    auto camp = StartCamp(camptest::kField);
    ASSERT_TRUE(camp);
    EXPECT_TRUE(camp->background);
    EXPECT_FALSE(camp->current_unit);
    // One joined condition covers the viewers and both selectors: a single one that was made makes
    // the whole expression true and fails the test.
    EXPECT_FALSE(camp->char_viewer || camp->statuss_viewer || camp->status_viewer || camp->elements_viewer ||
                 camp->name_viewer || camp->command_selector || camp->unit_selector);
    ASSERT_TRUE(camp->master->current.lock()) << "the top level runs";
    camptest::CampTest::Settle(*camp);
    EXPECT_TRUE(Frame(*camp, {0x01}));  // Escape
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    // Ending takes two frames. The cancel empties the phase stack and drops the life token, yet
    // that frame still returns true; the following frame returns false and the process is gone.
    EXPECT_FALSE(camp->master->life_token) << "the stack ran dry in the same frame";
    EXPECT_FALSE(Frame(*camp)) << "the next frame ends the mode";
    EXPECT_EQ(find_process("Camp"), nullptr);
}

// A right click and Escape in one frame cancel once, by the pointer.
TEST_F(CampTest, RightClickAndEscapeTogetherCancelOnce) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    // The device is preset to the keyboard, so the mouse value checked below can only come from
    // this frame's right click.
    camp->last_device = inputter::device::keyboard;
    EXPECT_TRUE(Frame(*camp, {0x01}, {1}));
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_EQ(camp->last_device, inputter::device::mouse);
    EXPECT_FALSE(Frame(*camp));
}

TEST_F(CampTest, EachCancelKeyClosesTheTopLevelByKeys) {
    // Each case names its input and the device the camp must report afterwards. The pad has no
    // device value of its own here: its button counts as keyboard.
    struct case_t {
        const char* what;
        std::vector<unsigned> keys;
        std::vector<int> mouse;
        bool pad;
        inputter::device device;
    };
    const case_t cases[] = {
        {"escape", {0x01}, {}, false, inputter::device::keyboard},
        {"backspace", {0x0E}, {}, false, inputter::device::keyboard},
        {"space", {0x39}, {}, false, inputter::device::keyboard},
        {"pad button 2", {}, {}, true, inputter::device::keyboard},
        {"right click", {}, {1}, false, inputter::device::mouse},
    };
    Party({1});
    for (const case_t& c : cases) {
        // Each case gets a fresh camp because the cancel ends it.
        auto camp = StartCamp(camptest::kField);
        ASSERT_TRUE(camp);
        Settle(*camp);
        // Sounds pile up in this shared list, so without the clear the second case would find two
        // entries instead of one.
        g_sounds.clear();
        // Set in both directions, so that the pad case does not leave the pad switched on for the
        // right click after it.
        shell::shell_state().pad_available = c.pad ? 1 : 0;
        // The input is written by hand between the poll and the update, since a case may need a
        // pad button besides keys and mouse buttons.
        NewPoll();
        for (unsigned k : c.keys) g_DIApplication->keys[k] = 0x80;
        for (int b : c.mouse) g_DIApplication->mouseState.rgbButtons[b] = 0x80;
        // Buttons count from zero, so index 1 is pad button 2, just as index 1 of the mouse is the
        // right button.
        if (c.pad) g_DIApplication->padState.rgbButtons[1] = 0x80;
        EXPECT_TRUE(camp->update(1.0 / 60.0)) << c.what;
        EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"}) << c.what;
        EXPECT_EQ(camp->last_device, c.device) << c.what;
        EXPECT_FALSE(Frame(*camp)) << c.what;
        // The local reference is dropped first; only then does an empty current_camp show that the
        // port holds no camp either.
        camp.reset();
        EXPECT_FALSE(port::current_camp()) << c.what;
    }
}

TEST_F(CampTest, AHeldKeyDoesNotCancel) {
    Party({1});
    auto camp = StartCamp(camptest::kField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    NewPoll();
    // The key is down in the current and in the previous state, so it is held and not newly
    // pressed. A cancel needs the change from up to down.
    g_DIApplication->keys[0x01] = g_DIApplication->prevKeys[0x01] = 0x80;
    EXPECT_TRUE(camp->update(1.0 / 60.0));
    EXPECT_TRUE(g_sounds.empty());
    // This frame has no key down: letting go of the held key does not cancel either.
    EXPECT_TRUE(Frame(*camp));
}

TEST_F(CampTest, UnitMemoryTravelsWithTheUnit) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    unit_dat_t& a = *Member(3);  // the first unit
    unit_dat_t& b = *Member(1);
    // A reference to the camp's one memory object. Each unit change swaps the values inside it, so
    // m shows the new unit's values without being fetched again.
    camp::unit_memory_t& m = camp->unit_memory;
    // The values differ from those an unvisited unit gets. Socket 0 counts as different too,
    // because the start value there is -1.
    m.equip_slot = 2;
    m.equip_socket = 0;
    m.skill_position = 5;
    m.skill_list_position = 3;
    m.magic_list_position = 4;
    m.magic_list_scroll = 1.5f;
    m.magic_use_position = 6;
    m.last_command = 1;
    m.gem_phase_memory = 0x0B010100;
    m.gem_list_scroll = 2.5f;
    m.magic_phase_memory = 7;
    m.unit_shift = 0;

    // The change puts away the first unit's values under that unit and then fills m for the new
    // one.
    camp->set_current_unit(b, 1);
    EXPECT_EQ(camp->current_unit.get(), &b);
    EXPECT_EQ(m.memory_unit, &b);
    // A unit never visited: slot 0, socket -1, every position 0.
    EXPECT_EQ(m.equip_slot, 0);
    EXPECT_EQ(m.equip_socket, -1);
    EXPECT_EQ(m.skill_position, 0);
    EXPECT_EQ(m.skill_list_position, 0);
    EXPECT_EQ(m.magic_list_position, 0);
    EXPECT_EQ(m.magic_list_scroll, 0.0f);
    EXPECT_EQ(m.magic_use_position, 0);
    // The second unit gets values of its own, so the later return to it can tell its memory from
    // the first unit's and from the defaults.
    m.equip_slot = 1;
    m.skill_position = 9;
    m.skill_list_position = 8;

    camp->set_current_unit(a, -1);
    EXPECT_EQ(m.equip_slot, 2);
    EXPECT_EQ(m.equip_socket, 0);
    // It was 5 when this unit was left and comes back as 0, while the list position beside it
    // returns as 3. The position is reset at each change, also for a unit visited before.
    EXPECT_EQ(m.skill_position, 0) << "not saved";
    EXPECT_EQ(m.skill_list_position, 3);
    EXPECT_EQ(m.magic_list_position, 4);
    EXPECT_EQ(m.magic_list_scroll, 1.5f);
    EXPECT_EQ(m.magic_use_position, 6);
    // Shared by all units.
    EXPECT_EQ(m.last_command, 1);
    EXPECT_EQ(m.gem_phase_memory, 0x0B010100);
    EXPECT_EQ(m.gem_list_scroll, 2.5f);
    EXPECT_EQ(m.magic_phase_memory, 7);

    camp->set_current_unit(b, 1);
    EXPECT_EQ(m.equip_slot, 1);
    EXPECT_EQ(m.equip_socket, -1);
    EXPECT_EQ(m.skill_list_position, 8);
    // The 9 set above is lost in the same way, although slot 1 and list position 8 of the same
    // unit return.
    EXPECT_EQ(m.skill_position, 0);
}

TEST_F(CampTest, AUnitChangeRefreshesTheViewers) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    unit_dat_t& b = *Member(1);
    // Race 1 follows race 3 in the unit order, so direction 1 is a step to the next unit.
    camp->set_current_unit(b, 1);
    EXPECT_EQ(camp->char_viewer->shown_units().front()->race, 1) << "the carousel turns to it";
    EXPECT_EQ(camp->char_viewer->turn_direction, 1);
    // The rows are matched by their unit and not by index: the current unit's panel stands 8 units
    // higher, at -248 instead of -240.
    for (const auto& row : camp->statuss_viewer->rows)
        EXPECT_EQ(row->panel->attributes.y, row->unit.get() == &b ? -248.0 : -240.0);
    ASSERT_TRUE(camp->name_viewer->name_image);
}

// Phases come back to the top: a phase pushed over the top level suspends
// it (its selectors disabled), and its end reactivates the top level.
class recording_phase_t : public camp::phase_t,
                          public pre_shared::enable_pre_shared_from_this<recording_phase_t> {
public:
    // The caller passes only the system and the notes; pre_shared_make supplies self. The object's
    // own shared pointer is thus available during construction, and attach_self hands it on to the
    // phase base.
    recording_phase_t(const std::shared_ptr<recording_phase_t>& self, camp::system_t* system,
                      std::vector<std::string>* notes)
        : phase_t(system), enable_pre_shared_from_this(self), notes(notes) {
        attach_self(self);
    }
    // Notes whether a hold came along and does nothing else: the hold is not kept, and the base
    // class's activate is not called.
    void activate(const std::shared_ptr<virtual_t>& hold) override {
        notes->push_back(hold ? "activate with hold" : "activate");
    }
    // Not owned: the vector must outlive the last call of activate.
    std::vector<std::string>* notes;
};

TEST_F(CampTest, APushedPhaseSuspendsTheTopLevelUntilItEnds) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    EXPECT_TRUE(camp->command_selector->is_enabled_now());
    std::vector<std::string> notes;
    auto phase = pre_shared_make<recording_phase_t>(camp.get(), &notes);
    camp->master->push(phase);
    // The push activates the new phase at once, without waiting for a frame.
    EXPECT_EQ(notes, std::vector<std::string>{"activate with hold"});
    EXPECT_FALSE(camp->command_selector->is_enabled_now()) << "the top level's connections went";
    EXPECT_FALSE(camp->unit_selector->is_enabled_now());
    std::weak_ptr<recording_phase_t> weak = phase;
    // With the test's reference gone, the expired weak pointer after the cancel proves that the
    // stack has let go of the ended phase as well.
    phase.reset();
    EXPECT_TRUE(Frame(*camp, {0x01}));  // the cancel ends the pushed phase
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_TRUE(camp->command_selector->is_enabled_now()) << "the top level connected again";
    // The top level is still on the stack, so the life token stays and the camp goes on, unlike a
    // cancel of the top level itself.
    EXPECT_TRUE(camp->master->life_token);
    EXPECT_TRUE(Frame(*camp));
}

TEST_F(CampTest, TheCloseCommandEndsTheMode) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    // The handler is called directly, without a pointer position, and the device given to it
    // becomes the camp's last device.
    camp->command_selector->on_click(camp->command_selector->buttons[2], inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_EQ(camp->unit_memory.last_command, 2);
    EXPECT_EQ(camp->last_device, inputter::device::keyboard);
    // The click came between two frames, so one more frame still returns true before the mode
    // ends.
    EXPECT_TRUE(Frame(*camp));
    EXPECT_FALSE(Frame(*camp));
}

TEST_F(CampTest, TheSkillAndEquipmentCommandsOpenTheirPhases) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp->command_selector->on_click(camp->command_selector->buttons[1], inputter::device::mouse);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    // The remembered command is the index of the button: 1 for skills, 0 for equipment, and 2 for
    // closing in the test above.
    EXPECT_EQ(camp->unit_memory.last_command, 1);
    auto skill = std::dynamic_pointer_cast<camp::skill_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(skill) << "the command menu of the current unit";
    EXPECT_FALSE(skill->opened_by_character);
    // The test must not hold the phase while Escape ends it.
    skill.reset();
    EXPECT_TRUE(Frame(*camp, {0x01}));  // Escape returns to the top level
    EXPECT_TRUE(Frame(*camp));
    camp->command_selector->on_click(camp->command_selector->buttons[0], inputter::device::mouse);
    // The list was not cleared: opening the skills, cancelling and opening the equipment have each
    // added one sound.
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001", "se002", "se001"}));
    EXPECT_EQ(camp->unit_memory.last_command, 0);
    // The equipment phase is recognised only by its effect, the disabled top level; its type is
    // not checked as it was for the skill phase.
    EXPECT_FALSE(camp->command_selector->is_enabled_now()) << "the equipment phase runs over the top level";
    EXPECT_TRUE(Frame(*camp)) << "the camp goes on";
}

}  // namespace
