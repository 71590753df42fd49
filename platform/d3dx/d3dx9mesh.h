// D3DX-shaped meshes: ID3DXMesh (vertex, index and attribute buffers kept in
// memory and mirrored into device buffers, attribute table, DrawSubset,
// clones by vertex format or declaration), skin information with CPU
// skinning, normals, vertex format helpers, the ".x" file API over our own
// reader (platform/d3dx/xfile.h) and hierarchy loading from memory with the
// caller's allocation and user-data callbacks.
#pragma once
#include <cstddef>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

namespace win {

// ---- mesh options
inline constexpr DWORD D3DXMESH_32BIT = 0x001;
inline constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
inline constexpr DWORD D3DXMESH_POINTS = 0x004;
inline constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
inline constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
inline constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
inline constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
inline constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
inline constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr DWORD D3DXMESH_MANAGED = 0x220;
inline constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
inline constexpr DWORD D3DXMESH_DYNAMIC = 0x880;

enum D3DXMESHTYPE : DWORD { D3DXMESHTYPE_MESH = 1, D3DXMESHTYPE_PMESH = 2, D3DXMESHTYPE_PATCHMESH = 3 };

struct D3DXATTRIBUTERANGE {
    DWORD AttribId = 0, FaceStart = 0, FaceCount = 0, VertexStart = 0, VertexCount = 0;
};

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename = nullptr;
};

struct D3DXEFFECTINSTANCE {
    char* pEffectFilename = nullptr;
    DWORD NumDefaults = 0;
    void* pDefaults = nullptr;
};

struct ID3DXMesh;
struct ID3DXSkinInfo;
struct ID3DXBuffer;

struct ID3DXBaseMesh : IUnknown {
    virtual HRESULT DrawSubset(DWORD attrib_id) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]) = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** out) = 0;
    virtual HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                              ID3DXMesh** out) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // Null table: *size gets the entry count.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;
};

struct ID3DXSkinInfo : IUnknown {
    virtual DWORD GetNumBones() = 0;
    virtual const char* GetBoneName(DWORD bone) = 0;
    virtual const D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) = 0;
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const float* weights) = 0;
    virtual HRESULT SetBoneName(DWORD bone, const char* name) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* matrix) = 0;
    virtual DWORD GetFVF() = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]) = 0;
    virtual HRESULT SetDeclaration(const D3DVERTEXELEMENT9* declaration) = 0;
    virtual HRESULT Clone(ID3DXSkinInfo** out) = 0;
    // Positions and normals of src (in the skin's vertex layout) moved by the
    // weighted bone transforms into dst; other elements are copied.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* bone_transforms, const D3DXMATRIX* inverse_transposes,
                                      const void* src, void* dst) = 0;
};

// ---- hierarchy
struct D3DXMESHDATA {
    D3DXMESHTYPE Type = D3DXMESHTYPE_MESH;
    ID3DXMesh* pMesh = nullptr;
};

struct D3DXMESHCONTAINER {
    char* Name = nullptr;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials = nullptr;
    D3DXEFFECTINSTANCE* pEffects = nullptr;
    DWORD NumMaterials = 0;
    DWORD* pAdjacency = nullptr;
    ID3DXSkinInfo* pSkinInfo = nullptr;
    D3DXMESHCONTAINER* pNextMeshContainer = nullptr;
};

struct D3DXFRAME {
    char* Name = nullptr;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer = nullptr;
    D3DXFRAME* pFrameSibling = nullptr;
    D3DXFRAME* pFrameFirstChild = nullptr;
};

struct ID3DXFileData;

struct ID3DXAllocateHierarchy {
    virtual HRESULT CreateFrame(const char* name, D3DXFRAME** out) = 0;
    virtual HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* mesh_data,
                                        const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE* effects,
                                        DWORD num_materials, const DWORD* adjacency, ID3DXSkinInfo* skin_info,
                                        D3DXMESHCONTAINER** out) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frame) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};

struct ID3DXLoadUserData {
    virtual HRESULT LoadTopLevelData(ID3DXFileData* data) = 0;
    virtual HRESULT LoadFrameChildData(D3DXFRAME* frame, ID3DXFileData* data) = 0;
    virtual HRESULT LoadMeshChildData(D3DXMESHCONTAINER* container, ID3DXFileData* data) = 0;

protected:
    ~ID3DXLoadUserData() = default;
};

// Declared in platform/d3dx/d3dx9anim.h; loading makes one when the file has animation sets.
struct ID3DXAnimationController;

// ---- ".x" file API
struct ID3DXFileData : IUnknown {
    virtual HRESULT GetType(GUID* type) = 0;
    // The object's name; null buffer: *size gets the length with its zero.
    virtual HRESULT GetName(char* name, SIZE_T* size) = 0;
    virtual HRESULT GetId(GUID* id) = 0;
    // The flat record (see platform/d3dx/xfile.h for its layout).
    virtual HRESULT Lock(SIZE_T* size, const void** data) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetChildren(SIZE_T* count) = 0;
    virtual HRESULT GetChild(SIZE_T index, ID3DXFileData** child) = 0;
    virtual BOOL IsReference() = 0;
};

struct ID3DXFileEnumObject : IUnknown {
    virtual HRESULT GetChildren(SIZE_T* count) = 0;
    virtual HRESULT GetChild(SIZE_T index, ID3DXFileData** child) = 0;
};

inline constexpr DWORD D3DXF_FILELOAD_FROMMEMORY = 2;
struct D3DXF_FILELOADMEMORY {
    const void* lpMemory = nullptr;
    SIZE_T dSize = 0;
};

struct ID3DXFile : IUnknown {
    virtual HRESULT RegisterTemplates(const void* data, SIZE_T size) = 0;
    // source: a D3DXF_FILELOADMEMORY for D3DXF_FILELOAD_FROMMEMORY (the only kind).
    virtual HRESULT CreateEnumObject(const void* source, DWORD load_type, ID3DXFileEnumObject** out) = 0;
};

HRESULT D3DXFileCreate(ID3DXFile** out);

// The standard templates as registrable text.
extern const char D3DRM_XTEMPLATES[];
extern const UINT D3DRM_XTEMPLATE_BYTES;

// Template GUIDs the loaders compare against.
extern const GUID TID_D3DRMMesh;
extern const GUID TID_D3DRMFrame;
extern const GUID TID_D3DRMMaterial;
extern const GUID TID_D3DRMMeshMaterialList;

// ---- functions
UINT D3DXGetFVFVertexSize(DWORD fvf);
UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* declaration, DWORD stream);
UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9* declaration);
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]);
// D3DERR_INVALIDCALL when the declaration has no vertex-format equivalent.
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf);

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** out);
HRESULT D3DXCreateMesh(DWORD faces, DWORD vertices, DWORD options, const D3DVERTEXELEMENT9* declaration,
                       IDirect3DDevice9* device, ID3DXMesh** out);
// Smooth vertex normals from the faces (area-weighted); the mesh needs a normal element.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);
// Per-vertex tangents and binormals from the positions, the normals and the
// texture coordinates of usage index `tex_stage`: the face directions of
// growing u (tangent) and v (binormal), summed per vertex, made perpendicular
// to the normal and normalised. The mesh needs FLOAT3 NORMAL, TANGENT
// `tangent_index` and BINORMAL `binorm_index` elements and FLOAT2 texture
// coordinates, else D3DERR_INVALIDCALL. `wrap` and the adjacency are not used.
HRESULT D3DXComputeTangent(ID3DXMesh* mesh, DWORD tex_stage, DWORD tangent_index, DWORD binorm_index, DWORD wrap,
                           const DWORD* adjacency);
// The nearest face of attribute `attrib_id` that the ray pos + t dir (t >= 0)
// meets: *hit, its index, barycentric u and v (the point is
// v0 + u (v1 - v0) + v (v2 - v0)) and t. Faces of other attributes, faces with
// an index outside the vertices and faces parallel to the ray are passed over.
// A list of every hit is not made: all_hits is cleared and count_of_hits gets
// the number of hits.
HRESULT D3DXIntersectSubset(ID3DXMesh* mesh, DWORD attrib_id, const D3DXVECTOR3* ray_pos, const D3DXVECTOR3* ray_dir,
                            BOOL* hit, DWORD* face_index, float* u, float* v, float* dist, ID3DXBuffer** all_hits,
                            DWORD* count_of_hits);

// A skin with `vertices` vertices, `bones` bones, in the given vertex format.
HRESULT D3DXCreateSkinInfoFVF(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out);

HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* memory, DWORD size, DWORD options, IDirect3DDevice9* device,
                                           ID3DXAllocateHierarchy* alloc, ID3DXLoadUserData* user_data_loader,
                                           D3DXFRAME** root, ID3DXAnimationController** animation);
// The reason of the last failed load on this thread (parser message), "" after success.
const char* D3DXLastLoadError();

HRESULT D3DXFrameDestroy(D3DXFRAME* root, ID3DXAllocateHierarchy* alloc);
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, const char* name);

}  // namespace win
