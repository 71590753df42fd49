/*
 * Holds one device parameter record and one refresh rate, and works out the record's
 * adapter-dependent fields in place. Both are handed out by reference, so a change made by a
 * caller is what the next derivation sees. The derivation takes Windowed, SwapEffect,
 * EnableAutoDepthStencil and MultiSampleType as inputs. Its order matters: the back-buffer format
 * is settled first, the depth format is matched against it, and the multisample check needs both.
 */
#include "media/d3d/presentation_parameters.h"

#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"

namespace {

D3DPRESENT_PARAMETERS StartValues() {
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 1024;
    p.BackBufferHeight = 576;
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = nullptr;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    p.FullScreen_RefreshRateInHz = 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return p;
}

D3DPRESENT_PARAMETERS g_params = StartValues();
UINT g_refresh = 0;

}  // namespace

D3DPRESENT_PARAMETERS& presentation_parameters() { return g_params; }
void reset_presentation_parameters() {
    g_params = StartValues();
    // The rate lives outside the record, so it needs its own reset; left alone, it would return
    // with the next full-screen derivation.
    g_refresh = 0;
}
namespace {
const foundation::StateReset kPresentationReset("media.presentation_parameters", foundation::kMediaLayer,
                                                reset_presentation_parameters);
}  // namespace
UINT& current_refresh_rate() { return g_refresh; }

void derive_presentation_parameters() {
    const DWORD fullcolor_setting = read_setting_dword_or("main", "Fullcolor", 1);
    const DWORD depth_setting = read_setting_dword_or("main", "DepthFormat", 0);
    const DWORD vsync_setting = read_setting_dword_or("main", "Vsync", 1);
    D3DPRESENT_PARAMETERS& p = g_params;
    D3DApplication* app = D3DApplication::Get();
    IDirect3D9* d3d = app ? app->d3d : nullptr;
    UINT adapter = app ? app->adapter : 0;
    D3DDEVTYPE type = app && app->device_type ? app->device_type : D3DDEVTYPE_HAL;

    // Back-buffer format.
    bool fullcolor = fullcolor_setting != 0 && app && (app->ModeSupport & 1);
    // Without an application object, or with bit 0 of ModeSupport clear, the setting has no effect
    // and the 16-bit format is taken.
    p.BackBufferFormat = fullcolor ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    // A windowed back buffer follows the desktop's format instead; if the query fails, the choice
    // above stands.
    if (p.Windowed && d3d) {
        D3DDISPLAYMODE desktop;
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(adapter, &desktop))) p.BackBufferFormat = desktop.Format;
    }
    // Depth format, with its fallbacks.
    if (p.EnableAutoDepthStencil && d3d) {
        D3DFORMAT bb = p.BackBufferFormat;
        auto matches = [&](D3DFORMAT f) {
            return SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, bb, bb, f));
        };
        // The setting is used as a raw D3DFORMAT number. Its default 0 equals D3DFMT_UNKNOWN and
        // goes straight to the fallbacks, as does a format the adapter refuses. The last fallback,
        // D15S1, is taken without a check.
        D3DFORMAT wanted = D3DFORMAT(depth_setting);
        if (wanted != D3DFMT_UNKNOWN && matches(wanted)) p.AutoDepthStencilFormat = wanted;
        else if (matches(D3DFMT_D24S8)) p.AutoDepthStencilFormat = D3DFMT_D24S8;
        else if (matches(D3DFMT_D24X4S4)) p.AutoDepthStencilFormat = D3DFMT_D24X4S4;
        else p.AutoDepthStencilFormat = D3DFMT_D15S1;
    }
    // Refresh rate and presentation interval.
    p.FullScreen_RefreshRateInHz = p.Windowed ? 0 : g_refresh;
    p.PresentationInterval = vsync_setting ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Multisampling only where both the colour and the depth format support it.
    if (p.SwapEffect == D3DSWAPEFFECT_DISCARD) {
        // A requested sample type is either kept or dropped to none, never lowered to a smaller
        // one. Without a Direct3D object nothing can be checked, so it is dropped.
        if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
            bool ok = d3d &&
                      SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, p.BackBufferFormat, p.Windowed,
                                                                p.MultiSampleType, nullptr)) &&
                      SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, p.AutoDepthStencilFormat, p.Windowed,
                                                                p.MultiSampleType, nullptr));
            if (!ok) p.MultiSampleType = D3DMULTISAMPLE_NONE;
        }
    } else {
        // Direct3D 9 accepts multisampling only with the discard swap effect.
        p.MultiSampleType = D3DMULTISAMPLE_NONE;
    }
}
