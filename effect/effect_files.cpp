/*
 * Turns bare effect names into loaded textures and models and picks pixel formats that suit the
 * screen. A loader empties the caller's slot, builds a path, takes an already loaded object where
 * sharing is allowed, and otherwise loads from file under a temporary size divisor. The divisor is
 * global state, set from the reduction settings and restored on leaving. A filled slot holds a
 * reference that the caller must release.
 */
#include "foundation/files/resource_path.h"
#include "effect/effect_files.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/d3dx/d3dx9tex.h"
#include "shell/game_settings.h"

namespace {

// Exponent 3 gives 8, -1 gives 1 and 12 gives 256. The clamp also keeps the shift count within the
// range where the shift is defined.
UINT DivisorFor(int exponent) { return 1u << std::clamp(exponent, 0, 8); }

// Sets a texture divisor for a scope and puts the previous one back.
struct DivisorScope {
    UINT saved;
    // Must be a named variable: an unnamed temporary would restore the old divisor before the load
    // begins.
    explicit DivisorScope(UINT divisor) : saved(D3D_GetTextureDivisor()) { D3D_SetTextureDivisor(divisor); }
    ~DivisorScope() { D3D_SetTextureDivisor(saved); }
};

// Empties the slot and copies the path of the effect texture `name` into
// `path`; false (logged) for a name that is not a bare effect name.
bool EffectTexturePath(D3DTexture** slot, const char* name, const char* loader, char (&path)[path_buffer_size]) {
    // The slot is overwritten without a release, so a caller that still holds a texture there must
    // release it first. Emptying it before the name check leaves it null on a refused name.
    if (!slot) return false;
    *slot = nullptr;
    if (!IsEffectTextureName(name)) {
        log_printf("%s: not an effect texture name \"%.64s\"", loader, name ? name : "");
        return false;
    }
    make_path_into(path, kPathKeyEffectTexture, name);
    return *path != 0;
}

bool ImageFormatOf(const char* path, win::DWORD max_bytes, D3DFORMAT* format) {
    // Only the header is needed for the format, so the read can be limited. The buffer frees
    // itself on each way out.
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path), max_bytes);
    D3DXIMAGE_INFO info{};
    if (!file || FAILED(D3DXGetImageInfoFromFileInMemory(file.data(), file.size(), &info))) return false;
    *format = info.Format;
    return info.Format != D3DFMT_UNKNOWN;
}

}  // namespace

bool IsEffectTextureName(const char* name) {
    if (!name) return false;
    // Looks at no more than 65 characters, enough to tell a name of 64 from a longer one without
    // running through an unterminated string.
    size_t n = strnlen(name, kEffectNameMax + 1);
    if (n == 0 || n > kEffectNameMax) return false;
    // Dots, slashes and percent signs are refused, so a name cannot add a folder or an extension:
    // "ring_01" passes, "ring.png" does not.
    return std::all_of(name, name + n, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

UINT EffectFieldDivisor() { return DivisorFor(shell::get_field_reduce()); }
UINT EffectCharDivisor() { return DivisorFor(shell::get_char_reduce()); }

bool LoadEffectTexture(D3DTexture** slot, const char* name, DWORD load_flags, DWORD usage, D3DFORMAT format,
                       D3DPOOL pool, DWORD filter) {
    char path[path_buffer_size];
    if (!EffectTexturePath(slot, name, "LoadEffectTexture", path)) return false;
    // A lookup by path cannot promise a requested format, so an explicit format skips sharing, as
    // does the flag that asks for a new load.
    if (format == D3DFMT_UNKNOWN && !(load_flags & D3DTEXLOAD_NEW)) {
        // Held over both the search and the AddRef, so that another thread taking this lock cannot
        // drop the texture in between. It is let go before the slow file load.
        std::lock_guard<std::recursive_mutex> lock(ResourceLock());
        if (D3DTexture* loaded = D3D_FindTexture(path, true, D3DFMT_UNKNOWN, D3DX_FILTER_NONE)) {
            loaded->AddRef();
            *slot = loaded;
            return true;
        }
    }
    DivisorScope divisor(EffectFieldDivisor());
    // The divisor stays in force until this expression is evaluated. The slot is tested too, so
    // success means a usable texture.
    return SUCCEEDED(D3D_CreateTextureFromFile(resource_path_t::program_built(path), slot, load_flags, usage, format, pool, filter, 0)) && *slot;
}

bool LoadEffectImageTexture(D3DTexture** slot, const char* name, DWORD load_flags, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool, DWORD filter) {
    char path[path_buffer_size];
    if (!EffectTexturePath(slot, name, "LoadEffectImageTexture", path)) return false;
    // Settled before the load, because the file's own format may not suit the screen. If it cannot
    // be found out, UNKNOWN is passed on.
    if (format == D3DFMT_UNKNOWN) format = GetImageTextureFormat(path);
    DivisorScope divisor(EffectCharDivisor());
    return SUCCEEDED(D3D_CreateTextureFromFile(resource_path_t::program_built(path), slot, load_flags, usage, format, pool, filter, 0)) && *slot;
}

bool LoadEffectModel(D3DObject** slot, const char* name, const char* cache_name, DWORD load_flags) {
    if (!slot) return false;
    *slot = nullptr;
    // Unlike the texture loader, this lookup takes no notice of load_flags: a model already held
    // under the cache name is returned whatever they say.
    if (cache_name) {
        if (D3DObject* loaded = D3D_FindObject(cache_name)) {
            loaded->AddRef();
            *slot = loaded;
            return true;
        }
    }
    char path[path_buffer_size];
    make_path_into(path, kPathKeyMeshObject, name);
    if (!*path) return false;
    // Only the first folder is probed. If the file is not there the path is rewritten for the
    // second, and a miss there shows up as a failed load.
    if (!locate_file(resource_path_t::program_built(path))) make_path_into(path, kPathKeyMeshEnemy, name);
    if (!*path) return false;
    DivisorScope divisor(EffectFieldDivisor());
    if (FAILED(D3DObject::Load(path, slot, load_flags)) || !*slot) return false;
    // Without this the model would keep the name it was loaded under, and the lookup above would
    // not find it by cache name next time.
    if (cache_name) (*slot)->SetName(cache_name);
    return true;
}

// Clearing the slot makes a second call harmless; a null slot or an empty one is accepted.
void ReleaseModel(D3DObject** slot) {
    if (slot && *slot) {
        (*slot)->Release();
        *slot = nullptr;
    }
}

// The numbers are D3DFORMAT codes. On a D3DFMT_R5G6B5 back buffer (23), a D3DFMT_A8R8G8B8 image
// (21) becomes A4R4G4B4; on a back buffer of code 21 or 22 it stays as it is. With an unlisted
// back buffer, UNKNOWN included, just codes 40 and 41 are converted.
D3DFORMAT ImageTextureFormatFor(D3DFORMAT back_buffer, D3DFORMAT image) {
    auto in = [](D3DFORMAT f, std::initializer_list<int> set) {
        return std::find(set.begin(), set.end(), int(f)) != set.end();
    };
    if (in(back_buffer, {20, 21, 22, 32, 33})) {
        if (in(image, {31, 35, 36, 40, 41})) return D3DFMT_A8R8G8B8;
    } else if (in(back_buffer, {23, 24, 25, 26, 30})) {
        if (in(image, {20, 22, 33})) return D3DFMT_R5G6B5;
        if (in(image, {21, 31, 32, 35, 36, 40})) return D3DFMT_A4R4G4B4;
        if (in(image, {41})) return D3DFMT_A1R5G5B5;
    } else if (in(image, {40, 41})) {
        return D3DFMT_A8R8G8B8;
    }
    return image;
}

namespace {
// Render target 0's format is the back buffer's, also when the presentation
// parameters left it to the desktop (windowed, UNKNOWN).
D3DFORMAT ScreenFormat() {
    D3DApplication* app = D3DApplication::Get();
    if (!app) return D3DFMT_UNKNOWN;
    if (IDirect3DDevice9* device = D3D_CurrentDevice()) {
        IDirect3DSurface9* target = nullptr;
        D3DSURFACE_DESC desc{};
        const bool known = SUCCEEDED(device->GetRenderTarget(0, &target)) && SUCCEEDED(target->GetDesc(&desc));
        // GetRenderTarget adds a reference, which must be given back even when GetDesc failed; the
        // description is already copied by then.
        if (target) target->Release();
        if (known) return desc.Format;
    }
    return app->params.BackBufferFormat;
}
}  // namespace

D3DFORMAT GetImageTextureFormat(const char* path) {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Tries with a limit of 2048 bytes first, which spares reading a whole image for its header,
    // and again with 0 if that was not enough. If both fail to open the file, the format stays
    // UNKNOWN and passes through unchanged.
    if (!ImageFormatOf(path, 2048, &format)) ImageFormatOf(path, 0, &format);
    return ImageTextureFormatFor(ScreenFormat(), format);
}
