/*
 * Creates models through an installed loader, counts their references and keeps the loaded ones in
 * a list that can be searched by name. The list and the loader pointer are shared under
 * ResourceLock, and a model is listed only after its loader has succeeded.
 */
#include "media/d3d/d3d_object.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"

namespace {

D3DObjectLoader g_loader = nullptr;

std::list<D3DObject*>& Objects() {
    static std::list<D3DObject*> objects;
    return objects;
}

bool SameNameIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

}  // namespace

D3DObjectLoader D3D_SetObjectLoader(D3DObjectLoader loader) {
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    return std::exchange(g_loader, loader);
}

D3DObject::D3DObject() { D3DXMatrixIdentity(&world); }
D3DObject::~D3DObject() = default;

HRESULT D3DObject::Load(const char* path, D3DObject** slot, DWORD load_flags) {
    if (!slot) return E_INVALIDARG;
    *slot = nullptr;
    D3DObjectLoader loader;
    {
        std::lock_guard<std::recursive_mutex> lock(ResourceLock());
        // Copied so that the loader runs without this function holding the lock during the file
        // work.
        loader = g_loader;
    }
    if (!path || !loader) {
        D3D_LogResult("D3DObject::Load", E_NOTIMPL, path ? path : "");
        return E_NOTIMPL;
    }
    auto* object = new D3DObject();
    object->name = path;
    object->load_flags = load_flags;
    HRESULT hr = loader(object, path, load_flags);
    if (FAILED(hr)) {
        D3D_LogResult("D3DObject::Load", hr, path);
        // Not listed yet, so it is deleted directly and not through Release.
        delete object;
        return hr;
    }
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    Objects().push_back(object);
    *slot = object;
    return D3D_OK;
}

LONG D3DObject::Release() {
    LONG left = --refs;
    if (left == 0) {
        {
            std::lock_guard<std::recursive_mutex> lock(ResourceLock());
            // Unlinked before the delete, so that the list keeps no freed pointer.
            Objects().remove(this);
        }
        delete this;
    }
    return left;
}

// Load does not look for an existing entry, so two models can share a name; the one loaded first
// is found.
D3DObject* D3D_FindObject(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(ResourceLock());
    for (D3DObject* o : Objects())
        if (SameNameIgnoringCase(o->name, name)) return o;
    return nullptr;
}
