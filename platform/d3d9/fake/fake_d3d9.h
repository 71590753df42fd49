// The scriptable Direct3D fake: an adapter whose modes, strings, caps and
// format answers tests choose, and devices that record every call in order
// (with its arguments; user-pointer vertex data copied) and fail on demand.
#pragma once
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::fake {

struct D3DCall {
    std::string name;   // "SetRenderState", "IDirect3D9::CheckDeviceType", "Texture::LockRect"
    std::string args;   // formatted arguments
    std::vector<uint8_t> data;  // copied vertex/index data of user-pointer draws
};

// Capability profiles; combine with |. 0 is a capable adapter (HW T&L,
// VS/PS 2.0, anisotropy 16, mip-maps, 8 stages, all texture ops, scissor,
// colour cursor, 8 lights, windowed mode, every depth format).
enum D3DCapsProfile : unsigned {
    kCapsNoPixelShader2 = 1u << 0,     // PS 1.1
    kCapsVertexShader11 = 1u << 1,     // VS 1.1 (hardware vertex processing falls back)
    kCapsNoHardwareTnL = 1u << 2,
    kCapsNoAnisotropy = 1u << 3,
    kCapsAnisotropy4 = 1u << 4,
    kCapsNoMipMaps = 1u << 5,
    kCapsPow2 = 1u << 6,
    kCapsSquareOnly = 1u << 7,
    kCapsTwoStages = 1u << 8,          // fewer than 3 blend stages
    kCapsFourStages = 1u << 9,         // fewer than 5 blend stages
    kCapsNoTssArgTemp = 1u << 10,
    kCapsNoPerStageConstant = 1u << 11,
    kCapsNoScissor = 1u << 12,
    kCapsNoColorCursor = 1u << 13,
    kCapsNoWindowed = 1u << 14,        // CheckDeviceType fails for windowed operation
    kCapsNoFullscreen32 = 1u << 15,    // CheckDeviceType fails for full-screen X8R8G8B8
    kCapsNoDepth24 = 1u << 16,         // no D24S8/D24X8/D24X4S4 (D16, D15S1 remain)
    kCapsNoStencil = 1u << 17,         // only D16 and D24X8
    kCapsOnlyGLDepth = 1u << 18,       // no D24X4S4 and D15S1, as on the real backend
    kCapsNoMultisample = 1u << 19,
};

class FakeD3D9 final : public win::backend::D3D9 {
public:
    static constexpr win::D3DCOLOR kMarkerColor = 0xFFFF00FFu;

    FakeD3D9();
    win::IDirect3D9* Create(win::UINT sdk_version) override;
    win::HRESULT AvailableVidMem(win::DWORD caps, win::DWORD* total, win::DWORD* free) override;

    // Back to the start state (a capable adapter, empty log, no faults).
    void Reset();

    // ---- adapter scripting
    void SetCapsProfile(unsigned profile) { profile_ = profile; }
    unsigned caps_profile() const { return profile_; }
    void SetMaxLights(win::DWORD n) { max_lights_ = n; }
    void SetDesktopMode(const win::D3DDISPLAYMODE& m) { desktop_ = m; }
    void SetModes(std::vector<win::D3DDISPLAYMODE> modes) { modes_ = std::move(modes); }
    void SetAdapterStrings(const std::string& description, const std::string& driver, win::LONGLONG version,
                           win::DWORD whql);
    void SetClientSize(win::UINT w, win::UINT h) { client_w_ = w; client_h_ = h; }
    void FailCheckDeviceFormat(win::D3DFORMAT f) { bad_formats_.insert(f); }
    void FailCreateDirect3D(bool fail) { fail_create_ = fail; }
    void SetVideoMemory(win::DWORD total, win::DWORD free, bool fail = false);

    // ---- faults, by call name (as in the log)
    void FailNext(const std::string& name, win::HRESULT hr, int times = 1);
    void FailAlways(const std::string& name, win::HRESULT hr);  // S_OK clears
    // What TestCooperativeLevel reports, one entry per call (then the last
    // reported state stays). DEVICELOST makes Present and Reset report it too.
    void ScriptCooperativeLevel(std::vector<win::HRESULT> states);

    // ---- inspection
    std::vector<D3DCall> calls() const;
    std::vector<std::string> call_names() const;
    void ClearCalls();
    int resets() const { return resets_; }
    // The CPU copy of a surface's pixels, whatever its pool.
    static std::vector<uint8_t> SurfaceBytes(win::IDirect3DSurface9* s, win::UINT* pitch = nullptr);

    // Used by the fake objects.
    win::HRESULT Record(const char* name, const std::string& args, const void* data = nullptr, size_t bytes = 0);
    void GetCaps(win::D3DCAPS9* caps) const;
    bool DepthFormatOk(win::D3DFORMAT f) const;
    const win::D3DDISPLAYMODE& desktop() const { return desktop_; }
    const std::vector<win::D3DDISPLAYMODE>& modes() const { return modes_; }
    const win::D3DADAPTER_IDENTIFIER9& identifier() const { return identifier_; }
    bool format_failed(win::D3DFORMAT f) const { return bad_formats_.count(f) != 0; }
    win::UINT client_w() const { return client_w_; }
    win::UINT client_h() const { return client_h_; }
    win::HRESULT NextCooperativeState();
    win::HRESULT cooperative_state() const { return coop_state_; }
    void DeviceWasReset() { coop_state_ = win::D3D_OK; ++resets_; }

private:
    mutable std::mutex lock_;
    std::vector<D3DCall> calls_;
    std::map<std::string, std::deque<win::HRESULT>> fail_next_;
    std::map<std::string, win::HRESULT> fail_always_;
    std::deque<win::HRESULT> coop_script_;
    win::HRESULT coop_state_ = win::D3D_OK;
    unsigned profile_ = 0;
    win::DWORD max_lights_ = 8;
    win::D3DDISPLAYMODE desktop_;
    std::vector<win::D3DDISPLAYMODE> modes_;
    win::D3DADAPTER_IDENTIFIER9 identifier_;
    std::set<win::DWORD> bad_formats_;
    win::UINT client_w_ = 1024, client_h_ = 576;
    bool fail_create_ = false;
    win::DWORD vid_total_ = 256u << 20, vid_free_ = 200u << 20;
    bool vid_fail_ = false;
    int resets_ = 0;
};

FakeD3D9& D3D9();

}  // namespace platform::fake
