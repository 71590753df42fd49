// Depth-stencil surfaces and effects; see d3d_surface.h.
#include "media/d3d/d3d_surface.h"

#include <cstring>
#include <new>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_texture.h"
#include "platform/win32/files.h"

namespace {

// Wraps depth-stencil surfaces and effects as reference-counted device resources that live through
// a lost device. A surface keeps the description it was created with, gives up its device object
// when the device is lost and is made again from that description after the reset. An effect is
// built from its file's text or from the built-in effect of that name, and is then used between
// Begin and End. The effect that is open now sits in g_current, which is read and changed under
// ResourceLock and holds no reference of its own.
D3DEffect* g_current = nullptr;

// The copy is made before the old text is freed, so running out of memory keeps the old name, and
// text may even point at the old name. A null text clears the field.
HRESULT ReplaceName(char** field, const char* text) {
    char* copy = nullptr;
    if (text && !(copy = D3D_CopyText(text))) return E_OUTOFMEMORY;
    delete[] *field;
    *field = copy;
    return S_OK;
}

}  // namespace

// ---- surfaces

D3DSurface::D3DSurface() : D3DResource(D3DResourceKind::Surface) {}

D3DSurface::~D3DSurface() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    if (surface) surface->Release();
    surface = nullptr;
    delete[] name;
}

LONG D3DSurface::Release() {
    // The count is kept in a local because the object, and refs with it, is gone after the delete.
    LONG n = --refs;
    if (n == 0) delete this;
    return n;
}

HRESULT D3DSurface::SetName(const char* text) { return ReplaceName(&name, text); }

HRESULT D3DSurface::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              DWORD quality, BOOL discard_, HANDLE* shared) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    // The old surface goes first, so a failed creation leaves the object without one, while desc
    // still holds the previous description.
    if (surface) surface->Release();
    surface = nullptr;
    HRESULT hr = device->CreateDepthStencilSurface(width, height, format, ms, quality, discard_, &surface, shared);
    if (SUCCEEDED(hr)) hr = surface->GetDesc(&desc);
    if (FAILED(hr)) {
        log_printf("%s: %s", "D3DSurface::CreateDepthStencilSurface", ResultName(hr));
        return hr;
    }
    // The surface description has no discard field, so the flag is kept beside it for Restore.
    discard = discard_;
    return D3D_OK;
}

HRESULT D3DSurface::Restore() {
    // A surface that is still there counts as restored; without this check its pointer would be
    // overwritten and its reference lost.
    if (surface) return D3D_OK;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    HRESULT hr = device ? device->CreateDepthStencilSurface(desc.Width, desc.Height, desc.Format, desc.MultiSampleType,
                                                            desc.MultiSampleQuality, discard, &surface, nullptr)
                        : E_FAIL;
    if (FAILED(hr)) log_printf("%s: %s \"%s\"", "D3DSurface::Restore", ResultName(hr), display_name());
    return hr;
}

void D3DSurface::OnLostDevice() {
    // Only default-pool surfaces must be gone before the device can be reset. The description
    // stays behind, since Restore has nothing else to work from.
    if (surface && desc.Pool == D3DPOOL_DEFAULT) {
        surface->Release();
        surface = nullptr;
    }
}

HRESULT D3DSurface::OnResetDevice() { return desc.Pool == D3DPOOL_DEFAULT ? Restore() : D3D_OK; }

HRESULT D3D_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD quality, BOOL discard, D3DSurface** out, HANDLE* shared) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!D3D_CurrentDevice()) return E_FAIL;
    auto* s = new (std::nothrow) D3DSurface();
    if (!s) return E_OUTOFMEMORY;
    HRESULT hr = s->CreateDepthStencilSurface(width, height, format, ms, quality, discard, shared);
    if (FAILED(hr)) {
        // Drops the creator's only reference, which deletes the object; *out is already null.
        s->Release();
        return hr;
    }
    *out = s;
    return hr;
}

// ---- effects

D3DEffect::D3DEffect() : D3DResource(D3DResourceKind::Effect) {}

D3DEffect::~D3DEffect() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    // An effect destroyed while open is ended before its last use here, and g_current is cleared
    // so that a later Begin does not reach a deleted object.
    if (g_current == this) {
        log_printf("%s: %s", "D3DEffect::destructor", display_name());
        g_current = nullptr;
        if (effect) effect->End();
    }
    if (effect) effect->Release();
    effect = nullptr;
    delete[] name;
    delete[] source_path;
}

LONG D3DEffect::Release() {
    LONG n = --refs;
    if (n == 0) delete this;
    return n;
}

HRESULT D3DEffect::SetName(const char* text) { return ReplaceName(&name, text); }

namespace {

// The effect of the file's text; its messages go to the log as one line.
HRESULT CompileEffectFile(IDirect3DDevice9* device, const owned_file_buffer_t& bytes, DWORD flags,
                          ID3DXEffectPool* pool, ID3DXEffect** effect) {
    ID3DXBuffer* messages = nullptr;
    // The validation flag is added, not or-ed, so flags must come without it: adding it twice
    // would carry into the next bit.
    HRESULT hr = device ? D3DXCreateEffect(device, bytes.data(), UINT(bytes.size()), nullptr, nullptr,
                                           flags + D3DXSHADER_SKIPVALIDATION, pool, effect, &messages)
                        : E_FAIL;
    if (FAILED(hr) && messages) log_printf("%s", static_cast<const char*>(messages->GetBufferPointer()));
    // The compiler can hand back messages on success too, so the buffer is released whatever the
    // result, though only a failure is logged.
    if (messages) messages->Release();
    return hr;
}

// The built-in effect of the path's base name.
HRESULT BuiltInEffect(IDirect3DDevice9* device, const char* path, DWORD flags, ID3DXEffectPool* pool,
                      ID3DXEffect** effect) {
    ID3DXBuffer* messages = nullptr;
    HRESULT hr = device ? D3DXCreateEffectFromFileA(device, path, nullptr, nullptr, flags + D3DXSHADER_SKIPVALIDATION,
                                                    pool, effect, &messages)
                        : E_FAIL;
    if (FAILED(hr) && messages) log_printf("%s", static_cast<const char*>(messages->GetBufferPointer()));
    if (messages) messages->Release();
    return hr;
}

}  // namespace

HRESULT D3DEffect::Load(const char* path, DWORD flags, ID3DXEffectPool* pool) {
    // The previous effect is given up before anything can fail, so after a failed Load the object
    // has no effect at all.
    if (effect) effect->Release();
    effect = nullptr;
    if (!path) return E_OUTOFMEMORY;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    // A game's own effect file is compiled from its text. Without one, the
    // effect built in under the file's base name serves; without either the
    // effect is missing, as a file that cannot be read.
    const resource_path_t file = resource_path_t::program_built(path);
    owned_file_buffer_t bytes;
    // When the file is not found, bytes stays empty, and the tests below treat that like a file of
    // zero length.
    if (locate_file(file)) bytes = load_file_owned(file);
    const bool built_in = DXEffectExists(path);
    if ((!bytes || bytes.size() == 0) && !built_in) return E_OUTOFMEMORY;
    HRESULT hr;
    if (bytes && bytes.size() > 0 && DXIsCompiledEffect(bytes.data(), UINT(bytes.size())) && built_in) {
        // Compiled effects (".fxo") are not read here: the built-in effect of
        // the name stands in for it.
        log_information_once("shader", std::string("the compiled effect ") + win::ForwardSlashes(path) +
                                           " cannot be read here (it is not the effect's text); the built-in "
                                           "effect of its name is used");
        hr = BuiltInEffect(device, path, flags, pool, &effect);
    } else if (bytes && bytes.size() > 0) {
        hr = CompileEffectFile(device, bytes, flags, pool, &effect);
        // Text that does not compile still gets the built-in effect if there is one. The first
        // failure is logged here because hr is overwritten by the second attempt.
        if (FAILED(hr) && built_in) {
            log_printf("%s: %s \"%s\"", "D3DEffect::Load", ResultName(hr), win::ForwardSlashes(path).c_str());
            log_printf("D3DEffect::Load: the built-in effect of the name is used in place of \"%s\"",
                       win::ForwardSlashes(path).c_str());
            hr = BuiltInEffect(device, path, flags, pool, &effect);
        }
    } else {
        hr = BuiltInEffect(device, path, flags, pool, &effect);
    }
    // The path is recorded only once an effect exists, since D3D_FindEffect matches on it. If the
    // copy fails, the whole load counts as failed.
    if (SUCCEEDED(hr)) hr = ReplaceName(&source_path, path);
    // A name set earlier by the caller is kept; otherwise "fx/glow.fx" gives the name "glow.fx".
    if (SUCCEEDED(hr) && !name) SetName(D3D_FileNamePart(path));
    if (FAILED(hr)) log_printf("%s: %s \"%s\"", "D3DEffect::Load", ResultName(hr), win::ForwardSlashes(path).c_str());
    return hr;
}

HRESULT D3DEffect::Begin(UINT* passes, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    // Only one effect is open at a time: whichever is still open, this one included, is logged and
    // ended before the new Begin.
    if (D3DEffect* open = g_current) {
        log_printf("%s: %s", "D3DEffect::Begin", open->display_name());
        if (g_current == open) g_current = nullptr;
        if (open->effect) open->effect->End();
    }
    g_current = this;
    return effect ? effect->Begin(passes, flags) : E_FAIL;
}

HRESULT D3DEffect::End() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    // Another effect's place in g_current is left alone when this one is not the open one.
    if (g_current == this) g_current = nullptr;
    return effect ? effect->End() : E_FAIL;
}

void D3DEffect::OnLostDevice() {
    // D3DX effects own default-pool objects, so they must hear of the loss before the reset and of
    // the reset after it.
    if (effect) effect->OnLostDevice();
}

HRESULT D3DEffect::OnResetDevice() {
    if (effect) effect->OnResetDevice();
    return D3D_OK;
}

HRESULT D3D_CreateEffect(D3DEffect** out, const char* path, DWORD flags, ID3DXEffectPool* pool) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* e = new (std::nothrow) D3DEffect();
    if (!e) return E_OUTOFMEMORY;
    HRESULT hr = e->Load(path, flags, pool);
    if (FAILED(hr)) {
        e->Release();
        return hr;
    }
    *out = e;
    return hr;
}

D3DEffect* D3D_FindEffect(const char* path) {
    if (!path) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    for (D3DResource* r : D3D_ResourceList(D3DResourceKind::Effect)) {
        auto* e = static_cast<D3DEffect*>(r);
        // The whole path is compared without regard to case, so "FX/Glow.fx" finds "fx/glow.fx",
        // but "glow.fx" alone does not. The result carries no added reference; a caller that keeps
        // it must call AddRef.
        if (e->source_path && lstrcmpiA(e->source_path, path) == 0) return e;
    }
    return nullptr;
}

D3DEffect* D3D_GetCurrentEffect() {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    return g_current;
}
