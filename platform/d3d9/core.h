// Backend-independent part of the Direct3D 9 device: the state every Get*
// returns, resources with their CPU copies and locks, argument checks and
// the documented initial states. The OpenGL backend and the fake derive from
// CoreDevice and add drawing, presenting, recording and scripted faults.
#pragma once
#include <array>
#include <iterator>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/effect_program.h"

#if defined(__GNUC__)
#define ORVEN4_D3D_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORVEN4_D3D_PRINTF(f, a)
#endif

namespace win::d3d9core {

// Memory layout of one level: pitch in bytes and rows (block rows for DXT).
struct Layout {
    UINT pitch = 0, rows = 0, block = 1;  // block = 4 for DXT
    UINT bytes_per_unit = 0;              // bytes per pixel, or per 4x4 block
};
bool FormatLayout(D3DFORMAT format, UINT width, UINT height, Layout* out);
bool IsDepthFormat(D3DFORMAT f);
// Formats whose values may lie outside 0..1 (floating point, signed).
bool FormatUnbounded(D3DFORMAT f);
bool HasStencil(D3DFORMAT f);
bool IsDxtFormat(D3DFORMAT f);
// The part of a w x h level a call names (null = all of it); false when the
// rectangle is empty or reaches outside.
bool ClipRect(const RECT* r, UINT w, UINT h, RECT* out);

class CoreDevice;
struct GpuObject;

// Shared between a device and the resources it made: the count of live
// default-pool resources (Reset refuses while any exist) and the GPU objects
// released on other threads, deleted by the backend on its thread.
struct DeviceLink {
    std::mutex lock;
    CoreDevice* device = nullptr;        // null once the device is gone
    std::atomic<int> default_pool{0};
    std::vector<uint32_t> dead_textures, dead_buffers, dead_fbos, dead_renderbuffers;
    // The thread the device draws on (none for a device that draws on the
    // CPU copies), and the number of the operations it holds back now (0:
    // none; see GpuObject::held_by). Both are read and written on that
    // thread only.
    std::thread::id device_thread;
    uint64_t holding = 0;
    // Before a resource's contents are read or changed outside the device's
    // own operations (a lock, a device context): on the device's thread, the
    // held-back operations that use the resource are done first.
    void BeforeAccess(const GpuObject& resource);
    // The fake's recorder for resource calls (locks, levels, descriptions);
    // set before any resource exists, empty on the real backend.
    std::function<HRESULT(const char* name, const std::string& args)> tracer;
    HRESULT Trace(const char* name, const char* fmt, ...) ORVEN4_D3D_PRINTF(3, 4);
};

// Storage whose new elements are zeros that were never written: blocks come
// from calloc (large ones are fresh pages that the kernel zeroes only when
// first touched) and value-initialising an element leaves calloc's zero. A
// render target's CPU copy, used only when it is locked or read back, then
// costs no page until it is used. Grow it only by making a new vector: a
// resize() within the capacity would not zero what an earlier shrink left.
template <class T>
struct CallocAllocator {
    using value_type = T;
    CallocAllocator() = default;
    template <class U>
    CallocAllocator(const CallocAllocator<U>&) {}
    T* allocate(size_t n) {
        if (void* p = std::calloc(n ? n : 1, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    void construct(U*) {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const CallocAllocator<U>&) const { return true; }
};
using PixelBytes = std::vector<uint8_t, CallocAllocator<uint8_t>>;

// cpu_gen of a level whose CPU copy was never written since it was made
// (all zeros).
inline constexpr uint32_t kUnwrittenLevel = 1;

// One level of pixels: the CPU copy (D3D layout and pitch) and the
// generations that tell the backend what to upload or read back. The copy is
// made when it is first needed (a lock, a device context, a read-back, a copy
// on the CPU): a render target or a picture only drawn on the GPU never has
// one. Until then, or once it was given back after an upload, it holds no
// bytes; data() makes it (zeros).
struct Level {
    UINT width = 0, height = 0;
    Layout layout;
    PixelBytes bytes;
    size_t size() const { return size_t(layout.pitch) * layout.rows; }
    uint8_t* data() {
        if (bytes.empty() && size()) bytes = PixelBytes(size());
        return bytes.data();
    }
    uint32_t cpu_gen = kUnwrittenLevel;  // bumped when the CPU copy changes
    uint32_t uploaded_gen = 0;   // cpu_gen last uploaded by the backend
    bool gpu_newer = false;      // the backend drew into it since the last read-back
    bool locked = false;
};

// GPU side of a resource; only the backend's thread touches it.
struct GpuObject {
    uint32_t name = 0, aux = 0, aux2 = 0;
    uint32_t format_key = 0;
    // Textures: the change count at which the first level's alpha was last
    // read, and whether every texel of it was then opaque.
    uint32_t opacity_gen = 0;
    bool opaque = false;
    // What the backend's record of drawn frames knows of the resource: its
    // number there (0 until first needed), how many times the backend drew
    // into it, the number of the held-back operations that use it (see
    // DeviceLink::holding), and a buffer's contents' hash with the change
    // count it was taken at.
    uint64_t serial = 0;
    uint32_t drawn = 0, stencil_drawn = 0;  // a depth surface's stencil counts apart
    uint64_t held_by = 0;
    uint64_t content_hash = 0;
    uint32_t hashed_gen = 0;
};

class TextureBase;
class Surface;

// The surface whose device context (GetDC) `dc` is, while it is out; else null.
Surface* SurfaceOfDc(HDC dc);

class Surface final : public ComObject<IDirect3DSurface9> {
public:
    // A standalone surface (off-screen, render target, depth-stencil, back buffer).
    Surface(std::shared_ptr<DeviceLink> link, const D3DSURFACE_DESC& desc, bool lockable, bool implicit);
    // A level of a texture; reference counting goes to the container.
    Surface(TextureBase* container, UINT face, UINT level);
    ~Surface() override;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3DSurface9});
    }
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    Level& level();
    const D3DSURFACE_DESC& desc() const { return desc_; }
    TextureBase* container() const { return container_; }
    UINT face() const { return face_; }
    UINT level_index() const { return level_index_; }
    bool implicit() const { return implicit_; }
    bool lockable() const { return lockable_; }
    DeviceLink* link() const;
    GpuObject gpu;  // standalone surfaces: the backend's texture/renderbuffer
    bool discard = false;

private:
    std::shared_ptr<DeviceLink> link_;
    D3DSURFACE_DESC desc_;
    Level own_;
    TextureBase* container_ = nullptr;
    UINT face_ = 0, level_index_ = 0;
    bool lockable_ = true, implicit_ = false, dc_out_ = false;
    friend class CoreDevice;
};

// Plain and cube textures share their storage: faces x levels.
class TextureBase {
public:
    TextureBase(std::shared_ptr<DeviceLink> link, UINT width, UINT height, UINT levels, UINT faces, DWORD usage,
                D3DFORMAT format, D3DPOOL pool);
    virtual ~TextureBase();
    virtual IDirect3DBaseTexture9* AsBase() = 0;

    UINT levels() const { return UINT(levels_.size() / faces_); }
    UINT faces() const { return faces_; }
    Level& level(UINT face, UINT lvl) { return levels_[face * levels() + lvl]; }
    Surface* surface(UINT face, UINT lvl) { return surfaces_[face * levels() + lvl].get(); }
    HRESULT LockLevel(UINT face, UINT lvl, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockLevel(UINT face, UINT lvl);
    HRESULT LevelDesc(UINT lvl, D3DSURFACE_DESC* desc);
    D3DSURFACE_DESC desc0() const { return desc_; }
    DWORD usage() const { return desc_.Usage; }
    D3DPOOL pool() const { return desc_.Pool; }
    D3DFORMAT format() const { return desc_.Format; }
    DeviceLink* link() const { return link_.get(); }
    std::shared_ptr<DeviceLink> shared_link() const { return link_; }
    bool cube() const { return faces_ == 6; }
    GpuObject gpu;
    std::atomic<uint32_t> any_gen{1};  // bumped by any level change

protected:
    std::shared_ptr<DeviceLink> link_;
    D3DSURFACE_DESC desc_;
    UINT faces_;
    std::vector<Level> levels_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
    DWORD lod_ = 0;
    D3DTEXTUREFILTERTYPE autogen_ = D3DTEXF_LINEAR;
};

// What plain and cube textures answer alike.
template <class Interface, D3DRESOURCETYPE kType>
class TextureCommon : public ComObject<Interface>, public TextureBase {
public:
    using TextureBase::TextureBase;
    IDirect3DBaseTexture9* AsBase() override { return this; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return kType; }
    DWORD SetLOD(DWORD lod) override { DWORD o = lod_; lod_ = lod; return o; }
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE t) override { autogen_ = t; return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autogen_; }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return LevelDesc(level, desc); }
};

class Texture final : public TextureCommon<IDirect3DTexture9, D3DRTYPE_TEXTURE> {
public:
    using TextureCommon::TextureCommon;
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3DTexture9, IID_IDirect3DBaseTexture9});
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return LockLevel(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return UnlockLevel(0, level); }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
};

class CubeTexture final : public TextureCommon<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE> {
public:
    using TextureCommon::TextureCommon;
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3DCubeTexture9, IID_IDirect3DBaseTexture9});
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

// The texture behind a base-texture pointer made by this layer, or null.
TextureBase* AsTexture(IDirect3DBaseTexture9* t);

// Vertex and index buffers: a CPU copy the backend uploads when changed.
class Buffer {
public:
    Buffer(std::shared_ptr<DeviceLink> link, UINT size, DWORD usage, D3DPOOL pool);
    virtual ~Buffer();
    HRESULT LockImpl(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockImpl();
    std::vector<uint8_t> bytes;
    uint32_t cpu_gen = 1, uploaded_gen = 0;
    GpuObject gpu;
    // An index buffer's runs drawn (first index, count, index size) with
    // the least and greatest index of each, found at change count
    // `runs_gen`: a draw of a run drawn before since the last change reads
    // them instead of going through its indices again.
    struct IndexRun {
        UINT start = 0, count = 0, size = 0, least = 0, greatest = 0;
    };
    std::vector<IndexRun> runs;
    uint32_t runs_gen = 0;
    // A buffer written again after it was first drawn changes between draws:
    // the backend may then copy its contents into a stream buffer of its own
    // at `stream_offset`, valid while `stream_stamp` is that stream's stamp.
    bool streamed = false;
    uint64_t stream_stamp = 0;
    size_t stream_offset = 0;
    DWORD usage;
    D3DPOOL pool;
    std::shared_ptr<DeviceLink> link;

protected:
    std::mutex lock_;
    bool locked_ = false;
};

class VertexBuffer final : public ComObject<IDirect3DVertexBuffer9>, public Buffer {
public:
    VertexBuffer(std::shared_ptr<DeviceLink> link, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Buffer(std::move(link), size, usage, pool), fvf_(fvf) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return LockImpl(offset, size, data, flags); }
    HRESULT Unlock() override { return UnlockImpl(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD fvf_;
};

class IndexBuffer final : public ComObject<IDirect3DIndexBuffer9>, public Buffer {
public:
    IndexBuffer(std::shared_ptr<DeviceLink> link, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Buffer(std::move(link), size, usage, pool), format_(format) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return LockImpl(offset, size, data, flags); }
    HRESULT Unlock() override { return UnlockImpl(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format() const { return format_; }

private:
    D3DFORMAT format_;
};

// One vertex attribute as the backend reads it.
struct VertexAttrib {
    BYTE usage = 0, usage_index = 0, type = 0;
    WORD stream = 0, offset = 0;
};
struct VertexLayout {
    std::vector<VertexAttrib> attribs;
    bool pretransformed = false;  // XYZRHW / POSITIONT
    UINT fvf_stride = 0;          // stride implied by an FVF
};
// Decodes an FVF; false for forms this layer does not draw.
bool LayoutFromFVF(DWORD fvf, VertexLayout* out);

class VertexDeclaration final : public ComObject<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(CoreDevice* device, std::vector<D3DVERTEXELEMENT9> elements);
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    const VertexLayout& layout() const { return layout_; }
    uint32_t id() const { return id_; }

private:
    CoreDevice* device_;
    std::vector<D3DVERTEXELEMENT9> elements_;
    VertexLayout layout_;
    uint32_t id_;
};

class PixelShader final : public ComObject<IDirect3DPixelShader9> {
public:
    PixelShader(CoreDevice* device, std::vector<DWORD> tokens) : device_(device), tokens_(std::move(tokens)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return Answer(riid, object, {IID_IUnknown}); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetFunction(void* data, UINT* size) override;
    const std::vector<DWORD>& tokens() const { return tokens_; }

private:
    CoreDevice* device_;
    std::vector<DWORD> tokens_;
};

// What one draw call reads.
struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitive_count = 0;
    UINT vertex_count = 0;      // vertices the primitives use
    // user-pointer draws
    const void* up_vertices = nullptr;
    UINT up_stride = 0;
    UINT up_vertex_bytes = 0;
    const void* up_indices = nullptr;
    D3DFORMAT index_format = D3DFMT_INDEX16;
    UINT min_index = 0, num_vertices = 0;
    // stream draws
    bool indexed = false;
    INT base_vertex = 0;
    UINT start_vertex = 0, start_index = 0;
    UINT least_index = 0, greatest_index = 0;  // of the indices an indexed stream draw reads
};

UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives);

struct LightSlot {
    D3DLIGHT9 light;
    bool enabled = false;
};

struct StreamSource {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0, stride = 0;
};

// The state groups a change is reported in (CoreDevice::Changed).
enum StateGroup : uint32_t {
    kStateRender = 1u << 0,      // render states
    kStateStages = 1u << 1,      // texture stage states
    kStateSamplers = 1u << 2,    // sampler states
    kStateTransforms = 1u << 3,
    kStateValues = 1u << 4,      // viewport, scissor, material, lights, clip planes, constants, layout, effect
    kStateBindings = 1u << 5,    // textures, targets, depth surface, streams, indices
    kStateAll = 0x3Fu,
};

// Dirty groups the backend looks at before a draw.
enum Dirty : uint32_t {
    kDirtyBlend = 1u << 0,
    kDirtyDepthStencil = 1u << 1,
    kDirtyRaster = 1u << 2,      // cull, fill, scissor enable, colour write, depth bias
    kDirtyProgram = 1u << 3,     // anything in the fixed-function key
    kDirtyUniforms = 1u << 4,    // material, lights, fog values, factors, alpha ref
    kDirtyTransforms = 1u << 5,
    kDirtyViewport = 1u << 6,
    kDirtyScissor = 1u << 7,
    kDirtyTextures = 1u << 8,
    kDirtySamplers = 1u << 9,
    kDirtyTargets = 1u << 10,
    kDirtyVertexLayout = 1u << 11,
    kDirtyClipPlanes = 1u << 12,
    kDirtyEffectUniforms = 1u << 13,
    kDirtyAll = 0xFFFFFFFFu,
};

class CoreDevice : public ComObject<IDirect3DDevice9> {
public:
    // The transforms a backend operation reads: view, projection, the eight
    // texture transforms and world.
    static constexpr DWORD kReadTransforms[11] = {2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 256};
    // Everything of the device's state that a backend operation reads, with
    // references to the objects bound (released with it): the transforms,
    // and the rest, which snapshots taken while only transforms changed
    // share (a held frame takes one at each draw whose states changed, and
    // a model's meshes change only their world transform from draw to draw).
    struct StateCore {
        std::array<DWORD, 256> rs{};
        DWORD tss[8][kD3DTextureStageStateCount] = {};
        DWORD ss[16][kD3DSamplerStateCount] = {};
        D3DVIEWPORT9 viewport{};
        RECT scissor{};
        D3DMATERIAL9 material{};
        // Shared with the snapshots before it while the lights stay as they are.
        std::shared_ptr<const std::map<DWORD, LightSlot>> lights;
        float clip_planes[6][4] = {};
        TextureBase* textures[16] = {};
        Surface* render_targets[4] = {};
        Surface* depth_stencil = nullptr;
        DWORD fvf = 0;
        VertexLayout fvf_layout;
        bool fvf_valid = false;
        VertexDeclaration* decl = nullptr;
        StreamSource streams[8];
        IndexBuffer* indices = nullptr;
        PixelShader* pixel_shader = nullptr;
        float ps_constants[32][4] = {};
        DWORD effect_program = 0;
        std::vector<D3DEffectUniform> effect_uniforms;

        StateCore() = default;
        StateCore(const StateCore&) = delete;
        StateCore& operator=(const StateCore&) = delete;
        ~StateCore();
    };
    struct StateSnapshot {
        D3DMATRIX transforms[std::size(kReadTransforms)] = {};
        std::shared_ptr<StateCore> core;
    };

    CoreDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
               const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps);
    ~CoreDevice() override;

    // Makes the implicit back buffer and depth surface; backends call it after
    // their own set-up (and from Reset).
    HRESULT CreateImplicitSurfaces();

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Answer(riid, object, {IID_IUnknown, IID_IDirect3DDevice9});
    }

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode) override;
    HRESULT SetCursorProperties(UINT x_hot, UINT y_hot, IDirect3DSurface9* bitmap) override;
    void SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT SetDialogBoxMode(BOOL enable) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                          const POINT* dest_point) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT num_vertices,
                                 UINT start_index, UINT primitive_count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices, UINT primitive_count,
                                   const void* indices, D3DFORMAT index_format, const void* data,
                                   UINT stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count4) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count4) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count4) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count4) override;

    // ---- read by backends
    // The current state as a snapshot, and the exchange of the current
    // state with a snapshot's (its references go with it: exchanging twice
    // puts everything back; a core shared with other snapshots holds the
    // device's state until the second exchange, so exchanges come in pairs,
    // one snapshot at a time).
    std::shared_ptr<StateSnapshot> CaptureState() const;
    void SwapState(StateSnapshot& s);
    // The state groups changed since the backend last cleared them, and a
    // count of every change.
    uint32_t changed = kStateAll;
    uint64_t state_serial = 1;
    // Operations the backend holds back are done now (nothing by default).
    virtual void FinishHeldOperations() {}
    const D3DPRESENT_PARAMETERS& params() const { return params_; }
    const D3DCAPS9& caps() const { return caps_; }
    DWORD rs(DWORD state) const { return rs_[state]; }
    float rsf(DWORD state) const;
    DWORD tss(DWORD stage, DWORD type) const { return tss_[stage][type]; }
    DWORD ss(DWORD sampler, DWORD type) const { return ss_[sampler][type]; }
    const D3DMATRIX& transform(DWORD t) const { return transforms_[t]; }
    const D3DVIEWPORT9& viewport() const { return viewport_; }
    const RECT& scissor() const { return scissor_; }
    const D3DMATERIAL9& material() const { return material_; }
    const std::map<DWORD, LightSlot>& lights() const { return lights_; }
    const float* clip_plane(DWORD i) const { return clip_planes_[i]; }
    TextureBase* texture(DWORD stage) const { return stage < 16 ? textures_[stage] : nullptr; }
    Surface* render_target() const { return render_targets_[0]; }
    Surface* depth_stencil() const { return depth_stencil_; }
    Surface* back_buffer() const { return back_buffer_; }
    const VertexLayout* current_layout() const;
    uint32_t layout_id() const;  // changes with FVF or declaration
    const StreamSource& stream(UINT i) const { return streams_[i]; }
    IndexBuffer* indices() const { return indices_; }
    PixelShader* pixel_shader() const { return pixel_shader_; }
    const float* ps_constant(UINT reg) const { return ps_constants_[reg]; }
    bool dialog_box_mode() const { return dialog_box_mode_; }
    bool in_scene() const { return in_scene_; }
    uint32_t dirty = kDirtyAll;
    std::shared_ptr<DeviceLink> link() const { return link_; }
    HWND focus_window() const { return focus_; }
    DWORD behavior() const { return behavior_; }
    UINT adapter() const { return adapter_; }

    // ---- rehearsed draws (see effect_program.h: D3DBeginRehearsal)
    HRESULT BeginRehearsal();
    HRESULT EndRehearsal();
    bool rehearsing() const { return rehearsing_; }

    // ---- effect programs (see effect_program.h)
    HRESULT CreateEffectProgram(const std::string& vertex_glsl, const std::string& fragment_glsl, DWORD* program,
                                std::string* log);
    HRESULT DeleteEffectProgram(DWORD program);
    HRESULT SetEffectProgram(DWORD program);
    HRESULT SetEffectUniforms(const std::vector<D3DEffectUniform>& uniforms);
    DWORD effect_program() const { return effect_program_; }
    const std::vector<D3DEffectUniform>& effect_uniforms() const { return effect_uniforms_; }

    // GPU-resident contents: bring the CPU copy up to date (device thread only).
    virtual HRESULT SyncToCpu(Level& level, Surface* s) { return D3D_OK; }

    // Cursor state kept for the backend.
    struct CursorState {
        bool visible = false, has_image = false, changed = false;
        UINT hot_x = 0, hot_y = 0, width = 0, height = 0;
        std::vector<uint32_t> argb;
        int x = 0, y = 0;
    };
    const CursorState& cursor() const { return cursor_; }

protected:
    // Recording and scripted faults (the fake). Called only while tracing_;
    // a failure it returns is what the call returns.
    virtual HRESULT Trace(const char* name, const std::string& args, const void* data = nullptr,
                          size_t data_bytes = 0);
    bool tracing_ = false;
    HRESULT Enter(const char* name, const char* fmt, ...) ORVEN4_D3D_PRINTF(3, 4);

    // State and draw calls from the wrong thread (real backend).
    virtual bool OnDeviceThread() const { return true; }
    HRESULT CheckThread(const char* name);

    // Backend work. The defaults do everything on the CPU copies (the fake).
    virtual HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    virtual HRESULT DoDraw(const DrawCall& call);
    // While rehearsing: a draw whose states the backend may prepare, drawing
    // nothing (the default does nothing); and the rehearsal's start and end.
    virtual HRESULT DoRehearseDraw(const DrawCall& call) { return D3D_OK; }
    virtual void DoBeginRehearsal() {}
    virtual void DoEndRehearsal() {}
    // The scene ended: draws the backend kept back are issued now.
    virtual void DoEndScene() {}
    virtual HRESULT DoPresent(const RECT* source, const RECT* dest, HWND override_window);
    virtual HRESULT DoTestCooperativeLevel() { return D3D_OK; }
    virtual HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) { return D3D_OK; }
    virtual void DoCursorChanged() {}
    virtual UINT DoAvailableTextureMem() { return 256u << 20; }
    virtual void OnSurfaceCreated(Surface* s) {}
    virtual void OnTextureCreated(TextureBase* t) {}
    // GPU fills and copies; E_NOTIMPL makes the core do them on the CPU copies.
    virtual HRESULT DoColorFill(Surface* s, const RECT& r, D3DCOLOR color) { return E_NOTIMPL; }
    virtual HRESULT DoStretchRect(Surface* src, const RECT& sr, Surface* dst, const RECT& dr,
                                  D3DTEXTUREFILTERTYPE filter) {
        return E_NOTIMPL;
    }
    // Pixel shaders the backend can draw with.
    virtual bool AcceptsPixelShader(const std::vector<DWORD>& tokens) { return true; }
    // Effect programs: compile and link (errors in `log`), and free.
    virtual HRESULT DoCreateEffectProgram(DWORD program, const std::string& vertex_glsl,
                                          const std::string& fragment_glsl, std::string* log) {
        return D3D_OK;
    }
    virtual void DoDeleteEffectProgram(DWORD program) {}
    // Formats the backend can make resources of.
    virtual bool SupportsFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE rtype) { return true; }
    // Contents for default-pool resources made after a reset (the fake's marker).
    virtual void FillNewDefaultResource(Level& level) {}

    // A state change: the backend's dirty groups and the state groups.
    void Changed(uint32_t dirty_groups, uint32_t state_groups) {
        dirty |= dirty_groups;
        changed |= state_groups;
        changed_since_capture_ |= state_groups;
        ++state_serial;
    }
    void ResetStates();
    void ReleaseBindings();
    void DrainDeadObjects(std::vector<uint32_t>* textures, std::vector<uint32_t>* buffers,
                          std::vector<uint32_t>* fbos, std::vector<uint32_t>* renderbuffers);

    IDirect3D9* d3d_;
    UINT adapter_;
    D3DDEVTYPE type_;
    HWND focus_;
    DWORD behavior_;
    D3DPRESENT_PARAMETERS params_;
    D3DCAPS9 caps_;
    std::shared_ptr<DeviceLink> link_;

    std::array<DWORD, 256> rs_{};
    DWORD tss_[8][kD3DTextureStageStateCount] = {};
    DWORD ss_[16][kD3DSamplerStateCount] = {};
    std::vector<D3DMATRIX> transforms_;
    D3DVIEWPORT9 viewport_;
    RECT scissor_{};
    D3DMATERIAL9 material_;
    std::map<DWORD, LightSlot> lights_;
    // Bumped by every change of lights_; the copy the last snapshot took.
    uint64_t lights_serial_ = 1;
    mutable std::shared_ptr<const std::map<DWORD, LightSlot>> captured_lights_;
    mutable uint64_t captured_lights_serial_ = 0;
    // The core the last snapshot took (while a snapshot holds it), and the
    // state groups changed since.
    mutable std::weak_ptr<StateCore> captured_core_;
    mutable uint32_t changed_since_capture_ = kStateAll;
    float clip_planes_[6][4] = {};
    TextureBase* textures_[16] = {};
    Surface* render_targets_[4] = {};
    Surface* depth_stencil_ = nullptr;
    Surface* back_buffer_ = nullptr;
    Surface* auto_depth_ = nullptr;
    DWORD fvf_ = 0;
    VertexLayout fvf_layout_;
    bool fvf_valid_ = false;
    VertexDeclaration* decl_ = nullptr;
    uint32_t layout_serial_ = 0;
    StreamSource streams_[8];
    IndexBuffer* indices_ = nullptr;
    PixelShader* pixel_shader_ = nullptr;
    float ps_constants_[32][4] = {};
    float vs_constants_[256][4] = {};
    bool in_scene_ = false;
    bool rehearsing_ = false;
    std::shared_ptr<StateSnapshot> rehearsal_state_;  // the state the rehearsal began with, put back at its end
    bool dialog_box_mode_ = false;
    std::mutex effect_lock_;        // guards the program table (made from any thread)
    std::vector<DWORD> effect_programs_;
    DWORD next_effect_program_ = 1;
    DWORD effect_program_ = 0;
    std::vector<D3DEffectUniform> effect_uniforms_;
    CursorState cursor_;
    friend class VertexDeclaration;
};

}  // namespace win::d3d9core
