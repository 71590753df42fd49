/*
 * Dresses each material of a loaded field mesh from its extension entry and reshapes the mesh so
 * that its vertices carry what the material's flags call for. PrepareFieldMaterial handles one
 * material at a time: choose the entry, trim the flags to the device, pick callbacks, load
 * textures, widen the vertex format, then fill in vertex data. The filling comes last because it
 * looks up elements that the widening may only just have added. Materials of one mesh share its
 * vertex buffers, and calls given the same FieldLoadContext add to its totals.
 */
#include "field/field_material.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "field/geometry.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/graphic_objects.h"
#include "media/mesh/d3d_object.h"

namespace field {

namespace {

// The flags a device without pixel (vertex) shader 2.0 cannot draw: mirror,
// normal map, cube map, under-water view and (pixel shaders only) the two shadow bits.
constexpr uint32_t kWithoutPixelShader2 = 0xCBFFF6DFu;
constexpr uint32_t kWithoutVertexShader2 = 0xFBFFF6DFu;
// Longest digit run of a frame-numbered texture name that counts as its number.
constexpr size_t kMaxFrameDigits = 9;

D3DVERTEXELEMENT9 Element(BYTE type, BYTE usage, BYTE index) { return D3DVERTEXELEMENT9{0, 0, type, 0, usage, index}; }

const char* TexturePath(D3DMesh* c, DWORD index) {
    D3DTexture* t = index < c->textures.size() ? c->textures[index] : nullptr;
    return t && t->source_path ? t->source_path : nullptr;
}

// The sibling path of a name from the extension text: the file-name part of
// the name beside the material's texture (or the container's folder). Names
// with a drive, "..", control characters or nothing left are refused.
resource_path_t SiblingPath(D3DMesh* c, DWORD index, const std::string& name) {
    const char* file = D3D_FileNamePart(name.c_str());
    if (const char* problem = resource_name_problem(file)) {
        log_printf("%s", resource_name_refusal("PrepareFieldMaterial", file, problem).c_str());
        return resource_path_t();
    }
    const char* reference = TexturePath(c, index);
    if (!reference) reference = c->folder;
    if (!reference) return resource_path_t::from_name(file, "PrepareFieldMaterial");
    // The two pointers copy everything ahead of the reference's file name: with "map/sea.dds" and
    // the file "foam.dds" the result is "map/foam.dds". A folder used as reference must therefore
    // end in a separator, or its last part would count as a file name and be dropped.
    return resource_path_t::program_built(std::string(reference, D3D_FileNamePart(reference)) + file);
}

D3DTexture* LoadTexture(const resource_path_t& path, bool cube) {
    // An empty path is how SiblingPath reports a refused name, so a refusal and a failed load both
    // end as null. Managed textures survive a device reset without being loaded again.
    if (path.empty()) return nullptr;
    D3DTexture* t = nullptr;
    HRESULT hr = cube ? D3D_CreateCubeTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_FILTER_NONE, 0)
                      : D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                  0);
    return SUCCEEDED(hr) ? t : nullptr;
}

// The frame names of an animated texture: "wave03.dds" counts on from 03
// with as many digits, "sea.dds" from 0. The name of the texture is data:
// it only ever fills "%s" fields, never the format.
std::vector<std::string> FrameNames(const char* texture_file, size_t count) {
    std::string file = texture_file;
    size_t dot = file.rfind('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    size_t digits = 0;
    // Counts digits backwards from the end of the base name. The cap keeps std::stoll within
    // range: "sea1234567890" yields the number 234567890 and leaves "sea1" as the base. The cast
    // matters because std::isdigit is undefined for negative char values.
    while (digits < base.size() && digits < kMaxFrameDigits &&
           std::isdigit(static_cast<unsigned char>(base[base.size() - 1 - digits])))
        ++digits;
    long long start = 0;
    if (digits) {
        start = std::stoll(base.substr(base.size() - digits));
        base.erase(base.size() - digits);
    }
    std::vector<std::string> names;
    for (size_t k = 0; k < count; ++k) {
        char buffer[MAX_PATH];
        long long number = start + static_cast<long long>(k);
        // The digit count is a minimum width: "wave08.dds" with three frames gives wave08, wave09
        // and wave10, and "sea9.dds" goes on to sea10.
        int n = digits ? std::snprintf(buffer, sizeof buffer, "%s%0*lld%s", base.c_str(), int(digits), number,
                                       ext.c_str())
                       : std::snprintf(buffer, sizeof buffer, "%s%lld%s", base.c_str(), number, ext.c_str());
        // A name that does not fit becomes an empty string rather than being dropped, so position
        // k still matches frame k; the caller skips empty names.
        names.push_back(n > 0 && size_t(n) < sizeof buffer ? buffer : "");
    }
    return names;
}

// A vertex element's bytes of every vertex: fn(vertex pointer at the element).
template <class Fn>
void ForVertices(ID3DXMesh* mesh, int offset, const std::vector<uint32_t>* only, Fn&& fn) {
    // A negative offset means the mesh lacks the element, so callers can pass the result of
    // D3D_FindDeclElement unchecked. fn gets the start of the vertex and the offset separately; a
    // caller that touches several elements passes 0 and adds its own offsets.
    if (!mesh || offset < 0) return;
    DWORD stride = mesh->GetNumBytesPerVertex(), count = mesh->GetNumVertices();
    BYTE* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&data))) || !data) return;
    if (only) {
        for (uint32_t v : *only)
            if (v < count) fn(data + size_t(v) * stride, offset);
    } else {
        for (DWORD v = 0; v < count; ++v) fn(data + size_t(v) * stride, offset);
    }
    mesh->UnlockVertexBuffer();
}

void FillColors(ID3DXMesh* mesh) {
    D3DCOLOR white = 0xFFFFFFFFu;
    ForVertices(mesh, D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0), nullptr,
                [&](BYTE* v, int at) { std::memcpy(v + at, &white, 4); });
}

// Tangent frames for the field shader: the binormal becomes -(N x T), the
// tangent turns about the normal by atan2(-N.z, N.x), then the two swap.
void FixTangents(ID3DXMesh* mesh) {
    int n_at = D3D_FindDeclElement(mesh, D3DDECLUSAGE_NORMAL, 0);
    int t_at = D3D_FindDeclElement(mesh, D3DDECLUSAGE_TANGENT, 0);
    int b_at = D3D_FindDeclElement(mesh, D3DDECLUSAGE_BINORMAL, 0);
    if (n_at < 0 || t_at < 0 || b_at < 0) return;
    ForVertices(mesh, 0, nullptr, [&](BYTE* v, int) {
        D3DXVECTOR3 n, t, b;
        std::memcpy(&n, v + n_at, 12);
        std::memcpy(&t, v + t_at, 12);
        // The cross product uses the tangent before it is turned. For N = (0,1,0) and T = (1,0,0),
        // N x T is (0,0,-1), so b becomes (0,0,1); the angle is 0 and T stays put. The tangent
        // element then receives (0,0,1) and the binormal element (1,0,0).
        D3DXVec3Cross(&b, &n, &t);
        b = -b;
        D3DXMATRIX turn;
        D3DXMatrixRotationAxis(&turn, &n, std::atan2(-n.z, n.x));
        D3DXVec3TransformNormal(&t, &t, &turn);
        std::memcpy(v + t_at, &b, 12);
        std::memcpy(v + b_at, &t, 12);
    });
}

// Normals and tangents of a normal-mapped material's mesh, white vertex
// colours when the mesh had none.
void FinishWidened(ID3DXMesh* mesh, D3DMesh* c, bool normal_map, bool had_normal, bool had_color) {
    if (!mesh) return;
    if (normal_map) {
        // Normals the mesh already had are kept; missing ones are computed first because
        // FixTangents reads them.
        if (!had_normal && FAILED(D3DXComputeNormals(mesh, c->pAdjacency))) log_printf("D3DXComputeNormals: error.");
        // D3DXComputeTangent writes fresh tangents each time, so a mesh with several normal-mapped
        // materials can pass through here repeatedly without its frames being turned twice.
        if (FAILED(D3DXComputeTangent(mesh, 0, 0, 0, TRUE, c->pAdjacency))) log_printf("D3DXComputeTangent: error.");
        else FixTangents(mesh);
    }
    if (!had_color) FillColors(mesh);
}

// Replaces the container's mesh (and, skinned, its source and the skin's
// layout) with clones in the new layout. False (nothing changed) when a clone fails.
bool CloneContainer(D3DMesh* c, const D3DVERTEXELEMENT9* decl, DWORD fvf) {
    ID3DXMesh* mesh = c->MeshData.pMesh;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    auto clone = [&](ID3DXMesh* from, ID3DXMesh** out) {
        *out = nullptr;
        return from && SUCCEEDED(decl ? from->CloneMesh(from->GetOptions(), decl, dev, out)
                                      : from->CloneMeshFVF(from->GetOptions(), fvf, dev, out)) &&
               *out;
    };
    ID3DXMesh* drawn = nullptr;
    ID3DXMesh* source = nullptr;
    // Both clones are made before anything in the container changes, so a failure of the second
    // only has to release the first, and the drawn mesh and the skin's source never end up with
    // different layouts.
    if (!clone(mesh, &drawn)) return false;
    if (c->pSkinInfo && c->source_mesh && !clone(c->source_mesh, &source)) {
        drawn->Release();
        return false;
    }
    if (c->pSkinInfo) {
        if (decl) c->pSkinInfo->SetDeclaration(decl);
        else c->pSkinInfo->SetFVF(fvf);
    }
    mesh->Release();
    c->MeshData.pMesh = drawn;
    if (source) {
        c->source_mesh->Release();
        c->source_mesh = source;
    }
    return true;
}

// The container's meshes that hold vertex data: the drawn one and, skinned, its source.
std::vector<ID3DXMesh*> VertexMeshes(D3DMesh* c) {
    std::vector<ID3DXMesh*> meshes;
    if (c->MeshData.pMesh) meshes.push_back(c->MeshData.pMesh);
    if (c->pSkinInfo && c->source_mesh) meshes.push_back(c->source_mesh);
    return meshes;
}

void WidenVertexFormat(D3DMesh* c, uint32_t flags) {
    ID3DXMesh* mesh = c->MeshData.pMesh;
    if (!mesh) return;
    // Both facts are recorded before any cloning, since afterwards the added elements could not be
    // told from the mesh's own.
    bool had_normal = D3D_FindDeclElement(mesh, D3DDECLUSAGE_NORMAL, 0) >= 0;
    bool had_color = D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0) >= 0;
    bool normal_map = (flags & MF_NORMALMAP) != 0;
    if (ronsel::graphic::can_use_pixel_shader_2()) {
        D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
        if (FAILED(mesh->GetDeclaration(decl))) return;
        UINT before = D3DXGetDeclLength(decl);
        D3D_AddDeclElement(decl, Element(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0));
        if (flags & MF_MULTI) D3D_AddDeclElement(decl, Element(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1));
        if (normal_map) {
            D3D_AddDeclElement(decl, Element(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0));
            D3D_AddDeclElement(decl, Element(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0));
            D3D_AddDeclElement(decl, Element(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0));
        }
        if (D3DXGetDeclLength(decl) > before && !CloneContainer(c, decl, 0)) return;
        for (ID3DXMesh* m : VertexMeshes(c)) FinishWidened(m, c, normal_map, had_normal, had_color);
    } else {
        DWORD fvf = mesh->GetFVF();
        if (fvf == 0) return;  // a layout without a vertex format: left as it is
        DWORD wanted = fvf | D3DFVF_DIFFUSE;
        if (flags & MF_MULTI) {
            // Raises the count to two coordinate sets but keeps a higher one. For fvf 0x112
            // (position, normal, one set) the diffuse bit gives 0x152 and the raised count 0x252.
            // The count is a number inside a bit field, so the old one is cleared before the new
            // one goes in.
            DWORD sets = std::max<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 2);
            wanted = (wanted & ~D3DFVF_TEXCOUNT_MASK) | (sets << D3DFVF_TEXCOUNT_SHIFT);
        }
        if (wanted != fvf && !CloneContainer(c, nullptr, wanted)) return;
        if (!had_color)
            for (ID3DXMesh* m : VertexMeshes(c)) FillColors(m);
    }
}

void CollectWaterPlane(D3DMesh* c, SModelMaterial* r, FieldLoadContext* ctx) {
    bool found = std::any_of(c->attribute_table.begin(), c->attribute_table.end(),
                             [&](const D3DXATTRIBUTERANGE& a) { return a.AttribId == DWORD(r->index); });
    if (found) {
        // x and z are running sums and waterCount the number of terms: centres at x 10 and 30,
        // added to zero, leave 40 with a count of 2. y is not summed; top keeps the highest bound
        // and bottom the lowest, and a failed box leaves both as they were.
        ctx->top.x += r->center.x;
        ctx->top.z += r->center.z;
        ctx->bottom.x += r->center.x;
        ctx->bottom.z += r->center.z;
        D3DXVECTOR3 low, high;
        if (SUCCEEDED(IndexedBoundingBox(c, r->vertices, &low, &high))) {
            ctx->top.y = std::max(ctx->top.y, high.y);
            ctx->bottom.y = std::min(ctx->bottom.y, low.y);
        }
        ++ctx->waterCount;
    }
    ID3DXMesh* mesh = c->MeshData.pMesh;
    ForVertices(mesh, D3D_FindDeclElement(mesh, D3DDECLUSAGE_NORMAL, 0), &r->vertices, [&](BYTE* v, int at) {
        D3DXVECTOR3 n;
        std::memcpy(&n, v + at, 12);
        // Keeps the most upward-facing normal met so far across materials; on equal y the earlier
        // one stays.
        if (n.y > ctx->normal.y) ctx->normal = n;
    });
}

}  // namespace

D3DTexture* LoadSiblingTexture(D3DMesh* container, DWORD index, const std::string& name) {
    if (!container || name.empty()) return nullptr;
    return LoadTexture(SiblingPath(container, index, name), false);
}

bool MakeSiblingPath(char* buffer, size_t size, const char* reference, const char* name) {
    if (!buffer || size == 0) return false;
    buffer[0] = 0;
    std::string folder = reference ? std::string(reference, D3D_FileNamePart(reference)) : std::string();
    std::string path = folder + (name ? D3D_FileNamePart(name) : "");
    if (path.size() >= size) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

bool HasStencilBuffer() {
    D3DApplication* app = D3DApplication::Get();
    // Without an automatic depth buffer the format field says nothing about the device, so it is
    // not consulted.
    if (!app || !app->params.EnableAutoDepthStencil) return false;
    D3DFORMAT f = app->params.AutoDepthStencilFormat;
    return f == D3DFMT_D15S1 || f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4;
}

void SetVertexNormals(D3DMesh* container, const std::vector<uint32_t>& vertices, const D3DXVECTOR3& direction) {
    ID3DXMesh* mesh = container ? container->MeshData.pMesh : nullptr;
    ForVertices(mesh, D3D_FindDeclElement(mesh, D3DDECLUSAGE_NORMAL, 0), &vertices,
                [&](BYTE* v, int at) { std::memcpy(v + at, &direction, 12); });
}

int PrepareFieldMaterial(CModel*, D3DFrame*, D3DMesh* c, SModelMaterial* r, void* argument) {
    auto* ctx = static_cast<FieldLoadContext*>(argument);
    // A draw callback or extension already set marks a record as dressed, so a repeated call
    // leaves it alone.
    if (!c || !r || !ctx || r->draw || r->extension || c->NumMaterials == 0 || !c->pMaterials) return 0;
    DWORD index = DWORD(r->index);
    // A negative index has become a huge DWORD by now and fails this test as well.
    if (index >= c->NumMaterials) return 0;

    // The entry: by material name first, then by texture file name.
    const SXFileMaterial* entry = nullptr;
    if (ctx->extend) {
        if (index < c->material_names.size() && !c->material_names[index].empty())
            entry = ctx->extend->FindEntry(2, c->material_names[index].c_str());
        const char* texture = TexturePath(c, index);
        if (!entry && texture) entry = ctx->extend->FindEntry(1, D3D_FileNamePart(texture));
    }
    static const SXFileMaterial kDefault(0);
    if (!entry) entry = &kDefault;

    auto owned = std::make_unique<SFieldMaterialExtend>();
    SFieldMaterialExtend* ext = owned.get();
    // Assigns just the shared base part, since the full type cannot be copied; textures held by
    // the entry gain a reference each. ext stays valid after the move below because only ownership
    // passes to the record.
    static_cast<SCommonMaterialExtend&>(*ext) = *entry;
    r->extension = std::move(owned);
    r->layer = entry->blendMode;
    r->order = entry->drawOrder;
    r->flags = entry->materialFlags;

    // Trimming comes before the callbacks are chosen, so an effect the device lacks falls back to
    // a simpler draw. Flags 0x130 (water, reflect, normal map) without pixel shader 2.0 become
    // 0x10, plain water.
    if (!ronsel::graphic::can_use_pixel_shader_2()) r->flags &= kWithoutPixelShader2;
    if (!ronsel::graphic::can_use_vertex_shader_2()) r->flags &= kWithoutVertexShader2;
    if (!HasStencilBuffer()) r->flags &= ~uint32_t(MF_POKET | MF_CLIP);
    uint32_t f = r->flags;

    // The first match wins: flags 0x18 (fade and water) get the fading callbacks and do not report
    // MF_WATER to the context.
    if (f & MF_TRANS) {
        ctx->flags |= MF_TRANS;
        r->update = FieldFadeUpdate;
        r->draw = FieldFadingDraw;
        ext->transAlpha = c->pMaterials[index].MatD3D.Diffuse.a;
    } else if (f & MF_POKET) {
        ctx->flags |= MF_POKET;
        r->layer = kBlendCopy;
        r->draw = FieldMaterialDraw;
    } else if (f & MF_CLIP) {
        ctx->flags |= MF_CLIP;
        r->layer = kBlendCopy;
        r->draw = FieldClipDraw;
    } else if (f & MF_WATER) {
        ctx->flags |= MF_WATER;
        r->draw = FieldMaterialDraw;
        if ((f & MF_UNDER) && (f & MF_NORMALMAP)) ctx->flags |= MF_UNDER;
    } else {
        r->draw = FieldMaterialDraw;
    }

    if (f & MF_REFLECT) ctx->flags |= MF_REFLECT;
    if (f & MF_MULTI) {
        ctx->flags |= MF_MULTI;
        if (c->textures2.size() < c->NumMaterials) c->textures2.resize(c->NumMaterials, nullptr);
        if (!c->textures2[index]) c->textures2[index] = LoadTexture(SiblingPath(c, index, ext->multiTexture), false);
    }
    if (f & MF_BUMP) ctx->flags |= MF_BUMP;
    if (f & MF_NORMALMAP) ctx->flags |= MF_NORMALMAP;
    if (f & MF_CUBEMAP) {
        ctx->flags |= MF_CUBEMAP;
        if (!ext->cubeTexture) ext->cubeTexture = LoadTexture(SiblingPath(c, index, ext->cubeMapName), true);
    }

    const char* texture = TexturePath(c, index);
    if (!ext->animeFrames.empty() && texture) {
        std::vector<std::string> names = FrameNames(D3D_FileNamePart(texture), ext->animeFrames.size());
        for (size_t k = 0; k < names.size(); ++k)
            if (!ext->animeFrames[k] && !names[k].empty())
                ext->animeFrames[k] = LoadTexture(SiblingPath(c, index, names[k]), false);
    }

    // Taken after the branches above, so it records a layer forced to kBlendCopy rather than the
    // entry's.
    ext->baseBlend = r->layer;
    WidenVertexFormat(c, f);

    ID3DXMesh* mesh = c->MeshData.pMesh;
    // Stores the colours of the whole drawn mesh, not just this material's vertices, so
    // savedColors[v] belongs to vertex v. For a mesh that came without colours these are the white
    // ones from the widening.
    if ((f & MF_BUMP) && ext->savedColors.empty())
        ForVertices(mesh, D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0), nullptr, [&](BYTE* v, int at) {
            D3DCOLOR color;
            std::memcpy(&color, v + at, 4);
            ext->savedColors.push_back(color);
        });
    if (f & MF_MULTI) {
        for (ID3DXMesh* m : VertexMeshes(c)) {
            int uv0 = D3D_FindDeclElement(m, D3DDECLUSAGE_TEXCOORD, 0);
            int uv1 = D3D_FindDeclElement(m, D3DDECLUSAGE_TEXCOORD, 1);
            if (uv0 < 0 || uv1 < 0) continue;
            // Set 1 is derived from set 0, so the scale cannot build up: (0.5, 0.25) with scales 4
            // and 2 gives (2, 0.5). Only this material's vertices are touched because the scales
            // are its own.
            ForVertices(m, 0, &r->vertices, [&](BYTE* v, int) {
                float uv[2];
                std::memcpy(uv, v + uv0, 8);
                uv[0] *= ext->multiScaleU;
                uv[1] *= ext->multiScaleV;
                std::memcpy(v + uv1, uv, 8);
            });
        }
    }
    if (f & (MF_REFLECT | MF_UNDER)) CollectWaterPlane(c, r, ctx);
    if (f & MF_TRANS) {
        ext->transKind = 2;
        D3DXVECTOR3 low, high;
        if (SUCCEEDED(IndexedBoundingBox(c, r->vertices, &low, &high))) {
            std::memcpy(ext->transBoxMin, &low, 12);
            std::memcpy(ext->transBoxMax, &high, 12);
        } else {
            // Without a box the material cannot fade: an ordinary material.
            r->flags &= ~uint32_t(MF_TRANS);
            r->draw = FieldMaterialDraw;
            r->update = nullptr;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- material draws

int FieldClipDraw(CModel*, D3DFrame*, D3DMesh* container, SModelMaterial* record, void*) {
    // Sets no device state itself, so the stencil and colour-write states must be in place before
    // the call.
    if (container && container->MeshData.pMesh && record) container->MeshData.pMesh->DrawSubset(DWORD(record->index));
    return 1;
}

}  // namespace field
