/*
 * Drives the input pump with hand-set device states and checks the events that reach the widgets.
 * InputPumpTest writes keys, buttons, stick and wheel straight into the DirectInput application
 * object, supplies the pointer through a replaced service and moves time with the virtual clock.
 * UpdateAll then turns that state into events and walks the widgets, and DrawFrame marks which of
 * them can hear the next update. A new widget therefore needs one drawn frame before its inputs
 * mean anything.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "media/input/di_application.h"
#include "platform/win32/fake/virtual_clock.h"
#include "tests/ui/widget_fixture.h"

using namespace widgettest;
using namespace menu2;

namespace {

// Screen coordinates that ReadPointer hands to the pump; a test moves the pointer by assigning
// here before the next update.
win::POINT g_pointer;
bool ReadPointer(win::POINT* p) {
    *p = g_pointer;
    return true;
}

class InputPumpTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        in = g_DIApplication;
        // The repeat times are exact binary fractions, so the deadlines in the repeat test add up
        // without rounding of their own.
        in->repeatDelay = 0.5;
        in->repeatInterval = 0.125;
        in->deviceFlags = kInputKeyboard | kInputMouse | kInputPad;
        in->padMin = -1000;
        in->padMax = 1000;
        in->padState.Reset();
        // Once the sum passes 60 a notch is reported and the sum restarts at 59 with the opposite
        // sign, so a tiny turn back is enough to report the other direction.
        in->wheelThreshold = 60;
        in->wheelRestart = 59;

        win::WNDCLASSEXA wc;
        wc.lpfnWndProc = [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
            return win::DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "widget-input-test";
        win::RegisterClassExA(&wc);
        main_ = win::CreateWindowExA(0, "widget-input-test", "main", win::WS_VISIBLE, 100, 50, 1280, 720, nullptr,
                                     nullptr, nullptr, nullptr);
        // Exists to take the activation away from the main window in the pointer test.
        other_ = win::CreateWindowExA(0, "widget-input-test", "other", win::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
        shell::shell_state().main_window = main_;
        // Set explicitly, because creating the second window may have changed which one is active.
        win::SetActiveWindow(main_);
        input_services_t sv;
        sv.cursor_position = ReadPointer;
        // Has to follow WidgetTest::SetUp, which installs empty services and would discard this
        // one.
        install_input_services(sv);
        // The main window's client origin, so the pointer starts at client (0, 0).
        g_pointer = win::POINT{100, 50};
    }
    void TearDown() override {
        DIApplication::Destroy();
        win::DestroyWindow(other_);
        win::DestroyWindow(main_);
        WidgetTest::TearDown();
    }

    // One frame: the pump, then the draw (so widgets count as drawn).
    void Frame() {
        // Key repeats follow the virtual clock and not this elapsed time: tests get a repeat by
        // advancing the clock between frames.
        registry().UpdateAll(1.0 / 60);
        registry().DrawFrame();
    }
    // DirectInput reports a held key by the high bit of its byte, indexed by scan code.
    void Key(int dik, bool down) { in->keys[dik] = down ? 0x80 : 0; }
    // Events other than pointer moves, as "id flags" texts.
    static std::vector<std::string> Presses(const TestWidget& w) {
        std::vector<std::string> out;
        for (const SInputEvent& e : w.inputs) {
            if (e.id == INPUT_MOUSE_MOVE) continue;
            // Repeat is tested before down, so an event carrying both flags reads as a repeat.
            std::string f = (e.flags & EVENT_REPEAT) ? "repeat" : (e.flags & EVENT_DOWN) ? "press" : "release";
            out.push_back(std::to_string(e.id) + " " + f);
        }
        return out;
    }

    DIApplication* in = nullptr;
    win::HWND main_ = nullptr, other_ = nullptr;
};

// Each combination of the devices' state and the logical inputs it gives.
TEST_F(InputPumpTest, KeyPadAndMouseCombinationsGiveTheLogicalInputs) {
    // Matches padMax from SetUp, so a fraction of 0.5 becomes a stick position of 500.
    const double r = 1000.0;
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<int> pad_buttons;
        std::vector<int> mouse_buttons;
        double stick_x, stick_y;  // fractions of the range
        // The ids become a bit mask, one bit per id. An empty list means that no input may be set,
        // which is how opposite inputs held together are expected to cancel.
        std::vector<int> expected;
    } cases[] = {
        {"arrows and keypad", {0xC8, 0x4B}, {}, {}, 0, 0, {INPUT_UP, INPUT_LEFT}},
        {"left and right cancel", {0xCB, 0xCD}, {}, {}, 0, 0, {}},
        {"keypad 8 and down cancel", {0x48, 0xD0}, {}, {}, 0, 0, {}},
        {"enter and escape cancel", {0x1C, 0x01}, {}, {}, 0, 0, {}},
        {"pad decide and keyboard cancel cancel", {0x39}, {3}, {}, 0, 0, {}},
        {"shift page up is page left", {0x2A, 0xC9}, {}, {}, 0, 0, {INPUT_PAGE_LEFT}},
        {"page down alone", {0xD1}, {}, {}, 0, 0, {INPUT_PAGE_DOWN}},
        {"right shift page down is page right", {0x36, 0xD1}, {}, {}, 0, 0, {INPUT_PAGE_RIGHT}},
        {"shift end is group last", {0x2A, 0xCF}, {}, {}, 0, 0, {INPUT_GROUP_LAST}},
        {"home", {0xC7}, {}, {}, 0, 0, {INPUT_HOME}},
        {"shift tab is next menu", {0x2A, 0x0F}, {}, {}, 0, 0, {INPUT_NEXT_MENU}},
        {"tab is previous menu", {0x0F}, {}, {}, 0, 0, {INPUT_PREV_MENU}},
        {"keypad enter and backspace cancel", {0x9C, 0x0E}, {}, {}, 0, 0, {}},
        {"pad buttons", {}, {0, 4, 7}, {}, 0, 0, {INPUT_PAGE_UP, INPUT_PREV_MENU, INPUT_DECIDE}},
        {"pad 6 and tab cancel", {0x0F}, {6}, {}, 0, 0, {}},
        {"mouse 3 is page down", {}, {}, {3}, 0, 0, {INPUT_PAGE_DOWN}},
        {"mouse 4", {}, {}, {4, 0}, 0, 0, {INPUT_PAGE_UP, INPUT_MOUSE_LEFT}},
        {"both main mouse buttons cancel", {}, {}, {0, 1}, 0, 0, {}},
        {"stick at 0.4 of its range", {}, {}, {}, 0.4, 0, {}},
        {"stick at 0.5 right", {}, {}, {}, 0.5, 0, {INPUT_RIGHT}},
        {"stick up (y grows downward)", {}, {}, {}, 0, -1, {INPUT_UP}},
        {"stick at exactly 45 degrees is down", {}, {}, {}, 1, 1, {INPUT_DOWN}},
        {"stick at exactly 135 degrees is left", {}, {}, {}, -1, 1, {INPUT_LEFT}},
        {"stick at 315 degrees is right", {}, {}, {}, 1, -1, {INPUT_RIGHT}},
        {"stick left and right key cancel", {0xCD}, {}, {}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        // The device state persists between cases, so keys, pad and mouse are cleared before each
        // one.
        std::fill(std::begin(in->keys), std::end(in->keys), 0);
        in->padState.Reset();
        std::fill(std::begin(in->mouseState.rgbButtons), std::end(in->mouseState.rgbButtons), 0);
        for (int k : c.keys) Key(k, true);
        for (int b : c.pad_buttons) in->padState.rgbButtons[b] = 0x80;
        for (int b : c.mouse_buttons) in->mouseState.rgbButtons[b] = 0x80;
        // At 0.4 the stick reads 400 and gives nothing, at 0.5 it reads 500 and counts, so the
        // dead zone ends somewhere above 400 and no later than 500.
        in->padState.stickX = win::LONG(std::lround(c.stick_x * r));
        in->padState.stickY = win::LONG(std::lround(c.stick_y * r));
        uint32_t expected = 0;
        for (int id : c.expected) expected |= 1u << id;
        EXPECT_EQ(ComputeLogicalInputs(*in), expected) << c.what;
    }
    // Without a pad its state counts for nothing.
    in->padState.rgbButtons[0] = 0x80;
    // The last case leaves the right key down, and without the pad its stick no longer cancels
    // that key. That is why the check below looks at the decide bit alone.
    in->deviceFlags &= ~kInputPad;
    EXPECT_EQ(ComputeLogicalInputs(*in) & (1u << INPUT_DECIDE), 0u);
}

TEST_F(InputPumpTest, PressRepeatAndReleaseFollowTheRepeatDeadlines) {
    auto& clock = platform::fake::Clock();
    TestWidget w("w");
    Key(0xD0, true);  // held before the registry had a widget: no press until released
    Frame();
    Frame();
    EXPECT_TRUE(Presses(w).empty());
    Key(0xD0, false);
    Frame();
    Key(0xD0, true);
    Frame();                                 // press at t
    clock.AdvanceSeconds(0.375);
    Frame();                                 // before the delay
    // Brings the time since the press to 0.5 s; the extra microsecond keeps rounding from leaving
    // the clock just short of the deadline.
    clock.AdvanceSeconds(0.125 + 1e-6);
    Frame();                                 // t + 0.5: first repeat
    clock.AdvanceSeconds(0.0625);
    Frame();                                 // not yet
    // The second repeat is due one interval of 0.125 s after the first: 0.5 + 0.0625 + 0.0625 =
    // 0.625 s after the press.
    clock.AdvanceSeconds(0.0625 + 1e-6);
    Frame();                                 // t + 0.625: second repeat
    Key(0xD0, false);
    Frame();                                 // release
    Frame();
    EXPECT_EQ(Presses(w), (std::vector<std::string>{"2 press", "2 repeat", "2 repeat", "2 release"}));
}

TEST_F(InputPumpTest, WidgetsMadeBeforeTheModalRootHearNothingUntilItIsCleared) {
    TestWidget older("older");
    TestWidget root("root");
    // Disabling the root shows that its place in the creation order sets the boundary, whether or
    // not it accepts input itself.
    root.SetEnabled(false);
    TestWidget newer("newer");
    menu2::SetModalRoot(&root);
    // Draws the three widgets once, so that older's silence comes from the modal root and not from
    // never having been drawn.
    Frame();
    Key(0xD0, true);
    Frame();
    Key(0xD0, false);
    Frame();
    EXPECT_TRUE(Presses(older).empty());
    EXPECT_EQ(Presses(newer), (std::vector<std::string>{"2 press", "2 release"}));
    menu2::ClearModalRoot();
    newer.inputs.clear();
    Key(0xD0, true);
    Frame();
    // A single press: the events sent while the root was set were not kept for later delivery.
    EXPECT_EQ(Presses(older), (std::vector<std::string>{"2 press"}));
}

TEST_F(InputPumpTest, OneWheelNotchIsAPressAndReleaseInOneFrame) {
    TestWidget w("w");
    Frame();
    in->mouseState.lZ = -120;
    Frame();
    EXPECT_EQ(Presses(w), (std::vector<std::string>{"20 press", "20 release"}));
    // The sum of -120 passed -60 and was replaced by +59.
    EXPECT_EQ(registry().wheel_accumulator, 59);
    // Half a notch back up is enough after the carry.
    w.inputs.clear();
    // 59 + 2 = 61 passes the threshold of 60, so the opposite input fires and the sum restarts at
    // -59.
    in->mouseState.lZ = 2;
    Frame();
    EXPECT_EQ(Presses(w), (std::vector<std::string>{"19 press", "19 release"}));
    EXPECT_EQ(registry().wheel_accumulator, -59);
    // With the wheel switched off nothing comes.
    w.inputs.clear();
    shell::game_settings().WheelEnable = 0;
    // Twice the travel that gave a notch above, so the silence can only come from the setting.
    in->mouseState.lZ = -240;
    Frame();
    EXPECT_TRUE(Presses(w).empty());
}

TEST_F(InputPumpTest, PointerMovesAreInClientPixelsAndAnInactiveWindowSendsNoPointerOnce) {
    // A 1280x720 client area shows the virtual screen at scale 1.25; menus
    // are laid out in client pixels there, so the pointer stays in them.
    shell::ShellState& s = shell::shell_state();
    s.view_scale = shell::compute_view_scale(1280, 720);
    s.view_rect = shell::compute_view_rect(1280, 720);
    TestWidget w("w");
    Frame();
    g_pointer = win::POINT{100 + 930, 50 + 390};  // screen: client (930, 390)
    Frame();
    ASSERT_FALSE(w.inputs.empty());
    // A reference into the vector, valid until inputs is next changed; the clear below comes after
    // its last use.
    const SInputEvent& move = w.inputs.back();
    EXPECT_EQ(move.id, INPUT_MOUSE_MOVE);
    // 1030 - 100 = 930. Dividing by the view scale of 1.25 would have given 744 instead.
    EXPECT_EQ(move.x, 930);
    EXPECT_EQ(move.y, 390);
    EXPECT_EQ(move.flags & EVENT_RESENT, 0u);

    w.inputs.clear();
    win::SetActiveWindow(other_);
    Frame();
    Frame();
    // Two frames ran while the window was inactive, yet the loss of the pointer is reported once.
    ASSERT_EQ(w.inputs.size(), 1u);
    EXPECT_EQ(w.inputs[0].x, kNoPointer);
    EXPECT_EQ(w.inputs[0].y, kNoPointer);

    // A re-send repeats the last position once, marked as such.
    w.inputs.clear();
    registry().RequestPointerResend();
    Frame();
    Frame();
    ASSERT_EQ(w.inputs.size(), 1u);
    EXPECT_EQ(w.inputs[0].flags & EVENT_RESENT, EVENT_RESENT);
}

TEST_F(InputPumpTest, EventsReachOnlyTheFrontLayerDrawnLastFrameUntilConsumed) {
    std::vector<std::string> journal;
    TestWidget low("low", &journal);
    TestWidget a("a", &journal), b("b", &journal);
    // Lifts a out of low's layer, so low stays behind the front layer for the whole test.
    a.RaiseToNewLayer();
    b.MoveToLayerOf(&a, false);  // queued before a, so in front of it
    std::unique_ptr<TestWidget> made;
    b.on_input = [&](const SInputEvent& e, uint32_t flags) {
        // The new widget joins the registry in the middle of the walk that is calling b; the test
        // on made keeps it to one widget at a time.
        if (e.id == INPUT_DECIDE && !made) made = std::make_unique<TestWidget>("made");
        return flags | INPUT_HOVER;
    };
    auto inputs = [&] {
        std::vector<std::string> out;
        for (const std::string& line : journal)
            if (line.size() > 6 && line.compare(line.size() - 6, 6, " input") == 0) out.push_back(line);
        return out;
    };
    Frame();
    journal.clear();
    Key(0x1C, true);
    // UpdateAll runs without a draw, so the checks below see the new widget before its first
    // frame.
    registry().UpdateAll(0);
    // The widget b made during the walk gets nothing before its first draw.
    EXPECT_EQ(inputs(), (std::vector<std::string>{"b input", "a input"}));
    EXPECT_EQ(registry().hover, 1);
    EXPECT_TRUE(low.inputs.empty());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->inputs.empty());
    registry().DrawFrame();
    made.reset();

    // Later widgets see INPUT_SEEN; a consuming widget stops the event.
    uint32_t seen_by_a = 0;
    a.on_input = [&](const SInputEvent&, uint32_t flags) {
        seen_by_a = flags;
        return flags;
    };
    Key(0x1C, false);
    // The release carries the decide id too, and made is empty again, so b's hook creates another
    // widget here. It lives until the test ends.
    registry().UpdateAll(0);
    EXPECT_EQ(seen_by_a & INPUT_SEEN, INPUT_SEEN);
    b.on_input = [](const SInputEvent&, uint32_t flags) { return flags | INPUT_CONSUMED; };
    a.inputs.clear();
    // Between two updates a draw is needed, because widgets hear events on the strength of the
    // last drawn frame.
    registry().DrawFrame();
    Key(0x1C, true);
    registry().UpdateAll(0);
    EXPECT_TRUE(a.inputs.empty());

    // A hidden widget is not drawn and so hears nothing next frame.
    b.visible = 0;
    b.inputs.clear();
    registry().DrawFrame();
    Key(0x1C, false);
    registry().UpdateAll(0);
    EXPECT_TRUE(b.inputs.empty());
    // With b out of the walk nothing consumes the event, so it gets through to a.
    EXPECT_FALSE(a.inputs.empty());
    EXPECT_TRUE(low.inputs.empty());
}

TEST_F(InputPumpTest, AnActivationRequestIsOfferedOnceAfterTheFirstDraw) {
    std::vector<std::string> journal;
    TestWidget w("w", &journal);
    // The test has requested nothing yet; the request offered below is pending from the widget's
    // creation.
    registry().UpdateAll(0);  // not drawn yet: nothing asked
    EXPECT_TRUE(std::find(journal.begin(), journal.end(), "w activate") == journal.end());
    registry().DrawFrame();
    journal.clear();
    Frame();
    Frame();
    // TestWidget declines by default, since take_activation is false, and the offer is still not
    // repeated in the second frame.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "w activate"), 1);
    EXPECT_EQ(w.activation_mode, 0);

    journal.clear();
    w.RequestActivation(true, true);
    Frame();
    // The count compares whole lines, so this matches an offer with both flags and not a plain "w
    // activate".
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "w activate jump force"), 1);
}

}  // namespace
