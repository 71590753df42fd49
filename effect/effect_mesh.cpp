#include "effect/effect_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "contracts/field.h"
#include "foundation/files/path_keys.h"
#include "media/mesh/d3d_object.h"
#include "media/mesh/mesh_workers.h"

namespace {

int AlphaByte(double v) { return int(std::clamp(std::trunc(v), 0.0, 255.0)); }

// The fraction of `value` across [low, high]; 0 for a flat or empty box
// (a zero or negative extent), so such a mesh gets the minimum side's alpha.
double Across(float value, float low, float high) {
    const double extent = double(high) - double(low);
    if (!(extent > 0) || !std::isfinite(extent)) return 0.0;
    return (double(value) - double(low)) / extent;
}

// The fading alpha: every vertex of the container gets its saved colour with
// its alpha scaled by the holder's alpha at the vertex's place on the axis.
void WriteGradient(D3DMesh* container, const EffectMesh& holder) {
    ID3DXMesh* probe = container->source_mesh ? container->source_mesh : container->MeshData.pMesh;
    if (!probe) return;
    if (D3D_FindDeclElement(probe, D3DDECLUSAGE_COLOR, 0) < 0 || container->saved_colors.empty()) {
        // Adds a colour element (the mesh is cloned in place) and saves the colours.
        if (FAILED(container->SetVertexColor(0x7FFFFFFF))) return;
    }
    ID3DXMesh* mesh = container->source_mesh ? container->source_mesh : container->MeshData.pMesh;
    if (!mesh) return;
    const int color = D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0);
    const int position = D3D_FindDeclElement(mesh, D3DDECLUSAGE_POSITION, 0);
    if (color < 0 || position < 0) return;
    if (MeshUpdatesPending()) WaitMeshUpdates();
    const DWORD stride = mesh->GetNumBytesPerVertex(), n = mesh->GetNumVertices();
    uint8_t* v = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v))) || !v) return;
    if (container->saved_colors.size() != n) {  // colours present but never saved: save them now
        container->saved_colors.resize(n);
        for (DWORD i = 0; i < n; ++i) std::memcpy(&container->saved_colors[i], v + size_t(i) * stride + color, 4);
    }
    const int axis = holder.axis == 0 ? 0 : holder.axis == 2 ? 2 : 1;
    const float low = (&holder.box_min.x)[axis], high = (&holder.box_max.x)[axis];
    const DWORD count = std::min<DWORD>(n, DWORD(container->saved_colors.size()));
    for (DWORD i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, v + size_t(i) * stride + position, sizeof p);
        const double t = Across(p[axis], low, high);
        double f = double(holder.easing(t)) * (double(holder.alpha_max) - double(holder.alpha_min)) +
                   double(holder.alpha_min);
        f = std::clamp(f, 0.0, 1.0);
        const D3DCOLOR saved = container->saved_colors[i];
        const D3DCOLOR out = (saved & 0x00FFFFFFu) | uint32_t(AlphaByte(double(saved >> 24) * f)) << 24;
        std::memcpy(v + size_t(i) * stride + color, &out, 4);
    }
    mesh->UnlockVertexBuffer();
}

}  // namespace

bool EffectMesh::Load(const char* name, int key, bool private_copy) {
    Release();
    if (!name || !*name) return false;
    char path[path_buffer_size];
    make_path_into(path, key, name);
    if (!*path) return false;
    // Unless a copy of its own is asked for, a map already loaded from the
    // same path is shared; otherwise (or when there is none) a new one is made.
    contracts::Field& field = contracts::field();
    CFieldMap* map = private_copy ? nullptr : field.FindFieldMap(path);
    if (map) {
        map->AddRef();
    } else if (!field.CreateFieldMap(path, &map) || !map) {
        return false;
    }
    mesh = map;
    box_min = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    box_max = -box_min;
    if (CModel* model = mesh->model()) {
        D3DXVECTOR3 low, high;
        if (SUCCEEDED(model->GetBoundingBox(&low, &high))) {
            box_min = low;
            box_max = high;
        }
    }
    return true;
}

void EffectMesh::Release() {
    if (mesh) mesh->Release();
    mesh = nullptr;
}

void EffectMesh::SetAlpha(float a) {
    if (a == alpha_max && alpha_max == alpha_min) return;
    alpha_max = alpha_min = a;
    easing = nullptr;
    if (mesh)
        if (CModel* model = mesh->model()) model->VisitMeshes(EffectMeshAlphaVisitor, this);
}

int EffectMeshAlphaVisitor(CModel*, void*, void* mesh_container, void* material, void* user) {
    auto* container = static_cast<D3DMesh*>(mesh_container);
    auto* holder = static_cast<EffectMesh*>(user);
    if (!container || material || !holder) return 1;
    if (!holder->easing) {
        container->SetVertexColor(AlphaByte(double(holder->alpha_max) * 255.0));
        return 1;
    }
    WriteGradient(container, *holder);
    return 1;
}
