// The system-menu layer: its one process, the state it freezes and restores,
// and the order in which window messages reach the open menus.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/movie/ds_movie9.h"
#include "menus/messagebox.h"
#include "menus/toplevel.h"
#include "platform/dshow/fake/fake_dshow.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "ui/menu2_registry.h"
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

// An entry that says it is the system menu or a save or load screen.
class KindMenu : public ProbeMenu {
public:
    KindMenu(bool system_menu, bool save_load) : ProbeMenu("kind", true), system_(system_menu), save_load_(save_load) {}
    bool is_system_menu() const override { return system_; }
    bool is_save_load_menu() const override { return save_load_; }

private:
    bool system_, save_load_;
};

// Without a system menu on the stack it may open unless the program quits
// (other menus do not hold it back); with one open it may be toggled shut
// only while no other closable entry stands beside it.
TEST_F(TopLevelLayer, TheSystemMenuMayOpenUnlessQuittingAndToggleShutWhenAloneAmongTheClosable) {
    EXPECT_TRUE(CanOpenSystemMenu());
    shell::shell_state().quitting = 1;
    EXPECT_FALSE(CanOpenSystemMenu());
    shell::shell_state().quitting = 0;
    shell::shell_state().dialog_box_mode = 1;  // not one of this layer's reasons
    EXPECT_TRUE(CanOpenSystemMenu());
    shell::shell_state().dialog_box_mode = 0;
    // A movie that plays holds it back too.
    platform::fake::FakeMovie movie;
    movie.seconds = 1000.0;
    platform::fake::DShow().Script("movie\\test.avi", movie);
    SetMovieRenderer(false);
    ASSERT_EQ(PlayMovie(resource_path_t::program_built("movie\\test.avi"), shell::shell_state().main_window, nullptr),
              S_OK);
    ASSERT_EQ(DSMovie9::Play(false), S_OK);
    ASSERT_TRUE(IsMoviePlaying());
    EXPECT_FALSE(CanOpenSystemMenu());
    CloseMovie();
    EXPECT_TRUE(CanOpenSystemMenu());
    auto box = Open("box");
    EXPECT_TRUE(CanOpenSystemMenu());
    auto system_menu = std::make_shared<KindMenu>(true, false);
    PushTopLevelMenu(system_menu);
    EXPECT_FALSE(CanOpenSystemMenu());
    ASSERT_TRUE(box->Close(0));
    EXPECT_TRUE(CanOpenSystemMenu());
    shell::shell_state().quitting = 1;
    EXPECT_TRUE(CanOpenSystemMenu());  // open: it may always be shut
    shell::shell_state().quitting = 0;
    Open("fixed", /*closable=*/false);
    EXPECT_TRUE(CanOpenSystemMenu());
}

TEST_F(TopLevelLayer, ASaveOrLoadScreenOnTheStackIsFoundByItsKind) {
    EXPECT_FALSE(IsSaveLoadMenuOpen());
    Open("box");
    PushTopLevelMenu(std::make_shared<KindMenu>(true, false));
    EXPECT_FALSE(IsSaveLoadMenuOpen());
    PushTopLevelMenu(std::make_shared<KindMenu>(false, true));
    EXPECT_TRUE(IsSaveLoadMenuOpen());
    CloseAllTopLevelMenus(1);
    EXPECT_FALSE(IsSaveLoadMenuOpen());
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

int CountCalls(const char* name) {
    int n = 0;
    for (const std::string& call : platform::fake::D3D9().call_names())
        if (call == name) ++n;
    return n;
}

// A frame of the layer between BeginScene and EndScene, as the program draws it.
bool DrawInScene(toplevel_t& layer) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    const bool in_scene = device && SUCCEEDED(device->BeginScene());
    const bool drawn = layer.Draw();
    if (in_scene) device->EndScene();
    return drawn && in_scene;
}

TEST_F(TopLevelLayer, TheSnapshotIsHalfTheBackBufferScaledToCoverTheScreen) {
    D3DApplication* app = D3DApplication::Get();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->params.BackBufferWidth, 1024u);
    ASSERT_EQ(app->params.BackBufferHeight, 576u);
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer);
    D3DPlane* bg = layer->background();
    ASSERT_NE(bg, nullptr);
    EXPECT_STREQ(bg->display_name(), "System menu BG");
    ASSERT_NE(bg->texture, nullptr);
    EXPECT_EQ(bg->texture->texture_width, 512u);
    EXPECT_EQ(bg->texture->texture_height, 288u);
    EXPECT_EQ(bg->scale_x, 2.0f);
    EXPECT_EQ(bg->scale_y, 2.0f);
    EXPECT_EQ(bg->x, 0.0f);
    EXPECT_EQ(bg->y, 0.0f);
}

// A frame of the layer clears to black and copies the faint copies' picture,
// composed in its first frame, in one draw: point sampling, no blending.
TEST_F(TopLevelLayer, DrawClearsToBlackCopiesTheComposedPictureOnceAndPutsTheStatesBack) {
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer && layer->background());
    EXPECT_TRUE(DrawInScene(*layer));  // the first frame composes the picture
    ASSERT_NE(layer->composed_copies(), nullptr);
    IDirect3DDevice9* device = D3D_CurrentDevice();
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(DrawInScene(*layer));
    EXPECT_EQ(CountCalls("Clear"), 1);
    EXPECT_EQ(CountCalls("DrawPrimitive"), 1);
    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_ANISOTROPIC));
    // The plane is whole again for the next frame.
    EXPECT_EQ(layer->background()->color >> 24, 255u);
    EXPECT_EQ(layer->background()->x, 0.0f);
    EXPECT_EQ(layer->background()->y, 0.0f);
}

// Where a copy cannot be drawn into the picture, the picture is not used:
// the five copies are drawn over black every frame instead.
TEST_F(TopLevelLayer, WithoutTheComposedPictureEachFrameLaysTheFiveFaintCopies) {
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer && layer->background());
    platform::fake::D3D9().FailNext("DrawPrimitive", D3DERR_INVALIDCALL);
    EXPECT_TRUE(DrawInScene(*layer));
    EXPECT_EQ(layer->composed_copies(), nullptr);
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(DrawInScene(*layer));
    EXPECT_EQ(CountCalls("Clear"), 1);
    EXPECT_EQ(CountCalls("DrawPrimitive"), 5);
}

TEST_F(TopLevelLayer, AFailedCaptureLeavesPlainBlackBehindTheMenus) {
    platform::fake::D3D9().FailNext("StretchRect", D3DERR_INVALIDCALL);
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->background(), nullptr);
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(layer->Draw());
    EXPECT_EQ(CountCalls("Clear"), 1);
    EXPECT_EQ(CountCalls("DrawPrimitive"), 0);
}

TEST_F(TopLevelLayer, MenusMadeBeforeTheLayerTakeNoInputWhileItLives) {
    auto older = menu2::NewMenu2(nullptr);
    auto& registry = menu2::GetWidgetRegistry();
    EXPECT_TRUE(registry.TakesInput(older.get()));
    auto menu = Open("a");
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_FALSE(registry.TakesInput(older.get()));
    EXPECT_TRUE(registry.TakesInput(menu->menu()));
    menu.reset();
    CloseAllTopLevelMenus(0);
    EXPECT_EQ(registry.modal_root, nullptr);
    EXPECT_TRUE(registry.TakesInput(older.get()));
}

}  // namespace

namespace {

float VertexFloat(IDirect3DVertexBuffer9* vb, size_t offset) {
    void* p = nullptr;
    float v = 0;
    if (SUCCEEDED(vb->Lock(0, 0, &p, D3DLOCK_READONLY))) {
        std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
        vb->Unlock();
    }
    return v;
}

uint32_t VertexColour(IDirect3DVertexBuffer9* vb) {
    void* p = nullptr;
    uint32_t c = 0;
    if (SUCCEEDED(vb->Lock(0, 0, &p, D3DLOCK_READONLY))) {
        std::memcpy(&c, static_cast<const uint8_t*>(p) + 16, 4);
        vb->Unlock();
    }
    return c;
}

// The five faint copies are planes of their own over the snapshot's texture,
// placed once, and so is their composed picture: a frame of the layer that
// shows nothing new rewrites no vertex, so the device can keep the picture
// it showed.
TEST_F(TopLevelLayer, TheFaintCopiesArePlacedOnceAndDrawnAgainUnchanged) {
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer && layer->background());
    // Half-size snapshot drawn twice as large: the first corner (-0.5, -0.5)
    // lands at (-1, -1) before each copy's offset (1.5 pixels at scale 1).
    const float offsets[kFaintCopies][2] = {{0.5f, 0.5f}, {0, 1.5f}, {0, -1.5f}, {1.5f, 0}, {-1.5f, 0}};
    EXPECT_TRUE(DrawInScene(*layer));  // the first frame composes their picture
    for (int frame = 0; frame < 2; ++frame) {
        platform::fake::D3D9().ClearCalls();
        EXPECT_TRUE(DrawInScene(*layer));
        EXPECT_EQ(CountCalls("DrawPrimitive"), 1);  // their composed picture
        EXPECT_EQ(layer->composed_copies()->PlaneFlags & kPlaneDirtyBits, 0u);
        for (int k = 0; k < kFaintCopies; ++k) {
            const D3DPlane* copy = layer->faint_copies()[size_t(k)];
            ASSERT_NE(copy, nullptr) << k;
            EXPECT_EQ(copy->texture, layer->background()->texture) << k;
            EXPECT_EQ(copy->PlaneFlags & kPlaneDirtyBits, 0u) << k;
            EXPECT_FLOAT_EQ(VertexFloat(copy->vertex_buffer, 0), -1.0f + offsets[k][0]) << k;
            EXPECT_FLOAT_EQ(VertexFloat(copy->vertex_buffer, 4), -1.0f + offsets[k][1]) << k;
            EXPECT_EQ(VertexColour(copy->vertex_buffer), 0x20FFFFFFu) << k;
        }
    }
}

// The layer's first frame draws the five faint copies once, over black,
// into a picture of the back buffer's size (1024 x 576), then copies it;
// the picture lies texel for pixel over the screen: its first corner at
// (-0.5, -0.5), unscaled. The frames after copy it only.
TEST_F(TopLevelLayer, TheFirstFrameComposesTheFaintCopiesOnceIntoAPictureOfTheScreensSize) {
    auto menu = Open("a");
    auto layer = toplevel_t::Current();
    ASSERT_TRUE(layer && layer->background());
    EXPECT_EQ(layer->composed_copies(), nullptr);
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(DrawInScene(*layer));
    EXPECT_EQ(CountCalls("DrawPrimitive"), 5 + 1);
    EXPECT_EQ(CountCalls("Clear"), 2);  // the back buffer and the picture
    D3DPlane* composed = layer->composed_copies();
    ASSERT_NE(composed, nullptr);
    ASSERT_NE(composed->texture, nullptr);
    EXPECT_NE(composed->texture, layer->background()->texture);
    EXPECT_EQ(composed->texture->texture_width, 1024u);
    EXPECT_EQ(composed->texture->texture_height, 576u);
    EXPECT_EQ(composed->scale_x, 1.0f);
    EXPECT_EQ(composed->scale_y, 1.0f);
    EXPECT_EQ(composed->PlaneFlags & kPlaneDirtyBits, 0u);
    EXPECT_FLOAT_EQ(VertexFloat(composed->vertex_buffer, 0), -0.5f);
    EXPECT_FLOAT_EQ(VertexFloat(composed->vertex_buffer, 4), -0.5f);
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(DrawInScene(*layer));
    EXPECT_EQ(CountCalls("DrawPrimitive"), 1);
    EXPECT_EQ(layer->composed_copies(), composed);
}

}  // namespace
