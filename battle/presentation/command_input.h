// The command input: the anchor of the input top level's phase stack, in
// which the player gives each party unit its order. Every step of the
// dialogue is a phase above it: "choice user" (a grid choice over the units
// that may still take an order), "choice command" (the unit's commands),
// "choice skill" (a skill list), "choice target" (the target cell),
// "confirm auto command" and the two notices. A committed order goes to the
// input top level's order list and returns the stack here; when no unit is
// left to order, the next advance step ends the stack and the input top level
// goes on to the calculation. It also gives the orders of the automatic
// battle and the automatic escape and answers the test words, which only a
// setting that is off by default lets through.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

#include "battle/system/calc/logical_user.h"
#include "battle/system/calc/target_area.h"
#include "battle/presentation/choice_point.h"
#include "battle/presentation/input_users.h"
#include "rlib/families.h"
#include "rlib/phase.h"

namespace ronsel::battle::phase {

// The entries of the command menu: each number is both the command code and
// the number of its label in group 0 of the battle texts.
enum command_code_t : int32_t {
    kCommandAttack = 66,
    kCommandSkills = 67,
    kCommandMagics = 68,
    kCommandAllSkills = 69,
    kCommandWait = 70,
    kCommandCamp = 71,
    kCommandEscape = 72,
};

// The two fixed skills: waiting (a guard) and escaping.
inline constexpr int32_t kWaitSkillId = 0x1000051;
inline constexpr int32_t kEscapeSkillId = 0x1000052;

// Colours of the menus.
inline constexpr uint32_t kMenuTitleColour = 0xff40ff9f;
inline constexpr uint32_t kGreyEntryColour = 0xff808080;
inline constexpr uint32_t kWhiteEntryColour = 0xffffffff;
// One level of indentation of the input phases' menus: two blanks (the cost
// columns end with it).
inline constexpr const char* battle_indent_text = "  ";

// The test words' flags: process-wide, toggled only by the words.
bool& test_all_skills();
bool& test_camp_command();
// The setting that lets the test words through ("BattleTestWords", off by default).
bool test_words_enabled();

// " {%02x}%s{%02x} ": the inline icon codes around a text.
std::string icon_text(int32_t code, const char* text, int32_t end_code);

// The element factor a skill shows above a unit: first for the element three
// steps on round the cycle, second for two steps on; 0 for none.
double element_modifier(int32_t skill_element, int32_t unit_element, double first, double second);
// The label of a factor: factor x 100 rounded half to even; none for 0.
std::optional<int32_t> element_label(double factor);
// The label a skill shows above a unit of the side and attack element: only
// for attack-kind skills (kind bit 0x10) with flag 0x200, on a side the skill
// reaches (0x100 side 1, 0x200 the others); first and second are the two
// factors of the configuration.
std::optional<int32_t> element_label_value(uint32_t kind, uint32_t flags, int32_t skill_element, int32_t unit_side,
                                           int32_t unit_element, double first, double second);
// The two factors: configuration 39 and 41 for a physical skill (0x8000), else 40 and 42; 1.0 each by default.
std::pair<double, double> element_label_factors(uint32_t flags);

// The skill menu's two columns, filled row by row (left, then right): the
// list index shown in each cell, -1 for a blank. An entry whose skill group
// (third byte of the id) or subgroup (second byte, 128 when bit 15 is set)
// differs from the previous entry's starts a new row, a blank filling the
// right cell it leaves empty.
std::vector<int32_t> skill_menu_cells(const std::vector<int32_t>& skill_ids);

// The view rectangle of the game (back-buffer pixels, where the menus stand)
// and its scale against the 1024 x 576 virtual screen; a view of no size
// (no device yet) stands for the virtual screen at scale 1.
struct skill_view_t {
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
    double scale = 1.0;
};
skill_view_t current_skill_view();

// Where the skill window's top-left corner stands, in back-buffer pixels,
// for a frame of the size (pixels) in the view: centred across the view;
// its bottom one line of the menus' text (24 x (1 + (s - 1) / 2) pixels,
// whole ones, at the view's scale s) above `floor` (the top of what the
// window must leave uncovered below it, the party's status panels) or above
// the view's bottom when that is higher or `floor` is not a number; a window
// too tall to keep that line above it and below the view's top is centred
// down the view, never above its top.
std::pair<float, float> skill_window_position(float width, float height, const skill_view_t& view,
                                              double floor = std::nan(""));

// The top edge of the party's status panels in back-buffer pixels of the
// view (the highest of them); not a number while none shows.
double party_panels_top(system_t& battle, const skill_view_t& view);

// A rectangle of back-buffer pixels: [left, right) x [top, bottom).
struct screen_box_t {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

// Where the command menu's top-left corner stands, in back-buffer pixels,
// for a frame of the size: inside `area` (its top-left corner when the
// frame is larger), over as little of the acting member's figure `actor` as
// the area allows (none when it has room), then over as little of the other
// figures `others`, then with its middle as near the actor's middle as
// those allow, that middle taken `gap` pixels towards the side `lean` (+1
// right, -1 left, 0 neither: the side away from the foes, which a spot on
// that side wins when the two sides are as near); of equal spots the higher,
// then the one further right. Each figure keeps `gap` pixels of room around
// it. Whole pixels.
std::pair<float, float> command_menu_position(float width, float height, const screen_box_t& area,
                                              const screen_box_t& actor, const std::vector<screen_box_t>& others,
                                              double gap, int lean = 0);

// The box of a unit's figure as the camera shows it once it has reached its
// goal (back-buffer pixels): the figure's foot and head points seen from the
// goal, its width in the proportion its body shows now; none for a unit
// without a body on the screen or a field without a view.
std::optional<screen_box_t> figure_box_at_goal(system_t& battle, const unit::unit_t& unit);

// The first target of a skill that asks for one: the cell of highest
// priority above 0 among the cells in the given order (the first of equals);
// none when no cell has a priority above 0.
std::optional<grid_t> preferred_first_target(const std::vector<grid_t>& cells,
                                             const std::function<int64_t(const grid_t&)>& priority);
// The weight of a party member's cell for the first cursor of "choice user":
// (min(30000, floor(agility) + 10000, + 10000 with the priority flag) + 1)
// x 32767 - its number in the unit order; the quickest member comes first.
// The priority flag is the member's one-turn flag, which this turn's order
// reads once the calculation has carried it over (the predicted order reads
// it the same way).
int64_t user_priority(float agility, bool priority_flag, int32_t order_number);
// The weight of a target cell for the first cursor: 0 when the skill may not
// target a unit there, else 1000 - x on the preferred side (or with no
// preferred side, 0) and 100 - x on the other.
int64_t target_priority(bool may_target, const grid_t& cell, int32_t preferred_side);

// The order bar as it would be with a trial order: process-wide, shared by
// every hover list that holds it; when the last holder drops it the bar shows
// the plain order again.
std::shared_ptr<void> preview_order(input_top_level_t& top_level, const std::shared_ptr<user_t>& user,
                                    const std::shared_ptr<calculator::command_t>& trial);

class command_input_t : public input_phase_t, public inputter::node_t, public advancer::node_t {
public:
    using user_map_t = std::map<grid_t, std::shared_ptr<user_t>>;

    // Only through pre_shared_make, by the input top level; active when made.
    command_input_t(const std::shared_ptr<command_input_t>& self, const std::shared_ptr<input_top_level_t>& top_level,
                    device by);
    ~command_input_t() override;

    // on_test_word: the test words while the application key is held.
    bool input(inputter::state_t& state) override;
    // finish_when_done: ends the stack once every unit has its order.
    void advance(inputter::state_t& state) override;

    // ---- the dialogue's steps (the phases' callbacks call them; tests too)
    std::shared_ptr<phase_t> open_choice_user(device by);
    std::shared_ptr<phase_t> open_command_menu(device by, const std::shared_ptr<user_t>& user);
    std::shared_ptr<phase_t> open_skill_menu(device by, const std::shared_ptr<user_t>& user,
                                             std::vector<ronsel::skill_t> list, int32_t code,
                                             std::weak_ptr<phase_t> command_menu,
                                             std::shared_ptr<ep_holders_t> holder);
    // 0 nothing opened, 1 "choice target" opened, -1 committed at once.
    int32_t open_target_choice(device by, const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill,
                               int32_t code, bool immediate);
    std::shared_ptr<phase_t> open_auto_confirmer(device by, int32_t id);
    bool commit_order(const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill, int32_t code,
                      const grid_t& cell);

    void decide_user(phase_t& choice, device by, inputter::state_t& state, const grid_t& cell);
    void cancel_user(phase_t& choice, device by, inputter::state_t& state);
    void decide_command(phase_t& menu, device by, inputter::state_t& state, const std::shared_ptr<user_t>& user,
                        int32_t code);
    void decide_skill(phase_t& menu, device by, inputter::state_t& state, const std::shared_ptr<user_t>& user,
                      const ronsel::skill_t* skill, int32_t code, const std::weak_ptr<phase_t>& command_menu);
    void decide_target(phase_t& choice, device by, inputter::state_t& state, const std::shared_ptr<user_t>& user,
                       const ronsel::skill_t& skill, int32_t code, const grid_t& cell);
    void request_auto(phase_t& choice, device by, inputter::state_t& state, int32_t id);
    void confirm_auto(phase_t& menu, device by, inputter::state_t& state, int32_t id);
    // The test word typed (already matched): the effects of "lose", "win",
    // "esc", "omni" and "info".
    void test_word(const char* word, inputter::state_t& state);

    // The labels of the skill's element factors above the units it may
    // reach, while the tokens put in the list are held.
    void show_element_modifiers(const ronsel::skill_t& skill, token_list_t& tokens);
    // The order preview of a trial order of the user with the skill (aimed
    // at the cell when given), its token put in the list.
    // With `info` the trial order uses that skill information object.
    void preview(const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill, int32_t code, const grid_t* cell,
                 token_list_t& tokens, std::shared_ptr<calculator::skill_t> info = nullptr);
    // The skill menu's row under the cursor (no skill: the empty-list line):
    // the skill is remembered, its information object held in the list, the
    // user's highlight refreshed, its element labels shown and its order
    // previewed; without a skill only the highlight is refreshed.
    void hover_skill(const std::shared_ptr<user_t>& user, const ronsel::skill_t* skill, int32_t code,
                     token_list_t& tokens);

    // The unit's lists of the command menu.
    static ronsel::skill_t attack_skill_of(const user_t& user);
    static ronsel::skill_t fixed_skill(int32_t id);

    int32_t command_code = 0;
    int32_t remembered_skill = 0;
    int32_t remembered_scroll = 0;
    bool first_activation = true;
    device finishing = device::none;
    std::shared_ptr<user_map_t> actionable;
    std::shared_ptr<ep_holders_t> ep_holder;
    std::vector<std::shared_ptr<void>> captions;

protected:
    void on_activate(device by) override;

private:
    void build_actionable_map();
    void give_automatic_orders(int32_t mode);
    void play_order_acknowledgement();
    int32_t auto_mode() const;
};

// Made by the input top level's constructor as the lowest phase of its stack.
std::shared_ptr<command_input_t> make_command_input(const std::shared_ptr<input_top_level_t>& top_level, device by);

}  // namespace ronsel::battle::phase
