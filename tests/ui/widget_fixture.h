// Widgets that record what the registry asks of them, and a fixture that
// starts every test with an empty registry on the fake platform.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"
#include "ui/menu2_input.h"
#include "ui/menu2_registry.h"

namespace widgettest {

class TestWidget : public menu2::CWidget {
public:
    // The journal is borrowed and may be null. Widgets can share one, which puts their calls in a
    // common order; it has to outlive them.
    explicit TestWidget(std::string name_, std::vector<std::string>* journal_ = nullptr)
        : CWidget(0, 0), name(std::move(name_)), journal(journal_) {}

    void Draw() override {
        ++draws;
        Note("draw");
        // The hook runs last, so the count and the note are already recorded if it destroys
        // widgets.
        if (on_draw) on_draw();
    }
    uint32_t Input(const menu2::SInputEvent& e, uint32_t flags) override {
        inputs.push_back(e);
        Note("input");
        // The returned flags decide what later widgets see. Without a hook they pass through
        // unchanged, so the event travels on.
        return on_input ? on_input(e, flags) : flags;
    }
    bool MovePointerToCursor(bool jump, bool force) override {
        Note(std::string("activate") + (jump ? " jump" : "") + (force ? " force" : ""));
        return take_activation;
    }
    void SetActive(bool on) override { Note(on ? "active" : "inactive"); }
    void SetFocus(bool on) override { Note(on ? "focus" : "blur"); }

    void Note(const std::string& what) {
        if (journal) journal->push_back(name + " " + what);
    }

    std::string name;
    std::vector<std::string>* journal;
    int draws = 0;
    bool take_activation = false;
    std::vector<menu2::SInputEvent> inputs;
    std::function<uint32_t(const menu2::SInputEvent&, uint32_t)> on_input;
    std::function<void()> on_draw;
};

// Behaves like TestWidget but is a distinct type, which lets focus tests filter by class.
class OtherWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
};

class WidgetTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::reset_game_settings();
        menu2::install_input_services({});
        // Checked before the assignment, which would otherwise hide widgets left registered by an
        // earlier test.
        ASSERT_TRUE(menu2::GetWidgetRegistry().empty());
        menu2::GetWidgetRegistry() = menu2::CWidgets{};
    }
    void TearDown() override {
        EXPECT_TRUE(menu2::GetWidgetRegistry().empty());
        // Ids restart at 1 once no widget or appearance lives, and tests that expect fixed ids
        // depend on that.
        EXPECT_EQ(menu2::LiveInstanceCount(), 0);
        menu2::install_input_services({});
        FakeApplicationTest::TearDown();
    }
    menu2::CWidgets& registry() { return menu2::GetWidgetRegistry(); }
};

}  // namespace widgettest
