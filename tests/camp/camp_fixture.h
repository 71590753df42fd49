// Fixtures of the camp tests: four party races (listed in the race table in
// the order 3, 1, 2, 4, each with a standing picture but race 4), a camp
// field, the input object, recorded interface sounds, and frames of a camp
// driven through its core's update with a fresh poll each.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/data/party_data.h"
#include "battle/system/port.h"
#include "battle/data/unit_data.h"
#include "camp/camp_contract.h"
#include "camp/camp_selectors.h"
#include "camp/camp_system.h"
#include "camp/camp_viewers.h"
#include "contracts/camp.h"
#include "media/input/di_application.h"
#include "rlib/phase_services.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/rlib/input_fixture.h"
#include "tests/support/fake_application.h"

namespace camptest {

using namespace ronsel;

constexpr int32_t kField = 5;           // a btField record with a camp picture
constexpr int32_t kLongNameField = 6;   // its camp picture fills the 36 bytes without a zero
constexpr int32_t kBadNameField = 7;    // its camp picture climbs out of the data folder
constexpr int32_t kNoField = 99;        // no record
constexpr const char* kFieldPicture = "camp\\field05";

inline std::vector<std::string> g_sounds;

class sound_recorder_t : public common::phase::phase_services_t {
public:
    void play_se(const char* name) override { g_sounds.push_back(name); }
};

inline bt_race_t CampRace(int32_t id) {
    bt_race_t r{};
    r.id = id;
    r.element = 1 + id % 5;
    float base[9] = {100, 40, 10, 8, 6, 5, 4, 3, 2};
    for (int i = 0; i < 9; ++i) r.base[i] = base[i];
    r.offensive[1] = 0.125f;
    r.offensive[2] = 0.375f;
    r.defensive[1] = -0.25f;
    r.flags = 1;
    return r;
}

inline bt_field_t CampField(int32_t id, const std::string& picture) {
    bt_field_t f{};
    f.id = id;
    std::memcpy(f.camp_picture, picture.data(), std::min(picture.size(), sizeof f.camp_picture));
    return f;
}

inline void WriteCampTables() {
    using battletest::Table;
    using battletest::WriteData;
    WriteData("btRace", Table<bt_race_t>({CampRace(3), CampRace(1), CampRace(2), CampRace(4)}));
    std::vector<bt_unit_t> units;
    for (int32_t race : {1, 2, 3}) {
        bt_unit_t u{};
        u.race = race;
        u.picture = int16_t(10 + race);
        units.push_back(u);
    }
    WriteData("btUnit", Table<bt_unit_t>(units));
    WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, -1, 0}}));
    WriteData("btField", Table<bt_field_t>({CampField(kField, kFieldPicture),
                                            CampField(kLongNameField, std::string(36, 'a')),
                                            CampField(kBadNameField, "..\\..\\secret")}));
}

class CampTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        battletest::ForgetBattleData();
        battletest::WriteEmptyActiveTable();
        WriteCampTables();
        user_dat_t::release_instance();
        g_sounds.clear();
        common::phase::install_phase_services(&sounds);
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
    }
    void TearDown() override {
        port::terminate_all_silently();
        common::phase::install_phase_services(nullptr);
        contracts::install_camp(nullptr);
        user_dat_t::release_instance();
        battletest::ForgetBattleData();
        shell::shell_state().pad_available = 0;
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }

    // Makes the races exist in the party.
    void Party(std::initializer_list<int32_t> races) {
        for (int32_t r : races) ASSERT_TRUE(user_dat_t::instance()->set_exist(r, true));
    }
    std::shared_ptr<unit_dat_t> Member(int32_t race) { return user_dat_t::instance()->find_unit(race); }

    // Starts a camp through the camp's own contract answer and runs it.
    std::shared_ptr<camp::system_t> StartCamp(int32_t field, std::shared_ptr<unit_dat_t> unit = nullptr,
                                              bool run = true) {
        if (!camp::services().StartCamp(unit, field)) return nullptr;
        auto camp = std::dynamic_pointer_cast<camp::system_t>(port::current_camp());
        if (camp && run) camp->run();
        return camp;
    }

    // A new poll with nothing held down.
    void NewPoll() {
        DIApplication& in = *g_DIApplication;
        inputtest::NewPoll(in);
        std::fill(std::begin(in.keyRepeat), std::end(in.keyRepeat), 0.0);
    }
    // One frame of the camp with the given keys and mouse buttons newly down;
    // false when the mode ended in it.
    bool Frame(core::core_t& camp, std::vector<unsigned> keys = {}, std::vector<int> mouse = {},
               double elapsed = 1.0 / 60.0) {
        NewPoll();
        DIApplication& in = *g_DIApplication;
        for (unsigned k : keys) in.keys[k] = 0x80;
        for (int b : mouse) in.mouseState.rgbButtons[b] = 0x80;
        return camp.update(elapsed);
    }
    // Frames without input until the mode takes input (the first update after
    // the run passes no time).
    void Settle(core::core_t& camp) {
        for (int i = 0; i < 3; ++i) Frame(camp);
    }

    sound_recorder_t sounds;
};

}  // namespace camptest
