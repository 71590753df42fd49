// Resources of the core device: surfaces, textures, buffers, declarations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/d3d9/core.h"

namespace win {

// IID_IUnknown has the standard COM value. The Direct3D ids count from 1 to 6 in their first and
// last fields, which keeps them distinct for comparisons such as the one in Surface::GetContainer.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDirect3D9 = {0x4F3A1A01, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 1}};
const IID IID_IDirect3DDevice9 = {0x4F3A1A02, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 2}};
const IID IID_IDirect3DTexture9 = {0x4F3A1A03, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 3}};
const IID IID_IDirect3DCubeTexture9 = {0x4F3A1A04, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 4}};
const IID IID_IDirect3DSurface9 = {0x4F3A1A05, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 5}};
const IID IID_IDirect3DBaseTexture9 = {0x4F3A1A06, 0xD3D9, 0x4E01, {0x9A, 0x10, 0, 0, 0, 0, 0, 6}};

}  // namespace win

namespace win::d3d9core {

// Gives the row pitch, the number of rows, the block edge in pixels and the bytes per pixel or
// block. For plain formats the pitch is rounded up to 4: five pixels of R8G8B8 take 15 bytes and
// get a pitch of 16.
bool FormatLayout(D3DFORMAT format, UINT width, UINT height, Layout* out) {
    UINT bpp = 0;
    switch (format) {
        case D3DFMT_A32B32G32R32F: bpp = 16; break;
        case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F:
        case D3DFMT_Q16W16V16U16: bpp = 8; break;
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A2B10G10R10: case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8: case D3DFMT_G16R16: case D3DFMT_A2R10G10B10: case D3DFMT_X8L8V8U8:
        case D3DFMT_Q8W8V8U8: case D3DFMT_V16U16: case D3DFMT_A2W10V10U10: case D3DFMT_D32:
        case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32F_LOCKABLE:
        case D3DFMT_D24FS8: case D3DFMT_G16R16F: case D3DFMT_R32F: bpp = 4; break;
        case D3DFMT_R8G8B8: bpp = 3; break;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2: case D3DFMT_X4R4G4B4: case D3DFMT_A8P8: case D3DFMT_A8L8: case D3DFMT_V8U8:
        case D3DFMT_L6V5U5: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_D16: case D3DFMT_L16:
        case D3DFMT_R16F: case D3DFMT_CxV8U8: bpp = 2; break;
        case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_P8: case D3DFMT_L8: case D3DFMT_A4L4: bpp = 1; break;
        // Sizes count in 4x4 blocks of 8 bytes, rounded up. A 10x10 level has 3 blocks a row, so a
        // pitch of 24 and 3 rows; a 1x1 level still takes one whole block.
        case D3DFMT_DXT1: {
            *out = Layout{std::max(1u, (width + 3) / 4) * 8, std::max(1u, (height + 3) / 4), 4, 8};
            return true;
        }
        // The same block grid with 16 bytes a block: the 10x10 level has a pitch of 48.
        case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5: {
            *out = Layout{std::max(1u, (width + 3) / 4) * 16, std::max(1u, (height + 3) / 4), 4, 16};
            return true;
        }
        // An unknown format leaves *out untouched.
        default: return false;
    }
    // Rows are padded to 4 bytes, as drivers commonly do; callers use the pitch.
    UINT pitch = (width * bpp + 3u) & ~3u;
    *out = Layout{pitch, height, 1, bpp};
    return true;
}

bool IsDxtFormat(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Checks rather than trims: a rectangle that reaches outside the w by h area, or is empty, is
// refused and *out keeps its old value. A null rectangle stands for the whole area.
bool ClipRect(const RECT* r, UINT w, UINT h, RECT* out) {
    if (!r) {
        *out = RECT{0, 0, LONG(w), LONG(h)};
        return true;
    }
    if (r->left < 0 || r->top < 0 || r->right > LONG(w) || r->bottom > LONG(h) || r->left >= r->right ||
        r->top >= r->bottom)
        return false;
    *out = *r;
    return true;
}

bool IsDepthFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: case D3DFMT_D16: case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8: return true;
        default: return false;
    }
}

// The float formats and those with signed channels, whose values can lie outside 0 to 1.
bool FormatUnbounded(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_R16F: case D3DFMT_G16R16F: case D3DFMT_A16B16G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F: case D3DFMT_V8U8: case D3DFMT_Q8W8V8U8: case D3DFMT_V16U16:
        case D3DFMT_Q16W16V16U16: case D3DFMT_L6V5U5: case D3DFMT_X8L8V8U8: case D3DFMT_A2W10V10U10:
        case D3DFMT_CxV8U8: return true;
        default: return false;
    }
}

// Each of these is also in the IsDepthFormat list. D24X8 is left out because its X bits hold no
// stencil.
bool HasStencil(D3DFORMAT f) {
    return f == D3DFMT_D15S1 || f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D24FS8;
}

// The tracer's result becomes the result of the traced call, so a tracer can make a call fail.
// Text beyond 255 characters is cut off.
HRESULT DeviceLink::Trace(const char* name, const char* fmt, ...) {
    if (!tracer) return D3D_OK;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return tracer(name, buf);
}

// Returns from the enclosing function when the tracer refuses, so it fits only functions that
// return HRESULT and belongs before any state changes. The arguments are evaluated only when a
// tracer is set.
#define LINK_TRACE(l, name, ...)                              \
    do {                                                      \
        if ((l)->tracer) {                                    \
            HRESULT hr_ = (l)->Trace(name, __VA_ARGS__);      \
            if (FAILED(hr_)) return hr_;                      \
        }                                                     \
    } while (0)

// The lock methods call this before they take a mutex and before they test gpu_newer, so that test
// sees the level as the finished operations leave it.
void DeviceLink::BeforeAccess(const GpuObject& resource) {
    // Another thread's access meets the device's operations as they stand,
    // as it would without the held ones.
    if (std::this_thread::get_id() != device_thread) return;
    // Only a resource marked with the number of the current hold matters; 0 means unmarked, and a
    // mark from another hold is ignored.
    if (resource.held_by == 0 || resource.held_by != holding || !device) return;
    device->FinishHeldOperations();
}

namespace {

void InitLevel(Level& l, D3DFORMAT format, UINT w, UINT h) {
    l.width = w;
    l.height = h;
    FormatLayout(format, w, h, &l.layout);
    l.bytes = PixelBytes();  // made when first needed (Level::data)
}

// Checks a lock rectangle against the level and turns it into a pointer.
HRESULT LockInto(Level& l, const RECT* rect, D3DLOCKED_RECT* locked) {
    // Only works out the pointer. The caller sets the locked flag and raises the counters after
    // success, so a refused rectangle changes nothing.
    if (!locked) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(l.width) || rect->bottom > LONG(l.height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // In block formats a lock has to start on a block corner. Right and bottom are not tested
        // for this, since a level's edge may fall inside a block.
        if (l.layout.block > 1 && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    // Coordinates are turned into block units first. In a DXT1 level 256 wide the pitch is 512, so
    // a lock at left 8, top 4 starts at 1 * 512 + 2 * 8 = 528. With a block of 1 this is the usual
    // row and pixel sum.
    size_t off = size_t(top / LONG(l.layout.block)) * l.layout.pitch +
                 size_t(left / LONG(l.layout.block)) * l.layout.bytes_per_unit;
    locked->Pitch = INT(l.layout.pitch);
    locked->pBits = l.data() + off;
    return D3D_OK;
}

template <class T>
void FreeGpu(DeviceLink* link, const GpuObject& g, bool renderbuffer_in_aux) {
    if (!link) return;
    // The names are queued under the link's lock and not deleted here, as the last release may
    // come on a thread other than the device's. Once the device is gone, nothing is queued.
    std::lock_guard<std::mutex> guard(link->lock);
    if (!link->device) return;
    if (g.name) link->dead_textures.push_back(g.name);
    // For a standalone surface aux names a renderbuffer, for a texture a second texture, so the
    // caller says which list it goes to.
    if (g.aux) (renderbuffer_in_aux ? link->dead_renderbuffers : link->dead_textures).push_back(g.aux);
}

// The surfaces whose device context is out: BitBlt accepts only these.
std::mutex& SurfaceDcLock() {
    static std::mutex lock;
    return lock;
}
// Callers hold SurfaceDcLock while they use the set.
std::set<const Surface*>& SurfaceDcs() {
    static std::set<const Surface*> dcs;
    return dcs;
}

}  // namespace

// The handle is the surface's own address in disguise. It is only looked up in the set, not
// dereferenced, so a handle from elsewhere gives null.
Surface* SurfaceOfDc(HDC dc) {
    auto* s = reinterpret_cast<Surface*>(dc);
    std::lock_guard<std::mutex> g(SurfaceDcLock());
    return SurfaceDcs().count(s) ? s : nullptr;
}

// ---- Surface

Surface::Surface(std::shared_ptr<DeviceLink> link, const D3DSURFACE_DESC& desc, bool lockable, bool implicit)
    : link_(std::move(link)), desc_(desc), lockable_(lockable), implicit_(implicit) {
    InitLevel(own_, desc.Format, desc.Width, desc.Height);
    // The destructor tests the same condition, which keeps the count of default-pool resources
    // balanced. Implicit surfaces are not counted.
    if (desc_.Pool == D3DPOOL_DEFAULT && !implicit_) ++link_->default_pool;
}

Surface::Surface(TextureBase* container, UINT face, UINT level)
    : container_(container), face_(face), level_index_(level) {
    // The description is the texture's, with this level's size put in. The texture must have set
    // up its levels before it makes its surfaces, as its constructor does.
    desc_ = container->desc0();
    desc_.Width = container->level(face, level).width;
    desc_.Height = container->level(face, level).height;
}

Surface::~Surface() {
    // A surface destroyed with its context still out must leave the set, or SurfaceOfDc would
    // return a dangling pointer.
    if (dc_out_) {
        std::lock_guard<std::mutex> g(SurfaceDcLock());
        SurfaceDcs().erase(this);
    }
    // A texture's surface owns no GPU names and was not counted; the texture's destructor handles
    // both.
    if (container_) return;
    FreeGpu<Surface>(link_.get(), gpu, true);
    if (desc_.Pool == D3DPOOL_DEFAULT && !implicit_) --link_->default_pool;
}

// Pixels of a texture's surface live in the texture, so a lock through either one meets the same
// locked flag and counters.
Level& Surface::level() { return container_ ? container_->level(face_, level_index_) : own_; }
DeviceLink* Surface::link() const { return container_ ? container_->link() : link_.get(); }

// A texture's surface has no count of its own: a reference to it keeps the whole texture alive.
ULONG Surface::AddRef() { return container_ ? container_->AsBase()->AddRef() : ComObject::AddRef(); }

ULONG Surface::Release() { return container_ ? container_->AsBase()->Release() : ComObject::Release(); }

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    DeviceLink* l = link();
    // The reference is added while the lock still guards the device pointer. A link whose device
    // is gone gives an error.
    std::lock_guard<std::mutex> g(l->lock);
    *device = l->device;
    if (!*device) return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    // QueryInterface adds the reference that the caller receives.
    if (container_) return container_->AsBase()->QueryInterface(riid, out);
    IDirect3DDevice9* dev = nullptr;
    // A standalone surface has only the device as its container. GetDevice has already added the
    // caller's reference.
    if (riid == IID_IDirect3DDevice9 && SUCCEEDED(GetDevice(&dev))) {
        *out = dev;
        return D3D_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    LINK_TRACE(link(), "Surface::GetDesc", "%p", static_cast<void*>(this));
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    LINK_TRACE(link(), "Surface::LockRect", "%p, 0x%X", static_cast<void*>(this), flags);
    if (container_) return container_->LockLevel(face_, level_index_, locked, rect, flags);
    if (!locked) return D3DERR_INVALIDCALL;
    // Only standalone surfaces get this far, and each takes one lock at a time.
    if (!lockable_ || own_.locked) return D3DERR_INVALIDCALL;
    link()->BeforeAccess(gpu);
    // Of the depth formats, only the two lockable ones give out their memory.
    if (IsDepthFormat(desc_.Format) && desc_.Format != D3DFMT_D16_LOCKABLE &&
        desc_.Format != D3DFMT_D32F_LOCKABLE)
        return D3DERR_INVALIDCALL;
    // The GPU holds newer pixels, so they are read back before the caller gets a pointer. Without
    // a device there is nowhere to read them from.
    if (own_.gpu_newer) {
        DeviceLink* l = link();
        std::lock_guard<std::mutex> g(l->lock);
        if (!l->device) return D3DERR_INVALIDCALL;
        HRESULT hr = l->device->SyncToCpu(own_, this);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = LockInto(own_, rect, locked);
    if (FAILED(hr)) return hr;
    own_.locked = true;
    // The level counts as changed from the moment of the lock, not the unlock. A read-only lock
    // leaves the counter alone.
    if (!(flags & D3DLOCK_READONLY)) ++own_.cpu_gen;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (container_) return container_->UnlockLevel(face_, level_index_);
    if (!own_.locked) return D3DERR_INVALIDCALL;
    own_.locked = false;
    return D3D_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
    LINK_TRACE(link(), "Surface::GetDC", "%p", static_cast<void*>(this));
    if (!dc) return D3DERR_INVALIDCALL;
    // Only these four formats can have a device context.
    switch (desc_.Format) {
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_R8G8B8: case D3DFMT_X8R8G8B8: break;
        default: return D3DERR_INVALIDCALL;
    }
    if (dc_out_) return D3DERR_INVALIDCALL;
    Level& l = level();
    // The context and LockRect share this flag, so neither can be had while the other is out.
    if (l.locked) return D3DERR_INVALIDCALL;
    link()->BeforeAccess(container_ ? container_->gpu : gpu);
    if (l.gpu_newer) {
        DeviceLink* lk = link();
        std::lock_guard<std::mutex> g(lk->lock);
        if (lk->device) lk->device->SyncToCpu(l, this);
    }
    dc_out_ = true;
    l.locked = true;
    *dc = reinterpret_cast<HDC>(this);
    // From here on BitBlt accepts the handle, which is this surface's address.
    std::lock_guard<std::mutex> g(SurfaceDcLock());
    SurfaceDcs().insert(this);
    return D3D_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    // Only the handle that GetDC gave for this same surface is accepted.
    if (!dc_out_ || dc != reinterpret_cast<HDC>(this)) return D3DERR_INVALIDCALL;
    {
        std::lock_guard<std::mutex> g(SurfaceDcLock());
        SurfaceDcs().erase(this);
    }
    dc_out_ = false;
    Level& l = level();
    l.locked = false;
    // Whatever was done with the context, the level counts as changed. This also covers BitBlt,
    // which raises no counter itself.
    ++l.cpu_gen;
    if (container_) ++container_->any_gen;
    return D3D_OK;
}

// ---- textures

TextureBase::TextureBase(std::shared_ptr<DeviceLink> link, UINT width, UINT height, UINT levels, UINT faces,
                         DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : link_(std::move(link)), faces_(faces) {
    desc_.Format = format;
    desc_.Type = D3DRTYPE_SURFACE;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Width = width;
    desc_.Height = height;
    // Levels are stored face by face. In a cube with 3 levels, face 2 level 1 is at 2 * 3 + 1 = 7.
    levels_.resize(size_t(levels) * faces);
    // Each level halves the one before and stops at 1 in each direction: 16x4 goes to 8x2, 4x1,
    // 2x1, 1x1.
    for (UINT f = 0; f < faces; ++f)
        for (UINT i = 0; i < levels; ++i)
            InitLevel(levels_[f * levels + i], format, std::max(1u, width >> i), std::max(1u, height >> i));
    // All surfaces are made up front and live as long as the texture, so asking for a level twice
    // gives the same pointer. They come after the levels because their constructor reads the level
    // sizes.
    surfaces_.resize(levels_.size());
    for (UINT f = 0; f < faces; ++f)
        for (UINT i = 0; i < levels; ++i) surfaces_[f * levels + i].reset(new Surface(this, f, i));
    if (pool == D3DPOOL_DEFAULT) ++link_->default_pool;
}

TextureBase::~TextureBase() {
    FreeGpu<TextureBase>(link_.get(), gpu, false);
    if (desc_.Pool == D3DPOOL_DEFAULT) --link_->default_pool;
}

HRESULT TextureBase::LevelDesc(UINT lvl, D3DSURFACE_DESC* desc) {
    LINK_TRACE(link(), "Texture::GetLevelDesc", "%p, %u", static_cast<void*>(AsBase()), lvl);
    if (!desc || lvl >= levels()) return D3DERR_INVALIDCALL;
    *desc = desc_;
    desc->Width = levels_[lvl].width;
    desc->Height = levels_[lvl].height;
    return D3D_OK;
}

HRESULT TextureBase::LockLevel(UINT face, UINT lvl, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    LINK_TRACE(link(), "Texture::LockRect", "%p, %u, %u, 0x%X", static_cast<void*>(AsBase()), face, lvl, flags);
    if (face >= faces_ || lvl >= levels() || !locked) return D3DERR_INVALIDCALL;
    // A default-pool texture can be locked only if it was made dynamic.
    if (desc_.Pool == D3DPOOL_DEFAULT && !(desc_.Usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    Level& l = level(face, lvl);
    if (l.locked) return D3DERR_INVALIDCALL;
    link_->BeforeAccess(gpu);
    if (l.gpu_newer) {
        // The backend holds the level and let its CPU copy go: read it back.
        std::lock_guard<std::mutex> g(link_->lock);
        // The newer pixels are on the GPU alone, so without a device the lock has to fail.
        if (!link_->device) return D3DERR_INVALIDCALL;
        HRESULT hr = link_->device->SyncToCpu(l, surface(face, lvl));
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = LockInto(l, rect, locked);
    if (FAILED(hr)) return hr;
    l.locked = true;
    // cpu_gen belongs to this level, while any_gen moves on a change to any level of the texture.
    if (!(flags & D3DLOCK_READONLY)) {
        ++l.cpu_gen;
        ++any_gen;
    }
    return D3D_OK;
}

HRESULT TextureBase::UnlockLevel(UINT face, UINT lvl) {
    if (face >= faces_ || lvl >= levels()) return D3DERR_INVALIDCALL;
    Level& l = level(face, lvl);
    if (!l.locked) return D3DERR_INVALIDCALL;
    l.locked = false;
    return D3D_OK;
}

static HRESULT DeviceOf(DeviceLink* l, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> g(l->lock);
    *device = l->device;
    if (!*device) return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link(), device); }
HRESULT Texture::GetSurfaceLevel(UINT lvl, IDirect3DSurface9** surface) {
    LINK_TRACE(link(), "Texture::GetSurfaceLevel", "%p, %u", static_cast<void*>(AsBase()), lvl);
    if (!surface || lvl >= levels()) return D3DERR_INVALIDCALL;
    *surface = this->surface(0, lvl);
    // This counts on the texture, where the surface's own Release also goes, so the two balance.
    AddRef();
    return D3D_OK;
}

HRESULT CubeTexture::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link(), device); }
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT lvl, IDirect3DSurface9** surface) {
    LINK_TRACE(link(), "CubeTexture::GetCubeMapSurface", "%p, %u, %u", static_cast<void*>(AsBase()), unsigned(face), lvl);
    // The cast turns a negative face into a large number, so one comparison refuses both ends.
    if (!surface || DWORD(face) > 5 || lvl >= levels()) return D3DERR_INVALIDCALL;
    *surface = this->surface(face, lvl);
    AddRef();
    return D3D_OK;
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT lvl, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
    return LockLevel(face, lvl, locked, rect, flags);
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT lvl) { return UnlockLevel(face, lvl); }

TextureBase* AsTexture(IDirect3DBaseTexture9* t) {
    if (!t) return nullptr;
    // The pointer is cast back through the interface it was made from, because the base texture
    // may sit at another address inside the concrete class. GetType decides which path is right;
    // other types give null.
    if (t->GetType() == D3DRTYPE_TEXTURE) return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(t));
    if (t->GetType() == D3DRTYPE_CUBETEXTURE)
        return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(t));
    return nullptr;
}

// ---- buffers

Buffer::Buffer(std::shared_ptr<DeviceLink> l, UINT size, DWORD u, D3DPOOL p)
    : bytes(size, 0), usage(u), pool(p), link(std::move(l)) {
    if (pool == D3DPOOL_DEFAULT) ++link->default_pool;
}

Buffer::~Buffer() {
    std::lock_guard<std::mutex> g(link->lock);
    // The name waits for the device to delete it; with no device left it is not queued.
    if (link->device && gpu.name) link->dead_buffers.push_back(gpu.name);
    if (pool == D3DPOOL_DEFAULT) --link->default_pool;
}

HRESULT Buffer::LockImpl(UINT offset, UINT size, void** data, DWORD flags) {
    LINK_TRACE(link.get(), "Buffer::Lock", "%p, %u, %u, 0x%X", static_cast<void*>(this), offset, size, flags);
    if (!data) return D3DERR_INVALIDCALL;
    link->BeforeAccess(gpu);
    std::lock_guard<std::mutex> g(lock_);
    if (locked_) return D3DERR_INVALIDCALL;
    // Comparing with the bytes left avoids the overflow that offset + size could have. In a buffer
    // of 100, offset 90 with size 20 fails, as only 10 remain. Size 0 passes and gives the pointer
    // at the offset.
    if (offset > bytes.size() || (size && size > bytes.size() - offset)) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    locked_ = true;
    if (!(flags & D3DLOCK_READONLY)) ++cpu_gen;
    return D3D_OK;
}

HRESULT Buffer::UnlockImpl() {
    std::lock_guard<std::mutex> g(lock_);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link.get(), device); }
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = UINT(bytes.size());
    desc->FVF = fvf_;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device) { return DeviceOf(link.get(), device); }
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = UINT(bytes.size());
    return D3D_OK;
}

// ---- vertex layouts

bool LayoutFromFVF(DWORD fvf, VertexLayout* out) {
    // The output is reset first, so after a false return it may hold only part of a layout.
    out->attribs.clear();
    out->pretransformed = false;
    WORD off = 0;
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    // Appends an element of stream 0 at the current offset and moves the offset on, so the calls
    // below must follow the order of the data in the vertex.
    auto add = [&](BYTE usage, BYTE index, BYTE type, WORD size) {
        out->attribs.push_back(VertexAttrib{usage, index, type, 0, off});
        off = WORD(off + size);
    };
    switch (pos) {
        case D3DFVF_XYZ: add(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 12); break;
        case D3DFVF_XYZRHW:
            add(D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4, 16);
            out->pretransformed = true;
            break;
        case D3DFVF_XYZW: add(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT4, 16); break;
        case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5: {
            add(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 12);
            off = WORD(off + 4 * ((pos - D3DFVF_XYZ) / 2));  // blend weights are skipped
            break;
        }
        default: return false;
    }
    // These come in the fixed order that FVF vertices use. Position, normal and one two-float
    // texture coordinate give offsets 0, 12 and 24 and a stride of 32.
    if (fvf & D3DFVF_NORMAL) add(D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, 4);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 4);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 4);
    UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field could say up to 15, but the format bits have room for 8 sets: the last one
    // uses bits 30 and 31.
    if (count > 8) return false;
    for (UINT i = 0; i < count; ++i) {
        // Two bits for each set give its number of floats. Zero means two floats, which the last
        // branch covers.
        DWORD f = (fvf >> (16 + 2 * i)) & 3;
        BYTE type = f == D3DFVF_TEXTUREFORMAT1 ? D3DDECLTYPE_FLOAT1
                    : f == D3DFVF_TEXTUREFORMAT3 ? D3DDECLTYPE_FLOAT3
                    : f == D3DFVF_TEXTUREFORMAT4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT2;
        // The float types are numbered from 0, so FLOAT3, which is 2, takes 4 * 3 = 12 bytes.
        WORD size = WORD(4 * (type + 1));
        add(D3DDECLUSAGE_TEXCOORD, BYTE(i), type, size);
    }
    out->fvf_stride = off;
    return true;
}

namespace {
// Atomic, so declarations made on different threads still get different ids. The first one gets
// the start value plus one.
std::atomic<uint32_t> g_decl_ids{1u << 24};
}

VertexDeclaration::VertexDeclaration(CoreDevice* device, std::vector<D3DVERTEXELEMENT9> elements)
    : device_(device), elements_(std::move(elements)), id_(++g_decl_ids) {
    for (const auto& e : elements_) {
        // Stream 0xFF is the end marker. It stays in elements_ for GetDeclaration but adds nothing
        // to the layout.
        if (e.Stream == 0xFF) break;
        layout_.attribs.push_back(VertexAttrib{e.Usage, e.UsageIndex, e.Type, e.Stream, e.Offset});
        if (e.Usage == D3DDECLUSAGE_POSITIONT) layout_.pretransformed = true;
    }
}
HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    UINT n = UINT(elements_.size());
    // With a null array only the count comes back, end marker included if it was given. The caller
    // asks for the count first and then passes an array with room for that many.
    if (elements) std::copy(elements_.begin(), elements_.end(), elements);
    *count = n;
    return D3D_OK;
}

HRESULT PixelShader::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}
HRESULT PixelShader::GetFunction(void* data, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    UINT bytes = UINT(tokens_.size() * sizeof(DWORD));
    if (data) {
        // On input *size is the room in bytes. If it is too small the call fails and leaves *size
        // alone; to learn the size, pass null data.
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, tokens_.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// Turns a number of primitives into a number of vertices: 4 triangles need 12 as a list but 6 as a
// strip or fan. An unknown type gives 0.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT n) {
    switch (type) {
        case D3DPT_POINTLIST: return n;
        case D3DPT_LINELIST: return n * 2;
        case D3DPT_LINESTRIP: return n + 1;
        case D3DPT_TRIANGLELIST: return n * 3;
        case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n + 2;
        default: return 0;
    }
}

}  // namespace win::d3d9core

namespace win {

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop) {
    using namespace d3d9core;
    Surface* d = SurfaceOfDc(dest);
    Surface* s = SurfaceOfDc(source);
    // Both handles must come from a GetDC that has not been released, and only a plain copy is
    // supported.
    if (!d || !s || rop != SRCCOPY || width < 0 || height < 0) return FALSE;
    if (DeviceLink* l = d->link(); l && l->tracer) {
        char args[96];
        std::snprintf(args, sizeof args, "%d, %d, %d, %d, %d, %d", x, y, width, height, source_x, source_y);
        if (FAILED(l->tracer("BitBlt", args))) return FALSE;
    }
    Level& dl = d->level();
    Level& sl = s->level();
    // With equal formats, one block test and one pixel size serve both surfaces.
    if (d->desc().Format != s->desc().Format || dl.layout.block != 1) return FALSE;
    // Clip to both surfaces (negative starts move both rectangles).
    int64_t dx = x, dy = y, sx = source_x, sy = source_y, w = width, h = height;
    // Cutting a negative start moves the other rectangle by the same amount. With x -3, source_x
    // 10 and width 20, dx becomes 0, sx 13 and w 17. The 64-bit values keep these sums from
    // overflowing.
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min({w, int64_t(dl.width) - dx, int64_t(sl.width) - sx});
    h = std::min({h, int64_t(dl.height) - dy, int64_t(sl.height) - sy});
    // Rectangles with nothing in common count as a successful copy of nothing.
    if (w <= 0 || h <= 0) return TRUE;
    UINT unit = dl.layout.bytes_per_unit;
    // Each row is found through its own surface's pitch, as the two may have different widths.
    for (int64_t row = 0; row < h; ++row)
        std::memmove(dl.data() + size_t(dy + row) * dl.layout.pitch + size_t(dx) * unit,
                     sl.data() + size_t(sy + row) * sl.layout.pitch + size_t(sx) * unit, size_t(w) * unit);
    return TRUE;
}

}  // namespace win
