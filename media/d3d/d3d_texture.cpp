// Textures and texture loading; see d3d_texture.h.
#include "media/d3d/d3d_texture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/image_cache.h"
#include "media/settings_view.h"
#include "platform/win32/text.h"

namespace {

// Creates, loads, shares, backs up and draws textures. A file's bytes come through the image cache
// and are decoded in memory into a format the device supports, with the sizes of file, picture and
// texture kept apart for the drawing code. Loads by path first search the resource list under
// ResourceLock and hand out a texture that is already there with one more reference. When the
// device is lost, default-pool textures are copied to system memory and released, then rebuilt
// from that copy after the reset. The divisor here is process-wide and shrinks pictures as they
// are loaded.
std::atomic<UINT> g_divisor{1};

bool UseImageCache() { return media_settings().image_cache && !ImageCacheBypassed(); }

}  // namespace

const char* D3D_FileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    for (const char* p = path; *p; p = CharNextA(p))
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

char* D3D_CopyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    // Allocation failure gives null instead of an exception, and a null text gives null as well,
    // so callers test text first to tell the two apart. The copy is freed with delete[].
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// ---- life

D3DTexture::D3DTexture() : D3DResource(D3DResourceKind::Texture) {}

D3DTexture::~D3DTexture() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    ReleaseTexture();
    // The backup is a reference of its own, which ReleaseTexture leaves alone.
    if (backup) backup->Release();
    backup = nullptr;
    delete[] source_path;
    delete[] name;
}

LONG D3DTexture::Release() {
    // The result is read from a local because the delete destroys refs.
    LONG n = --refs;
    if (n == 0) delete this;
    return n;
}

void D3DTexture::ReleaseTexture() {
    if (texture) texture->Release();
    // Null is what tells Restore and RestoreCube that the device object must be made again. The
    // backup, sizes, format and usage stay for that purpose.
    texture = nullptr;
}

HRESULT D3DTexture::SetName(const char* text) {
    char* copy = nullptr;
    // The old name is freed only after the copy succeeded, so running out of memory changes
    // nothing.
    if (text && !(copy = D3D_CopyText(text))) return E_OUTOFMEMORY;
    delete[] name;
    name = copy;
    return S_OK;
}

// ---- creation

HRESULT D3DTexture::Create(UINT width, UINT height, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    ReleaseTexture();
    // This assignment also clears kCube, since what is made here is a plain texture. The blank
    // mark lets Find pass over textures that no file has filled.
    flags = kBlank;
    // An unknown format means the format of the back buffer.
    if (format_ == D3DFMT_UNKNOWN) format_ = D3DApplication::Get()->params.BackBufferFormat;
    IDirect3DTexture9* t = nullptr;
    HRESULT hr = D3DXCreateTexture(device, width, height, 1, usage_, format_, pool_, &t);
    D3DSURFACE_DESC d;
    if (SUCCEEDED(hr)) {
        texture = t;
        hr = t->GetLevelDesc(0, &d);
    }
    if (FAILED(hr)) {
        D3D_LogResult("D3DTexture::Create", hr);
        return hr;
    }
    // D3DX may enlarge the request to suit the device. Asking for 100 x 100 where only powers of
    // two work gives a texture of 128 x 128, while the picture and file sizes stay 100.
    texture_width = d.Width, texture_height = d.Height;
    image_width = file_width = width;
    image_height = file_height = height;
    // The format is taken from the finished texture, because D3DX may have replaced the one asked
    // for; Backup and Restore create with this value.
    usage = usage_, format = d.Format, pool = pool_;
    return D3D_OK;
}

HRESULT D3DTexture::CreateFromFile(const resource_path_t& path, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_, DWORD filter_,
                                   D3DCOLOR key, UINT mip_levels) {
    return CreateFromFileImpl(path, false, usage_, format_, pool_, filter_, key, mip_levels);
}

HRESULT D3DTexture::CreateCubeTexFromFile(const resource_path_t& path, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_,
                                          DWORD filter_, D3DCOLOR key, UINT mip_levels) {
    return CreateFromFileImpl(path, true, usage_, format_, pool_, filter_, key, mip_levels);
}

HRESULT D3DTexture::CreateFromFileImpl(const resource_path_t& path, bool cube_, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_,
                                       DWORD filter_, D3DCOLOR key, UINT mip_levels) {
    const char* op = cube_ ? "D3DTexture::CreateCubeTex(file)" : "D3DTexture::Create(file)";
    if (!D3D_CurrentDevice()) return E_FAIL;
    // The read comes before anything is released, so a missing file leaves the present texture and
    // its path as they were.
    ImageBytes bytes = ImageCache::Instance().Read(path, UseImageCache());
    if (!bytes) {
        // Once for each picture: the file's own line counts the lookups.
        if (log_repeat_count(std::string(op) + " " + path.c_str()) == 1)
            D3D_LogResult(op, E_FAIL, path.empty() ? nullptr : path.c_str());
        return E_FAIL;
    }
    ReleaseTexture();
    char* copy = D3D_CopyText(path.c_str());
    if (!copy) {
        D3D_LogResult(op, E_OUTOFMEMORY, path.c_str());
        return E_OUTOFMEMORY;
    }
    delete[] source_path;
    source_path = copy;
    // Find compares this folded form, while source_path keeps the spelling that was given.
    source_key = path.folded();
    HRESULT hr =
        CreateFromMemoryImpl(bytes.data(), bytes.size(), cube_, usage_, format_, pool_, filter_, key, mip_levels,
                             path.c_str());
    if (SUCCEEDED(hr) && !name) SetName(D3D_FileNamePart(path.c_str()));
    // The encoded bytes are needed until the decoding above is over, and are given back whether it
    // worked or not.
    bytes.Release();
    return hr;
}

HRESULT D3DTexture::CreateFromMemory(const void* data, UINT size, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_,
                                     DWORD filter_, D3DCOLOR key, UINT mip_levels) {
    return CreateFromMemoryImpl(data, size, false, usage_, format_, pool_, filter_, key, mip_levels);
}

HRESULT D3DTexture::CreateCubeTexFromMemory(const void* data, UINT size, DWORD usage_, D3DFORMAT format_,
                                            D3DPOOL pool_, DWORD filter_, D3DCOLOR key, UINT mip_levels) {
    return CreateFromMemoryImpl(data, size, true, usage_, format_, pool_, filter_, key, mip_levels);
}

HRESULT D3DTexture::CreateFromMemoryImpl(const void* data, UINT size, bool cube_, DWORD usage_, D3DFORMAT format_,
                                         D3DPOOL pool_, DWORD filter_, D3DCOLOR key, UINT mip_levels,
                                         const char* file) {
    const char* op = cube_ ? "D3DTexture::CreateCubeTex(memory)" : "D3DTexture::Create(memory)";
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    D3DXIMAGE_INFO info;
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
    // Without a requested format the search starts from the picture's own format.
    D3DFORMAT candidate = format_ == D3DFMT_UNKNOWN ? info.Format : format_;
    // The format search: A8R8G8B8 -> A4R4G4B4 -> X8R8G8B8 -> R5G6B5, any other -> X8R8G8B8.
    while (SUCCEEDED(hr)) {
        hr = app->d3d->CheckDeviceFormat(app->adapter, D3DDEVTYPE_HAL, app->params.BackBufferFormat, 0,
                                         D3DRTYPE_TEXTURE, candidate);
        // R5G6B5 is the last candidate, so its failure ends the search with the error still in hr.
        if (SUCCEEDED(hr) || candidate == D3DFMT_R5G6B5) break;
        // A DXT1 picture on a device without DXT1 tries X8R8G8B8, then R5G6B5. An A8R8G8B8 one
        // tries A4R4G4B4 first, which keeps some alpha, before the formats without it.
        candidate = candidate == D3DFMT_A8R8G8B8   ? D3DFMT_A4R4G4B4
                    : candidate == D3DFMT_X8R8G8B8 ? D3DFMT_R5G6B5
                                                   : D3DFMT_X8R8G8B8;
        // The failure only meant trying the next format; left in hr it would end the loop.
        hr = S_OK;
    }
    const UINT divisor = D3D_GetTextureDivisor();
    // A picture that is shrunk has to be resampled, so the caller's filter gives way to linear.
    // The filter recorded at the end is this one, and Find compares against it.
    const DWORD used_filter = divisor > 1 ? D3DX_FILTER_LINEAR : filter_;
    if (SUCCEEDED(hr)) {
        // Whole-number division rounds down: with a divisor of 2, 256 becomes 128 and 75 becomes
        // 37.
        UINT w = info.Width / divisor, h = info.Height / divisor;
        if (cube_) {
            IDirect3DCubeTexture9* t = nullptr;
            // The faces of a cube are square, so only the width is passed as the edge length.
            hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, w, mip_levels, usage_,
                                                         candidate, pool_, used_filter, D3DX_DEFAULT, key, nullptr,
                                                         nullptr, &t);
            if (SUCCEEDED(hr)) texture = t;
        } else {
            IDirect3DTexture9* t = nullptr;
            hr = D3DXCreateTextureFromFileInMemoryEx(device, data, size, w, h, mip_levels, usage_,
                                                     candidate, pool_, used_filter, D3DX_DEFAULT, key, nullptr,
                                                     nullptr, &t);
            if (SUCCEEDED(hr)) texture = t;
        }
    }
    D3DSURFACE_DESC d;
    if (SUCCEEDED(hr))
        hr = cube_ ? static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &d)
                   : static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &d);
    if (FAILED(hr)) {
        // A picture that cannot be read is named with the reason.
        const char* why = hr == D3DXERR_INVALIDDATA ? D3DXLastImageError() : "";
        // Only invalid picture data has a reason text; for other failures the string is empty and
        // the plain result line is logged.
        if (*why)
            log_printf("%s: %s \"%s\": %s", op, win::ResultName(hr), file ? file : "(memory)", why);
        else if (file)
            D3D_LogResult(op, hr, file);
        else
            D3D_LogResult(op, hr);
        return hr;
    }
    // Set only after success. From here on this bit decides whether the base pointer is handled as
    // a cube or a plain texture.
    if (cube_) flags |= kCube;
    texture_width = d.Width, texture_height = d.Height;
    file_width = info.Width, file_height = info.Height;
    // The picture is never counted larger than its texture or its file. A 512-wide file loaded
    // with a divisor of 2 has texture and image width 256 and file width 512; DrawRect uses that
    // ratio.
    image_width = std::min(texture_width, file_width);
    image_height = std::min(texture_height, file_height);
    // The recorded format is the candidate the search settled on, not the one the caller asked
    // for.
    usage = usage_, format = candidate, pool = pool_, filter = used_filter;
    return D3D_OK;
}

// ---- backup and restore

namespace {

// The two overloads let CopyTopLevels serve both kinds of texture; a plain one has a single face,
// so the number is ignored.
HRESULT TopLevel(IDirect3DTexture9* t, DWORD, IDirect3DSurface9** s) { return t->GetSurfaceLevel(0, s); }
HRESULT TopLevel(IDirect3DCubeTexture9* t, DWORD face, IDirect3DSurface9** s) {
    return t->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, s);
}

// Copies the top level of each face as it is; stops at the first failure.
template <class T>
HRESULT CopyTopLevels(T* from, T* to, DWORD faces) {
    HRESULT hr = D3D_OK;
    for (DWORD face = 0; face < faces && SUCCEEDED(hr); ++face) {
        IDirect3DSurface9 *source = nullptr, *dest = nullptr;
        hr = TopLevel(from, face, &source);
        if (SUCCEEDED(hr)) hr = TopLevel(to, face, &dest);
        if (SUCCEEDED(hr))
            hr = D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0);
        // Each pass releases what it got, also when it failed halfway, since a surface that was
        // not obtained is still null.
        if (source) source->Release();
        if (dest) dest->Release();
    }
    return hr;
}

// Copies `texture` into *out (cleared first) or, with out null, into the
// own backup, which is made by `create` when there is none yet.
template <class T, class Create>
HRESULT BackupInto(T* texture, DWORD faces, IDirect3DBaseTexture9*& backup, T** out, Create create) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (out) *out = nullptr;
    // A caller's copy is made new each time, while the own backup is reused, so repeated device
    // losses do not allocate again.
    T* target = out ? nullptr : static_cast<T*>(backup);
    HRESULT hr = device && texture ? D3D_OK : E_FAIL;
    if (SUCCEEDED(hr) && !target) hr = create(device, &target);
    if (SUCCEEDED(hr)) hr = CopyTopLevels(texture, target, faces);
    // The target is stored even when copying failed, so it always has an owner. With out given,
    // the caller must therefore release *out after a failure too if it is not null.
    if (target) {
        if (out) *out = target;
        else backup = target;
    }
    return hr;
}

}  // namespace

HRESULT D3DTexture::Backup(IDirect3DTexture9** out) {
    HRESULT hr = BackupInto(plain(), 1, backup, out, [this](IDirect3DDevice9* device, IDirect3DTexture9** target) {
        // System memory is not touched by a device reset. The size is the texture's, not the
        // picture's, because the unscaled copy needs surfaces of equal size.
        return D3DXCreateTexture(device, texture_width, texture_height, 1, 0, format, D3DPOOL_SYSTEMMEM, target);
    });
    if (FAILED(hr)) D3D_LogResult("D3DTexture::Backup", hr, display_name());
    return hr;
}

HRESULT D3DTexture::BackupCube(IDirect3DCubeTexture9** out) {
    HRESULT hr = BackupInto(cube(), 6, backup, out, [this](IDirect3DDevice9* device, IDirect3DCubeTexture9** target) {
        return D3DXCreateCubeTexture(device, texture_width, 1, 0, format, D3DPOOL_SYSTEMMEM, target);
    });
    if (FAILED(hr)) D3D_LogResult("D3DTexture::Backup(cube)", hr, display_name());
    return hr;
}

// The backup field is a base pointer, so the kind must be chosen by kCube before it is cast.
HRESULT D3DTexture::MakeBackup() { return (flags & kCube) ? BackupCube(nullptr) : Backup(nullptr); }

HRESULT D3DTexture::Restore(IDirect3DTexture9* from_backup) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    HRESULT hr = device ? D3D_OK : E_FAIL;
    // A texture that still exists is only refilled; one released by OnLostDevice is first made
    // again with its recorded size, usage, format and pool.
    if (SUCCEEDED(hr) && !texture) {
        IDirect3DTexture9* t = nullptr;
        hr = D3DXCreateTexture(device, texture_width, texture_height, 1, usage, format, pool, &t);
        if (SUCCEEDED(hr)) texture = t;
    }
    IDirect3DTexture9* source = from_backup ? from_backup : static_cast<IDirect3DTexture9*>(backup);
    // A texture that never got a backup becomes opaque black instead of showing undefined
    // contents. A backup passed in by the caller is read but not released.
    if (SUCCEEDED(hr)) hr = source ? CopyTopLevels(source, plain(), 1) : ColorFill(nullptr, 0xFF000000u);
    if (FAILED(hr)) D3D_LogResult("D3DTexture::Restore", hr, display_name());
    return hr;
}

HRESULT D3DTexture::RestoreCube(IDirect3DCubeTexture9* from_backup) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    HRESULT hr = device ? D3D_OK : E_FAIL;
    if (SUCCEEDED(hr) && !texture) {
        IDirect3DCubeTexture9* t = nullptr;
        hr = D3DXCreateCubeTexture(device, texture_width, 1, usage, format, pool, &t);
        if (SUCCEEDED(hr)) texture = t;
    }
    IDirect3DCubeTexture9* source = from_backup ? from_backup : static_cast<IDirect3DCubeTexture9*>(backup);
    // The destination face is fetched first because it is needed with and without a backup. The
    // first failing face ends the loop, and the faces before it keep their new contents.
    for (DWORD face = 0; face < 6 && SUCCEEDED(hr); ++face) {
        IDirect3DSurface9 *from = nullptr, *to = nullptr;
        hr = cube()->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &to);
        if (SUCCEEDED(hr)) {
            if (source) {
                hr = source->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &from);
                if (SUCCEEDED(hr))
                    hr = D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0);
            } else {
                // Without a backup every face is opaque black, as plain textures are.
                hr = device->ColorFill(to, nullptr, 0xFF000000u);
            }
        }
        if (from) from->Release();
        if (to) to->Release();
    }
    if (FAILED(hr)) D3D_LogResult("D3DTexture::Restore(cube)", hr, display_name());
    return hr;
}

void D3DTexture::OnLostDevice() {
    // The other pools survive a reset, so their textures keep the device object and need no copy.
    if (!texture || pool != D3DPOOL_DEFAULT) return;
    MakeBackup();  // a failure is logged and does not stop the reset
    // Must follow the backup, which reads from this texture; a default-pool texture left alive
    // would make the device reset fail.
    ReleaseTexture();
}

HRESULT D3DTexture::OnResetDevice() {
    // Mirrors the test in OnLostDevice, so only textures that were given up there are rebuilt.
    if (pool != D3DPOOL_DEFAULT) return D3D_OK;
    return (flags & kCube) ? RestoreCube(nullptr) : Restore(nullptr);
}

// ---- contents

HRESULT D3DTexture::Load(const void* bytes, UINT size, const RECT* dest, const RECT* source, DWORD filter_,
                         D3DCOLOR key) {
    IDirect3DSurface9* level = nullptr;
    // Only the top level of a plain texture is written; without one the call fails before D3DX is
    // reached.
    HRESULT hr = plain() ? plain()->GetSurfaceLevel(0, &level) : E_FAIL;
    if (SUCCEEDED(hr)) hr = D3DXLoadSurfaceFromFileInMemory(level, nullptr, dest, bytes, size, source, filter_, key, nullptr);
    if (level) level->Release();
    if (FAILED(hr)) D3D_LogResult("D3DTexture::Load", hr);
    return hr;
}

HRESULT D3DTexture::LoadFile(const resource_path_t& path, int x, int y) {
    owned_file_buffer_t file = load_file_owned(path);
    if (!file) return E_FAIL;
    D3DXIMAGE_INFO info;
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(file.data(), file.size(), &info);
    if (FAILED(hr)) {
        D3D_LogResult("D3DTexture::Load", hr);
        return hr;
    }
    // The target has exactly the picture's size, so nothing is scaled: a 64 x 32 picture at (10,
    // 20) fills {10, 20, 74, 52}.
    RECT dest{x, y, x + LONG(info.Width), y + LONG(info.Height)};
    return Load(file.data(), file.size(), &dest, nullptr, D3DX_FILTER_NONE, 0);
}

HRESULT D3DTexture::ColorFill(const RECT* rect, D3DCOLOR color) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    IDirect3DSurface9* level = nullptr;
    HRESULT hr = device && plain() ? plain()->GetSurfaceLevel(0, &level) : E_FAIL;
    if (SUCCEEDED(hr)) {
        RECT r;
        if (rect) {
            // The rectangle is cut to the texture: on one of 256 x 256, {-5, 0, 300, 10} becomes
            // {0, 0, 256, 10}. Without a rectangle the whole level is filled.
            r.left = std::max<LONG>(rect->left, 0);
            r.top = std::max<LONG>(rect->top, 0);
            r.right = std::min<LONG>(rect->right, LONG(texture_width));
            r.bottom = std::min<LONG>(rect->bottom, LONG(texture_height));
        }
        hr = device->ColorFill(level, rect ? &r : nullptr, color);
        level->Release();
    }
    if (FAILED(hr)) D3D_LogResult("D3DTexture::ColorFill", hr, display_name());
    return hr;
}

// ---- drawing

HRESULT D3DTexture::DrawPrimitive(D3DTexture* tex, D3DPRIMITIVETYPE type, DWORD fvf, UINT primitives,
                                  const void* vertices, UINT stride) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    // A null texture clears the stage, which draws with the vertex colours alone. Texture and
    // vertex format stay set on the device afterwards.
    HRESULT hr = D3D_SetTexture(0, tex);
    if (SUCCEEDED(hr)) hr = device->SetFVF(fvf);
    // The vertices are read from the caller's memory during the call. Direct3D clears stream 0
    // after such a draw, so code that uses a vertex buffer must set its stream again.
    if (SUCCEEDED(hr)) hr = device->DrawPrimitiveUP(type, primitives, vertices, stride);
    if (FAILED(hr)) D3D_LogResult("D3DTexture::DrawPrimitive", hr, tex ? tex->display_name() : "no name");
    return hr;
}

HRESULT D3DTexture::DrawRect(D3DTexture* tex, const D3DRectF& dest, const D3DRectF* source, D3DCOLOR color) {
    // Without a source rectangle or a texture the coordinates span the whole texture.
    float ul = 0, ur = 1, vt = 0, vb = 1;
    if (source && tex) {
        float l = source->left, r = source->right, t = source->top, b = source->bottom;
        // The source is given in file pixels and must be brought to the size the picture has now.
        // With a file width of 512 and an image and texture width of 256, a right edge of 512
        // becomes 256, and u becomes 1.
        if (tex->image_width != tex->file_width && tex->file_width != 0) {
            float s = float(tex->image_width) / float(tex->file_width);
            l *= s, r *= s;
        }
        if (tex->image_height != tex->file_height && tex->file_height != 0) {
            float s = float(tex->image_height) / float(tex->file_height);
            t *= s, b *= s;
        }
        // A size of zero counts as 1 so that the division below stays defined.
        float tw = float(tex->texture_width ? tex->texture_width : 1), th = float(tex->texture_height ? tex->texture_height : 1);
        ul = l / tw, ur = r / tw, vt = t / th, vb = b / th;
    }
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    // The stride and the format flags passed below both rely on this layout without padding.
    static_assert(sizeof(Vertex) == 28);
    const float z = D3D_GetDrawDepth();
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels; without it an unscaled picture is blurred under linear filtering. The order
    // upper left, upper right, lower left, lower right forms a strip of two triangles.
    const Vertex v[4] = {
        {dest.left - 0.5f, dest.top - 0.5f, z, 1.0f, color, ul, vt},
        {dest.right - 0.5f, dest.top - 0.5f, z, 1.0f, color, ur, vt},
        {dest.left - 0.5f, dest.bottom - 0.5f, z, 1.0f, color, ul, vb},
        {dest.right - 0.5f, dest.bottom - 0.5f, z, 1.0f, color, ur, vb},
    };
    HRESULT hr = D3D_SetTexture(0, tex);
    if (FAILED(hr)) return hr;
    return DrawPrimitive(tex, D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 2, v, sizeof(Vertex));
}

HRESULT D3DTexture::Draw(D3DTexture* tex, const RECT& dest, const RECT* source, D3DCOLOR color) {
    RECT s = source ? *source : RECT{0, 0, tex ? LONG(tex->image_width) : 0, tex ? LONG(tex->image_height) : 0};
    D3DRectF d{float(dest.left), float(dest.top), float(dest.right), float(dest.bottom)};
    D3DRectF sf{float(s.left), float(s.top), float(s.right), float(s.bottom)};
    return DrawRect(tex, d, &sf, color);
}

HRESULT D3DTexture::DrawAt(D3DTexture* tex, int x, int y, const RECT* source, D3DCOLOR color) {
    RECT s = source ? *source : RECT{0, 0, tex ? LONG(tex->image_width) : 0, tex ? LONG(tex->image_height) : 0};
    // The target takes the size of the source rectangle: {10, 10, 42, 26} drawn at (100, 50)
    // covers {100, 50, 132, 66}.
    RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    return Draw(tex, d, &s, color);
}

// ---- process-wide functions

namespace {

template <class Make>
HRESULT NewTexture(D3DTexture** out, Make make) {
    // Every creator passes through these checks, and *out is null until make has succeeded, so a
    // caller never gets a half-made texture.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!D3D_CurrentDevice()) return E_FAIL;
    auto* t = new (std::nothrow) D3DTexture();
    if (!t) return E_OUTOFMEMORY;
    HRESULT hr = make(t);
    if (FAILED(hr)) {
        t->Release();  // a failed texture never stays in the list
        return hr;
    }
    *out = t;
    return hr;
}

// `key`: the folded path.
D3DTexture* Find(const std::string& key, bool skip_blank, D3DFORMAT format, DWORD filter, bool cube, D3DPOOL pool) {
    // The lock covers the walk over the list and is recursive, so callers that already hold it can
    // search too.
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    for (D3DResource* r : D3D_ResourceList(D3DResourceKind::Texture)) {
        auto* t = static_cast<D3DTexture*>(r);
        // A texture without a source path, such as one loaded from memory into a new object,
        // cannot be found here.
        if (!t->source_path || t->source_key != key) continue;
        // An unknown format accepts any format, and D3DX_FILTER_NONE below likewise accepts any
        // filter.
        if (format != D3DFMT_UNKNOWN && t->format != format) continue;
        if (filter != D3DX_FILTER_NONE && t->filter != filter) continue;
        if (skip_blank && (t->flags & D3DTexture::kBlank)) continue;
        // A plain request never gets a cube texture, nor a cube request a plain
        // one (or one of another pool).
        if (((t->flags & D3DTexture::kCube) != 0) != cube) continue;
        if (cube && t->pool != pool) continue;
        // The first match wins and gets no added reference; the creators add one before they hand
        // it out.
        return t;
    }
    return nullptr;
}

}  // namespace

HRESULT D3D_CreateTexture(D3DTexture** out, UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return NewTexture(out, [&](D3DTexture* t) { return t->Create(width, height, usage, format, pool); });
}

HRESULT D3D_CreateTextureFromFile(const resource_path_t& path, D3DTexture** out, DWORD flags, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, DWORD filter, D3DCOLOR color_key, UINT mip_levels) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!D3D_CurrentDevice()) return E_FAIL;
    // Sharing depends on path, format and filter. Usage, colour key, mip levels and, for plain
    // textures, the pool are not compared, so a caller that needs its own values or its own copy
    // passes D3DTEXLOAD_NEW.
    if (!(flags & D3DTEXLOAD_NEW)) {
        std::lock_guard<std::recursive_mutex> lock(ResourceLock());
        if (D3DTexture* found = Find(path.folded(), true, format, filter, false, D3DPOOL_DEFAULT)) {
            // Found or newly made, the caller owns one reference and must release it.
            found->AddRef();
            *out = found;
            return D3D_OK;
        }
    }
    // The loading runs outside the lock taken for the search, so reading and decoding do not hold
    // up other users of the list.
    return NewTexture(out, [&](D3DTexture* t) {
        return t->CreateFromFile(path, usage, format, pool, filter, color_key, mip_levels);
    });
}

HRESULT D3D_CreateCubeTextureFromFile(const resource_path_t& path, D3DTexture** out, DWORD flags, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR color_key,
                                      UINT mip_levels) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!D3D_CurrentDevice()) return E_FAIL;
    if (!(flags & D3DTEXLOAD_NEW)) {
        std::lock_guard<std::recursive_mutex> lock(ResourceLock());
        // Unlike the plain search, this one also requires the same pool.
        if (D3DTexture* found = Find(path.folded(), true, format, filter, true, pool)) {
            found->AddRef();
            *out = found;
            return D3D_OK;
        }
    }
    return NewTexture(out, [&](D3DTexture* t) {
        return t->CreateCubeTexFromFile(path, usage, format, pool, filter, color_key, mip_levels);
    });
}

HRESULT D3D_CreateTextureFromMemory(const void* bytes, UINT size, D3DTexture** out, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, DWORD filter, D3DCOLOR color_key, UINT mip_levels) {
    return NewTexture(out, [&](D3DTexture* t) {
        return t->CreateFromMemory(bytes, size, usage, format, pool, filter, color_key, mip_levels);
    });
}

D3DTexture* D3D_FindTexture(const char* path, bool skip_blank, D3DFORMAT format, DWORD filter) {
    // The path is lowered to match the folded key. The pointer that comes back is borrowed: a
    // caller that keeps it must call AddRef.
    return path ? Find(win::text::LowerCase(path), skip_blank, format, filter, false, D3DPOOL_DEFAULT) : nullptr;
}

D3DTexture* D3D_FindCubeTexture(const char* path, bool skip_blank, D3DFORMAT format, DWORD filter, D3DPOOL pool) {
    return path ? Find(win::text::LowerCase(path), skip_blank, format, filter, true, pool) : nullptr;
}

HRESULT D3D_SetTexture(DWORD stage, D3DTexture* texture) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    // A null texture empties the stage. A texture object whose device texture is released has the
    // same effect.
    HRESULT hr = device->SetTexture(stage, texture ? texture->texture : nullptr);
    if (FAILED(hr)) D3D_LogResult("D3D_SetTexture", hr);
    return hr;
}

HRESULT D3D_SetRenderTarget(D3DTexture* texture) {
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr;
    // A null texture means going back to the back buffer. A texture is usable only if it is a
    // plain one with its device object present.
    if (texture) hr = texture->plain() ? texture->plain()->GetSurfaceLevel(0, &surface) : E_FAIL;
    else hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (SUCCEEDED(hr)) hr = device->SetRenderTarget(0, surface);
    D3DVIEWPORT9 vp;
    // Direct3D sets the viewport to the whole new target, so the application's copy is read again
    // here or it would keep the old target's size.
    if (SUCCEEDED(device->GetViewport(&vp))) app->viewport = vp;
    // The device holds its own reference to the current target, so the one obtained above can go.
    if (surface) surface->Release();
    if (FAILED(hr)) D3D_LogResult("D3D_SetRenderTarget", hr);
    return hr;
}

UINT D3D_SetTextureDivisor(UINT divisor) {
    // Zero becomes 1, since loading divides by this value. A change affects later loads only;
    // textures already made keep their size.
    g_divisor = divisor ? divisor : 1;
    return g_divisor;
}
UINT D3D_GetTextureDivisor() { return g_divisor; }
