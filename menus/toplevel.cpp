#include "menus/toplevel.h"

#include <algorithm>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "platform/win32/window.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "sprite/sprite_object.h"
#include "ui/balloon.h"
#include "ui/frame_window.h"
#include "ui/menu2_draw.h"
#include "ui/menu2_font.h"

namespace menus {

namespace {

std::weak_ptr<toplevel_t>& instance() {
    static std::weak_ptr<toplevel_t> w;
    return w;
}

constexpr unsigned kBalloonHidden = CBalloon::kOwnerDraws;  // DrawBalloons passes it over
constexpr unsigned kWindowBlocked = CFrameWindow::kPassive | CFrameWindow::kSuspended;

uint32_t dimmed(uint32_t colour) { return ((colour >> 1) & 0x007F7F7Fu) | (colour & 0xFF000000u); }

int save_bit(unsigned flags, unsigned bit) { return (flags & bit) ? -1 : 1; }
void restore_bit(unsigned& flags, unsigned bit, int saved) {
    if (saved < 0) flags |= bit;
    else if (saved > 0) flags &= ~bit;
}

void flush_range(win::UINT first, win::UINT last) {
    const win::HWND hwnd = shell::shell_state().main_window;
    win::MSG msg{};
    while (win::PeekMessageA(&msg, hwnd, first, last, win::PM_REMOVE)) {
        if (msg.message == win::WM_QUIT) {
            win::PostQuitMessage(int(msg.wParam));
            break;
        }
    }
}

// Device states the layer's drawing sets, put back as they were on leaving.
class SavedDeviceStates {
public:
    explicit SavedDeviceStates(IDirect3DDevice9* device) : device_(device) {}
    ~SavedDeviceStates() {
        for (auto it = render_.rbegin(); it != render_.rend(); ++it) device_->SetRenderState(it->first, it->second);
        for (auto it = sampler_.rbegin(); it != sampler_.rend(); ++it) device_->SetSamplerState(0, it->first, it->second);
        for (auto it = stage_.rbegin(); it != stage_.rend(); ++it) device_->SetTextureStageState(0, it->first, it->second);
    }
    SavedDeviceStates(const SavedDeviceStates&) = delete;
    SavedDeviceStates& operator=(const SavedDeviceStates&) = delete;

    void Render(D3DRENDERSTATETYPE state, DWORD value) {
        DWORD old = 0;
        if (SUCCEEDED(device_->GetRenderState(state, &old))) render_.emplace_back(state, old);
        device_->SetRenderState(state, value);
    }
    void Sampler(D3DSAMPLERSTATETYPE state, DWORD value) {
        DWORD old = 0;
        if (SUCCEEDED(device_->GetSamplerState(0, state, &old))) sampler_.emplace_back(state, old);
        device_->SetSamplerState(0, state, value);
    }
    void Stage(D3DTEXTURESTAGESTATETYPE state, DWORD value) {
        DWORD old = 0;
        if (SUCCEEDED(device_->GetTextureStageState(0, state, &old))) stage_.emplace_back(state, old);
        device_->SetTextureStageState(0, state, value);
    }

private:
    IDirect3DDevice9* device_;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> render_;
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> sampler_;
    std::vector<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>> stage_;
};

// The back buffer copied, scaled to half its size, into a plane that draws
// it back over the whole screen; null when it could not be taken.
D3DPlane* TakeHalfSizePicture() {
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!app || !device) return nullptr;
    const UINT back_width = app->params.BackBufferWidth, back_height = app->params.BackBufferHeight;
    if (back_width < 2 || back_height < 2) return nullptr;
    const D3DFORMAT format =
        app->params.BackBufferFormat != D3DFMT_UNKNOWN ? app->params.BackBufferFormat : D3DFMT_X8R8G8B8;
    D3DPlane* plane = nullptr;
    if (FAILED(D3D_CreateTexturePlane(back_width / 2, back_height / 2, &plane, D3DUSAGE_RENDERTARGET, format,
                                      D3DPOOL_DEFAULT)) ||
        !plane->texture || !plane->texture->plain()) {
        if (plane) plane->Release();
        return nullptr;
    }
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* dest = nullptr;
    const bool captured = SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
                          SUCCEEDED(plane->texture->plain()->GetSurfaceLevel(0, &dest)) &&
                          SUCCEEDED(device->StretchRect(back, nullptr, dest, nullptr, D3DTEXF_LINEAR));
    if (dest) dest->Release();
    if (back) back->Release();
    if (!captured) {
        plane->Release();
        return nullptr;
    }
    plane->SetName("System menu BG");
    const float tw = float(plane->texture->texture_width), th = float(plane->texture->texture_height);
    const PlaneVertex quad[4] = {{-0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, 0, 0},
                                 {tw - 0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, 1, 0},
                                 {-0.5f, th - 0.5f, 0, 1.0f, 0xFFFFFFFFu, 0, 1},
                                 {tw - 0.5f, th - 0.5f, 0, 1.0f, 0xFFFFFFFFu, 1, 1}};
    plane->x = 0, plane->y = 0;
    plane->scale_x = float(back_width) / tw;
    plane->scale_y = float(back_height) / th;
    if (FAILED(plane->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, quad, 4, 0, D3DPOOL_SYSTEMMEM))) {
        plane->Release();
        return nullptr;
    }
    return plane;
}

// Five faint copies of the frozen picture over black: about half the
// brightness, slightly blurred. Each copy is a plane of its own over the
// picture's texture, placed once: drawing them again writes no vertex, so a
// frame of the layer that shows nothing new is not drawn again.
FaintCopies MakeFaintCopies(const D3DPlane* picture) {
    FaintCopies copies{};
    if (!picture || !picture->texture || picture->vertices.empty()) return copies;
    const float scale = float(shell::shell_state().view_scale > 0 ? shell::shell_state().view_scale : 1.0);
    const float d = 1.5f * scale;
    const float offsets[kFaintCopies][2] = {{0.5f, 0.5f}, {0, d}, {0, -d}, {d, 0}, {-d, 0}};
    for (int k = 0; k < kFaintCopies; ++k) {
        auto* copy = new (std::nothrow) D3DPlane();
        if (!copy) break;
        copy->SetTexture(picture->texture);
        copy->SetName("System menu BG");
        copy->scale_x = picture->scale_x;
        copy->scale_y = picture->scale_y;
        copy->x = picture->x + offsets[k][0];
        copy->y = picture->y + offsets[k][1];
        copy->color = (picture->color & 0x00FFFFFFu) | (32u << 24);
        copy->PlaneFlags |= kPlaneAlphaDirty;
        if (FAILED(copy->CreateVB(picture->primitive_type, picture->fvf, picture->vertices.data(), picture->vertex_count,
                                  0, D3DPOOL_SYSTEMMEM))) {
            copy->Release();
            break;
        }
        copies[size_t(k)] = copy;
    }
    return copies;
}

void ReleaseFaintCopies(FaintCopies& copies) {
    for (D3DPlane*& copy : copies) {
        if (copy) copy->Release();
        copy = nullptr;
    }
}

// False when a copy could not be drawn.
bool DrawFaintCopies(const FaintCopies& copies) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device || !copies[0]) return false;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    bool drawn = true;
    for (D3DPlane* copy : copies)
        if (copy) drawn = SUCCEEDED(copy->Draw(false)) && drawn;
    return drawn;
}

// The layer's own states.
void SetLayerStates(SavedDeviceStates& states) {
    states.Render(D3DRS_LIGHTING, FALSE);
    states.Render(D3DRS_ALPHAREF, 0);
    states.Render(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states.Render(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    states.Render(D3DRS_FOGENABLE, FALSE);
    states.Render(D3DRS_CULLMODE, D3DCULL_CCW);
    states.Render(D3DRS_SPECULARENABLE, FALSE);
    states.Render(D3DRS_STENCILENABLE, FALSE);
    states.Render(D3DRS_ZENABLE, TRUE);
    states.Render(D3DRS_ZWRITEENABLE, FALSE);
    states.Render(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    states.Render(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    states.Render(D3DRS_ALPHABLENDENABLE, TRUE);
    states.Render(D3DRS_ALPHATESTENABLE, FALSE);
    states.Render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    states.Sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    states.Sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    states.Sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    states.Sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    states.Stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
    states.Stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    states.Stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    states.Stage(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    states.Stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    states.Stage(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    states.Stage(D3DTSS_TEXCOORDINDEX, 0);
    states.Stage(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The layer's own states, the back buffer as the target, cleared to black
// with its depth: what the layer's frame starts with.
void BeginLayerFrame(IDirect3DDevice9* device, SavedDeviceStates& states) {
    SetLayerStates(states);
    D3D_SetRenderTarget(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
}

// The faint copies drawn once over black into a picture of the back
// buffer's size, as a frame of the layer draws them, so that each frame
// copies that one picture instead of blending five over the whole screen.
// Drawn inside the layer's first frame (the layer may open between frames,
// where nothing can be drawn). Null when it could not be made (the copies
// are then drawn each frame).
D3DPlane* ComposeFaintCopies(const FaintCopies& copies) {
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!app || !device || !copies[0]) return nullptr;
    const UINT width = app->params.BackBufferWidth, height = app->params.BackBufferHeight;
    const D3DFORMAT format =
        app->params.BackBufferFormat != D3DFMT_UNKNOWN ? app->params.BackBufferFormat : D3DFMT_X8R8G8B8;
    D3DPlane* plane = nullptr;
    if (FAILED(D3D_CreateTexturePlane(width, height, &plane, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT)) ||
        !plane->texture || !plane->texture->plain() || plane->texture->texture_width < width ||
        plane->texture->texture_height < height) {
        if (plane) plane->Release();
        return nullptr;
    }
    bool drawn = false;
    {
        SavedDeviceStates states(device);
        SetLayerStates(states);
        if (SUCCEEDED(D3D_SetRenderTarget(plane->texture))) {
            drawn = SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0)) &&
                    DrawFaintCopies(copies);
        }
        D3D_SetRenderTarget(nullptr);
    }
    const float w = float(plane->texture->texture_width), h = float(plane->texture->texture_height);
    const PlaneVertex quad[4] = {{-0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, 0, 0},
                                 {w - 0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, 1, 0},
                                 {-0.5f, h - 0.5f, 0, 1.0f, 0xFFFFFFFFu, 0, 1},
                                 {w - 0.5f, h - 0.5f, 0, 1.0f, 0xFFFFFFFFu, 1, 1}};
    if (!drawn || FAILED(plane->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, quad, 4, 0, D3DPOOL_SYSTEMMEM))) {
        plane->Release();
        return nullptr;
    }
    plane->SetName("System menu BG");
    plane->x = 0, plane->y = 0;
    return plane;
}

// The composed picture, texel for pixel and without blending.
void DrawComposedCopies(D3DPlane* composed) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    composed->Draw(false);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

// The stack is emptied with the rest of the game state (tests and script reset
// go through CloseAllTopLevelMenus; this only drops what a test left behind).
const foundation::StateReset kToplevelReset("menus.toplevel", foundation::kSubsystemLayer, [] {
    toplevel_menu_stack().clear();
});

}  // namespace

// ---- hooks

toplevel_hook_t::~toplevel_hook_t() {
    if (id_ == 0) return;
    if (auto owner = owner_.lock()) {
        auto it = owner->hooks_.find(id_);
        if (it != owner->hooks_.end()) it->second = nullptr;
    }
}

// ---- the layer

std::shared_ptr<toplevel_t> toplevel_t::Instance() {
    if (auto living = instance().lock()) return living;
    std::shared_ptr<toplevel_t> made(new toplevel_t());
    instance() = made;
    return made;
}

std::shared_ptr<toplevel_t> toplevel_t::Current() { return instance().lock(); }

toplevel_t::toplevel_t() : CProcess(process_names::kSystemMenu) {
    // The process stack's own reference stays with the stack; the shared
    // pointers of the menus decide the lifetime, so shutdown's release of every
    // process never deletes the layer under them.
    AddRef();
    CaptureBackground();
    Freeze();
}

toplevel_t::~toplevel_t() { Restore(); }

void toplevel_t::CaptureBackground() {
    background_ = TakeHalfSizePicture();
    faint_copies_ = MakeFaintCopies(background_);
}

void toplevel_t::DrawBackground() {
    if (!composed_ && !composition_tried_) {
        composition_tried_ = true;
        composed_ = ComposeFaintCopies(faint_copies_);
    }
    if (composed_) DrawComposedCopies(composed_);
    else DrawFaintCopies(faint_copies_);
}

void toplevel_t::Freeze() {
    saved_active_ = CFrameWindow::GetActive();
    for (auto it = CFrameWindow::GetListBegin(); it != CFrameWindow::GetListEnd(); ++it) {
        CFrameWindow* window = *it;
        WindowState& state = windows_[window];
        if (state.suspended) continue;
        state.bit_passive = save_bit(window->flags, CFrameWindow::kPassive);
        state.bit_suspended = save_bit(window->flags, CFrameWindow::kSuspended);
        window->flags |= kWindowBlocked;
        for (FrameWindowItem* item : window->items) {
            state.colours[item] = item->colour;
            item->colour = dimmed(item->colour);
        }
        state.suspended = true;
    }

    // An empty menu as the registry's modal root: menus made before the layer
    // take no input while it lives. Its fresh top layer keeps them drawn below.
    modal_barrier_ = menu2::NewMenu2(nullptr);
    if (modal_barrier_) {
        modal_barrier_->visible = 0;
        modal_barrier_->SetEnabled(false);
        modal_barrier_->RaiseToNewLayer();
        menu2::SetModalRoot(modal_barrier_.get());
    }

    for (auto it = CBalloon::GetListBegin(); it != CBalloon::GetListEnd(); ++it) {
        balloons_[*it] = ((*it)->flags & kBalloonHidden) == 0;
        (*it)->flags |= kBalloonHidden;
    }
    for (auto it = ISprite::GetListBegin(); it != ISprite::GetListEnd(); ++it) {
        ISprite* sprite = *it;
        sprites_[sprite] = {(sprite->flags & kSpriteVisible) != 0, (sprite->flags & kSpritePlaying) != 0};
        sprite->flags &= ~(kSpriteVisible | kSpritePlaying);
    }
}

void toplevel_t::Restore() {
    for (auto it = ISprite::GetListBegin(); it != ISprite::GetListEnd(); ++it) {
        auto found = sprites_.find(*it);
        if (found == sprites_.end()) continue;
        uint32_t& flags = (*it)->flags;
        flags &= ~(kSpriteVisible | kSpritePlaying);
        if (found->second.first) flags |= kSpriteVisible;
        if (found->second.second) flags |= kSpritePlaying;
    }
    sprites_.clear();
    for (auto it = CBalloon::GetListBegin(); it != CBalloon::GetListEnd(); ++it) {
        auto found = balloons_.find(*it);
        if (found == balloons_.end()) continue;
        if (found->second) (*it)->flags &= ~kBalloonHidden;
        else (*it)->flags |= kBalloonHidden;
    }
    balloons_.clear();
    if (modal_barrier_) {
        if (menu2::GetWidgetRegistry().modal_root == modal_barrier_.get()) menu2::ClearModalRoot();
        modal_barrier_.reset();
    }

    const bool active_live = saved_active_ && CFrameWindow::Exists(saved_active_);
    CFrameWindow* to_activate = active_live ? saved_active_ : nullptr;
    for (auto it = CFrameWindow::GetListBegin(); it != CFrameWindow::GetListEnd(); ++it) {
        CFrameWindow* window = *it;
        auto found = windows_.find(window);
        if (found == windows_.end()) continue;
        WindowState& state = found->second;
        if (!active_live && state.suspended) to_activate = window;
        if (state.suspended) {
            restore_bit(window->flags, CFrameWindow::kPassive, state.bit_passive);
            restore_bit(window->flags, CFrameWindow::kSuspended, state.bit_suspended);
            for (FrameWindowItem* item : window->items) {
                auto colour = state.colours.find(item);
                if (colour != state.colours.end()) item->colour = colour->second;
            }
        }
    }
    windows_.clear();
    if (to_activate) CFrameWindow::ActivateIfLive(to_activate);

    ReleaseFaintCopies(faint_copies_);
    if (composed_) {
        composed_->Release();
        composed_ = nullptr;
    }
    if (background_) {
        background_->Release();
        background_ = nullptr;
    }

    // Keys held in the menus must not reach the game as new presses.
    if (g_DIApplication) g_DIApplication->Refresh();
}

std::unique_ptr<toplevel_hook_t> toplevel_t::AddHook(HookFn function) {
    if (!function) return std::make_unique<toplevel_hook_t>(weak_from_this(), 0);
    const int id = --next_hook_id_;
    hooks_[id] = std::move(function);
    return std::make_unique<toplevel_hook_t>(weak_from_this(), id);
}

bool toplevel_t::DispatchHooks(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    // A hook may close the last menu and so destroy the layer: the layer stays
    // alive for the dispatch and each hook runs as a local copy.
    auto keep = shared_from_this();
    int after = INT32_MIN;
    for (;;) {
        auto it = hooks_.upper_bound(after);
        if (it == hooks_.end()) return true;
        after = it->first;
        if (!it->second) continue;
        HookFn hook = it->second;
        if (!hook(hwnd, msg, wp, lp)) return false;
    }
}

bool toplevel_t::Update(double seconds) {
    double dt = seconds;
    return DispatchHooks(shell::shell_state().main_window, WM_TOPLEVEL_FRAME, 0, win::LPARAM(&dt));
}

bool toplevel_t::Draw() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return true;
    SavedDeviceStates states(device);
    BeginLayerFrame(device, states);
    DrawBackground();
    return true;
}

win::BOOL toplevel_t::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return DispatchHooks(hwnd, msg, wp, lp) ? win::TRUE : win::FALSE;
}

void toplevel_t::Terminate() {
    // Shutdown empties the process stack; the menus still own the layer.
    auto it = std::find(process_stack.begin(), process_stack.end(), static_cast<CProcess*>(this));
    if (it != process_stack.end()) process_stack.erase(it);
    AddRef();  // balances the release that follows
}

std::vector<int> toplevel_t::HookIds() const {
    std::vector<int> ids;
    for (const auto& [id, fn] : hooks_)
        if (fn) ids.push_back(id);
    return ids;
}

// ---- menus

menu2::FontPtr LayerMenuFont() {
    const auto& s = shell::shell_state();
    const double scale = s.view_scale > 0 ? s.view_scale : 1.0;
    const int height = std::max(10, int(20.0 * scale + 0.5));
    return menu2::MakeFont(height, 1, false, true);
}

MenuStack& toplevel_menu_stack() {
    static MenuStack stack;
    return stack;
}

toplevel_menu_t::toplevel_menu_t(bool closable) : closable_(closable), owner_(toplevel_t::Instance()) {
    menu_ = menu2::NewMenu2([this](menu2::CMenu2& menu, bool decide, const menu2::GridT* cell, bool) {
        OnInput(menu, decide, cell);
    });
    if (menu_) menu_->font = LayerMenuFont();
}

toplevel_menu_t::~toplevel_menu_t() {
    menu_.reset();
    owner_.reset();
}

bool toplevel_menu_t::Close(uint8_t result) {
    result_ = result;
    auto& stack = toplevel_menu_stack();
    auto it = std::find_if(stack.begin(), stack.end(), [this](const auto& p) { return p.get() == this; });
    if (it == stack.end()) return false;
    stack.erase(it);
    return true;
}

toplevel_menu_ex::toplevel_menu_ex(bool closable) : toplevel_menu_t(closable) {
    if (auto owner = toplevel_t::Current())
        hook_ = owner->AddHook([this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return WndProc(h, m, w, l); });
}

toplevel_menu_ex::~toplevel_menu_ex() { hook_.reset(); }

void PushTopLevelMenu(std::shared_ptr<toplevel_menu_t> menu) {
    if (menu) toplevel_menu_stack().push_back(std::move(menu));
}

bool CloseTopLevelMenus(uint8_t result) {
    bool closed = false;
    for (;;) {
        auto& stack = toplevel_menu_stack();
        auto it = std::find_if(stack.begin(), stack.end(), [](const auto& p) { return p->closable(); });
        if (it == stack.end()) return closed;
        auto hold = *it;
        hold->Close(result);
        closed = true;
    }
}

void CloseAllTopLevelMenus(uint8_t result) {
    while (!toplevel_menu_stack().empty()) {
        auto hold = toplevel_menu_stack().front();
        if (!hold->Close(result)) toplevel_menu_stack().pop_front();
    }
}

bool IsSystemMenuActive() { return !toplevel_menu_stack().empty(); }

// Without a system menu open: refused only while the program quits or a movie
// plays (the other menus on the stack do not hold it back). With one open (to
// toggle it shut): only while no other closable entry stands beside it.
bool CanOpenSystemMenu() {
    bool system_menu = false, other_closable = false;
    for (const auto& entry : toplevel_menu_stack()) {
        if (entry->is_system_menu()) system_menu = true;
        else if (entry->closable()) other_closable = true;
    }
    if (!system_menu) return !shell::shell_state().quitting && !IsMoviePlaying();
    return !other_closable;
}

bool IsSaveLoadMenuOpen() {
    const auto& stack = toplevel_menu_stack();
    return std::any_of(stack.begin(), stack.end(), [](const auto& entry) { return entry->is_save_load_menu(); });
}

void FlushKeyMessages() { flush_range(win::WM_KEYFIRST, win::WM_KEYLAST); }
void FlushMouseButtonMessages() { flush_range(513, 525); }

}  // namespace menus
