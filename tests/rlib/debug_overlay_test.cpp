// The developer overlay: the unlock word typed with the Applications key,
// the per-command visibility words, the text panel's lines and height; and
// the script context's queue.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contracts/scenario.h"
#include "foundation/system/settings.h"
#include "media/input/di_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "rlib/debug_overlay.h"
#include "rlib/mode_services.h"
#include "rlib/script_context.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace {

using namespace ronsel;
using platform::fake::D3D9;

// One buffer shared by the tests in this file, standing in for the recent keystrokes. It outlives
// a fixture, so SetUp empties it; otherwise a word left by one test could be matched in the next.
std::string g_typed;
std::vector<std::pair<int, bool>> g_flags;

// Matches only at the end of the buffer: after "abcplonkfist" the word "plonkfist" is found, but
// one more letter would hide it. Consuming clears the whole buffer, not just the matched letters,
// so one typing cannot trigger twice.
bool Typed(const char* word, bool consume) {
    size_t n = std::strlen(word);
    // The length test has to come first: the sizes are unsigned, so a three-letter buffer minus a
    // nine-letter word would wrap to a huge start position and compare would throw.
    if (n > g_typed.size() || g_typed.compare(g_typed.size() - n, n, word) != 0) return false;
    if (consume) g_typed.clear();
    return true;
}

// The typed words come from the test's buffer.
struct typed_words_t : core::mode_services_t {
    bool typed_word(const char* word, bool consume) override { return Typed(word, consume); }
};

// The scenario's system flags, recorded.
class flag_scenario_t : public contracts::ScenarioStandIn {
public:
    void SetSystemFlag(int flag, bool on) override { g_flags.push_back({flag, on}); }
    // With no starter set this reports failure, which the script queue treats as a request to
    // drop.
    bool CallScript(const char* path, const char* entry) override { return starter && starter(path, entry); }
    std::function<bool(const char*, const char*)> starter;
};

class DebugOverlay : public testsupport::FakeApplicationTest {
protected:
    // The fixture's members, the overlay included, are already constructed when this runs, so the
    // overlay's constructor sees neither these services nor the device. The view height of 576 set
    // here is the base for the panel position checked below.
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        MakeDevice();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        core::install_mode_services(&typed_);
        contracts::install_scenario(&scenario_);
        g_typed.clear();
        g_flags.clear();
    }
    // The installed pointers refer to members of this fixture, so they are withdrawn here, before
    // the members are destroyed.
    void TearDown() override {
        core::install_mode_services(nullptr);
        contracts::install_scenario(nullptr);
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }
    // Appends the word, sets the key state and runs exactly one input pass. Bit 0x80 is how
    // DirectInput marks a held key, and index 0xDD is the Applications key. A word that is not
    // consumed stays in the buffer for the next call.
    void Type(const char* word, bool apps_key) {
        g_typed += word;
        g_DIApplication->keys[0xDD] = apps_key ? 0x80 : 0;
        inputter::state_t state;
        state.window_active = true;
        overlay.input_node()->input(state);
    }
    debug_t overlay{debug_t::kDrawPriority, debug_t::kInputPriority};

    flag_scenario_t scenario_;
    typed_words_t typed_;
};

TEST_F(DebugOverlay, UnlockWordNeedsTheApplicationsKey) {
    Type("plonkfist", false);
    EXPECT_FALSE(overlay.is_enabled());
    g_typed.clear();
    Type("plonkfist", true);
    EXPECT_TRUE(overlay.is_enabled());
    EXPECT_TRUE(g_typed.empty());  // the word was consumed
    Type("plonkfist", true);
    EXPECT_FALSE(overlay.is_enabled());
}

// The word is picked up when an overlay is constructed, so each setting is written before a new
// overlay is made; the fixture's own overlay was built earlier and cannot show the change. The
// size passed includes the terminating zero: 11 bytes for the ten letters of "opensesame".
TEST_F(DebugOverlay, TheUnlockWordComesFromTheSettings) {
    const char word[] = "opensesame";
    write_setting(shell::kMainSection, "DebugOverlayWord", win::REG_SZ, word, sizeof word);
    debug_t configured{debug_t::kDrawPriority, debug_t::kInputPriority};
    EXPECT_EQ(configured.inner().word, "opensesame");
    const char off[] = "";
    write_setting(shell::kMainSection, "DebugOverlayWord", win::REG_SZ, off, sizeof off);
    debug_t disabled{debug_t::kDrawPriority, debug_t::kInputPriority};
    g_typed = "plonkfist";
    g_DIApplication->keys[0xDD] = 0x80;
    inputter::state_t state;
    state.window_active = true;
    disabled.input_node()->input(state);
    EXPECT_FALSE(disabled.is_enabled());
}

// The letter before "visible" selects the command, so "tvisible" flips commands['t']. The panel is
// visible at first, hence false after one toggle and true after two.
TEST_F(DebugOverlay, VisibilityWordTogglesTheTextPanel) {
    Type("plonkfist", true);
    Type("tvisible", true);
    EXPECT_FALSE(overlay.inner().commands['t'].visible);
    Type("tvisible", true);
    EXPECT_TRUE(overlay.inner().commands['t'].visible);
    Type("xvisible", true);  // no such command: the word is consumed
    EXPECT_TRUE(g_typed.empty());
    EXPECT_TRUE(overlay.inner().commands['t'].visible);
}

// The overlay does not keep a text producer alive; the returned handle does. Three are added and
// one handle is released before the draw, leaving two producers, of which only "first" yields a
// line. The handles must therefore stay in scope until the draw is over.
TEST_F(DebugOverlay, TextPanelLinesAndHeight) {
    Type("plonkfist", true);
    auto first = overlay.add_text([](basic_string_t<char>& line) { line = basic_string_t<char>("one"); });
    auto blank = overlay.add_text([](basic_string_t<char>&) {});
    auto gone = overlay.add_text([](basic_string_t<char>& line) { line = basic_string_t<char>("gone"); });
    gone.reset();
    drawer::draw_context_t context;
    D3D9().ClearCalls();
    overlay.drawer_node()->draw(context);
    EXPECT_EQ(overlay.inner().texts.size(), 2u);  // the expired producer was dropped
    EXPECT_EQ(overlay.inner().lines.size(), 1u);  // an empty line adds nothing
    EXPECT_EQ(overlay.inner().panel_height, 14);
    // The panel sits on the bottom edge of the view: 576 less the height of 14 less 1.5 gives
    // 560.5.
    EXPECT_FLOAT_EQ(overlay.inner().panel[0].y, 576.0f - 14.0f - 1.5f);
    bool fan = false;
    // The recorded arguments begin with the primitive type and count: 6 is D3DPT_TRIANGLEFAN and
    // two triangles make the panel's rectangle.
    for (auto& c : D3D9().calls())
        if (c.name == "DrawPrimitiveUP" && c.args.rfind("6, 2,", 0) == 0) fan = true;
    EXPECT_TRUE(fan);
}

std::vector<std::string> g_started;

TEST_F(DebugOverlay, ScriptRequestsStartOneAtATime) {
    scenario_.starter = [](const char* path, const char* entry) {
        g_started.push_back(std::string(path) + ":" + entry);
        return std::string(entry) != "broken";
    };
    g_started.clear();
    core::script_context_t context;
    int done = 0;
    // Adding 100 here and 1 in the next request lets the final count tell which callback ran.
    context.queue({basic_string_t<char>("a"), basic_string_t<char>("broken"), nullptr, [&] { done += 100; }});
    context.queue({basic_string_t<char>("a"), basic_string_t<char>("good"), nullptr, [&] { ++done; }});
    context.queue({basic_string_t<char>("a"), basic_string_t<char>("later"), nullptr, nullptr});
    EXPECT_TRUE(context.run_pending());
    EXPECT_EQ(g_started.size(), 2u);  // the broken one was dropped, the next started
    EXPECT_TRUE(context.has_requests());
    EXPECT_EQ(done, 0);  // the dropped request's callback was destroyed uncalled
    // Flags 3 and 23 are cleared once for each attempted start, the failed one included, so two
    // attempts leave four records.
    EXPECT_EQ(g_flags, (std::vector<std::pair<int, bool>>{{3, false}, {23, false}, {3, false}, {23, false}}));
    // The second call runs the callback of "good" and takes "later" off the queue, which is why
    // the count is 1 and no request remains.
    EXPECT_TRUE(context.run_pending());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(context.has_requests());
}

}  // namespace
