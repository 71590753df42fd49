#include "scenario/save_snapshot.h"

#include <algorithm>

#include "contracts/battle.h"
#include "contracts/menus.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3dx/d3dx9tex.h"
#include "scenario/later_hooks.h"
#include "scenario/scenario_state.h"
#include "scenario/text_commands.h"
#include "shell/shell_state.h"

namespace scenario {

namespace {

// System flag 25: the thumbnail is taken small.
constexpr int kSmallSnapshotFlag = 25;

void ReleaseTexture(IDirect3DTexture9*& t) {
    if (t) t->Release();
    t = nullptr;
}

bool OnRequestOnly() { return scenario_state().systemFlags[kSnapshotOnRequestFlag]; }

// Whether the thumbnail is to be taken small.
bool SmallWanted() { return scenario_state().systemFlags[kSmallSnapshotFlag] || read_option("AdvNude", 0) != 0; }

IDirect3DTexture9* CreateWorkTexture(IDirect3DDevice9* device, int width, int height) {
    IDirect3DTexture9* t = nullptr;
    if (SUCCEEDED(device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5,
                                        D3DPOOL_DEFAULT, &t, nullptr)) &&
        t)
        return t;
    t = nullptr;
    // The device's default format: the back buffer's.
    D3DFORMAT format = D3DFMT_X8R8G8B8;
    IDirect3DSurface9* bb = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) && bb) {
        D3DSURFACE_DESC d{};
        if (SUCCEEDED(bb->GetDesc(&d))) format = d.Format;
        bb->Release();
    }
    if (SUCCEEDED(device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                        &t, nullptr)))
        return t;
    return nullptr;
}

bool WriteSlotThumbnail(int slot, const std::vector<uint8_t>& bmp) {
    const SaveSnapshot& s = save_snapshot();
    const std::string path = slot_thumbnail_path(slot);
    if (path.empty() || bmp.empty()) return false;
    return write_thumbnail_file(path.c_str(), bmp.data(), bmp.size(), slot, s.small, s.caption);
}

}  // namespace

SaveSnapshot& save_snapshot() {
    static SaveSnapshot s;
    return s;
}

void RequestSnapshot() {
    SaveSnapshot& s = save_snapshot();
    if ((s.automatic || !OnRequestOnly()) && !s.held) s.due = true;
    s.automatic = !OnRequestOnly();
    s.pictureTaken = false;
}

void CheckSceneSettled() {
    SaveSnapshot& s = save_snapshot();
    const bool ready = !s.held && !contracts::menus().IsSystemMenuActive();
    bool busy = SceneHasShortActions();
    if (!busy) busy = contracts::battle().ModeExistsButHidden();
    s.busy = busy;
    s.newBlockStarted = s.newBlocks > 0;
    s.blocksSeen = s.newBlocks;
    s.newBlocks = 0;
    s.settled = ready && !busy && !s.newBlockStarted;
    if (busy || s.newBlockStarted || (s.thumbnail && SmallWanted() != s.small)) s.pictureTaken = false;
    // The picture stays the scene's while it stays settled: it is taken on
    // the first settled frame, not on every one.
    if (s.settled && (!s.pictureTaken || !s.pendingSlots.empty()) && (s.automatic || !OnRequestOnly())) s.due = true;
}

namespace {

// The view rectangle of the back buffer, clipped to it.
RECT SnapshotView(const D3DSURFACE_DESC& d) {
    RECT view = shell::shell_state().view_rect;
    view.left = std::max<LONG>(view.left, 0);
    view.top = std::max<LONG>(view.top, 0);
    view.right = std::min<LONG>(view.right, LONG(d.Width));
    view.bottom = std::min<LONG>(view.bottom, LONG(d.Height));
    if (view.right <= view.left || view.bottom <= view.top) view = RECT{0, 0, LONG(d.Width), LONG(d.Height)};
    return view;
}

// Stretches `from` (its `view`, or the whole of it) into the work texture's
// thumbnail rectangle.
HRESULT StretchIntoWork(IDirect3DDevice9* device, IDirect3DSurface9* from, const RECT* view) {
    SaveSnapshot& s = save_snapshot();
    D3DSURFACE_DESC wd{};
    IDirect3DSurface9* to = nullptr;
    HRESULT hr = s.work->GetSurfaceLevel(0, &to);
    if (SUCCEEDED(hr)) hr = to->GetDesc(&wd);
    if (SUCCEEDED(hr)) {
        const RECT into{0, 0, LONG(wd.Width), std::min(LONG(wd.Height), LONG(wd.Width) * 576 / 1024)};
        hr = device->StretchRect(from, view, to, &into, D3DTEXF_LINEAR);
    }
    if (to) to->Release();
    return hr;
}

// Copies the view texel for texel into a texture of the back buffer's format
// and size of the view, kept in `unscaled` (which holds none when called).
HRESULT CopyUnscaled(IDirect3DDevice9* device, IDirect3DSurface9* from, const D3DSURFACE_DESC& d, const RECT& view) {
    SaveSnapshot& s = save_snapshot();
    IDirect3DTexture9* t = nullptr;
    HRESULT hr = device->CreateTexture(UINT(view.right - view.left), UINT(view.bottom - view.top), 1,
                                       D3DUSAGE_RENDERTARGET, d.Format, D3DPOOL_DEFAULT, &t, nullptr);
    IDirect3DSurface9* to = nullptr;
    if (SUCCEEDED(hr)) hr = t->GetSurfaceLevel(0, &to);
    if (SUCCEEDED(hr)) hr = device->StretchRect(from, &view, to, nullptr, D3DTEXF_POINT);
    if (to) to->Release();
    if (SUCCEEDED(hr)) s.unscaled = t;
    else if (t) t->Release();
    return hr;
}

// The held texel-for-texel picture stretched into the work texture, which
// becomes the thumbnail; false when none is held or the stretch failed.
bool StretchHeldPicture() {
    SaveSnapshot& s = save_snapshot();
    if (!s.unscaled) return false;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    IDirect3DSurface9* from = nullptr;
    HRESULT hr = device && s.work ? s.unscaled->GetSurfaceLevel(0, &from) : E_FAIL;
    if (SUCCEEDED(hr)) hr = StretchIntoWork(device, from, nullptr);
    if (from) from->Release();
    ReleaseTexture(s.unscaled);
    if (FAILED(hr)) {
        // The work texture holds no picture then: no thumbnail rather than a wrong one.
        log_printf("%s: StretchRect failed (0x%08X).", "SnapshotBitmap", unsigned(hr));
        ReleaseTexture(s.thumbnail);
        return false;
    }
    return true;
}

// Before the device is reset: its textures go, the thumbnail stays as a bitmap.
void BeforeDeviceReset(int phase, int, void*) {
    if (phase != 0) return;
    SaveSnapshot& s = save_snapshot();
    if (s.thumbnail) s.keptBitmap = SnapshotBitmap();
    s.pictureTaken = false;
    ReleaseTexture(s.thumbnail);
    ReleaseTexture(s.work);
    ReleaseTexture(s.unscaled);
}

}  // namespace

bool CopySnapshotPicture() {
    static const bool watching_resets = (D3D_AddLostDeviceCallback(&BeforeDeviceReset, nullptr), true);
    (void)watching_resets;
    SaveSnapshot& s = save_snapshot();
    const bool small = SmallWanted();
    // A newer picture replaces the held one.
    ReleaseTexture(s.unscaled);
    if (small != s.small) ReleaseTexture(s.work);
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return false;
    const int width = small ? kSmallSnapshotWidth : kSnapshotWidth;
    const int height = small ? kSmallSnapshotHeight : kSnapshotHeight;
    if (!s.work) s.work = CreateWorkTexture(device, width, height);
    if (!s.work) return false;
    IDirect3DSurface9* from = nullptr;
    HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &from);
    if (SUCCEEDED(hr)) {
        D3DSURFACE_DESC d{};
        from->GetDesc(&d);
        const RECT view = SnapshotView(d);
        hr = s.firstPictureTaken ? E_FAIL : CopyUnscaled(device, from, d, view);
        if (FAILED(hr)) hr = StretchIntoWork(device, from, &view);
    }
    if (from) from->Release();
    if (FAILED(hr)) return false;
    s.firstPictureTaken = true;
    s.keptBitmap.clear();
    if (s.thumbnail != s.work) {
        ReleaseTexture(s.thumbnail);
        s.thumbnail = s.work;
        s.thumbnail->AddRef();
    }
    s.small = small;
    return true;
}

std::vector<uint8_t> SnapshotBitmap() {
    SaveSnapshot& s = save_snapshot();
    std::vector<uint8_t> out;
    StretchHeldPicture();
    if (!s.thumbnail) return s.keptBitmap;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(s.thumbnail->GetSurfaceLevel(0, &surface)) || !surface) return out;
    ID3DXBuffer* buffer = nullptr;
    if (SUCCEEDED(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_BMP, surface, nullptr, nullptr)) && buffer) {
        const uint8_t* p = static_cast<const uint8_t*>(buffer->GetBufferPointer());
        out.assign(p, p + buffer->GetBufferSize());
        buffer->Release();
    }
    surface->Release();
    return out;
}

void TakeSaveSnapshot() {
    SaveSnapshot& s = save_snapshot();
    s.due = false;
    s.caption = s.currentCaption;
    s.restartCaption = true;
    s.pictureTaken = CopySnapshotPicture();
    if (!s.settled) return;
    s.settled = false;
    if (s.pendingSlots.empty()) return;
    const std::vector<uint8_t> bmp = SnapshotBitmap();
    // From the last to the first; a slot leaves the list once its thumbnail is written.
    for (size_t i = s.pendingSlots.size(); i-- > 0;) {
        if (WriteSlotThumbnail(s.pendingSlots[i], bmp)) s.pendingSlots.erase(s.pendingSlots.begin() + long(i));
    }
}

void TakeSaveSnapshotIfDue() {
    if (save_snapshot().due) TakeSaveSnapshot();
}

void OnAutoSlotSaved(int slot) {
    delete_slot_thumbnail(slot);
    std::vector<int>& pending = save_snapshot().pendingSlots;
    if (std::find(pending.begin(), pending.end(), slot) == pending.end()) pending.push_back(slot);
}

bool OnSlotSaved(int slot) { return WriteSlotThumbnail(slot, SnapshotBitmap()); }

void ResetSaveSnapshot() {
    SaveSnapshot& s = save_snapshot();
    s.caption.clear();
    s.currentCaption.clear();
    ReleaseTexture(s.thumbnail);
    ReleaseTexture(s.unscaled);
    s.keptBitmap.clear();
    s.pendingSlots.clear();
    s.pictureTaken = false;
}

namespace {
// A new run starts from a fresh snapshot record; the textures go with the device.
void reset_snapshot() {
    SaveSnapshot& s = save_snapshot();
    ReleaseTexture(s.thumbnail);
    ReleaseTexture(s.work);
    ReleaseTexture(s.unscaled);
    s = SaveSnapshot{};
}
const foundation::StateReset kSnapshotReset("scenario.save_snapshot", foundation::kSubsystemLayer, reset_snapshot);
}  // namespace

}  // namespace scenario
