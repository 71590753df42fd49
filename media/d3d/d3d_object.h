// D3DObject: a loaded .x model that the program shares by name. This holds
// what the effect code reaches of a model (reference count, name, placement,
// load flags) and the list of loaded models that D3D_FindObject searches.
// Reading .x files comes with the mesh loader: until one is installed with
// D3D_SetObjectLoader, D3DObject::Load logs and fails, so callers draw
// without the model.
#pragma once
#include <atomic>
#include <string>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class D3DObject;

// Fills `object` from the .x file at `path` with the load flags
// (0x220 managed, 0x110 system memory); a failure code leaves it empty.
using D3DObjectLoader = HRESULT (*)(D3DObject* object, const char* path, DWORD flags);
// Installs the loader (null removes it); returns the previous one.
D3DObjectLoader D3D_SetObjectLoader(D3DObjectLoader loader);

class D3DObject {
public:
    // flags
    static constexpr DWORD kRebuildWorld = 1;    // rebuild the world matrix from position, scale and turn
    static constexpr DWORD kUpdateFrames = 4;    // recompute the frame matrices from the world matrix

    // Loads the model into `*slot` with one reference, or leaves it null and
    // returns the failure (logged as "D3DObject::Load").
    static HRESULT Load(const char* path, D3DObject** slot, DWORD load_flags);

    LONG AddRef() { return ++refs; }
    // Drops one reference; at 0 the model leaves the list and is freed.
    LONG Release();
    void SetName(const char* text) { name = text ? text : ""; }

    std::atomic<LONG> refs{1};
    std::string name;          // the file path, or the cache name given later
    DWORD flags = 0;
    DWORD load_flags = 0;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    float turn = 0;
    D3DXMATRIX world;

private:
    D3DObject();
    ~D3DObject();
};

// A loaded model of that name (ASCII case ignored), or null; no reference is added.
D3DObject* D3D_FindObject(const char* name);
