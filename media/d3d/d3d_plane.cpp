// Planes; see d3d_plane.h.
#include "media/d3d/d3d_plane.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"

namespace {

// Fills one vertex with zeros, then rhw 1 at byte 12 and opaque white at byte 16. Both vertex
// layouts keep these two fields at the same offsets, so only the stride differs. With rhw left at
// 0 a pre-transformed vertex would not be usable.
void StartVertex(uint8_t* slot, UINT stride) {
    std::memset(slot, 0, stride);
    float rhw = 1.0f;
    D3DCOLOR white = 0xFFFFFFFFu;
    std::memcpy(slot + 12, &rhw, 4);
    std::memcpy(slot + 16, &white, 4);
}

// The quad of a textured plane: (-0.5, -0.5) .. (w - 0.5, h - 0.5).
void Quad(PlaneVertex v[4], float w, float h, float u1, float v1, bool mirrored, float u0 = 0, float v0 = 0) {
    // Mirroring swaps the u values and leaves the corners in place: with u0 0 and u1 0.5 the left
    // edge samples 0.5 and the right edge 0.
    float left_u = mirrored ? u1 : u0, right_u = mirrored ? u0 : u1;
    // Strip order: top left, top right, bottom left, bottom right. Direct3D 9 puts pixel centres
    // on whole coordinates, so the half-pixel shift lines texels up with pixels.
    v[0] = {-0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, left_u, v0};
    v[1] = {w - 0.5f, -0.5f, 0, 1.0f, 0xFFFFFFFFu, right_u, v0};
    v[2] = {-0.5f, h - 0.5f, 0, 1.0f, 0xFFFFFFFFu, left_u, v1};
    v[3] = {w - 0.5f, h - 0.5f, 0, 1.0f, 0xFFFFFFFFu, right_u, v1};
}

}  // namespace

// Walks down a chain of formats until the adapter takes one, writing the choice back to
// *candidate. A8R8G8B8 goes to A4R4G4B4, then X8R8G8B8, then R5G6B5, and an unlisted format joins
// at X8R8G8B8. The loop ends because each path reaches R5G6B5, whose result is returned even when
// it is a failure.
HRESULT D3D_FindSupportedFormat(D3DRESOURCETYPE type, D3DFORMAT* candidate) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->d3d) return E_FAIL;
    for (;;) {
        HRESULT hr = app->d3d->CheckDeviceFormat(app->adapter, D3DDEVTYPE_HAL, app->params.BackBufferFormat, 0, type,
                                                 *candidate);
        if (SUCCEEDED(hr) || *candidate == D3DFMT_R5G6B5) return hr;
        *candidate = *candidate == D3DFMT_A8R8G8B8   ? D3DFMT_A4R4G4B4
                     : *candidate == D3DFMT_X8R8G8B8 ? D3DFMT_R5G6B5
                                                     : D3DFMT_X8R8G8B8;
    }
}

// ---- life

namespace {
// The planes UpdateAll and DrawAll look at, in creation order: every plane
// but those drawn and updated by an owner of their own (LeaveFrameWalks), so
// that a scene of many such planes costs those walks nothing.
std::vector<D3DPlane*>& walked_planes() {
    static std::vector<D3DPlane*> planes;
    return planes;
}

void stop_walking(D3DPlane* p) {
    auto& planes = walked_planes();
    // Planes destroyed newest first come off the end without a search through the list.
    if (!planes.empty() && planes.back() == p) planes.pop_back();
    else std::erase(planes, p);
}
}  // namespace

// The base class has already linked the plane into the list of its kind, which Reset uses. This
// second list serves the per-frame walks only.
D3DPlane::D3DPlane() : D3DResource(D3DResourceKind::Plane) {
    primitive_type = D3DPT_POINTLIST;
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    walked_planes().push_back(this);
}

// The plane stays in the resource list, so device resets still reach it. Clearing walked_ makes a
// second call do nothing and saves the destructor its search.
void D3DPlane::LeaveFrameWalks() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    if (!walked_) return;
    walked_ = false;
    stop_walking(this);
}

D3DPlane::~D3DPlane() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    // Has to happen before the plane's memory goes, since UpdateAll and DrawAll follow the bare
    // pointers in that list.
    if (walked_) stop_walking(this);
    ReleaseSurfaces();
    DropTexture();
    ReleaseVB();
    delete[] name;
}

LONG D3DPlane::Release() {
    LONG n = --refs;
    if (n == 0) delete this;  // virtual destructor
    return n;
}

HRESULT D3DPlane::SetName(const char* text) {
    char* copy = nullptr;
    // The copy is made before the old name is freed, so running out of memory keeps the old name.
    // A null text clears it.
    if (text && !(copy = D3D_CopyText(text))) return E_OUTOFMEMORY;
    delete[] name;
    name = copy;
    return S_OK;
}

// Usable in any state, half-made surfaces included, which is why CreateSurface calls it on failure
// too.
void D3DPlane::ReleaseSurfaces() {
    if (surface) surface->Release();
    surface = nullptr;
    if (system_surface) system_surface->Release();
    system_surface = nullptr;
    PlaneFlags &= ~kPlaneSurfaceMode;
}

void D3DPlane::DropTexture() {
    if (texture) texture->Release();
    texture = nullptr;
    PlaneFlags &= ~kPlaneHasTexture;
}

// ---- surfaces

HRESULT D3DPlane::CreateSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool_) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    ReleaseSurfaces();
    HRESULT hr = device->CreateOffscreenPlainSurface(w, h, format, pool_, &surface, nullptr);
    // A default-pool surface loses its contents at a device reset, so it gets a system-memory twin
    // of the same size and format to be refilled from.
    if (SUCCEEDED(hr) && pool_ == D3DPOOL_DEFAULT)
        hr = device->CreateOffscreenPlainSurface(w, h, format, D3DPOOL_SYSTEMMEM, &system_surface, nullptr);
    if (FAILED(hr)) {
        ReleaseSurfaces();
        D3D_LogResult("D3DPlane::CreateSurface", hr);
        return hr;
    }
    PlaneFlags |= kPlaneSurfaceMode;
    width = w, height = h, pool = pool_;
    return D3D_OK;
}

HRESULT D3DPlane::LoadSurface(const resource_path_t& path, const RECT* source, const RECT* dest, D3DFORMAT format, D3DPOOL pool_) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    owned_file_buffer_t file = load_file_owned(path);
    HRESULT hr = file && device ? D3D_OK : E_FAIL;
    if (pool_ == D3DPOOL_MANAGED) pool_ = D3DPOOL_DEFAULT;  // plain surfaces cannot be managed
    // An existing surface is kept with its size, format and pool; format and pool_ count only when
    // a new one is made.
    if (SUCCEEDED(hr) && !surface) {
        D3DXIMAGE_INFO info;
        hr = D3DXGetImageInfoFromFileInMemory(file.data(), file.size(), &info);
        // D3DFMT_UNKNOWN means the format of the file, which may still be replaced by one the
        // adapter supports.
        D3DFORMAT candidate = format == D3DFMT_UNKNOWN ? info.Format : format;
        if (SUCCEEDED(hr)) hr = D3D_FindSupportedFormat(D3DRTYPE_SURFACE, &candidate);
        if (SUCCEEDED(hr)) hr = CreateSurface(info.Width, info.Height, candidate, pool_);
    }
    if (SUCCEEDED(hr)) {
        if (system_surface) {
            // The picture goes into the system copy and is uploaded from there, so the copy holds
            // the pixels that RestoreSurface needs after a reset.
            hr = D3DXLoadSurfaceFromFileInMemory(system_surface, palette, dest, file.data(), file.size(), source,
                                                 D3DX_FILTER_NONE, 0, nullptr);
            if (SUCCEEDED(hr)) hr = device->UpdateSurface(system_surface, nullptr, surface, nullptr);
        } else {
            hr = D3DXLoadSurfaceFromFileInMemory(surface, palette, dest, file.data(), file.size(), source,
                                                 D3DX_FILTER_NONE, 0, nullptr);
        }
    }
    if (SUCCEEDED(hr)) {
        // A name given earlier is kept, so loading another picture does not rename the plane.
        if (!name) SetName(D3D_FileNamePart(path.c_str()));
        return hr;
    }
    // A failed load drops the surfaces even if they existed before the call.
    ReleaseSurfaces();
    D3D_LogResult("D3DPlane::LoadSurface", hr, path.c_str());
    return hr;
}

HRESULT D3DPlane::RestoreSurface() {
    // Only default-pool surfaces are lost in a reset, so for the other pools there is nothing to
    // do.
    if (pool != D3DPOOL_DEFAULT) return D3D_OK;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    HRESULT hr = system_surface && device ? D3D_OK : E_FAIL;
    // OnLostDevice has released the surface by the time of a reset, so it is rebuilt from the
    // description of the system copy. If it still exists, only the pixels are uploaded again.
    if (SUCCEEDED(hr) && !surface) {
        D3DSURFACE_DESC d;
        hr = system_surface->GetDesc(&d);
        if (SUCCEEDED(hr)) hr = device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, pool, &surface, nullptr);
    }
    if (SUCCEEDED(hr)) hr = device->UpdateSurface(system_surface, nullptr, surface, nullptr);
    if (FAILED(hr)) D3D_LogResult("D3DPlane::RestoreSurface", hr, display_name());
    return hr;
}

void D3DPlane::ReleaseSystemSurface() {
    if (system_surface && system_surface->Release() == 0) system_surface = nullptr;
}

void D3DPlane::OnLostDevice() {
    // The device reset fails while a default-pool surface is alive. The system copy stays, as the
    // source for the restore.
    if ((PlaneFlags & kPlaneSurfaceMode) && surface && pool == D3DPOOL_DEFAULT) {
        surface->Release();
        surface = nullptr;
    }
}

HRESULT D3DPlane::OnResetDevice() {
    // A plane that shows a texture needs nothing here, because the texture is a resource with
    // hooks of its own.
    if ((PlaneFlags & kPlaneSurfaceMode) && system_surface) return RestoreSurface();
    return D3D_OK;
}

// ---- textures and vertices

HRESULT D3DPlane::CreateTexture(UINT w, UINT h, DWORD usage, D3DFORMAT format, D3DPOOL pool_) {
    DropTexture();
    ReleaseVB();
    HRESULT hr = D3D_CreateTexture(&texture, w, h, usage, format, pool_);
    if (SUCCEEDED(hr)) {
        PlaneFlags |= kPlaneHasTexture;
        PlaneVertex q[4];
        // The texture can be larger than asked for, so the quad covers only the used part: a width
        // of 100 in a 128-wide texture gives u 0.78125 at the right edge.
        Quad(q, float(w), float(h), float(w) / float(texture->texture_width), float(h) / float(texture->texture_height),
             (PlaneFlags & kPlaneMirrored) != 0);
        PlaneFlags |= kPlaneQuadFromCreateTexture;
        hr = CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, q, 4, 0, D3DPOOL_SYSTEMMEM);
    }
    if (FAILED(hr)) D3D_LogResult("D3DPlane::CreateTexture", hr);
    return hr;
}

HRESULT D3DPlane::LoadTexture(const resource_path_t& path, DWORD flags, DWORD usage, D3DFORMAT format, D3DPOOL pool_) {
    DropTexture();
    ReleaseVB();
    // Only the D3DTEXLOAD_NEW bit is passed on; the mirror bit in flags is meant for the plane
    // itself.
    HRESULT hr = D3D_CreateTextureFromFile(path, &texture, flags & D3DTEXLOAD_NEW, usage, format, pool_,
                                           D3DX_FILTER_NONE, 0);
    if (SUCCEEDED(hr)) {
        PlaneFlags |= kPlaneHasTexture;
        if (!name) SetName(D3D_FileNamePart(path.c_str()));
        // The flag is set or cleared on each successful texture load, so a mirror setting from an
        // earlier picture does not carry over.
        const bool mirrored = (flags & kPlaneMirrored) != 0;
        if (mirrored) PlaneFlags |= kPlaneMirrored;
        else PlaneFlags &= ~kPlaneMirrored;
        PlaneVertex q[4];
        Quad(q, float(texture->image_width), float(texture->image_height),
             float(texture->image_width) / float(texture->texture_width),
             float(texture->image_height) / float(texture->texture_height), mirrored);
        hr = CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, q, 4, 0, D3DPOOL_SYSTEMMEM);
        // The plane takes the picture's size, not the texture's, and only once the quad exists.
        if (SUCCEEDED(hr)) width = texture->image_width, height = texture->image_height, pool = pool_;
    }
    if (FAILED(hr)) D3D_LogResult("D3DPlane::LoadTexture", hr, path.c_str());
    return hr;
}

HRESULT D3DPlane::CreateVB(D3DPRIMITIVETYPE type, DWORD fvf_, const void* data, UINT count, DWORD usage,
                           D3DPOOL pool_) {
    // This frees the old vertices, so data must not point into the memory that GetVertices hands
    // out.
    ReleaseVB();
    IDirect3DDevice9* device = D3D_CurrentDevice();
    // 28 bytes are four position floats, a colour and one texture coordinate pair; 36 bytes add a
    // second pair. Any other format gives 0 and is refused.
    UINT stride_ = fvf_ == kPlaneFVF1 ? 28 : fvf_ == kPlaneFVF2 ? 36 : 0;
    HRESULT hr = D3D_OK;
    if (!stride_) {
        log_printf("%s: invalid fvf format.", "D3DPlane::CreateVB");
        hr = E_INVALIDARG;
    } else if (!device) {
        hr = E_FAIL;
    } else if (count > 0xFFFFFFFFu / stride_) {
        hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        std::vector<uint8_t> copy;
        try {
            copy.resize(size_t(count) * stride_);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) {
            // Without data these start vertices remain, all at position 0 and white, for the
            // caller to fill in. With data they are overwritten, and data must hold count times
            // stride bytes.
            for (UINT i = 0; i < count; ++i) StartVertex(copy.data() + size_t(i) * stride_, stride_);
            if (data) std::memcpy(copy.data(), data, copy.size());
            hr = device->CreateVertexBuffer(count * stride_, usage, fvf_, pool_, &vertex_buffer, nullptr);
            if (SUCCEEDED(hr)) {
                // The untransformed vertices stay in the plane as the source for each later
                // Transform, while the vertex buffer receives the placed ones.
                vertices.swap(copy);
                PlaneFlags |= kPlaneHasVB;
                primitive_type = type, fvf = fvf_, stride = stride_, vertex_count = count;
                // Fills the new buffer, and reads the members set just above, so it has to come
                // after them.
                hr = Transform(true);
            }
        }
    }
    if (FAILED(hr)) D3D_LogResult("D3DPlane::CreateVB", hr, display_name());
    return hr;
}

HRESULT D3DPlane::RemakeVB_TVertex2() {
    if (fvf == kPlaneFVF2) return 0;
    HRESULT hr = D3D_OK;
    if (vertices.empty() || fvf != kPlaneFVF1) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // Built in full before CreateVB runs, because CreateVB clears the vertices it is read
        // from.
        std::vector<PlaneVertex2> v2(vertex_count);
        for (UINT i = 0; i < vertex_count; ++i) {
            PlaneVertex v;
            std::memcpy(&v, vertices.data() + size_t(i) * 28, 28);
            // The second texture coordinate pair starts as a copy of the first.
            v2[i] = {v.x, v.y, v.z, v.rhw, v.color, v.u, v.v, v.u, v.v};
        }
        DWORD usage = 0;
        D3DPOOL vb_pool = D3DPOOL_SYSTEMMEM;
        D3DVERTEXBUFFER_DESC d;
        // The new buffer takes over the usage and pool of the old one, which must be asked before
        // CreateVB releases it.
        if (vertex_buffer && SUCCEEDED(vertex_buffer->GetDesc(&d))) usage = d.Usage, vb_pool = d.Pool;
        hr = CreateVB(primitive_type, kPlaneFVF2, v2.data(), UINT(v2.size()), usage, vb_pool);
    }
    if (FAILED(hr)) D3D_LogResult("D3DPlane::RemakeVB_TVertex2", hr, display_name());
    return hr;
}

// Writes the plane's placed vertices into the vertex buffer and measures their bounds. With full
// set each field is rewritten; otherwise only the fields whose dirty bits are set.
HRESULT D3DPlane::Transform(bool full) {
    if (!vertex_buffer) return E_FAIL;
    D3DXMATRIX m, t;
    // Vectors are rows, so the steps apply in the order written: origin to 0, mirror, scale, turn,
    // move. A vertex at x 10 with origin 4, scale 2, no turn and plane x 100 lands at 112; with
    // scale -2 it lands at 88.
    D3DXMatrixTranslation(&m, -origin_x, -origin_y, 0);
    // Half-turns about y and x, exact: a rounded sin(pi) would give the
    // vertices a depth just below 0, which the viewport clips.
    if (scale_x < 0) m *= *D3DXMatrixScaling(&t, -1.0f, 1.0f, -1.0f);
    if (scale_y < 0) m *= *D3DXMatrixScaling(&t, 1.0f, -1.0f, -1.0f);
    // The signs were used up by the half-turns above, so only the sizes are left to apply.
    m *= *D3DXMatrixScaling(&t, std::fabs(scale_x), std::fabs(scale_y), 1.0f);
    m *= *D3DXMatrixRotationZ(&t, rotation);
    m *= *D3DXMatrixTranslation(&t, x, y, z);
    const float big = std::numeric_limits<float>::max();
    // The bounds start inside out, so the first vertex sets all four. With no vertices they stay
    // that way.
    min_x = big, min_y = big, max_x = -big, max_y = -big;
    void* p = nullptr;
    HRESULT hr = vertex_buffer->Lock(0, 0, &p, 0);
    if (FAILED(hr)) {
        D3D_LogResult("D3DPlane::Transform", hr, display_name());
        return hr;
    }
    const bool position = full || (PlaneFlags & kPlanePositionDirty);
    for (UINT i = 0; i < vertex_count; ++i) {
        // Reading from the untransformed copy keeps repeated transforms from building on one
        // another.
        const uint8_t* from = vertices.data() + size_t(i) * stride;
        uint8_t* to = static_cast<uint8_t*>(p) + size_t(i) * stride;
        if (full) std::memcpy(to + 12, from + 12, stride - 12);  // rhw, colour, coordinates
        if (position) {
            D3DXVECTOR3 in;
            std::memcpy(&in.x, from, 4);
            std::memcpy(&in.y, from + 4, 4);
            // The source depth is ignored; the plane's own z supplies it through the final
            // translation.
            in.z = 0;
            D3DXVECTOR4 out;
            D3DXVec3Transform(&out, &in, &m);
            std::memcpy(to, &out.x, 4);
            std::memcpy(to + 4, &out.y, 4);
            std::memcpy(to + 8, &out.z, 4);
        }
        if (PlaneFlags & kPlaneColorDirty) std::memcpy(to + 16, &color, 4);
        // Takes alpha from the plane and the colour from the vertex: plane 0x80112233 over vertex
        // 0xFFAABBCC gives 0x80AABBCC. It comes after the full colour write, so when both bits are
        // set this result stands.
        if (PlaneFlags & kPlaneAlphaDirty) {
            D3DCOLOR own;
            std::memcpy(&own, from + 16, 4);
            D3DCOLOR c = (color & 0xFF000000u) | (own & 0x00FFFFFFu);
            std::memcpy(to + 16, &c, 4);
        }
        // Read back from the buffer, so the bounds are also right when this pass left the
        // positions as they were.
        float vx, vy;
        std::memcpy(&vx, to, 4);
        std::memcpy(&vy, to + 4, 4);
        min_x = std::min(min_x, vx), min_y = std::min(min_y, vy);
        max_x = std::max(max_x, vx), max_y = std::max(max_y, vy);
    }
    hr = vertex_buffer->Unlock();
    if (FAILED(hr)) {
        D3D_LogResult("D3DPlane::Transform", hr, display_name());
        return hr;
    }
    // Recorded only when positions were written, so PlacementChanged compares against what the
    // buffer really shows.
    if (position) placed_ = PlacementNow(), placed_known_ = true;
    // Reached only on success, so after a failed lock the bits stay set and the next Draw tries
    // again.
    PlaneFlags &= ~kPlaneDirtyBits;
    return D3D_OK;
}

bool D3DPlane::PlacementChanged() const { return !placed_known_ || !(placed_ == PlacementNow()); }

// Returns 1 without a vertex buffer and 0 otherwise; a failure inside Transform is logged but not
// returned.
int D3DPlane::Retransform() {
    if (!vertex_buffer) return 1;
    PlaneFlags |= kPlaneDirtyBits;
    Transform(true);
    return 0;
}

int D3DPlane::SetTexture(D3DTexture* t) {
    // A plane shows either a surface or a texture, so the surfaces go even when t is null.
    ReleaseSurfaces();
    if (t) {
        // The new reference is taken before the old one is dropped; otherwise setting the same
        // texture again could destroy it in between.
        t->AddRef();
        if (texture) texture->Release();
        texture = t;
        PlaneFlags |= kPlaneHasTexture;
    } else {
        DropTexture();
    }
    return 0;
}

// Hands out the untransformed vertices. Edits show only after Retransform has copied them to the
// buffer, and the pointer ends with the next CreateVB or ReleaseVB.
int D3DPlane::GetVertices(void** out, UINT* count) {
    if (!vertex_buffer) return 1;
    if (out) *out = vertices.data();
    if (count) *count = vertex_count;
    return 0;
}

int D3DPlane::ReleaseVB() {
    if (vertex_buffer) vertex_buffer->Release();
    vertex_buffer = nullptr;
    vertices.clear();
    // Clearing alone would keep the memory allocated.
    vertices.shrink_to_fit();
    PlaneFlags &= ~kPlaneHasVB;
    return 0;
}

// ---- per frame

HRESULT D3DPlane::Draw(bool apply_blend) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    HRESULT hr = device ? D3D_OK : E_FAIL;
    if (SUCCEEDED(hr) && !vertex_buffer) hr = E_FAIL;
    // Changes are gathered as dirty bits and applied once here, however many there were since the
    // last draw.
    if (SUCCEEDED(hr) && (PlaneFlags & kPlaneDirtyBits)) hr = Transform(false);
    if (SUCCEEDED(hr)) hr = ApplyDrawStates(device, apply_blend);
    // A strip of n vertices holds n - 2 triangles, so the usual quad draws 2. The test keeps fewer
    // than 2 vertices from wrapping to a huge unsigned count.
    if (SUCCEEDED(hr)) hr = device->DrawPrimitive(primitive_type, 0, vertex_count >= 2 ? vertex_count - 2 : 0);
    if (FAILED(hr)) D3D_LogResult("D3DPlane::Draw", hr, display_name());
    return hr;
}

HRESULT D3DPlane::ApplyDrawStates(IDirect3DDevice9* device, bool apply_blend) {
    // D3DTEXF_NONE leaves the sampler as it was. Filter and blend results are not looked at; only
    // the stream, the format and the texture can fail the draw.
    if (filter != D3DTEXF_NONE) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    }
    if (apply_blend) {
        device->SetRenderState(D3DRS_SRCBLEND, src_blend);
        device->SetRenderState(D3DRS_DESTBLEND, dest_blend);
    }
    HRESULT hr = device->SetStreamSource(0, vertex_buffer, 0, stride);
    if (SUCCEEDED(hr)) hr = device->SetFVF(fvf);
    if (SUCCEEDED(hr)) hr = D3D_SetTexture(0, texture);
    return hr;
}

// A plane without a callback succeeds; a callback that returns false turns into E_FAIL.
HRESULT D3DPlane::Update(double elapsed) {
    if (update_callback && !update_callback(this, elapsed, update_user_data)) {
        D3D_LogResult("D3DPlane::Update", E_FAIL, display_name());
        return E_FAIL;
    }
    return 0;
}

// Marks the planes that have a callback, then runs them one at a time, searching from the start
// after each. A callback may create or destroy planes, which would break a plain loop over the
// vector. Clearing a mark before its call makes the walk end, and a plane destroyed meanwhile is
// simply not found.
void D3DPlane::UpdateAll(double elapsed) {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    auto& list = walked_planes();
    bool any = false;
    for (D3DPlane* p : list)
        if (p->update_callback) p->PlaneFlags |= kPlaneUpdateMark, any = true;
    while (any) {
        D3DPlane* next = nullptr;
        for (D3DPlane* p : list)
            if (p->PlaneFlags & kPlaneUpdateMark) {
                next = p;
                break;
            }
        if (!next) break;
        next->PlaneFlags &= ~kPlaneUpdateMark;
        // Tested again because an earlier callback may have removed this one. The log uses a fixed
        // text, since the plane may have been destroyed by its own callback.
        if (next->update_callback && !next->update_callback(next, elapsed, next->update_user_data))
            D3D_LogResult("D3DPlane::Update", E_FAIL, "no name");
    }
}

void D3DPlane::DrawAll(bool apply_blend) {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    // The blend that planes use when apply_blend is false. With true, each drawn plane sets its
    // own factors, and the last ones stay on the device afterwards.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const std::vector<D3DPlane*> planes = walked_planes();
    for (D3DPlane* p : planes)
        if (p->PlaneFlags & kPlaneDrawnByDrawAll) p->Draw(apply_blend);
}

// ---- creation functions

namespace {

// Makes the plane and then runs load on it. A failed load still leaves the plane in *out, so the
// caller has to look at the pointer as well as the result, and release the plane.
template <class Load>
HRESULT NewPlane(D3DPlane** out, Load load) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* p = new (std::nothrow) D3DPlane();
    if (!p) return E_OUTOFMEMORY;
    *out = p;
    return load(p);
}

}  // namespace

HRESULT D3D_CreatePlane(const resource_path_t& path, D3DPlane** out, bool as_texture, DWORD flags, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool) {
    return NewPlane(out, [&](D3DPlane* p) {
        return as_texture ? p->LoadTexture(path, flags, usage, format, pool)
                          : p->LoadSurface(path, nullptr, nullptr, format, pool);
    });
}

HRESULT D3D_CreateSurfacePlane(UINT width, UINT height, D3DPlane** out, D3DFORMAT format, D3DPOOL pool) {
    return NewPlane(out, [&](D3DPlane* p) { return p->CreateSurface(width, height, format, pool); });
}

HRESULT D3D_CreateTexturePlane(UINT width, UINT height, D3DPlane** out, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return NewPlane(out, [&](D3DPlane* p) { return p->CreateTexture(width, height, usage, format, pool); });
}

HRESULT D3D_CreateSubPlane(D3DTexture* texture, D3DPlane** out, const RECT* source, DWORD usage, D3DPOOL pool) {
    return NewPlane(out, [&](D3DPlane* p) -> HRESULT {
        if (!texture) return E_INVALIDARG;
        // Without a source rectangle the plane covers the whole texture.
        RECT r = source ? *source : RECT{0, 0, LONG(texture->texture_width), LONG(texture->texture_height)};
        // A size of 0 counts as 1, which avoids a division by zero in the coordinates.
        float tw = float(texture->texture_width ? texture->texture_width : 1);
        float th = float(texture->texture_height ? texture->texture_height : 1);
        PlaneVertex q[4];
        // Position size comes from the rectangle and the coordinates from its share of the
        // texture: left 32 and right 96 in a 128-wide texture give a quad 64 wide with u from 0.25
        // to 0.75.
        Quad(q, float(r.right - r.left), float(r.bottom - r.top), float(r.right) / tw, float(r.bottom) / th, false,
             float(r.left) / tw, float(r.top) / th);
        HRESULT hr = p->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, q, 4, usage, pool);
        // SetTexture takes a reference of its own, so the caller keeps and still owes the one it
        // came with.
        if (SUCCEEDED(hr)) p->SetTexture(texture);
        return hr;
    });
}
