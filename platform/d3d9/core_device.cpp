// The core device: argument checks, state storage, CPU-side operations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/core.h"
#include "platform/win32/debug.h"

namespace win::d3d9core {

namespace {

// Copies the bits of the float, not its value, because render states are stored as DWORDs:
// FloatBits(1.0f) is 0x3F800000, not 1. rsf() does the reverse when a state is read as a float.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// The braces zero all sixteen elements first, so only the diagonal has to be set. The constructor
// and ResetStates() fill the transform table with it.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Maps a render state to the dirty bits that SetRenderState() hands to Changed(). A state goes
// into one of the narrow groups only if nothing outside that group depends on it; a state not
// listed, such as D3DRS_LIGHTING, falls to the default and marks both the program and its
// uniforms.
uint32_t DirtyForRenderState(DWORD s) {
    switch (s) {
        case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
        case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
            return kDirtyBlend;
        case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_STENCILENABLE:
        case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS: case D3DRS_STENCILFUNC:
        case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
        case D3DRS_TWOSIDEDSTENCILMODE: case D3DRS_CCW_STENCILFAIL: case D3DRS_CCW_STENCILZFAIL:
        case D3DRS_CCW_STENCILPASS: case D3DRS_CCW_STENCILFUNC:
            return kDirtyDepthStencil;
        case D3DRS_CULLMODE: case D3DRS_FILLMODE: case D3DRS_SCISSORTESTENABLE: case D3DRS_COLORWRITEENABLE:
        case D3DRS_DEPTHBIAS: case D3DRS_SLOPESCALEDEPTHBIAS: case D3DRS_DITHERENABLE:
            return kDirtyRaster;
        // These states are plain numbers, so a new value needs new uniforms but no other program.
        // D3DRS_ALPHAREF is here for that reason, while D3DRS_ALPHAFUNC takes the default and
        // marks the program as well.
        case D3DRS_AMBIENT: case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
        case D3DRS_TEXTUREFACTOR: case D3DRS_ALPHAREF:
            return kDirtyUniforms;
        // Turning planes on or off marks the program as well as the planes. SetClipPlane(), which
        // only changes the coefficients of a plane, marks the planes alone.
        case D3DRS_CLIPPLANEENABLE:
            return kDirtyProgram | kDirtyClipPlanes;
        default:
            return kDirtyProgram | kDirtyUniforms;
    }
}

}  // namespace

// Takes a reference on the IDirect3D9 object, which the destructor gives back, and fills the
// states with their defaults. The 512 transforms cover the Direct3D 9 numbering, where the world
// matrices start at 256 and the last one is 511. The back buffer and depth surface are not made
// here: CreateImplicitSurfaces() does that.
CoreDevice::CoreDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                       const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps)
    : d3d_(d3d), adapter_(adapter), type_(type), focus_(focus), behavior_(behavior), params_(params),
      caps_(caps), link_(std::make_shared<DeviceLink>()), transforms_(512, Identity()) {
    if (d3d_) d3d_->AddRef();
    link_->device = this;
    ResetStates();
}

// Drops the bound objects first, then the device's own references to the implicit surfaces, and
// only then clears link_->device. That happens under link_->lock, the lock DrainDeadObjects()
// takes too. The link has shared ownership and can outlive the device, so it must not keep a stale
// pointer.
CoreDevice::~CoreDevice() {
    ReleaseBindings();
    if (back_buffer_) back_buffer_->Release();
    if (auto_depth_) auto_depth_->Release();
    back_buffer_ = auto_depth_ = nullptr;
    {
        std::lock_guard<std::mutex> g(link_->lock);
        link_->device = nullptr;
    }
    if (d3d_) d3d_->Release();
}

// Gives back one reference for each bound object and nulls the slot, so a second call, such as the
// destructor's after a Reset(), finds nothing left to release. The separate references in
// back_buffer_ and auto_depth_ are not touched.
void CoreDevice::ReleaseBindings() {
    for (auto& t : textures_) {
        if (t) t->AsBase()->Release();
        t = nullptr;
    }
    for (auto& rt : render_targets_) {
        if (rt) rt->Release();
        rt = nullptr;
    }
    if (depth_stencil_) depth_stencil_->Release();
    depth_stencil_ = nullptr;
    for (auto& s : streams_) {
        if (s.buffer) s.buffer->Release();
        s = StreamSource{};
    }
    if (indices_) indices_->Release();
    indices_ = nullptr;
    if (decl_) decl_->Release();
    decl_ = nullptr;
    if (pixel_shader_) pixel_shader_->Release();
    pixel_shader_ = nullptr;
    Changed(kDirtyAll, kStateAll);
}

// Builds the back buffer and the optional depth surface from params_, which must already hold the
// final values, and binds them. It can be called again: the old surfaces and all old target
// bindings are released along the way.
HRESULT CoreDevice::CreateImplicitSurfaces() {
    if (back_buffer_) back_buffer_->Release();
    if (auto_depth_) auto_depth_->Release();
    back_buffer_ = auto_depth_ = nullptr;
    D3DSURFACE_DESC d;
    d.Format = params_.BackBufferFormat;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = D3DUSAGE_RENDERTARGET;
    d.Pool = D3DPOOL_DEFAULT;
    d.MultiSampleType = params_.MultiSampleType;
    d.MultiSampleQuality = params_.MultiSampleQuality;
    d.Width = params_.BackBufferWidth;
    d.Height = params_.BackBufferHeight;
    back_buffer_ = new Surface(link_, d, (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, true);
    OnSurfaceCreated(back_buffer_);
    // The description is reused with only format and usage changed, so the depth surface gets the
    // same size and multisample settings as the back buffer and the two can be bound together.
    if (params_.EnableAutoDepthStencil) {
        d.Format = params_.AutoDepthStencilFormat;
        d.Usage = D3DUSAGE_DEPTHSTENCIL;
        auto_depth_ = new Surface(link_, d, false, true);
        auto_depth_->discard = (params_.Flags & D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) != 0;
        OnSurfaceCreated(auto_depth_);
    }
    for (auto& rt : render_targets_) {
        if (rt) rt->Release();
        rt = nullptr;
    }
    // The back buffer is held twice, once by back_buffer_ and once by the binding, and each holder
    // needs its own reference. Without the AddRef, a later SetRenderTarget() would release the one
    // that back_buffer_ relies on. The depth surface below follows the same rule.
    render_targets_[0] = back_buffer_;
    back_buffer_->AddRef();
    if (depth_stencil_) depth_stencil_->Release();
    depth_stencil_ = auto_depth_;
    if (depth_stencil_) depth_stencil_->AddRef();
    // The viewport and scissor cover the whole new back buffer: 640 by 480 gives {0, 0, 640, 480,
    // 0, 1} and the rectangle 0, 0, 640, 480. Values from an older, larger target would otherwise
    // stay in force.
    viewport_ = D3DVIEWPORT9{0, 0, d.Width, d.Height, 0.0f, 1.0f};
    scissor_ = RECT{0, 0, LONG(d.Width), LONG(d.Height)};
    // Depth testing starts on only if a depth surface was made with the device. This is the same
    // rule as in ResetStates(), so the state agrees with the surface just bound even when the two
    // are called apart.
    rs_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    Changed(kDirtyAll, kStateAll);
    return D3D_OK;
}

// Puts the stored state back to the Direct3D 9 defaults. Bound textures, targets, streams, the
// declaration and the pixel shader are left alone, so Reset() calls ReleaseBindings() before it.
// It reads params_ for the depth default.
void CoreDevice::ResetStates() {
    // Every state not named below stays 0, which also means FALSE: alpha blending, fog, the alpha
    // test, the stencil test and the scissor test all start switched off.
    rs_.fill(0);
    rs_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs_[D3DRS_ZWRITEENABLE] = TRUE;
    rs_[D3DRS_LASTPIXEL] = TRUE;
    rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // States with a float meaning must be stored as bit patterns, since an application reads and
    // writes them as DWORDs. Storing a plain 1 here would be read by rsf() as a tiny number close
    // to zero.
    rs_[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs_[D3DRS_FOGEND] = FloatBits(1.0f);
    rs_[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs_[D3DRS_STENCILFAIL] = rs_[D3DRS_STENCILZFAIL] = rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_STENCILMASK] = rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs_[D3DRS_CLIPPING] = TRUE;
    rs_[D3DRS_LIGHTING] = TRUE;
    rs_[D3DRS_COLORVERTEX] = TRUE;
    rs_[D3DRS_LOCALVIEWER] = TRUE;
    rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs_[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs_[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs_[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs_[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs_[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs_[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs_[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    // The low four bits stand for red, green, blue and alpha, so 0xF lets all channels be written.
    rs_[D3DRS_COLORWRITEENABLE] = rs_[D3DRS_COLORWRITEENABLE1] = rs_[D3DRS_COLORWRITEENABLE2] =
        rs_[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs_[D3DRS_BLENDOP] = rs_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    rs_[D3DRS_CCW_STENCILFAIL] = rs_[D3DRS_CCW_STENCILZFAIL] = rs_[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs_[D3DRS_TWEENFACTOR] = FloatBits(0.0f);
    for (DWORD s = 0; s < 8; ++s) {
        std::fill(std::begin(tss_[s]), std::end(tss_[s]), 0);
        // Only stage 0 does anything by default: it multiplies the texture with the current
        // colour. D3DTOP_DISABLE in stage 1 ends the chain there, so later stages take no part
        // until they are set.
        tss_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        tss_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        tss_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        tss_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        tss_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        tss_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s, so stage 3 uses set 3 until the application
        // redirects it.
        tss_[s][D3DTSS_TEXCOORDINDEX] = s;
        tss_[s][D3DTSS_COLORARG0] = tss_[s][D3DTSS_ALPHAARG0] = tss_[s][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // There are sixteen samplers but only eight texture stages. The bounds in SetSamplerState()
    // and SetTexture() follow the first number, those in SetTextureStageState() the second.
    for (DWORD s = 0; s < 16; ++s) {
        std::fill(std::begin(ss_[s]), std::end(ss_[s]), 0);
        ss_[s][D3DSAMP_ADDRESSU] = ss_[s][D3DSAMP_ADDRESSV] = ss_[s][D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss_[s][D3DSAMP_MAGFILTER] = ss_[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss_[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss_[s][D3DSAMP_MAXANISOTROPY] = 1;
    }
    std::fill(transforms_.begin(), transforms_.end(), Identity());
    material_ = D3DMATERIAL9{};
    lights_.clear();
    // The serial stands for the contents of lights_. CaptureState() and SwapState() compare
    // serials, not maps, so each change to the map has to raise it, or a snapshot would share an
    // outdated copy.
    ++lights_serial_;
    std::memset(clip_planes_, 0, sizeof clip_planes_);
    fvf_ = 0;
    // With no valid FVF and no declaration, current_layout() returns null and the draw calls are
    // refused until the application sets a vertex format again.
    fvf_valid_ = false;
    ++layout_serial_;
    effect_program_ = 0;
    effect_uniforms_.clear();
    Changed(kDirtyAll, kStateAll);
}

namespace {
// Takes a reference on a pointer that may be null, so CaptureState() can copy empty bindings
// without testing each one.
template <class T>
void AddRefIf(T* p) {
    if (p) p->AddRef();
}
// The counterpart for ~StateCore(), where empty bindings are as common as set ones.
template <class T>
void ReleaseIf(T* p) {
    if (p) p->Release();
}
}  // namespace

// Gives back the references the core holds at its end. After SwapState() these are the objects
// that had been bound to the device, because the swap trades pointers without touching their
// counts. Since snapshots can share a core, this runs when the last of them is gone.
CoreDevice::StateCore::~StateCore() {
    for (TextureBase* t : textures)
        if (t) t->AsBase()->Release();
    for (Surface* rt : render_targets) ReleaseIf(rt);
    ReleaseIf(depth_stencil);
    ReleaseIf(decl);
    for (const StreamSource& st : streams) ReleaseIf(st.buffer);
    ReleaseIf(indices);
    ReleaseIf(pixel_shader);
}

// Takes a snapshot in two parts. The transforms are copied each time; everything else sits in a
// StateCore that successive snapshots share as long as nothing but transforms has changed. A run
// of draws that differ only in their matrices therefore costs one full copy and several small
// ones.
std::shared_ptr<CoreDevice::StateSnapshot> CoreDevice::CaptureState() const {
    auto s = std::make_shared<StateSnapshot>();
    // Only the transforms listed in kReadTransforms are kept, in the order of that list.
    // SwapState() walks the same list, so slot i means the same matrix on both sides.
    for (size_t i = 0; i < std::size(kReadTransforms); ++i) s->transforms[i] = transforms_[kReadTransforms[i]];
    // After nothing but SetTransform() calls the masked value is 0 and the last core is tried
    // again. lock() gives null if every snapshot that owned it is gone, and then a full copy is
    // made below.
    if ((changed_since_capture_ & ~kStateTransforms) == 0) s->core = captured_core_.lock();
    // Cleared on both paths: either the old core still describes the state, or the one built below
    // will. From here on the flags collect changes relative to this snapshot.
    changed_since_capture_ = 0;
    if (s->core) return s;
    auto core = std::make_shared<StateCore>();
    StateCore& c = *core;
    c.rs = rs_;
    std::memcpy(c.tss, tss_, sizeof tss_);
    std::memcpy(c.ss, ss_, sizeof ss_);
    c.viewport = viewport_;
    c.scissor = scissor_;
    c.material = material_;
    // The lights are copied only when they changed.
    if (!captured_lights_ || captured_lights_serial_ != lights_serial_) {
        captured_lights_ = std::make_shared<const std::map<DWORD, LightSlot>>(lights_);
        captured_lights_serial_ = lights_serial_;
    }
    // The map behind this pointer is const and can belong to several cores. SetLight() and
    // LightEnable() edit lights_ and never this copy, so an older snapshot keeps the lights it was
    // taken with.
    c.lights = captured_lights_;
    std::memcpy(c.clip_planes, clip_planes_, sizeof clip_planes_);
    // Each copied pointer gets a reference of its own, which ~StateCore() gives back. The snapshot
    // thereby keeps a texture alive even when the application unbinds and releases it before the
    // snapshot is used.
    for (int i = 0; i < 16; ++i)
        if ((c.textures[i] = textures_[i])) textures_[i]->AsBase()->AddRef();
    for (int i = 0; i < 4; ++i) AddRefIf(c.render_targets[i] = render_targets_[i]);
    AddRefIf(c.depth_stencil = depth_stencil_);
    c.fvf = fvf_;
    c.fvf_layout = fvf_layout_;
    c.fvf_valid = fvf_valid_;
    AddRefIf(c.decl = decl_);
    for (int i = 0; i < 8; ++i) {
        // The whole entry is copied first, with offset and stride; the reference is then taken
        // through the copy, which is the pointer the core will release.
        c.streams[i] = streams_[i];
        AddRefIf(c.streams[i].buffer);
    }
    AddRefIf(c.indices = indices_);
    AddRefIf(c.pixel_shader = pixel_shader_);
    std::memcpy(c.ps_constants, ps_constants_, sizeof ps_constants_);
    c.effect_program = effect_program_;
    c.effect_uniforms = effect_uniforms_;
    // The device remembers the core without owning it, which is why it is fetched with lock()
    // above. An owning pointer would keep every bound object of the last capture alive for as long
    // as the device exists.
    captured_core_ = core;
    s->core = std::move(core);
    return s;
}

// Exchanges the device's state with a snapshot, so a second call with the same snapshot undoes the
// first. References move along with the pointers, so no counts change. The core is written to: any
// other snapshot sharing it would change too, so the caller needs one with a core of its own.
void CoreDevice::SwapState(StateSnapshot& s) {
    using std::swap;
    for (size_t i = 0; i < std::size(kReadTransforms); ++i) swap(s.transforms[i], transforms_[kReadTransforms[i]]);
    StateCore& c = *s.core;
    swap(c.rs, rs_);
    swap(c.tss, tss_);
    swap(c.ss, ss_);
    swap(c.viewport, viewport_);
    swap(c.scissor, scissor_);
    swap(c.material, material_);
    // Lights the snapshot took from these very lights (its copy is the last
    // one taken, and they have not changed since) stay as they are on both
    // sides; otherwise the two swap, and the device's copy becomes the one
    // the next capture or swap shares.
    if (!(c.lights && c.lights == captured_lights_ && captured_lights_serial_ == lights_serial_)) {
        // Their map is taken out first, because the next line overwrites c.lights with the
        // device's. The device then gets a copy, not the map itself, since lights_ must stay
        // editable while the shared map is const. A missing map counts as no lights.
        std::shared_ptr<const std::map<DWORD, LightSlot>> theirs = std::move(c.lights);
        c.lights = std::make_shared<const std::map<DWORD, LightSlot>>(std::move(lights_));
        lights_ = theirs ? *theirs : std::map<DWORD, LightSlot>{};
        ++lights_serial_;
        // lights_ now equals this map, so it is recorded as the latest copy, with the serial just
        // raised. The next CaptureState() can then share it and need not copy the lights again.
        captured_lights_ = std::move(theirs);
        captured_lights_serial_ = lights_serial_;
    }
    swap(c.clip_planes, clip_planes_);
    swap(c.textures, textures_);
    swap(c.render_targets, render_targets_);
    swap(c.depth_stencil, depth_stencil_);
    swap(c.fvf, fvf_);
    swap(c.fvf_layout, fvf_layout_);
    swap(c.fvf_valid, fvf_valid_);
    swap(c.decl, decl_);
    swap(c.streams, streams_);
    swap(c.indices, indices_);
    swap(c.pixel_shader, pixel_shader_);
    swap(c.ps_constants, ps_constants_);
    swap(c.effect_program, effect_program_);
    swap(c.effect_uniforms, effect_uniforms_);
    // Any part may differ after the exchange and nothing is compared, so everything is marked as
    // changed.
    Changed(kDirtyAll, kStateAll);
}

// Reads a state's stored bits as a float, the reverse of FloatBits(): 0x3F800000 comes back as
// 1.0. The index is not checked, so it has to be below kD3DRenderStateCount.
float CoreDevice::rsf(DWORD state) const {
    float f;
    std::memcpy(&f, &rs_[state], 4);
    return f;
}

// ---- tracing

HRESULT CoreDevice::Trace(const char*, const std::string&, const void*, size_t) { return D3D_OK; }

// Formats a call's arguments and passes them to Trace(). Text longer than the 512-byte buffer is
// cut off, not overrun. A failing result is meant to become the result of the API call itself,
// which D3D_ENTER sees to.
HRESULT CoreDevice::Enter(const char* name, const char* fmt, ...) {
    if (!tracing_) return D3D_OK;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return Trace(name, buf);
}

// Refuses a call made outside the device's thread and logs its name. The methods that use it call
// it before they change anything, so a refused call leaves the device as it was.
HRESULT CoreDevice::CheckThread(const char* name) {
    if (OnDeviceThread()) return D3D_OK;
    log_printf("%s: %s (called outside the drawing thread)", name, ResultName(D3DERR_INVALIDCALL));
    return D3DERR_INVALIDCALL;
}

// Tests tracing_ before the arguments are evaluated, so an untraced call costs one branch. It
// returns from the surrounding method on failure and therefore fits only methods that return an
// HRESULT. The do-while makes it a single statement, so it also works in an unbraced if.
#define D3D_ENTER(name, ...)                                   \
    do {                                                       \
        if (tracing_) {                                        \
            HRESULT hr_ = Enter(name, __VA_ARGS__);            \
            if (FAILED(hr_)) return hr_;                       \
        }                                                      \
    } while (0)

// ---- IUnknown

// ---- device-wide

HRESULT CoreDevice::TestCooperativeLevel() {
    D3D_ENTER("TestCooperativeLevel", "%s", "");
    return DoTestCooperativeLevel();
}

UINT CoreDevice::GetAvailableTextureMem() {
    // D3D_ENTER cannot be used here: the method returns a byte count, and a failure code would be
    // taken for a huge amount of memory. The result of the trace is dropped instead.
    if (tracing_) Enter("GetAvailableTextureMem", "%s", "");
    return DoAvailableTextureMem();
}

// Does nothing beyond recording the call and reports success.
HRESULT CoreDevice::EvictManagedResources() {
    D3D_ENTER("EvictManagedResources", "%s", "");
    return D3D_OK;
}

HRESULT CoreDevice::GetDirect3D(IDirect3D9** d3d) {
    D3D_ENTER("GetDirect3D", "%s", "");
    if (!d3d || !d3d_) return D3DERR_INVALIDCALL;
    *d3d = d3d_;
    // By the COM rule a returned interface carries a reference, which the caller has to release.
    // The getters for surfaces, textures, buffers and shaders below do the same.
    d3d_->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::GetDeviceCaps(D3DCAPS9* caps) {
    D3D_ENTER("GetDeviceCaps", "%s", "");
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

// In windowed mode the answer is the adapter's own mode. In full screen the size and format come
// from the presentation parameters, so an 800 by 600 device reports 800 by 600 whatever the
// adapter says. Only swap chain 0 exists.
HRESULT CoreDevice::GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode) {
    D3D_ENTER("GetDisplayMode", "%u", swap_chain);
    if (!mode || swap_chain != 0 || !d3d_) return D3DERR_INVALIDCALL;
    HRESULT hr = d3d_->GetAdapterDisplayMode(adapter_, mode);
    if (SUCCEEDED(hr) && !params_.Windowed) {
        mode->Width = params_.BackBufferWidth;
        mode->Height = params_.BackBufferHeight;
        mode->Format = params_.BackBufferFormat;
        // A rate of 0 in the parameters means that none was asked for; the adapter's rate, already
        // in the structure, is then kept.
        if (params_.FullScreen_RefreshRateInHz) mode->RefreshRate = params_.FullScreen_RefreshRateInHz;
    }
    return hr;
}

// Copies the picture into cursor_.argb, so later changes to the surface, or its release, do not
// affect the cursor until this is called again.
HRESULT CoreDevice::SetCursorProperties(UINT x_hot, UINT y_hot, IDirect3DSurface9* bitmap) {
    D3D_ENTER("SetCursorProperties", "%u, %u, %p", x_hot, y_hot, static_cast<void*>(bitmap));
    if (!bitmap) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(bitmap);
    const D3DSURFACE_DESC& d = s->desc();
    // The hot spot must lie inside the picture: with 32 by 32 pixels, 0 to 31 are accepted and 32
    // is refused. The same comparison also refuses an empty surface, as no hot spot is below a
    // width of 0.
    if (d.Format != D3DFMT_A8R8G8B8 || x_hot >= d.Width || y_hot >= d.Height || d.Width > 256 || d.Height > 256)
        return D3DERR_INVALIDCALL;
    // Work the backend still holds back may be about to draw into this surface, so it is finished
    // before the pixels are read. Only after that does gpu_newer tell whether the CPU copy must be
    // refreshed.
    FinishHeldOperations();
    Level& l = s->level();
    if (l.gpu_newer && FAILED(SyncToCpu(l, s))) return D3DERR_INVALIDCALL;
    cursor_.argb.resize(size_t(d.Width) * d.Height);
    // Copied row by row because the surface's pitch can exceed width times 4, while cursor_.argb
    // is packed without gaps.
    for (UINT y = 0; y < d.Height; ++y)
        std::memcpy(&cursor_.argb[size_t(y) * d.Width], l.data() + size_t(y) * l.layout.pitch, d.Width * 4);
    cursor_.width = d.Width;
    cursor_.height = d.Height;
    cursor_.hot_x = x_hot;
    cursor_.hot_y = y_hot;
    cursor_.has_image = true;
    cursor_.changed = true;
    DoCursorChanged();
    return D3D_OK;
}

// Moves the cursor without setting cursor_.changed, which SetCursorProperties() and ShowCursor()
// do set; a move needs no new picture. The flags are only traced.
void CoreDevice::SetCursorPosition(int x, int y, DWORD flags) {
    if (tracing_) Enter("SetCursorPosition", "%d, %d, %u", x, y, flags);
    cursor_.x = x;
    cursor_.y = y;
    DoCursorChanged();
}

// Returns the visibility from before the call, so a caller can hide the cursor and later restore
// what it found.
BOOL CoreDevice::ShowCursor(BOOL show) {
    if (tracing_) Enter("ShowCursor", "%d", show);
    BOOL was = cursor_.visible ? TRUE : FALSE;
    cursor_.visible = show != FALSE;
    cursor_.changed = true;
    DoCursorChanged();
    return was;
}

// Rebuilds the device for new presentation parameters. DoReset() runs first, and if it fails,
// params_, the bindings and the states are still the old ones. After it succeeds the order is
// fixed: release bindings, store the parameters, reset the states, make the new surfaces.
HRESULT CoreDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    D3D_ENTER("Reset", "%ux%u, %u, windowed %d, depth %d/%u, flags %u, interval 0x%X",
              params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0,
              params ? unsigned(params->BackBufferFormat) : 0, params ? params->Windowed : 0,
              params ? params->EnableAutoDepthStencil : 0, params ? unsigned(params->AutoDepthStencilFormat) : 0,
              params ? params->Flags : 0, params ? params->PresentationInterval : 0);
    if (!params) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckThread("IDirect3DDevice9::Reset"); FAILED(hr)) return hr;
    // Direct3D 9 does not allow a reset while the application still holds resources in the default
    // pool. It has to release them and call again.
    if (link_->default_pool.load() > 0) return D3DERR_INVALIDCALL;
    // Works on a copy, so a failed reset leaves the caller's structure unchanged. What DoReset()
    // leaves in the copy becomes params_ and is written back to the caller.
    D3DPRESENT_PARAMETERS p = *params;
    HRESULT hr = DoReset(p);
    if (FAILED(hr)) return hr;
    ReleaseBindings();
    // Must come before the next two calls: ResetStates() takes the depth default from params_, and
    // CreateImplicitSurfaces() takes size, formats and flags from it.
    params_ = p;
    *params = p;
    ResetStates();
    CreateImplicitSurfaces();
    // A scene left open does not survive the reset; if the flag stayed set, the next BeginScene()
    // would be refused.
    in_scene_ = false;
    return D3D_OK;
}

HRESULT CoreDevice::Present(const RECT* source, const RECT* dest, HWND override_window, const RGNDATA*) {
    D3D_ENTER("Present", "%p, %p, %p", static_cast<const void*>(source), static_cast<const void*>(dest),
              static_cast<void*>(override_window));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::Present"); FAILED(hr)) return hr;
    // The rehearsal has to be closed with EndRehearsal() first. The call is refused here, unlike
    // Clear(), StretchRect() and ColorFill(), which report success during a rehearsal and do
    // nothing.
    if (rehearsing_) return D3DERR_INVALIDCALL;
    return DoPresent(source, dest, override_window);
}

// There is one swap chain with one back buffer, so 0 is the only valid value for both numbers. The
// type is traced but has no other effect.
HRESULT CoreDevice::GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    D3D_ENTER("GetBackBuffer", "%u, %u, %u", swap_chain, index, unsigned(type));
    if (!surface || swap_chain != 0 || index != 0 || !back_buffer_) return D3DERR_INVALIDCALL;
    *surface = back_buffer_;
    back_buffer_->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::SetDialogBoxMode(BOOL enable) {
    D3D_ENTER("SetDialogBoxMode", "%d", enable);
    // Showing dialogs needs a back buffer that can be locked and is not multisampled. These
    // conditions apply only to switching the mode on; switching it off is accepted in any case.
    if (enable && (!(params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ||
                   params_.MultiSampleType != D3DMULTISAMPLE_NONE))
        return D3DERR_INVALIDCALL;
    dialog_box_mode_ = enable != FALSE;
    return D3D_OK;
}

// ---- creation

namespace {
bool ValidPool(D3DPOOL p) { return p == D3DPOOL_DEFAULT || p == D3DPOOL_MANAGED || p == D3DPOOL_SYSTEMMEM || p == D3DPOOL_SCRATCH; }
// Counts the mipmap levels down to 1 by 1. For 256 by 64 the sizes run 256x64, 128x32, 64x16,
// 32x8, 16x4, 8x2, 4x1, 2x1, 1x1, which is 9. The max keeps the shorter side at 1 while the longer
// one is still being halved.
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}
}  // namespace

// Checks in a fixed order: bad arguments give D3DERR_INVALIDCALL, a valid format that is not
// supported gives D3DERR_NOTAVAILABLE, and only then is memory allocated. The output pointer is
// nulled early, so a caller finds null after any later failure.
HRESULT CoreDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE*) {
    D3D_ENTER("CreateTexture", "%u, %u, %u, 0x%X, %u, %u", width, height, levels, usage, unsigned(format),
              unsigned(pool));
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Layout lay;
    // FormatLayout() serves as a test here, to see whether the format is known; its result is not
    // used afterwards. The size checks stand before it, so it is never asked about an empty
    // texture.
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
        !ValidPool(pool) || !FormatLayout(format, width, height, &lay) || IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // Render targets and depth surfaces must live in the default pool, and the next check keeps
    // dynamic textures out of the managed pool. Both are rules of Direct3D 9.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (!SupportsFormat(format, usage, D3DRTYPE_TEXTURE)) return D3DERR_NOTAVAILABLE;
    // The full chain is the upper limit: a request for 0 levels, or for more than exist, gives the
    // whole chain. For 256 by 64, asking for 0 or for 20 both yields 9.
    UINT full = FullChain(width, height);
    if (levels == 0 || levels > full) levels = levels == 0 ? full : full;
    // With automatic mipmaps the texture has just its top level here, whatever count was asked
    // for, so this must come after the count above is settled.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;
    // The nothrow form gives null, which becomes E_OUTOFMEMORY, where a plain new would throw out
    // of a COM method. The 1 is the number of faces; CreateCubeTexture() passes 6.
    auto* t = new (std::nothrow) Texture(link_, width, height, levels, 1, usage, format, pool);
    if (!t) return E_OUTOFMEMORY;
    if (pool == D3DPOOL_DEFAULT)
        for (UINT i = 0; i < levels; ++i) FillNewDefaultResource(t->level(0, i));
    OnTextureCreated(t);
    *texture = t;
    return D3D_OK;
}

HRESULT CoreDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE*) {
    D3D_ENTER("CreateCubeTexture", "%u, %u, 0x%X, %u, %u", edge, levels, usage, unsigned(format), unsigned(pool));
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Layout lay;
    if (edge == 0 || edge > caps_.MaxTextureWidth || !ValidPool(pool) || !FormatLayout(format, edge, edge, &lay) ||
        IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (!SupportsFormat(format, usage, D3DRTYPE_CUBETEXTURE)) return D3DERR_NOTAVAILABLE;
    UINT full = FullChain(edge, edge);
    // The faces are square, so one edge decides the chain: an edge of 64 gives 7 levels. A
    // default-pool cube of that size then has 6 times 7, or 42, levels to fill below.
    if (levels == 0 || levels > full) levels = full;
    auto* t = new (std::nothrow) CubeTexture(link_, edge, edge, levels, 6, usage, format, pool);
    if (!t) return E_OUTOFMEMORY;
    if (pool == D3DPOOL_DEFAULT)
        for (UINT f = 0; f < 6; ++f)
            for (UINT i = 0; i < levels; ++i) FillNewDefaultResource(t->level(f, i));
    OnTextureCreated(t);
    *texture = t;
    return D3D_OK;
}

HRESULT CoreDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*) {
    D3D_ENTER("CreateVertexBuffer", "%u, 0x%X, 0x%X, %u", length, usage, fvf, unsigned(pool));
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The limit is 256 MiB, or 268435456 bytes, and an empty buffer is refused too. Index buffers
    // have the same limits.
    if (length == 0 || length > (256u << 20) || !ValidPool(pool)) return D3DERR_INVALIDCALL;
    auto* b = new (std::nothrow) VertexBuffer(link_, length, usage, fvf, pool);
    if (!b) return E_OUTOFMEMORY;
    *buffer = b;
    return D3D_OK;
}

HRESULT CoreDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*) {
    D3D_ENTER("CreateIndexBuffer", "%u, 0x%X, %u, %u", length, usage, unsigned(format), unsigned(pool));
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only the two index formats get through, and DrawIndexedPrimitive() relies on it: it takes
    // any format other than D3DFMT_INDEX32 to have two bytes per index.
    if (length == 0 || length > (256u << 20) || !ValidPool(pool) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* b = new (std::nothrow) IndexBuffer(link_, length, usage, format, pool);
    if (!b) return E_OUTOFMEMORY;
    *buffer = b;
    return D3D_OK;
}

HRESULT CoreDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE*) {
    D3D_ENTER("CreateRenderTarget", "%u, %u, %u, %u, %u, %d", width, height, unsigned(format), unsigned(ms), quality,
              lockable);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Layout lay;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
        !FormatLayout(format, width, height, &lay) || IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (!SupportsFormat(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)) return D3DERR_NOTAVAILABLE;
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Usage = D3DUSAGE_RENDERTARGET;
    d.Pool = D3DPOOL_DEFAULT;
    d.MultiSampleType = ms;
    d.MultiSampleQuality = quality;
    d.Width = width;
    d.Height = height;
    // The last argument is true only for the back buffer and depth surface that
    // CreateImplicitSurfaces() makes for the device itself. Surfaces an application asks for pass
    // false.
    auto* s = new (std::nothrow) Surface(link_, d, lockable != FALSE, false);
    if (!s) return E_OUTOFMEMORY;
    FillNewDefaultResource(s->level());
    OnSurfaceCreated(s);
    *surface = s;
    return D3D_OK;
}

// The mirror image of CreateRenderTarget(): only depth formats are accepted here and only other
// formats there. The surface is not given a lockable flag and its contents are not passed to
// FillNewDefaultResource().
HRESULT CoreDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE*) {
    D3D_ENTER("CreateDepthStencilSurface", "%u, %u, %u, %u, %u, %d", width, height, unsigned(format), unsigned(ms),
              quality, discard);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
        !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (!SupportsFormat(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE)) return D3DERR_NOTAVAILABLE;
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Usage = D3DUSAGE_DEPTHSTENCIL;
    d.Pool = D3DPOOL_DEFAULT;
    d.MultiSampleType = ms;
    d.MultiSampleQuality = quality;
    d.Width = width;
    d.Height = height;
    auto* s = new (std::nothrow) Surface(link_, d, false, false);
    if (!s) return E_OUTOFMEMORY;
    // Remembers on the surface whether its contents may be dropped, as CreateImplicitSurfaces()
    // does from the presentation flags for the automatic depth surface.
    s->discard = discard != FALSE;
    OnSurfaceCreated(s);
    *surface = s;
    return D3D_OK;
}

HRESULT CoreDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE*) {
    D3D_ENTER("CreateOffscreenPlainSurface", "%u, %u, %u, %u", width, height, unsigned(format), unsigned(pool));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Layout lay;
    // The size limit is a fixed 16384, not the texture size in the caps, since such a surface is
    // no texture. The managed pool is a valid pool elsewhere but not for plain surfaces, so it is
    // excluded before ValidPool() is asked.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || pool == D3DPOOL_MANAGED ||
        !ValidPool(pool) || !FormatLayout(format, width, height, &lay) || IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    auto* s = new (std::nothrow) Surface(link_, d, true, false);
    if (!s) return E_OUTOFMEMORY;
    if (pool == D3DPOOL_DEFAULT) FillNewDefaultResource(s->level());
    OnSurfaceCreated(s);
    *surface = s;
    return D3D_OK;
}

// ---- copies between surfaces (CPU copies; the GL backend reads back first)

namespace {

// Colour conversion between the formats ColorFill and StretchRect handle.
bool PackColor(D3DFORMAT f, D3DCOLOR c, uint8_t* out) {
    // Turns a colour of the form 0xAARRGGBB into one pixel of the given format. The output needs
    // room for four bytes, of which smaller formats use fewer. False means the format is not
    // handled, and nothing has been written.
    unsigned a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (f) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: std::memcpy(out, &c, 4); return true;
        // The bytes go blue first, which is how this format lies in memory and also how the 32-bit
        // formats lie in memory on a little-endian machine.
        case D3DFMT_R8G8B8: out[0] = uint8_t(b); out[1] = uint8_t(g); out[2] = uint8_t(r); return true;
        // Each channel loses its low bits. For 0xFFFF8040, red 255 becomes 31, green 128 becomes
        // 32 and blue 64 becomes 8; shifted into place that is 0xFC08.
        case D3DFMT_R5G6B5: { uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); std::memcpy(out, &v, 2); return true; }
        // One bit is left for alpha, so values from 128 up count as opaque. The X format shares
        // the code and simply carries that bit along in its unused place.
        case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: { uint16_t v = uint16_t(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); std::memcpy(out, &v, 2); return true; }
        case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: { uint16_t v = uint16_t(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); std::memcpy(out, &v, 2); return true; }
        case D3DFMT_A8: out[0] = uint8_t(a); return true;
        // The weights 77, 150 and 29 add up to 256, so the shift by 8 brings the sum back to the
        // range 0 to 255, and white stays exactly 255.
        case D3DFMT_L8: out[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8); return true;
        case D3DFMT_A8L8: out[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8); out[1] = uint8_t(a); return true;
        default: return false;
    }
}

}  // namespace

// Copies a rectangle from system memory into a default-pool surface without scaling or converting.
// The copy goes to the CPU-side bytes; the raised generation counts at the end mark them as
// changed.
HRESULT CoreDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                  const POINT* dest_point) {
    D3D_ENTER("UpdateSurface", "%p, %p, %p, %p", static_cast<void*>(source), static_cast<const void*>(source_rect),
              static_cast<void*>(dest), static_cast<const void*>(dest_point));
    if (!source || !dest) return D3DERR_INVALIDCALL;
    // The copies of the contents are read and written here: what the
    // backend holds back is done first.
    FinishHeldOperations();
    auto* s = static_cast<Surface*>(source);
    auto* d = static_cast<Surface*>(dest);
    if (s->desc().Pool != D3DPOOL_SYSTEMMEM || d->desc().Pool != D3DPOOL_DEFAULT ||
        s->desc().Format != d->desc().Format)
        return D3DERR_INVALIDCALL;
    Level& sl = s->level();
    Level& dl = d->level();
    if (sl.locked || dl.locked) return D3DERR_INVALIDCALL;
    RECT r;
    if (!ClipRect(source_rect, sl.width, sl.height, &r)) return D3DERR_INVALIDCALL;
    LONG dx = dest_point ? dest_point->x : 0, dy = dest_point ? dest_point->y : 0;
    LONG w = r.right - r.left, h = r.bottom - r.top;
    // The copied rectangle must fit into the destination as a whole; it is not cut down at the
    // edges. A source of 64 by 64 at point 200, 0 is refused for a surface 256 wide, as 264
    // exceeds 256.
    if (dx < 0 || dy < 0 || dx + w > LONG(dl.width) || dy + h > LONG(dl.height)) return D3DERR_INVALIDCALL;
    UINT blk = sl.layout.block;
    // Compressed formats store 4 by 4 blocks, so both corners must sit on block borders. Joining
    // the four values with OR tests them at once: left 8 and x 6 give 14, whose low two bits are
    // not zero, so the call is refused.
    if (blk > 1 && ((r.left | r.top | dx | dy) & 3)) return D3DERR_INVALIDCALL;
    // If the GPU has newer contents and only a part is replaced, the rest of the CPU copy would be
    // out of date, so it is read back first. A copy that covers the whole surface overwrites
    // everything and skips that cost.
    if (dl.gpu_newer && (w != LONG(dl.width) || h != LONG(dl.height))) {
        HRESULT hr = SyncToCpu(dl, d);
        if (FAILED(hr)) return hr;
    }
    UINT unit = sl.layout.bytes_per_unit;
    // Counts in blocks, rounding up. For a compressed format with 8 bytes per block, a height of
    // 10 makes (10 + 3) / 4 = 3 rows, and a width of 16 makes 4 blocks or 32 bytes. Uncompressed
    // formats have a block of 1, so these are plain pixels.
    UINT rows = UINT((h + blk - 1) / blk), row_bytes = UINT((w + blk - 1) / blk) * unit;
    for (UINT y = 0; y < rows; ++y) {
        const uint8_t* from = sl.data() + size_t(r.top / blk + y) * sl.layout.pitch + size_t(r.left / blk) * unit;
        uint8_t* to = dl.data() + size_t(dy / blk + y) * dl.layout.pitch + size_t(dx / blk) * unit;
        std::memcpy(to, from, row_bytes);
    }
    // The CPU bytes are now the current ones. The level's count is raised, and that of the texture
    // it belongs to, if it has one, so a change can be noticed at either place.
    dl.gpu_newer = false;
    ++dl.cpu_gen;
    if (d->container()) ++d->container()->any_gen;
    return D3D_OK;
}

// Copies a system-memory texture over a default-pool one of the same format and number of faces,
// level by level. Nothing is read back from the GPU first, since each level is replaced in full.
HRESULT CoreDevice::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    D3D_ENTER("UpdateTexture", "%p, %p", static_cast<void*>(source), static_cast<void*>(dest));
    FinishHeldOperations();
    TextureBase* s = AsTexture(source);
    TextureBase* d = AsTexture(dest);
    // The source may have more levels than the destination, and the extra small ones are ignored:
    // 9 levels copied into a texture with 1 use only the top level. It may not have fewer, or some
    // levels would have no source.
    if (!s || !d || s->pool() != D3DPOOL_SYSTEMMEM || d->pool() != D3DPOOL_DEFAULT || s->format() != d->format() ||
        s->faces() != d->faces() || s->levels() < d->levels())
        return D3DERR_INVALIDCALL;
    for (UINT f = 0; f < d->faces(); ++f)
        for (UINT i = 0; i < d->levels(); ++i) {
            Level& sl = s->level(f, i);
            Level& dl = d->level(f, i);
            if (sl.width != dl.width || sl.height != dl.height) return D3DERR_INVALIDCALL;
            dl.bytes = sl.bytes;
            dl.gpu_newer = false;
            ++dl.cpu_gen;
        }
    ++d->any_gen;
    return D3D_OK;
}

HRESULT CoreDevice::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) {
    D3D_ENTER("GetRenderTargetData", "%p, %p", static_cast<void*>(render_target), static_cast<void*>(dest));
    if (!render_target || !dest) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckThread("IDirect3DDevice9::GetRenderTargetData"); FAILED(hr)) return hr;
    FinishHeldOperations();
    auto* s = static_cast<Surface*>(render_target);
    auto* d = static_cast<Surface*>(dest);
    // No conversion, scaling or multisample resolve takes place, so format and size have to match
    // exactly and the source must be single-sampled. The destination has to be in system memory.
    if (!(s->desc().Usage & D3DUSAGE_RENDERTARGET) || d->desc().Pool != D3DPOOL_SYSTEMMEM ||
        s->desc().Format != d->desc().Format || s->desc().Width != d->desc().Width ||
        s->desc().Height != d->desc().Height || s->desc().MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    Level& sl = s->level();
    Level& dl = d->level();
    if (dl.locked) return D3DERR_INVALIDCALL;
    // The target is normally drawn by the GPU, so its CPU copy is brought up to date before it is
    // copied. If a CPU operation wrote last, the bytes are already current and the read-back is
    // skipped.
    if (sl.gpu_newer) {
        HRESULT hr = SyncToCpu(sl, s);
        if (FAILED(hr)) return hr;
    }
    dl.bytes = sl.bytes;
    ++dl.cpu_gen;
    if (d->container()) ++d->container()->any_gen;
    return D3D_OK;
}

// Checks the arguments, then offers the copy to the backend, and falls back to a CPU loop that
// picks the nearest source pixel. The filter is passed to the backend only; the loop does not use
// it.
HRESULT CoreDevice::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) {
    D3D_ENTER("StretchRect", "%p, %p, %p, %p, %u", static_cast<void*>(source), static_cast<const void*>(source_rect),
              static_cast<void*>(dest), static_cast<const void*>(dest_rect), unsigned(filter));
    if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckThread("IDirect3DDevice9::StretchRect"); FAILED(hr)) return hr;
    auto* s = static_cast<Surface*>(source);
    auto* d = static_cast<Surface*>(dest);
    if (s->desc().Pool != D3DPOOL_DEFAULT || d->desc().Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (!(d->desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    D3DFORMAT sf = s->desc().Format, df = d->desc().Format;
    // Three pairings are accepted: equal formats, the two 32-bit formats with each other in either
    // direction, and a 32-bit source into one of two 16-bit formats.
    bool s32 = sf == D3DFMT_A8R8G8B8 || sf == D3DFMT_X8R8G8B8, d32 = df == D3DFMT_A8R8G8B8 || df == D3DFMT_X8R8G8B8;
    // A 32-bit render target also converts into a 16-bit one without alpha.
    bool d16 = df == D3DFMT_R5G6B5 || df == D3DFMT_X1R5G5B5;
    bool convert = sf != df && s32 && d16;
    if (sf != df && !(s32 && d32) && !convert) return D3DERR_INVALIDCALL;
    Level& sl = s->level();
    Level& dl = d->level();
    RECT sr, dr;
    if (!ClipRect(source_rect, sl.width, sl.height, &sr) || !ClipRect(dest_rect, dl.width, dl.height, &dr))
        return D3DERR_INVALIDCALL;
    // Placed after the checks so that a bad call fails during a rehearsal just as it does outside
    // one.
    if (rehearsing_) return D3D_OK;  // nothing is copied
    // E_NOTIMPL means that the backend leaves the copy to the code below. Any other result, a
    // failure included, is final.
    if (HRESULT hr = DoStretchRect(s, sr, d, dr, filter); hr != E_NOTIMPL) return hr;
    // Operations held back may still write to either surface, so they are finished before
    // gpu_newer is consulted. Both copies are then brought up to date: the source because it is
    // read, the destination because pixels outside the rectangle must survive.
    FinishHeldOperations();
    if (sl.gpu_newer && FAILED(SyncToCpu(sl, s))) return D3DERR_INVALIDCALL;
    if (dl.gpu_newer && FAILED(SyncToCpu(dl, d))) return D3DERR_INVALIDCALL;
    UINT unit = sl.layout.bytes_per_unit;
    if (sl.layout.block != 1) return D3DERR_INVALIDCALL;
    LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    for (LONG y = 0; y < dh; ++y) {
        LONG sy = sr.top + LONG((int64_t(y) * sh + sh / 2 / std::max<LONG>(dh, 1)) / dh);
        sy = std::min(sy, sr.bottom - 1);
        for (LONG x = 0; x < dw; ++x) {
            // Picks the nearest column to the left: stretching 4 pixels to 8, x = 5 reads 5 * 4 /
            // 8 = 2. The product is formed in 64 bits so that large sizes do not overflow, and the
            // min keeps the result inside the source rectangle.
            LONG sx = std::min(sr.left + LONG(int64_t(x) * sw / dw), sr.right - 1);
            uint8_t* to = dl.data() + size_t(dr.top + y) * dl.layout.pitch + size_t(dr.left + x) * dl.layout.bytes_per_unit;
            const uint8_t* from = sl.data() + size_t(sy) * sl.layout.pitch + size_t(sx) * unit;
            if (convert) {
                // Reading four bytes is right here because convert implies a 32-bit source. The
                // alpha is forced to full, so the top bit of an X1R5G5B5 pixel does not depend on
                // what the source held there.
                uint32_t c;
                std::memcpy(&c, from, 4);
                PackColor(df, c | 0xFF000000u, to);
            } else {
                // Outside the conversion both formats have the same pixel size, so the bytes go
                // over unchanged. Between the 32-bit formats this carries the fourth byte along as
                // it is.
                std::memcpy(to, from, unit);
            }
        }
    }
    ++dl.cpu_gen;
    if (d->container()) ++d->container()->any_gen;
    return D3D_OK;
}

HRESULT CoreDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    D3D_ENTER("ColorFill", "%p, %p, 0x%08X", static_cast<void*>(surface), static_cast<const void*>(rect), color);
    if (!surface) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckThread("IDirect3DDevice9::ColorFill"); FAILED(hr)) return hr;
    auto* s = static_cast<Surface*>(surface);
    if (s->desc().Pool != D3DPOOL_DEFAULT || IsDepthFormat(s->desc().Format)) return D3DERR_INVALIDCALL;
    Level& l = s->level();
    if (l.locked) return D3DERR_INVALIDCALL;
    RECT r;
    if (!ClipRect(rect, l.width, l.height, &r)) return D3DERR_INVALIDCALL;
    uint8_t px[4];
    // Packing comes before the rehearsal test and the backend call, so a format that PackColor()
    // does not know is refused on every path. The packed pixel itself is used only by the CPU loop
    // below.
    if (!PackColor(s->desc().Format, color, px)) return D3DERR_INVALIDCALL;
    if (rehearsing_) return D3D_OK;  // nothing is filled
    if (HRESULT hr = DoColorFill(s, r, color); hr != E_NOTIMPL) return hr;
    FinishHeldOperations();
    // A fill of the whole surface replaces every pixel, so the GPU's newer contents need not be
    // read back. For a part, the pixels outside the rectangle would be stale without SyncToCpu().
    bool whole = r.left == 0 && r.top == 0 && r.right == LONG(l.width) && r.bottom == LONG(l.height);
    if (l.gpu_newer && !whole && FAILED(SyncToCpu(l, s))) return D3DERR_INVALIDCALL;
    UINT unit = l.layout.bytes_per_unit;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            std::memcpy(l.data() + size_t(y) * l.layout.pitch + size_t(x) * unit, px, unit);
    // The CPU copy is complete now, either filled whole or refreshed before the partial fill, so
    // it replaces the GPU's contents as the current one.
    l.gpu_newer = false;
    ++l.cpu_gen;
    if (s->container()) ++s->container()->any_gen;
    return D3D_OK;
}

// ---- targets

HRESULT CoreDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    D3D_ENTER("SetRenderTarget", "%u, %p", index, static_cast<void*>(surface));
    // Slot 0 can be changed but not emptied through this method, because a device needs a colour
    // target. The code below relies on it and uses s without another test once index is known to
    // be 0.
    if (index >= 4 || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetRenderTarget"); FAILED(hr)) return hr;
    auto* s = static_cast<Surface*>(surface);
    if (s && !(s->desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    if (index > 0) return s ? D3DERR_INVALIDCALL : D3D_OK;  // one render target
    // The new surface gets its reference before the old one is released. When both are the same
    // surface and the binding holds the last reference, the other order would destroy it in
    // between.
    if (s) s->AddRef();
    if (render_targets_[index]) render_targets_[index]->Release();
    render_targets_[index] = s;
    // Binding a target resets viewport and scissor to its full size, as Direct3D 9 does. An
    // application that wants a smaller viewport must set it after the target, not before.
    viewport_ = D3DVIEWPORT9{0, 0, s->desc().Width, s->desc().Height, 0.0f, 1.0f};
    scissor_ = RECT{0, 0, LONG(s->desc().Width), LONG(s->desc().Height)};
    Changed(kDirtyTargets | kDirtyViewport | kDirtyScissor, kStateBindings | kStateValues);
    return D3D_OK;
}

// An empty slot gives D3DERR_NOTFOUND with the output set to null, which tells it apart from a bad
// slot number, where the output is not written.
HRESULT CoreDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    D3D_ENTER("GetRenderTarget", "%u", index);
    if (!surface || index >= 4) return D3DERR_INVALIDCALL;
    *surface = render_targets_[index];
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

// Null is accepted and means drawing without depth. Clear() then refuses calls that ask for depth
// or stencil. Unlike SetRenderTarget(), this leaves viewport and scissor alone.
HRESULT CoreDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    D3D_ENTER("SetDepthStencilSurface", "%p", static_cast<void*>(surface));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetDepthStencilSurface"); FAILED(hr)) return hr;
    auto* s = static_cast<Surface*>(surface);
    if (s && !(s->desc().Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    if (s) s->AddRef();
    if (depth_stencil_) depth_stencil_->Release();
    depth_stencil_ = s;
    Changed(kDirtyTargets, kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    D3D_ENTER("GetDepthStencilSurface", "%s", "");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = depth_stencil_;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene() without EndScene() is refused, and so is an EndScene()
// without a scene. The four draw methods require an open scene, while Clear() and the surface
// copies do not ask for one.
HRESULT CoreDevice::BeginScene() {
    D3D_ENTER("BeginScene", "%s", "");
    if (HRESULT hr = CheckThread("IDirect3DDevice9::BeginScene"); FAILED(hr)) return hr;
    if (in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = true;
    return D3D_OK;
}

HRESULT CoreDevice::EndScene() {
    D3D_ENTER("EndScene", "%s", "");
    if (HRESULT hr = CheckThread("IDirect3DDevice9::EndScene"); FAILED(hr)) return hr;
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    DoEndScene();
    return D3D_OK;
}

HRESULT CoreDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (tracing_) {
        // The rectangles go into the record, as the vertices of user-pointer draws do.
        char args[128];
        std::snprintf(args, sizeof args, "%u, %p, 0x%X, 0x%08X, %g, %u", count, static_cast<const void*>(rects),
                      flags, color, double(z), stencil);
        HRESULT hr = Trace("Clear", args, rects, rects ? size_t(count) * sizeof(D3DRECT) : 0);
        if (FAILED(hr)) return hr;
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::Clear"); FAILED(hr)) return hr;
    // A count without rectangles and a call with none of the three clear flags are both refused.
    // Rectangles with a count of 0 are accepted, and DoClear() then takes the whole viewport.
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    // Depth or stencil can be cleared only if a depth surface is bound. The next line may use
    // depth_stencil_ without a test because this one has already ruled out null.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !HasStencil(depth_stencil_->desc().Format)) return D3DERR_INVALIDCALL;
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well. It applies even when depth is not being cleared.
    if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    if (rehearsing_) return D3D_OK;  // nothing is cleared
    return DoClear(count, rects, flags, color, z, stencil);
}

// The CPU version: it fills the colour of target 0 and leaves depth and stencil alone. With no
// colour flag, no target or a format PackColor() cannot write, it reports success without touching
// anything.
HRESULT CoreDevice::DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) {
    if (!(flags & D3DCLEAR_TARGET) || !render_targets_[0]) return D3D_OK;
    Surface* s = render_targets_[0];
    Level& l = s->level();
    uint8_t px[4];
    if (!PackColor(s->desc().Format, color, px)) return D3D_OK;
    LONG vx0 = LONG(viewport_.X), vy0 = LONG(viewport_.Y);
    // Cuts the viewport at the edge of the surface, so the loops below cannot write past the
    // pixels even if the stored viewport is larger.
    LONG vx1 = std::min<LONG>(vx0 + LONG(viewport_.Width), LONG(l.width));
    LONG vy1 = std::min<LONG>(vy0 + LONG(viewport_.Height), LONG(l.height));
    D3DRECT whole{vx0, vy0, vx1, vy1};
    // Without rectangles the whole viewport is cleared, treated as a single rectangle so that the
    // loop needs no second form.
    if (!count) {
        count = 1;
        rects = &whole;
    }
    UINT unit = l.layout.bytes_per_unit;
    for (DWORD i = 0; i < count; ++i) {
        // A clear never reaches outside the viewport. With a viewport of 0 to 100, a rectangle
        // from 80 to 120 fills 80 to 100. One that lies wholly outside ends with its start beyond
        // its end, and the loops run zero times.
        LONG x0 = std::max(rects[i].x1, vx0), y0 = std::max(rects[i].y1, vy0);
        LONG x1 = std::min(rects[i].x2, vx1), y1 = std::min(rects[i].y2, vy1);
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x)
                std::memcpy(l.data() + size_t(y) * l.layout.pitch + size_t(x) * unit, px, unit);
    }
    ++l.cpu_gen;
    if (s->container()) ++s->container()->any_gen;
    return D3D_OK;
}

// Accepts a checked draw and draws nothing. The draw methods have done their argument checks by
// the time this is reached.
HRESULT CoreDevice::DoDraw(const DrawCall&) { return D3D_OK; }

// Starts a stretch in which draws go to DoRehearseDraw(), clears and fills report success without
// effect, and Present() is refused. State changes still go into the device as usual;
// EndRehearsal() puts the earlier state back. Rehearsals cannot be nested.
HRESULT CoreDevice::BeginRehearsal() {
    D3D_ENTER("BeginRehearsal", "%s", "");
    if (HRESULT hr = CheckThread("D3DBeginRehearsal"); FAILED(hr)) return hr;
    if (rehearsing_) return D3DERR_INVALIDCALL;
    // What the frame holds back is done first: the rehearsal's draws come
    // after it and are no part of it.
    FinishHeldOperations();
    DoBeginRehearsal();
    // The state comes back whole at the end, whatever the rehearsal set: a
    // snapshot of its own (no other shares its core), exchanged once.
    Changed(0, kStateAll);
    // The kStateAll passed just above keeps CaptureState() from reusing an earlier core. That
    // matters because SwapState() will write the rehearsal's state into this one, and a shared
    // core would change for its other owners too.
    rehearsal_state_ = CaptureState();
    rehearsing_ = true;
    return D3D_OK;
}

// The backend ends first, while the flag is still set and the rehearsal's state is in place. Only
// then is the earlier state swapped back.
HRESULT CoreDevice::EndRehearsal() {
    D3D_ENTER("EndRehearsal", "%s", "");
    if (HRESULT hr = CheckThread("D3DEndRehearsal"); FAILED(hr)) return hr;
    if (!rehearsing_) return D3DERR_INVALIDCALL;
    DoEndRehearsal();
    rehearsing_ = false;
    SwapState(*rehearsal_state_);
    // After the swap the snapshot holds whatever the rehearsal had bound. Dropping it gives those
    // references back.
    rehearsal_state_.reset();
    return D3D_OK;
}
HRESULT CoreDevice::DoPresent(const RECT*, const RECT*, HWND) { return D3D_OK; }

// ---- fixed-function state

HRESULT CoreDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The null case is traced on its own, because the sixteen values can only be read from a real
    // matrix. The refusal of null comes later, so that even a bad call appears in the trace.
    if (tracing_) {
        if (matrix) {
            const float* m = &matrix->_11;
            D3D_ENTER("SetTransform", "%u, [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g]", unsigned(state),
                      double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]), double(m[6]),
                      double(m[7]), double(m[8]), double(m[9]), double(m[10]), double(m[11]), double(m[12]),
                      double(m[13]), double(m[14]), double(m[15]));
        } else {
            D3D_ENTER("SetTransform", "%u, null", unsigned(state));
        }
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetTransform"); FAILED(hr)) return hr;
    // The cast to DWORD turns a negative number into a very large one, so a single comparison
    // rejects both ends. The table has 512 entries, so 511 is the last valid state.
    if (!matrix || DWORD(state) >= transforms_.size()) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    // Reports only the transform group, which lets the next CaptureState() keep sharing its core.
    Changed(kDirtyTransforms, kStateTransforms);
    return D3D_OK;
}

HRESULT CoreDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3D_ENTER("GetTransform", "%u", unsigned(state));
    if (!matrix || DWORD(state) >= transforms_.size()) return D3DERR_INVALIDCALL;
    *matrix = transforms_[state];
    return D3D_OK;
}

HRESULT CoreDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3D_ENTER("MultiplyTransform", "%u", unsigned(state));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::MultiplyTransform"); FAILED(hr)) return hr;
    if (!matrix || DWORD(state) >= transforms_.size()) return D3DERR_INVALIDCALL;
    // Computes the stored matrix times the given one from a copy. With row vectors the stored
    // transform thus acts first: a stored scale by 2 and a given shift by 5 take x = 1 to 2 and
    // then to 7.
    D3DMATRIX a = transforms_[state], r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * matrix->m[0][j] + a.m[i][1] * matrix->m[1][j] + a.m[i][2] * matrix->m[2][j] +
                        a.m[i][3] * matrix->m[3][j];
    transforms_[state] = r;
    Changed(kDirtyTransforms, kStateTransforms);
    return D3D_OK;
}

HRESULT CoreDevice::SetViewport(const D3DVIEWPORT9* vp) {
    if (vp) {
        D3D_ENTER("SetViewport", "%u, %u, %u, %u, %g, %g", vp->X, vp->Y, vp->Width, vp->Height, double(vp->MinZ),
                  double(vp->MaxZ));
    } else {
        D3D_ENTER("SetViewport", "null");
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetViewport"); FAILED(hr)) return hr;
    if (!vp || !render_targets_[0]) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = render_targets_[0]->desc();
    // The sums are formed in 64 bits: with X at 0xFFFFFFFF and a width of 2, a 32-bit sum would
    // wrap to 1 and pass. The depth tests are negated ranges, which also reject NaN. MinZ may be
    // greater than MaxZ, as each is checked on its own.
    if (vp->Width == 0 || vp->Height == 0 || uint64_t(vp->X) + vp->Width > d.Width ||
        uint64_t(vp->Y) + vp->Height > d.Height || !(vp->MinZ >= 0.0f && vp->MinZ <= 1.0f) ||
        !(vp->MaxZ >= 0.0f && vp->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    viewport_ = *vp;
    // The scissor and the uniforms are marked along with the viewport although scissor_ itself
    // keeps its value.
    Changed(kDirtyViewport | kDirtyScissor | kDirtyUniforms, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetViewport(D3DVIEWPORT9* vp) {
    D3D_ENTER("GetViewport", "%s", "");
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT CoreDevice::SetMaterial(const D3DMATERIAL9* m) {
    D3D_ENTER("SetMaterial", "%p", static_cast<const void*>(m));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetMaterial"); FAILED(hr)) return hr;
    if (!m) return D3DERR_INVALIDCALL;
    material_ = *m;
    Changed(kDirtyUniforms, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetMaterial(D3DMATERIAL9* m) {
    D3D_ENTER("GetMaterial", "%s", "");
    if (!m) return D3DERR_INVALIDCALL;
    *m = material_;
    return D3D_OK;
}

HRESULT CoreDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    D3D_ENTER("SetLight", "%u, type %u", index, light ? unsigned(light->Type) : 0u);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetLight"); FAILED(hr)) return hr;
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    // The range has a meaning only for point and spot lights, so a directional light may carry any
    // value there. The negated comparison refuses NaN along with negative numbers.
    if (light->Type != D3DLIGHT_DIRECTIONAL && !(light->Range >= 0.0f)) return D3DERR_INVALIDCALL;
    auto& slot = lights_[index];
    // The program depends on the type of a light, not on its colour or place. Moving a light
    // therefore marks the uniforms alone, while turning a point light into a spot light marks the
    // program too.
    const uint32_t program = slot.light.Type != light->Type ? kDirtyProgram : 0u;
    slot.light = *light;
    ++lights_serial_;
    Changed(kDirtyUniforms | program, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetLight(DWORD index, D3DLIGHT9* light) {
    D3D_ENTER("GetLight", "%u", index);
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT CoreDevice::LightEnable(DWORD index, BOOL enable) {
    D3D_ENTER("LightEnable", "%u, %d", index, enable);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::LightEnable"); FAILED(hr)) return hr;
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default white directional light.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        it = lights_.emplace(index, slot).first;
        // Raised here as well as below, because adding the entry has already changed the map,
        // whether or not the enabled flag flips afterwards.
        ++lights_serial_;
    }
    bool on = enable != FALSE;
    if (on) {
        // Counts the enabled lights other than this one. Leaving this one out means that, at a
        // limit of 8 with 8 lights on, enabling one of those 8 again still succeeds, while a ninth
        // is refused.
        size_t active = 0;
        for (auto& [i, s] : lights_)
            if (s.enabled && i != index) ++active;
        if (active >= caps_.MaxActiveLights) return D3DERR_INVALIDCALL;
    }
    // Only a real change marks the state, so an application that repeats the same call for each
    // object causes no extra work and does not break the sharing of snapshots.
    if (it->second.enabled != on) {
        Changed(kDirtyProgram | kDirtyUniforms, kStateValues);
        ++lights_serial_;
    }
    it->second.enabled = on;
    return D3D_OK;
}

HRESULT CoreDevice::GetLightEnable(DWORD index, BOOL* enable) {
    D3D_ENTER("GetLightEnable", "%u", index);
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : FALSE;  // the driver's "true" is any non-zero value
    return D3D_OK;
}

HRESULT CoreDevice::SetClipPlane(DWORD index, const float* plane) {
    D3D_ENTER("SetClipPlane", "%u, %g %g %g %g", index, plane ? double(plane[0]) : 0.0, plane ? double(plane[1]) : 0.0,
              plane ? double(plane[2]) : 0.0, plane ? double(plane[3]) : 0.0);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetClipPlane"); FAILED(hr)) return hr;
    // There are six planes of four floats each, hence the 16 bytes copied. A plane can be set
    // while it is disabled; D3DRS_CLIPPLANEENABLE decides whether it counts.
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::memcpy(clip_planes_[index], plane, 16);
    Changed(kDirtyClipPlanes, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetClipPlane(DWORD index, float* plane) {
    D3D_ENTER("GetClipPlane", "%u", index);
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::memcpy(plane, clip_planes_[index], 16);
    return D3D_OK;
}

HRESULT CoreDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    D3D_ENTER("SetRenderState", "%u, %u", unsigned(state), value);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetRenderState"); FAILED(hr)) return hr;
    if (DWORD(state) >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    // Setting a state to the value it already has returns before Changed(), so no dirty bit is set
    // and the next capture can still share its core. The stage and sampler setters do the same.
    if (rs_[state] == value) return D3D_OK;
    rs_[state] = value;
    Changed(DirtyForRenderState(state), kStateRender);
    return D3D_OK;
}

HRESULT CoreDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    D3D_ENTER("GetRenderState", "%u", unsigned(state));
    if (!value || DWORD(state) >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *value = rs_[state];
    return D3D_OK;
}

// An empty stage is a normal answer: the output is null and the result D3D_OK, where
// GetRenderTarget() would report D3DERR_NOTFOUND.
HRESULT CoreDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    D3D_ENTER("GetTexture", "%u", stage);
    if (!texture || stage >= 16) return D3DERR_INVALIDCALL;
    *texture = textures_[stage] ? textures_[stage]->AsBase() : nullptr;
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    D3D_ENTER("SetTexture", "%u, %p", stage, static_cast<void*>(texture));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetTexture"); FAILED(hr)) return hr;
    if (stage >= 16) return D3DERR_INVALIDCALL;
    // Texture and cube texture are handled through their common TextureBase. Null stands for
    // unbinding, so a null result is an error only if the caller passed a texture.
    TextureBase* t = AsTexture(texture);
    if (texture && !t) return D3DERR_INVALIDCALL;
    if (t == textures_[stage]) return D3D_OK;
    if (t) t->AsBase()->AddRef();
    TextureBase* old = textures_[stage];
    // The program has to be looked at again only if the stage goes from empty to set or back, or
    // if the kind of texture or the FormatUnbounded() answer changes. Swapping one ordinary
    // picture for another marks just the textures. The old texture is read here, so it is released
    // afterwards.
    bool key_change = !old || !t || old->cube() != t->cube() ||
                      FormatUnbounded(old->format()) != FormatUnbounded(t->format());
    textures_[stage] = t;
    if (old) old->AsBase()->Release();
    Changed(kDirtyTextures | (key_change ? kDirtyProgram : 0u), kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    D3D_ENTER("GetTextureStageState", "%u, %u", stage, unsigned(type));
    if (!value || stage >= 8 || DWORD(type) >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    *value = tss_[stage][type];
    return D3D_OK;
}

HRESULT CoreDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    D3D_ENTER("SetTextureStageState", "%u, %u, %u", stage, unsigned(type), value);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetTextureStageState"); FAILED(hr)) return hr;
    if (stage >= 8 || DWORD(type) >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    if (tss_[stage][type] == value) return D3D_OK;
    tss_[stage][type] = value;
    // D3DTSS_CONSTANT is a colour fed in as a uniform. The other stage states describe how the
    // stages are combined, so they mark the program as well.
    Changed(type == D3DTSS_CONSTANT ? kDirtyUniforms : (kDirtyProgram | kDirtyUniforms), kStateStages);
    return D3D_OK;
}

HRESULT CoreDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    D3D_ENTER("GetSamplerState", "%u, %u", sampler, unsigned(type));
    if (!value || sampler >= 16 || DWORD(type) >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = ss_[sampler][type];
    return D3D_OK;
}

HRESULT CoreDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    D3D_ENTER("SetSamplerState", "%u, %u, %u", sampler, unsigned(type), value);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetSamplerState"); FAILED(hr)) return hr;
    if (sampler >= 16 || DWORD(type) >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    if (ss_[sampler][type] == value) return D3D_OK;
    ss_[sampler][type] = value;
    Changed(kDirtySamplers, kStateSamplers);
    return D3D_OK;
}

HRESULT CoreDevice::SetScissorRect(const RECT* rect) {
    D3D_ENTER("SetScissorRect", "%d, %d, %d, %d", rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
              rect ? rect->bottom : 0);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetScissorRect"); FAILED(hr)) return hr;
    if (!rect) return D3DERR_INVALIDCALL;
    // Stays in force until it is set again or SetRenderTarget(), Reset() or a state swap replaces
    // it. The scissor test has its own render state and need not be on.
    scissor_ = *rect;
    Changed(kDirtyScissor, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetScissorRect(RECT* rect) {
    D3D_ENTER("GetScissorRect", "%s", "");
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = scissor_;
    return D3D_OK;
}

// ---- vertex input

const VertexLayout* CoreDevice::current_layout() const {
    // A declaration takes precedence over the FVF. Null means that no usable vertex format is set,
    // which the draw methods treat as an error. The pointer refers to device state, so it should
    // not be kept across a change of declaration or FVF.
    if (decl_) return &decl_->layout();
    return fvf_valid_ ? &fvf_layout_ : nullptr;
}

// The top bit marks numbers that come from an FVF, such as 0x80000112 for 0x112, and keeps them
// apart from declaration ids as long as those stay below 0x80000000.
uint32_t CoreDevice::layout_id() const { return decl_ ? decl_->id() : (fvf_ | 0x80000000u); }

HRESULT CoreDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
    D3D_ENTER("CreateVertexDeclaration", "%p", static_cast<const void*>(elements));
    if (!elements || !decl) return D3DERR_INVALIDCALL;
    *decl = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    // The array comes without a length and ends at an element with stream 0xFF. The bound of
    // MAXD3DDECLLENGTH stops the walk if that end marker is absent.
    for (UINT i = 0;; ++i) {
        if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
        // The marker is stored in the list too. It has to be recognised before the next line,
        // whose stream limit of 8 would otherwise reject it.
        if (elements[i].Stream == 0xFF) break;
        if (elements[i].Stream >= 8 || elements[i].Type >= D3DDECLTYPE_UNUSED) return D3DERR_INVALIDCALL;
    }
    auto* d = new (std::nothrow) VertexDeclaration(this, std::move(list));
    if (!d) return E_OUTOFMEMORY;
    *decl = d;
    return D3D_OK;
}

// Null is accepted and brings back the layout of the last SetFVF(), since fvf_ and fvf_valid_ are
// not touched here. Setting the same declaration again returns early with its reference count
// unchanged.
HRESULT CoreDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    D3D_ENTER("SetVertexDeclaration", "%p", static_cast<void*>(decl));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetVertexDeclaration"); FAILED(hr)) return hr;
    auto* d = static_cast<VertexDeclaration*>(decl);
    if (d == decl_) return D3D_OK;
    if (d) d->AddRef();
    if (decl_) decl_->Release();
    decl_ = d;
    Changed(kDirtyVertexLayout | kDirtyProgram, kStateValues | kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
    D3D_ENTER("GetVertexDeclaration", "%s", "");
    if (!decl) return D3DERR_INVALIDCALL;
    *decl = decl_;
    if (decl_) decl_->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::SetFVF(DWORD fvf) {
    D3D_ENTER("SetFVF", "0x%X", fvf);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetFVF"); FAILED(hr)) return hr;
    // The shortcut needs decl_ to be null: if a declaration is in force, the same FVF still has to
    // replace it.
    if (!decl_ && fvf == fvf_ && fvf_valid_) return D3D_OK;
    if (decl_) {
        decl_->Release();
        decl_ = nullptr;
    }
    fvf_ = fvf;
    // Zero is accepted as a way to have no format and leaves the layout invalid. An FVF that
    // LayoutFromFVF() rejects is reported as an error, and current_layout() then returns null, so
    // draws are refused.
    fvf_valid_ = fvf != 0 && LayoutFromFVF(fvf, &fvf_layout_);
    Changed(kDirtyVertexLayout | kDirtyProgram, kStateValues);
    return fvf == 0 || fvf_valid_ ? D3D_OK : D3DERR_INVALIDCALL;
}

// Reports 0 while a declaration is set, because the stored FVF is not the one in use then.
HRESULT CoreDevice::GetFVF(DWORD* fvf) {
    D3D_ENTER("GetFVF", "%s", "");
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = decl_ ? 0 : fvf_;
    return D3D_OK;
}

HRESULT CoreDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    D3D_ENTER("SetStreamSource", "%u, %p, %u, %u", stream, static_cast<void*>(buffer), offset, stride);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetStreamSource"); FAILED(hr)) return hr;
    // Offset and stride are taken as they come. Whether they fit the buffer is checked at draw
    // time, when the vertex count is known.
    if (stream >= 8) return D3DERR_INVALIDCALL;
    auto* b = static_cast<VertexBuffer*>(buffer);
    // The reference on the new buffer comes before the release of the old one, because an
    // application may bind the same buffer again with another offset.
    if (b) b->AddRef();
    if (streams_[stream].buffer) streams_[stream].buffer->Release();
    // Another buffer at the same offset and stride leaves the state's values
    // as they were (a page of many pictures binds one buffer a picture).
    const bool layout = streams_[stream].offset != offset || streams_[stream].stride != stride;
    streams_[stream] = StreamSource{b, offset, stride};
    Changed(kDirtyVertexLayout, (layout ? kStateValues : 0u) | kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    D3D_ENTER("GetStreamSource", "%u", stream);
    if (stream >= 8 || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].buffer;
    if (*buffer) (*buffer)->AddRef();
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT CoreDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
    D3D_ENTER("SetIndices", "%p", static_cast<void*>(buffer));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetIndices"); FAILED(hr)) return hr;
    auto* b = static_cast<IndexBuffer*>(buffer);
    if (b) b->AddRef();
    if (indices_) indices_->Release();
    indices_ = b;
    // No dirty bit is needed, as the indexed draw reads indices_ afresh each time. The second
    // argument still has to be given, or a snapshot could share a core with the old index buffer.
    Changed(0, kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetIndices(IDirect3DIndexBuffer9** buffer) {
    D3D_ENTER("GetIndices", "%s", "");
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = indices_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    D3D_ENTER("CreatePixelShader", "%p", static_cast<const void*>(function));
    if (!function || !shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    // The first token of a pixel shader has 0xFFFF in its upper half, as in 0xFFFF0200 for version
    // 2.0. Vertex shaders have 0xFFFE there and are refused.
    if ((function[0] & 0xFFFF0000u) != 0xFFFF0000u) return D3DERR_INVALIDCALL;
    std::vector<DWORD> tokens;
    // The length is not passed in, so tokens are copied until the end token 0x0000FFFF, which is
    // kept. If none is found within 4096 tokens, the loop runs out and the call is refused.
    for (size_t i = 0; i < 4096; ++i) {
        tokens.push_back(function[i]);
        if (function[i] == 0x0000FFFFu) {
            // Asked before the object is made, so a shader that cannot be used fails here and not
            // at the first draw.
            if (!AcceptsPixelShader(tokens)) return D3DERR_INVALIDCALL;
            auto* p = new (std::nothrow) PixelShader(this, std::move(tokens));
            if (!p) return E_OUTOFMEMORY;
            *shader = p;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT CoreDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
    D3D_ENTER("SetPixelShader", "%p", static_cast<void*>(shader));
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetPixelShader"); FAILED(hr)) return hr;
    auto* p = static_cast<PixelShader*>(shader);
    if (p == pixel_shader_) return D3D_OK;
    if (p) p->AddRef();
    if (pixel_shader_) pixel_shader_->Release();
    pixel_shader_ = p;
    Changed(kDirtyProgram | kDirtyUniforms, kStateValues | kStateBindings);
    return D3D_OK;
}

HRESULT CoreDevice::GetPixelShader(IDirect3DPixelShader9** shader) {
    D3D_ENTER("GetPixelShader", "%s", "");
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = pixel_shader_;
    if (pixel_shader_) pixel_shader_->AddRef();
    return D3D_OK;
}

HRESULT CoreDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count4) {
    D3D_ENTER("SetPixelShaderConstantF", "%u, %u", start, count4);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetPixelShaderConstantF"); FAILED(hr)) return hr;
    // Testing start first keeps 32 - start from wrapping around. From register 30, two registers
    // fit and three are refused. The count is in registers of four floats, hence the 16 bytes per
    // unit in the copy.
    if (!data || start > 32 || count4 > 32 - start) return D3DERR_INVALIDCALL;
    std::memcpy(ps_constants_[start], data, size_t(count4) * 16);
    Changed(kDirtyUniforms, kStateValues);
    return D3D_OK;
}

HRESULT CoreDevice::GetPixelShaderConstantF(UINT start, float* data, UINT count4) {
    D3D_ENTER("GetPixelShaderConstantF", "%u, %u", start, count4);
    if (!data || start > 32 || count4 > 32 - start) return D3DERR_INVALIDCALL;
    std::memcpy(data, ps_constants_[start], size_t(count4) * 16);
    return D3D_OK;
}

// Stores the values so that GetVertexShaderConstantF() can return them. Nothing is marked as
// changed, and CaptureState() does not copy them.
HRESULT CoreDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count4) {
    D3D_ENTER("SetVertexShaderConstantF", "%u, %u", start, count4);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::SetVertexShaderConstantF"); FAILED(hr)) return hr;
    if (!data || start > 256 || count4 > 256 - start) return D3DERR_INVALIDCALL;
    std::memcpy(vs_constants_[start], data, size_t(count4) * 16);
    return D3D_OK;
}

HRESULT CoreDevice::GetVertexShaderConstantF(UINT start, float* data, UINT count4) {
    D3D_ENTER("GetVertexShaderConstantF", "%u, %u", start, count4);
    if (!data || start > 256 || count4 > 256 - start) return D3DERR_INVALIDCALL;
    std::memcpy(data, vs_constants_[start], size_t(count4) * 16);
    return D3D_OK;
}

// ---- drawing

namespace {
// Keeps the vertex count within 32 bits: 16777215 triangles in a list need 50331645 vertices. A
// larger request is turned into a count of 0, which the draw methods refuse.
constexpr UINT kMaxPrimitives = 0x00FFFFFF;

// The upper bound is exclusive: with lo 10 and hi 14, the indices 10 to 13 pass and 14 fails.
template <class I>
bool IndicesInRange(const I* idx, UINT n, UINT lo, UINT hi) {
    for (UINT i = 0; i < n; ++i)
        if (idx[i] < lo || idx[i] >= hi) return false;
    return true;
}
// The least and greatest of `count` indices of `size` bytes from `start`
// (inside the buffer), from the runs found since the buffer last changed.
const Buffer::IndexRun& RunOf(Buffer& b, UINT start, UINT count, UINT size) {
    // The remembered runs hold only for the contents they were computed from. When cpu_gen has
    // moved on, the buffer was written to and all of them are dropped; otherwise a draw could pass
    // its range check on old numbers.
    if (b.runs_gen != b.cpu_gen) {
        b.runs.clear();
        b.runs_gen = b.cpu_gen;
    }
    for (const Buffer::IndexRun& r : b.runs)
        if (r.start == start && r.count == count && r.size == size) return r;
    // A buffer drawn in ever new runs keeps the latest ones.
    constexpr size_t kRunsKept = 256;
    if (b.runs.size() >= kRunsKept) b.runs.clear();
    // Starts with the largest possible least value and 0 as the greatest, so the first index
    // replaces both. Indices 4, 9, 6 end as 4 and 9.
    Buffer::IndexRun r{start, count, size, 0xFFFFFFFFu, 0};
    const uint8_t* at = b.bytes.data() + size_t(start) * size;
    // One generic lambda serves both index widths. Each index is widened to UINT before it is
    // compared.
    auto find = [&r, count](const auto* idx) {
        for (UINT i = 0; i < count; ++i) {
            const UINT v = idx[i];
            r.least = std::min(r.least, v);
            r.greatest = std::max(r.greatest, v);
        }
    };
    if (size == 2) find(reinterpret_cast<const uint16_t*>(at));
    else find(reinterpret_cast<const uint32_t*>(at));
    // The reference returned points into this vector, so it is good only until the next call for
    // the same buffer, which may clear or grow it.
    b.runs.push_back(r);
    return b.runs.back();
}
}  // namespace

HRESULT CoreDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data, UINT stride) {
    // Worked out before the trace, which has to know how many vertices to record. A result of 0,
    // as for too many primitives, leads to a refusal further down.
    UINT vcount = primitive_count <= kMaxPrimitives ? VertexCountFor(type, primitive_count) : 0;
    if (tracing_) {
        char args[96];
        std::snprintf(args, sizeof args, "%u, %u, %u", unsigned(type), primitive_count, stride);
        HRESULT hr = Trace("DrawPrimitiveUP", args, data, data ? size_t(vcount) * stride : 0);
        if (FAILED(hr)) return hr;
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::DrawPrimitiveUP"); FAILED(hr)) return hr;
    if (!data || !stride || !vcount || !in_scene_ || !current_layout()) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = primitive_count;
    c.vertex_count = vcount;
    // The draw carries the caller's pointer, not a copy of the vertices. The application may reuse
    // its memory once this method returns, so a backend that postpones the draw must copy the data
    // first.
    c.up_vertices = data;
    c.up_stride = stride;
    c.up_vertex_bytes = vcount * stride;
    // A user-pointer draw leaves stream 0 and the indices unset, as the API does.
    if (streams_[0].buffer) {
        streams_[0].buffer->Release();
        streams_[0] = StreamSource{};
        Changed(0, kStateValues | kStateBindings);
    }
    // During a rehearsal the same checks and the same state changes take place; only the final
    // step goes to another method.
    return rehearsing_ ? DoRehearseDraw(c) : DoDraw(c);
}

HRESULT CoreDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                           UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                           const void* data, UINT stride) {
    UINT icount = primitive_count <= kMaxPrimitives ? VertexCountFor(type, primitive_count) : 0;
    UINT isize = index_format == D3DFMT_INDEX32 ? 4 : 2;
    if (tracing_) {
        char args[128];
        std::snprintf(args, sizeof args, "%u, %u, %u, %u, %u, %u", unsigned(type), min_index, num_vertices,
                      primitive_count, unsigned(index_format), stride);
        std::vector<uint8_t> copy;
        if (data && indices && num_vertices < 0x1000000) {
            // The record holds the indices followed by the vertices from number 0 on. Six 16-bit
            // indices and four vertices of 20 bytes, with a lowest index of 0, make 12 + 80 = 92
            // bytes.
            copy.resize(size_t(icount) * isize + size_t(min_index + num_vertices) * stride);
            std::memcpy(copy.data(), indices, size_t(icount) * isize);
            std::memcpy(copy.data() + size_t(icount) * isize, data, size_t(min_index + num_vertices) * stride);
        }
        HRESULT hr = Trace("DrawIndexedPrimitiveUP", args, copy.data(), copy.size());
        if (FAILED(hr)) return hr;
    }
    if (HRESULT hr = CheckThread("IDirect3DDevice9::DrawIndexedPrimitiveUP"); FAILED(hr)) return hr;
    // The two limits also protect the sums below: at most 0x1000000 plus 0x1000000 is 0x2000000,
    // well within 32 bits.
    if (!data || !indices || !stride || !icount || !num_vertices || !in_scene_ || !current_layout() ||
        (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32) || num_vertices > 0x1000000 ||
        min_index > 0x1000000)
        return D3DERR_INVALIDCALL;
    // Every index must lie in the range the caller declared: with a lowest index of 10 and 4
    // vertices, 10 to 13. The indices are in the caller's memory and may change from call to call,
    // so they are scanned each time, without the cache that RunOf() keeps for buffers.
    bool ok = isize == 2 ? IndicesInRange(static_cast<const uint16_t*>(indices), icount, min_index, min_index + num_vertices)
                         : IndicesInRange(static_cast<const uint32_t*>(indices), icount, min_index, min_index + num_vertices);
    if (!ok) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = primitive_count;
    c.vertex_count = icount;
    c.up_vertices = data;
    c.up_stride = stride;
    // Indices count from the start of the data, not from min_index, so the vertices in front of it
    // belong to the size as well.
    c.up_vertex_bytes = (min_index + num_vertices) * stride;
    c.up_indices = indices;
    c.index_format = index_format;
    c.min_index = min_index;
    c.num_vertices = num_vertices;
    c.indexed = true;
    if (streams_[0].buffer) {
        streams_[0].buffer->Release();
        streams_[0] = StreamSource{};
        Changed(0, kStateValues | kStateBindings);
    }
    // The index buffer is unset along with stream 0, so an application that mixes both kinds of
    // draws has to bind its buffers again.
    if (indices_) {
        indices_->Release();
        indices_ = nullptr;
        Changed(0, kStateBindings);
    }
    return rehearsing_ ? DoRehearseDraw(c) : DoDraw(c);
}

HRESULT CoreDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    D3D_ENTER("DrawPrimitive", "%u, %u, %u", unsigned(type), start_vertex, primitive_count);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::DrawPrimitive"); FAILED(hr)) return hr;
    UINT vcount = primitive_count <= kMaxPrimitives ? VertexCountFor(type, primitive_count) : 0;
    const StreamSource& s0 = streams_[0];
    if (!vcount || !in_scene_ || !current_layout() || !s0.buffer || !s0.stride) return D3DERR_INVALIDCALL;
    // The end of the last vertex in bytes, in 64 bits so that large arguments cannot wrap.
    // Starting at vertex 2 with 3 vertices of 20 bytes and no offset, the buffer must hold at
    // least 100 bytes.
    uint64_t end = uint64_t(s0.offset) + (uint64_t(start_vertex) + vcount) * s0.stride;
    if (end > s0.buffer->bytes.size()) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = primitive_count;
    c.vertex_count = vcount;
    c.start_vertex = start_vertex;
    return rehearsing_ ? DoRehearseDraw(c) : DoDraw(c);
}

HRESULT CoreDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT num_vertices,
                                         UINT start_index, UINT primitive_count) {
    D3D_ENTER("DrawIndexedPrimitive", "%u, %d, %u, %u, %u, %u", unsigned(type), base_vertex, min_index, num_vertices,
              start_index, primitive_count);
    if (HRESULT hr = CheckThread("IDirect3DDevice9::DrawIndexedPrimitive"); FAILED(hr)) return hr;
    UINT icount = primitive_count <= kMaxPrimitives ? VertexCountFor(type, primitive_count) : 0;
    const StreamSource& s0 = streams_[0];
    if (!icount || !in_scene_ || !current_layout() || !s0.buffer || !s0.stride || !indices_)
        return D3DERR_INVALIDCALL;
    UINT isize = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    // The indices to be read must lie inside the index buffer. This comes before RunOf(), which
    // reads them without a check of its own.
    if ((uint64_t(start_index) + icount) * isize > indices_->bytes.size()) return D3DERR_INVALIDCALL;
    // Every index must address a vertex inside the stream buffer.
    int64_t avail = (int64_t(s0.buffer->bytes.size()) - s0.offset) / s0.stride;
    // The index range follows from index plus base_vertex lying between 0 and avail. With 1000
    // bytes and a stride of 20, avail is 50: a base of 10 allows indices 0 to 39, and a base of -5
    // allows 5 to 54.
    int64_t lo = -int64_t(base_vertex), hi = avail - base_vertex;
    if (hi <= 0) return D3DERR_INVALIDCALL;
    // Brings the limits into the range an unsigned index can have. A negative lower limit becomes
    // 0, as no index is below that anyway.
    UINT ulo = UINT(std::max<int64_t>(lo, 0)), uhi = UINT(std::min<int64_t>(hi, 0xFFFFFFFFll));
    // The scan happens once per run: drawing the same part of an unchanged buffer again finds its
    // least and greatest index already known.
    const Buffer::IndexRun& run = RunOf(*indices_, start_index, icount, isize);
    if (run.least < ulo || run.greatest >= uhi) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = primitive_count;
    c.vertex_count = icount;
    c.indexed = true;
    c.base_vertex = base_vertex;
    c.min_index = min_index;
    c.num_vertices = num_vertices;
    c.start_index = start_index;
    // These are the bounds actually found in the indices. They travel beside min_index and
    // num_vertices, which come from the caller and are not checked here.
    c.least_index = run.least;
    c.greatest_index = run.greatest;
    c.index_format = indices_->format();
    return rehearsing_ ? DoRehearseDraw(c) : DoDraw(c);
}

// Hands over the names of dead objects for deletion. Swapping keeps the time under link_->lock
// short, since the deleting happens after the return. The caller should pass empty vectors,
// because whatever they contain ends up in the link's lists.
void CoreDevice::DrainDeadObjects(std::vector<uint32_t>* textures, std::vector<uint32_t>* buffers,
                                  std::vector<uint32_t>* fbos, std::vector<uint32_t>* renderbuffers) {
    std::lock_guard<std::mutex> g(link_->lock);
    textures->swap(link_->dead_textures);
    buffers->swap(link_->dead_buffers);
    fbos->swap(link_->dead_fbos);
    renderbuffers->swap(link_->dead_renderbuffers);
}

}  // namespace win::d3d9core
