// A small game folder for the battle's end-to-end tests: one party member
// (race 1) against one foe (race 50) on grids of five rows, the attack and
// escape skills, the battle texts of the command input, and a start script
// that runs the lines it is given, starts battle group 1 and prints the
// battle's start, once the battle has one its result, and when the battle
// has closed (it is no longer active):
//   "battle\tstart\ttrue\ttrue", "battle\tresult\tN", "battle\tover".
// The built program is run on it with its keys (ORVEN4_INPUT) and captures
// (ORVEN4_CAPTURE).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/data/master_tables.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/data/party_fixture.h"
#include "tests/battle/system/group_fixture.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"
#include "ui/menu2_font.h"

namespace battlegame {

using namespace ronsel;

constexpr int32_t kMember = 1;
constexpr int32_t kFoe = 50;
constexpr int32_t kAttack = 0x1000001;
constexpr int32_t kEscape = 0x1000052;

struct game_t {
    float member_hp = 100000.0f;
    float foe_hp = 100000.0f;
    // Lua lines run before the battle is made (after the member is made
    // present and whole), and between its making and its run.
    std::string before_battle;
    std::string before_run;
    // Further btConfig entries (index, JSON value).
    std::vector<std::pair<size_t, std::string>> config;
};

inline bt_race_t GameRace(int32_t id, uint32_t flags, float hp, float agility) {
    bt_race_t r = partytest::Race(id, flags, hp);
    r.base[6] = agility;
    return r;
}

// The battle texts the command input and the automatic battle's question show.
inline std::string GameTexts() {
    return battletest::Tree(
        R"({"0": {"66": "Attack", "67": "Skills", "68": "Magic", "70": "Wait", "72": "Escape",)"
        R"( "81": "Yes", "82": "No", "83": "Yes", "84": "No", "86": "No one can act.",)"
        R"( "107": "Fight on by yourselves?", "108": "Run by yourselves?"},)"
        R"( "1": {"1": "Ilse", "50": "Gate shade"}})");
}

// The start script: makes member 1 present and whole, runs the lines
// `before_battle`, makes battle group 1, runs `before_run`, runs the battle
// and prints its start, its result and its close.
inline std::string StartScript(const std::string& before_battle, const std::string& before_run) {
    return "local state = 0\n"
           "function _start_jump_(label) state = 0 end\n"
           "function _start_exist_(label) return label == 'top' end\n"
           "function _start_loop_(label)\n"
           "  if state == 0 then\n"
           "    user_data():set_exist(1, true)\n"
           "    user_data():all_repair()\n" +
           before_battle + "    local made = btl_initialize_(1, 1, false)\n" + before_run +
           "    print('battle', 'start', tostring(made), tostring(btl_run_()))\n"
           "    state = 1\n"
           "  elseif state == 1 and btl_result_() ~= -2 then\n"
           "    print('battle', 'result', tostring(btl_result_()))\n"
           "    state = 2\n"
           "  elseif state == 2 and not btl_is_active() then\n"
           "    print('battle', 'over')\n"
           "    state = 3\n"
           "  end\n"
           "  return nil\n"
           "end\n";
}

inline void WriteGame(testsupport::ScratchDir& scratch, const game_t& game) {
    using battletest::Table;
    using battletest::Tree;
    auto data = [&](const std::string& name, const std::string& bytes) {
        scratch.Write("game/data/" + name + ".dat", bytes);
    };
    data("btRace", Table<bt_race_t>({GameRace(kMember, 1, game.member_hp, 20), GameRace(kFoe, 0, game.foe_hp, 4)}));
    // The member in the party's front column, well inside the picture.
    std::vector<bt_unit_t> units = {grouptest::UnitRecord(kMember, 2, 0), grouptest::UnitRecord(kFoe, 0, 0)};
    for (bt_unit_t& u : units) u.skills[0] = {kAttack, 0, 1.0f};
    // The figures of the sample's "unit\ch001" and "unit\ch002" (CopySamplePictures).
    units[0].picture = 1;
    units[1].picture = 2;
    data("btUnit", Table<bt_unit_t>(units));
    data("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, -1, 0}}));
    bt_skill_t attack{};
    attack.id = kAttack;
    attack.point_type = 1;
    attack.flags = 0x8000;
    attack.kind = 0x10;
    bt_skill_t escape{};
    escape.id = kEscape;
    escape.flags = 0x400 | 0x4000000;  // on the user's own cell, ordered without a target choice
    escape.flags2 = 0x4;
    data("btSkill", Table<bt_skill_t>({attack, escape}));
    data("btActive", Tree("[[16777217, [], [1]], [16777298, [], [8]]]"));
    data("btText", GameTexts());
    // Five rows on the party's side; the hit values at their defaults, so
    // that the quicker side's escape succeeds.
    std::vector<std::pair<size_t, std::string>> config = {{8, "5"},   {26, "0.95"}, {28, "2.0"}, {30, "1.0"},
                                                          {31, "0.5"}, {33, "0.95"}, {35, "2.0"}, {37, "1.0"}};
    config.insert(config.end(), game.config.begin(), game.config.end());
    data("btConfig", grouptest::ConfigTree(config));
    data("btG00001", Tree("[[2, 0], [3, 50, 0, 0, 2, 1]]"));  // no field picture; the party; the foe
    scratch.Write("game/script/start.scb", StartScript(game.before_battle, game.before_run));
}

// The pictures of the built sample game (the cell marks, the window frames,
// the figures), so that what the battle shows can be seen on a frame.
inline void CopySamplePictures(const testsupport::ScratchDir& scratch) {
    namespace fs = std::filesystem;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    for (const char* folder : {"bmp", "sprite"})
        fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
}

// Channels of a captured pixel.
inline int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int Blue(uint32_t c) { return int(c & 0xFF); }

// Pixels of [x0, x1) x [y0, y1) whose colour passes `test`.
inline int Matching(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1,
                    const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(f.At(x, y));
    return n;
}

// The menus' selection bar: it pulses (its light follows |sin(2t)| of the
// seconds since its menu opened), so it is dark now and then. Lit, it is
// blue well above its red and green.
inline bool SelectionBarColour(uint32_t c) { return Blue(c) > Red(c) + 0x30 && Blue(c) > Green(c) + 0x30; }

// The most pixels of the lit selection bar in [x0, x1) x [y0, y1) over
// frames captured far enough apart (a third of a second or more), or over
// enough of them (more than a second at 60 frames a second, whatever the
// machine's load does to the frames' spacing), that at least one of them
// shows the pulsing bar lit.
template <size_t N>
int MostLitBar(const testsupport::CapturedFrame (&frames)[N], int x0, int y0, int x1, int y1) {
    int most = 0;
    for (const testsupport::CapturedFrame& f : frames)
        most = std::max(most, Matching(f, x0, y0, x1, y1, SelectionBarColour));
    return most;
}

// A word of the battle's menus where it stands on a frame: the point the
// font drew it at (x, y: a row's words share it but for the rows' spacing)
// and the box of its ink, [left, right) x [top, bottom). The menus' font is trunc(20 x k)
// pixels high, k = 1 + (s - 1) / 2 at the frame's scale s = min(width /
// 1024, height / 576), its rows 24 x k apart; `ink` tells the word's colour.
struct MenuWord {
    int x = 0, y = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};
inline double MenuTextScale(const testsupport::CapturedFrame& f) {
    const double s = std::min(double(f.image.width) / 1024.0, double(f.image.height) / 576.0);
    return (s - 1.0) * 0.5 + 1.0;
}
inline std::optional<MenuWord> FindMenuWord(const testsupport::CapturedFrame& f, const std::string& word,
                                            const std::function<bool(uint32_t)>& ink) {
    const int size = int(20.0 * MenuTextScale(f));
    // Drawn once per word and size: the tests look for the same rows on many frames.
    static std::map<std::pair<std::string, int>, testsupport::DrawnText> drawn;
    auto it = drawn.find({word, size});
    if (it == drawn.end()) {
        D3DFontDesc font;
        if (!menu2::MenuFontDesc(&font, size, 2, false, true, 0.35f, 0)) return std::nullopt;
        it = drawn.emplace(std::make_pair(word, size), testsupport::DrawWithProgramFont(font, word)).first;
    }
    const testsupport::DrawnText& text = it->second;
    if (text.width == 0) return std::nullopt;
    const auto found =
        testsupport::FindDrawnText(f, 0, 0, int(f.image.width), int(f.image.height), ink, text);
    if (!found) return std::nullopt;
    const int left = found->x + text.left, top = found->y + text.top;
    return MenuWord{found->x, found->y, left, top, left + text.width, top + text.height};
}

}  // namespace battlegame
