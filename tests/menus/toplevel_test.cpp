// The system-menu layer: its one process, the state it freezes and restores,
// and the order in which window messages reach the open menus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menus/toplevel.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "sprite/sprite_object.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

std::vector<std::string> g_heard;

// A menu with a hook that records what it hears and answers as told.
class ProbeMenu : public toplevel_menu_ex {
public:
    ProbeMenu(std::string name, bool closable, bool consume = false)
        : toplevel_menu_ex(closable), name_(std::move(name)), consume_(consume) {}
    void OnInput(menu2::CMenu2&, bool, const menu2::GridT*) override {}
    bool WndProc(HWND, UINT msg, WPARAM, LPARAM) override {
        g_heard.push_back(name_ + ":" + std::to_string(msg));
        const bool pass = !consume_;
        if (close_on_message) Close(7);  // may destroy this menu and the layer: touch nothing after
        return pass;
    }
    bool close_on_message = false;

private:
    std::string name_;
    bool consume_;
};

std::shared_ptr<ProbeMenu> Open(const char* name, bool closable = true, bool consume = false) {
    auto menu = std::make_shared<ProbeMenu>(name, closable, consume);
    PushTopLevelMenu(menu);
    return menu;
}

int CountSystemMenuProcesses() {
    int n = 0;
    for (CProcess* p : process_stack)
        if (p->name() == process_names::kSystemMenu) ++n;
    return n;
}

class TopLevelLayer : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_heard.clear();
    }
    void TearDown() override {
        CloseAllTopLevelMenus(1);
        UiTest::TearDown();
    }
};

TEST_F(TopLevelLayer, OneProcessOnTopWhileMenusAreOpenAndNoneAfter) {
    CProcess below("game");
    EXPECT_FALSE(IsSystemMenuActive());
    auto first = Open("a");
    auto second = Open("b");
    EXPECT_TRUE(IsSystemMenuActive());
    EXPECT_EQ(CountSystemMenuProcesses(), 1);
    ASSERT_NE(top_process(), nullptr);
    EXPECT_EQ(top_process()->name(), process_names::kSystemMenu);
    first.reset();
    second.reset();
    EXPECT_TRUE(CloseTopLevelMenus(0));
    EXPECT_FALSE(IsSystemMenuActive());
    EXPECT_EQ(CountSystemMenuProcesses(), 0);
    EXPECT_EQ(top_process(), &below);
}

TEST_F(TopLevelLayer, SpritesBalloonsAndWindowsAreFrozenAndRestoredExactly) {
    auto shown = std::make_unique<ISprite>();
    shown->flags = kSpriteVisible | kSpritePlaying | kSpriteLoop;
    auto hidden = std::make_unique<ISprite>();
    hidden->flags = kSpriteLoop;
    CBalloon* visible_balloon = CBalloon::Create(10, 10, 64, 64, nullptr, nullptr, 0);
    CBalloon* hidden_balloon = CBalloon::Create(10, 10, 64, 64, nullptr, nullptr, CBalloon::kOwnerDraws);
    ASSERT_TRUE(visible_balloon && hidden_balloon);
    CFrameWindow* window = CFrameWindow::Create(0, 0, 200, 100, 20, nullptr, nullptr, CFrameWindow::kPassive);
    ASSERT_NE(window, nullptr);
    FrameWindowItem item;
    item.text = "row";
    item.colour = 0x80FF4020u;
    window->AddItem(item);
    const unsigned window_flags = window->flags;

    auto menu = Open("a");
    EXPECT_EQ(shown->flags, kSpriteLoop);
    EXPECT_EQ(hidden->flags, kSpriteLoop);
    EXPECT_NE(visible_balloon->flags & CBalloon::kOwnerDraws, 0u);
    EXPECT_EQ(window->flags & (CFrameWindow::kPassive | CFrameWindow::kSuspended),
              CFrameWindow::kPassive | CFrameWindow::kSuspended);
    // Each of red, green and blue halved, alpha kept.
    EXPECT_EQ(window->items[0]->colour, 0x807F2010u);

    menu.reset();
    CloseAllTopLevelMenus(0);
    EXPECT_EQ(shown->flags, kSpriteVisible | kSpritePlaying | kSpriteLoop);
    EXPECT_EQ(hidden->flags, kSpriteLoop);
    EXPECT_EQ(visible_balloon->flags & CBalloon::kOwnerDraws, 0u);
    EXPECT_NE(hidden_balloon->flags & CBalloon::kOwnerDraws, 0u);
    EXPECT_EQ(window->flags, window_flags);
    EXPECT_EQ(window->items[0]->colour, 0x80FF4020u);
}

TEST_F(TopLevelLayer, ASpriteDestroyedWhileOpenIsSkippedOnRestore) {
    auto sprite = std::make_unique<ISprite>();
    sprite->flags = kSpriteVisible;
    auto menu = Open("a");
    sprite.reset();
    menu.reset();
    CloseAllTopLevelMenus(0);
    EXPECT_FALSE(IsSystemMenuActive());
}

TEST_F(TopLevelLayer, HookIdsCountDownAndTheNewestHearsFirst) {
    auto older = Open("old");
    auto newer = Open("new");
    EXPECT_EQ(older->hook_id(), -1);
    EXPECT_EQ(newer->hook_id(), -2);
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->HookIds(), (std::vector<int>{-2, -1}));
    EXPECT_EQ(top_process()->WndProc(nullptr, 0x100, 0, 0), TRUE);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"new:256", "old:256"}));

    // A closed menu's hook is emptied; ids are not reused.
    newer->Close(0);
    newer.reset();
    auto third = Open("third");
    EXPECT_EQ(third->hook_id(), -3);
    EXPECT_EQ(layer->HookIds(), (std::vector<int>{-3, -1}));
}

TEST_F(TopLevelLayer, AConsumingHookStopsTheDispatchAndTheFrameUpdate) {
    auto older = Open("old");
    auto newer = Open("new", true, /*consume=*/true);
    EXPECT_FALSE(top_process()->Update(0.5));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"new:" + std::to_string(WM_TOPLEVEL_FRAME)}));
}

TEST_F(TopLevelLayer, AHookThatClosesTheLastMenuDestroysTheLayerSafely) {
    std::weak_ptr<ProbeMenu> watch;
    {
        auto menu = Open("only", true, /*consume=*/true);
        menu->close_on_message = true;
        watch = menu;
    }
    CProcess* layer = top_process();
    EXPECT_EQ(layer->WndProc(nullptr, 0x100, 0, 0), FALSE);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(IsSystemMenuActive());
    EXPECT_EQ(CountSystemMenuProcesses(), 0);
}

TEST_F(TopLevelLayer, CloseTopLevelMenusLeavesTheNonClosableOnesToCloseAll) {
    Open("fixed", /*closable=*/false);
    EXPECT_FALSE(CloseTopLevelMenus(0));
    EXPECT_TRUE(IsSystemMenuActive());
    Open("free");
    EXPECT_TRUE(CloseTopLevelMenus(0));
    EXPECT_EQ(toplevel_menu_stack().size(), 1u);
    CloseAllTopLevelMenus(1);
    EXPECT_FALSE(IsSystemMenuActive());
}

TEST_F(TopLevelLayer, CloseOfAnEntryNotOnTheStackDoesNothing) {
    auto menu = Open("a");
    EXPECT_TRUE(menu->Close(3));
    EXPECT_EQ(menu->result(), 3);
    EXPECT_FALSE(menu->Close(4));
}

TEST_F(TopLevelLayer, ShutdownReleasingEveryProcessLeavesTheMenusOwningTheLayer) {
    auto menu = Open("a");
    pop_all_processes();
    EXPECT_EQ(CountSystemMenuProcesses(), 0);
    menu.reset();
    CloseAllTopLevelMenus(0);
    EXPECT_FALSE(toplevel_t::Current());
}

}  // namespace
