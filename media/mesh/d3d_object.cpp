/*
 * Runs animated models: frame trees whose mesh containers are skinned, drawn, faded and cloned,
 * driven by a two-track D3DX animation controller. Update advances the animation, rebuilds the
 * placement and pushes it down the tree; Render draws from the combined matrices this leaves, so
 * it relies on Update having run. The controller calls back through D3DObjectHandler into
 * OnAnimationEvent, which plays cue sounds, holds the end of a set or calls the model's callback.
 * Models and meshes enter themselves in two global lists under one lock, used for lookup, the
 * report and the release at device teardown. Work on the meshes first waits for queued skinning
 * jobs.
 */
#include "media/mesh/d3d_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/graphic_objects.h"
#include "media/mesh/mesh_hierarchy.h"
#include "media/mesh/mesh_workers.h"
#include "media/sound/direct_sound.h"
#include "platform/win32/text.h"

namespace {

// Guards both lists. It must be re-entrant: D3DObject_ReleaseAll holds it while the destructors it
// triggers take it again.
std::recursive_mutex& ModelLock() {
    static std::recursive_mutex lock;
    return lock;
}
// Calls ModelLock during static initialisation, so the lock is not first constructed inside some
// later call.
[[maybe_unused]] std::recursive_mutex& g_model_lock_at_start = ModelLock();
std::list<D3DObject*>& Models() {
    static std::list<D3DObject*> list;
    return list;
}
std::list<D3DMesh*>& Meshes() {
    static std::list<D3DMesh*> list;
    return list;
}

void ReleaseAllWithTheDevice() { D3DObject_ReleaseAll(); }

// The static's initialiser runs once, with the first model, so the hook is added a single time
// however many models follow. The comma expression makes the value true whatever the hook call
// gives.
void HookTeardown() {
    static const bool hooked = (D3D_AddTeardownHook(&ReleaseAllWithTheDevice, nullptr), true);
    (void)hooked;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Folds only A to Z, so other bytes have to match exactly. The length test first keeps the loop
// inside both strings.
bool NameEqualNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Identity means a frame that is never filled in adds nothing to its parent's placement.
D3DFrame::D3DFrame() {
    D3DXMatrixIdentity(&TransformationMatrix);
    D3DXMatrixIdentity(&combined);
}

// ---------------------------------------------------------------- D3DMesh

D3DMesh::D3DMesh() {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Meshes().push_back(this);
}

D3DMesh::~D3DMesh() {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    SafeRelease(MeshData.pMesh);
    SafeRelease(source_mesh);
    SafeRelease(pSkinInfo);
    for (D3DTexture*& t : textures) SafeRelease(t);
    for (D3DTexture*& t : textures2) SafeRelease(t);
    if (pMaterials) {
        // Each filename is an array of its own and has to go before the material array that holds
        // the pointers; delete[] accepts the null ones that CloneContainer leaves.
        for (DWORD i = 0; i < NumMaterials; ++i) delete[] pMaterials[i].pTextureFilename;
        delete[] pMaterials;
    }
    delete[] Name;
    delete[] folder;
    delete[] pAdjacency;
    Meshes().remove(this);
}

// The count is kept in a local because refs no longer exists once the object has deleted itself.
LONG D3DMesh::Release() {
    LONG left = --refs;
    if (left == 0) delete this;
    return left;
}

// Skinned vertices already get their placement from the bone matrices in D3D_SkinMeshContainer, so
// the frame's matrix on top would move them twice. Other meshes are placed by their frame alone.
HRESULT D3DMesh::SetWorldMatrix(const D3DFrame* frame) {
    if (pSkinInfo) {
        D3DXMATRIX identity = Identity();
        return D3D_SetTransform(D3DTS_WORLD, &identity);
    }
    return D3D_SetTransform(D3DTS_WORLD, &frame->combined);
}

// Draws the subsets whose material key matches, or all of them for key -1. With material keys 5,
// 2, 5 and key 5, subsets 0 and 2 are drawn and subset 1 counts as success. The first failure ends
// the drawing and is logged.
HRESULT D3DMesh::Draw(int key) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    ID3DXMesh* mesh = MeshData.pMesh;
    if (!dev || !mesh) return D3DERR_INVALIDCALL;
    auto subset = [&](DWORD i) -> HRESULT {
        // An attribute id without a material is drawn whatever the key is, with the material and
        // texture the device has at that moment.
        if (i >= NumMaterials) return mesh->DrawSubset(i);
        if (key != -1 && key != material_keys[i]) return D3D_OK;
        HRESULT hr = dev->SetMaterial(&pMaterials[i].MatD3D);
        if (SUCCEEDED(hr)) hr = D3D_SetTexture(0, textures[i]);
        if (SUCCEEDED(hr)) hr = mesh->DrawSubset(i);
        return hr;
    };
    HRESULT hr = D3D_OK;
    // A skinned mesh follows its attribute table, whose ids need not run from 0 in order;
    // otherwise subset i simply goes with material i.
    if (pSkinInfo && !attribute_table.empty()) {
        for (const auto& range : attribute_table)
            if (FAILED(hr = subset(range.AttribId))) break;
    } else {
        for (DWORD i = 0; i < NumMaterials; ++i)
            if (FAILED(hr = subset(i))) break;
    }
    if (FAILED(hr)) D3D_LogResult("D3DMesh::Draw", hr);
    return hr;
}

// Puts the element behind the last one and works out its offset from the stream's present vertex
// size, ignoring the offset passed in. After position, normal and one 2D texture coordinate (12 +
// 12 + 8 bytes) a colour lands at offset 32. The result is 0 whether or not anything was added.
int D3D_AddDeclElement(D3DVERTEXELEMENT9* declaration, const D3DVERTEXELEMENT9& element) {
    UINT n = D3DXGetDeclLength(declaration);
    for (UINT i = 0; i < n; ++i)
        if (declaration[i].Usage == element.Usage && declaration[i].UsageIndex == element.UsageIndex) return 0;
    // The n elements, the new one and the end marker need n + 2 slots, and callers pass arrays of
    // MAXD3DDECLLENGTH.
    if (n + 1 >= MAXD3DDECLLENGTH) return 0;
    D3DVERTEXELEMENT9 e = element;
    e.Offset = WORD(D3DXGetDeclVertexSize(declaration, element.Stream));
    declaration[n + 1] = declaration[n];  // the end marker moves behind
    declaration[n] = e;
    return 0;
}

// Gives the element's byte offset in the vertex. 0 is a valid offset, so callers must test for a
// negative result, which stands for no mesh, no readable declaration or no such element.
int D3D_FindDeclElement(ID3DXBaseMesh* mesh, BYTE usage, BYTE usage_index) {
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    if (!mesh || FAILED(mesh->GetDeclaration(decl))) return -1;
    for (UINT i = 0, n = D3DXGetDeclLength(decl); i < n; ++i)
        if (decl[i].Usage == usage && decl[i].UsageIndex == usage_index) return decl[i].Offset;
    return -1;
}

namespace {

// A copy of the mesh in the same layout (by declaration when pixel shader
// 2.0 can be used, else by vertex format), or with a colour element added.
HRESULT CloneLike(ID3DXMesh* mesh, bool add_color, ID3DXMesh** out) {
    IDirect3DDevice9* dev = nullptr;
    mesh->GetDevice(&dev);
    HRESULT hr;
    DWORD fvf = mesh->GetFVF();
    // A vertex format of 0 means the layout cannot be expressed as one, so only the declaration
    // can describe it.
    if (ronsel::graphic::can_use_pixel_shader_2() || fvf == 0) {
        D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
        mesh->GetDeclaration(decl);
        if (add_color) D3D_AddDeclElement(decl, {0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0});
        hr = mesh->CloneMesh(mesh->GetOptions(), decl, dev, out);
    } else {
        hr = mesh->CloneMeshFVF(mesh->GetOptions(), fvf | (add_color ? D3DFVF_DIFFUSE : 0), dev, out);
    }
    // GetDevice added a reference, which is given back on success and failure alike.
    if (dev) dev->Release();
    return hr;
}

}  // namespace

// Fades the mesh by scaling each vertex's alpha by a / 255, with a clamped to 0..255. The scaling
// starts from saved_colors and not from the buffer, so repeated calls do not add up and 255 brings
// the original alpha back. A mesh without a colour element is first cloned into a layout that has
// one.
HRESULT D3DMesh::SetVertexColor(int a) {
    // The workers read these meshes until the main thread has waited for them.
    if (MeshUpdatesPending()) WaitMeshUpdates();
    // A reference to the member pointer itself, so that assigning the coloured clone below
    // replaces the mesh in the container. With skinning the colours go into source_mesh, the input
    // of the skinning, not into the drawn mesh.
    ID3DXMesh*& target = source_mesh ? source_mesh : MeshData.pMesh;
    if (!target) return E_FAIL;
    if (D3D_FindDeclElement(target, D3DDECLUSAGE_COLOR, 0) < 0) {
        ID3DXMesh* colored = nullptr;
        HRESULT hr = CloneLike(target, true, &colored);
        if (FAILED(hr)) return hr;
        if (source_mesh) {  // the drawn mesh and the skin follow the new layout
            ID3DXMesh* drawn = nullptr;
            hr = CloneLike(MeshData.pMesh, true, &drawn);
            if (FAILED(hr)) {
                colored->Release();
                return hr;
            }
            D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
            colored->GetDeclaration(decl);
            // GetFVF gives 0 when the new layout has no vertex format; the skin is then told the
            // declaration instead.
            if (colored->GetFVF()) pSkinInfo->SetFVF(colored->GetFVF());
            else pSkinInfo->SetDeclaration(decl);
            MeshData.pMesh->Release();
            MeshData.pMesh = drawn;
        }
        // A failed clone has returned before this point, so the old meshes are let go only when
        // their replacements exist.
        target->Release();
        target = colored;
        int offset = D3D_FindDeclElement(target, D3DDECLUSAGE_COLOR, 0);
        DWORD stride = target->GetNumBytesPerVertex(), n = target->GetNumVertices();
        uint8_t* v = nullptr;
        if (offset < 0 || FAILED(target->LockVertexBuffer(0, reinterpret_cast<void**>(&v)))) return E_FAIL;
        // The new element holds no colour yet, so every vertex starts as opaque white, in the
        // buffer and in the saved copy.
        saved_colors.assign(n, 0xFFFFFFFFu);
        for (DWORD i = 0; i < n; ++i) std::memcpy(v + size_t(i) * stride + offset, &saved_colors[i], 4);
        target->UnlockVertexBuffer();
    }
    a = std::clamp(a, 0, 255);
    int offset = D3D_FindDeclElement(target, D3DDECLUSAGE_COLOR, 0);
    // With the value unchanged the buffer already holds the right colours, and the lock is spared.
    if (a == alpha || offset < 0) {
        alpha = a;
        return D3D_OK;
    }
    DWORD stride = target->GetNumBytesPerVertex(), n = target->GetNumVertices();
    uint8_t* v = nullptr;
    if (FAILED(target->LockVertexBuffer(0, reinterpret_cast<void**>(&v)))) return E_FAIL;
    // The first fade of a mesh that came with its own colours: they have to be read out before the
    // loop below overwrites them. A matching size means they were saved earlier.
    if (saved_colors.size() != n) {
        saved_colors.resize(n);
        for (DWORD i = 0; i < n; ++i) std::memcpy(&saved_colors[i], v + size_t(i) * stride + offset, 4);
    }
    for (DWORD i = 0; i < n; ++i) {
        D3DCOLOR c = saved_colors[i];
        // Only the top byte changes. A saved alpha of 200 with a = 128 gives 200 * 128 / 255 =
        // 100, and the red, green and blue bits pass through the mask.
        D3DCOLOR out = (((c >> 24) * DWORD(a) / 255) << 24) | (c & 0x00FFFFFFu);
        std::memcpy(v + size_t(i) * stride + offset, &out, 4);
    }
    target->UnlockVertexBuffer();
    alpha = a;
    return D3D_OK;
}

// ---------------------------------------------------------------- D3DObject

D3DObject::D3DObject() {
    D3DXMatrixIdentity(&base);
    D3DXMatrixIdentity(&world);
    HookTeardown();
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Models().push_back(this);
}

D3DObject::~D3DObject() {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    // Called first, while the frame tree and the controller still exist for the callback to look
    // at.
    if (destroy_callback) destroy_callback(this, destroy_data);
    // The tree has a count of its own, so a root that is also held elsewhere outlives this model.
    if (root && --root->refs == 0) {
        AllocateHierarchy alloc(nullptr);
        D3DXFrameDestroy(root, &alloc);
    }
    root = nullptr;
    SafeRelease(controller);
    Models().remove(this);
}

LONG D3DObject::Release() {
    LONG left = --refs;
    if (left == 0) delete this;
    return left;
}

// Gives the path, not the name field. The copy is cut to size - 1 bytes and terminated, so a
// buffer of 8 takes 7 characters. The returned pointer leads to the whole path and holds only as
// long as the model and its path stay unchanged.
const char* D3DObject::GetName(char* buffer, size_t size) const {
    if (buffer && size) {
        size_t n = std::min(path.size(), size - 1);
        std::memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
    }
    return path.c_str();
}

// Works in stages, each raising the flag that the last one tests: a moved animation or a new
// placement marks the frames dirty, and the tree is then walked once for both. A model where
// nothing changed costs three tests.
int D3DObject::Update(double dt) {
    // The dirty flag lets a dt of 0 through, so a set just chosen by SetAnimation shows its pose
    // without time passing.
    if (controller && (dt > 0 || (flags & kAnimationDirty))) {
        AdvanceAnimation(dt);
        flags = (flags & ~kAnimationDirty) | kFramesDirty;
    }
    if (flags & kPlacementDirty) {
        D3DXMATRIX s, rx, ry, rz, t;
        D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
        D3DXMatrixRotationX(&rx, rotation.x);
        D3DXMatrixRotationY(&ry, rotation.y);
        D3DXMatrixRotationZ(&rz, rotation.z);
        D3DXMatrixTranslation(&t, position.x, position.y, position.z);
        // D3DX multiplies row vectors, so the leftmost matrix acts first: base, scale, the turns
        // about y, x and z, then the move. With no turn, an identity base, scale 2 and position x
        // = 10, a point at x = 1 ends at 12. Another order would scale or turn the position too.
        world = base * s * ry * rx * rz * t;
        flags = (flags & ~kPlacementDirty) | kFramesDirty;
    }
    if (flags & kFramesDirty) {
        UpdateFrames();
        flags &= ~kFramesDirty;
    }
    return 0;
}

namespace {

// Takes siblings in the loop and children by recursion, so the call depth follows the depth of the
// tree and not its width. A frame's combined matrix must be ready before its children use it as
// parent: a child moved by 5 under a parent moved by 10 ends at 15.
void CombineFrames(D3DFrame* frame, const D3DXMATRIX& parent) {
    for (; frame; frame = static_cast<D3DFrame*>(frame->pFrameSibling)) {
        frame->combined = frame->TransformationMatrix * parent;
        CombineFrames(static_cast<D3DFrame*>(frame->pFrameFirstChild), frame->combined);
    }
}

}  // namespace

void D3DObject::UpdateFrames() { CombineFrames(root, world); }

// Outside an open update bracket the container is skinned here and that result is returned. Inside
// one it goes to the workers, and its vertices are final only after the wait for them.
HRESULT D3DObject::QueueUpdate(D3DMesh* container) {
    if (!MeshUpdateBracketOpen()) return UpdateNow(container);
    // Without a worker the container is skinned at once.
    if (container && container->pSkinInfo && !QueueMeshJob(this, container)) UpdateNow(container);
    return 0;
}

HRESULT D3DObject::UpdateNow(D3DMesh* container) {
    // A queued job may be working on this very container, so the workers have to finish first.
    if (MeshUpdatesPending()) WaitMeshUpdates();
    if (!container || !container->pSkinInfo) return D3D_OK;
    // The scratch matrices are shared by all models to save allocating them on each call; the lock
    // admits one user at a time.
    static std::mutex skin_lock;
    static std::vector<D3DXMATRIX> scratch;
    std::lock_guard<std::mutex> g(skin_lock);
    return D3D_SkinMeshContainer(container, &scratch);
}

// Writes the drawn mesh's vertices from source_mesh, which stays untouched, so every call starts
// from the unskinned shape. A container without a skin or without both meshes counts as done. The
// scratch vector belongs to the caller, and callers on different threads need one each.
HRESULT D3D_SkinMeshContainer(D3DMesh* c, std::vector<D3DXMATRIX>* scratch) {
    if (!c || !c->pSkinInfo || !c->source_mesh || !c->MeshData.pMesh) return D3D_OK;
    DWORD n = c->pSkinInfo->GetNumBones();
    // The loop below follows one matrix pointer per bone; with fewer pointers than bones it would
    // read past the end.
    if (c->bone_matrices.size() < n) return E_FAIL;
    // The 64 spare entries save later growth: a skin of 40 bones makes room for 104, so one of 100
    // needs no new allocation.
    if (scratch->size() < n) scratch->resize(n + 64);
    // The offset matrix takes a vertex into the bone's own space, and the bone's current matrix
    // takes it from there to its present place, so the offset has to stand on the left.
    for (DWORD i = 0; i < n; ++i) (*scratch)[i] = *c->pSkinInfo->GetBoneOffsetMatrix(i) * *c->bone_matrices[i];
    void* src = nullptr;
    void* dst = nullptr;
    HRESULT hr = c->source_mesh->LockVertexBuffer(D3DLOCK_READONLY, &src);
    if (FAILED(hr)) return hr;
    // Direct3D allows discarding only on dynamic buffers. The old vertices are not needed, since
    // the skinning writes them anew.
    DWORD lock = (c->MeshData.pMesh->GetOptions() & D3DXMESH_VB_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    hr = c->MeshData.pMesh->LockVertexBuffer(lock, &dst);
    if (SUCCEEDED(hr)) {
        hr = c->pSkinInfo->UpdateSkinnedMesh(scratch->data(), nullptr, src, dst);
        c->MeshData.pMesh->UnlockVertexBuffer();
    }
    c->source_mesh->UnlockVertexBuffer();
    return hr;
}

// Draws the whole tree for one key. The first failure makes the walk return false, which the &&
// chain carries up so that nothing more is drawn, while hr keeps the code for the log and the
// caller.
HRESULT D3DObject::Render(int key) {
    SyncMeshUpdates();
    HRESULT hr = D3D_OK;
    // A frame's containers, then its siblings' subtree, then its children's.
    auto walk = [&](auto&& self, D3DFrame* frame) -> bool {
        if (!frame) return true;
        for (auto* mc = static_cast<D3DMesh*>(frame->pMeshContainer); mc;
             mc = static_cast<D3DMesh*>(mc->pNextMeshContainer)) {
            // The world matrix and the skinned vertices both have to be in place before Draw;
            // UpdateNow returns at once for a container without a skin.
            if (FAILED(hr = mc->SetWorldMatrix(frame))) return false;
            if (FAILED(hr = UpdateNow(mc))) return false;
            if (FAILED(hr = mc->Draw(key))) return false;
        }
        return self(self, static_cast<D3DFrame*>(frame->pFrameSibling)) &&
               self(self, static_cast<D3DFrame*>(frame->pFrameFirstChild));
    };
    walk(walk, root);
    if (FAILED(hr)) D3D_LogResult("D3DObject::Render", hr);
    return hr;
}

// Applies the alpha to each container until one fails. Those already changed keep the new value,
// so after E_FAIL the model may be partly faded.
HRESULT D3DObject::SetVertexColor(int a) {
    bool ok = true;
    // The drawing order: a frame's containers, its siblings, then its children.
    auto walk = [&](auto&& self, D3DFrame* frame) -> void {
        if (!frame || !ok) return;
        for (auto* mc = static_cast<D3DMesh*>(frame->pMeshContainer); mc && ok;
             mc = static_cast<D3DMesh*>(mc->pNextMeshContainer))
            ok = SUCCEEDED(mc->SetVertexColor(a));
        self(self, static_cast<D3DFrame*>(frame->pFrameSibling));
        self(self, static_cast<D3DFrame*>(frame->pFrameFirstChild));
    };
    walk(walk, root);
    return ok ? D3D_OK : E_FAIL;
}

// ---------------------------------------------------------------- duplication

namespace {

char* CopyName(const char* s) { return s ? D3D_CopyText(s) : nullptr; }

// Clones the meshes and the skin but shares the textures by reference. The new container is handed
// out before anything can fail, so on an error the caller still holds the partly filled one and
// can link it for release. bone_matrices stays empty, for Duplicate to fill.
HRESULT CloneContainer(const D3DMesh* src, bool copy_user, D3DMesh** out) {
    auto* m = new D3DMesh;
    *out = m;
    m->Name = CopyName(src->Name);
    m->folder = CopyName(src->folder);
    m->MeshData.Type = src->MeshData.Type;
    HRESULT hr = D3D_OK;
    if (src->MeshData.pMesh && FAILED(hr = CloneLike(src->MeshData.pMesh, false, &m->MeshData.pMesh))) return hr;
    if (src->source_mesh && FAILED(hr = CloneLike(src->source_mesh, false, &m->source_mesh))) return hr;
    if (src->pSkinInfo && FAILED(hr = src->pSkinInfo->Clone(&m->pSkinInfo))) return hr;
    m->NumMaterials = src->NumMaterials;
    m->pMaterials = new D3DXMATERIAL[src->NumMaterials];
    for (DWORD i = 0; i < src->NumMaterials; ++i) {
        m->pMaterials[i].MatD3D = src->pMaterials[i].MatD3D;
        // The filenames are not copied; null keeps the destructor's delete[] valid.
        m->pMaterials[i].pTextureFilename = nullptr;
    }
    m->material_names = src->material_names;
    m->material_keys = src->material_keys;
    // Adjacency holds three neighbours per face, so 100 faces need 300 entries.
    if (src->pAdjacency && src->MeshData.pMesh) {
        size_t n = size_t(src->MeshData.pMesh->GetNumFaces()) * 3;
        m->pAdjacency = new DWORD[n];
        std::memcpy(m->pAdjacency, src->pAdjacency, n * sizeof(DWORD));
    }
    m->alpha = src->alpha;
    m->saved_colors = src->saved_colors;
    m->textures = src->textures;
    m->textures2 = src->textures2;
    // Copying the vectors took no references, yet each container's destructor releases its own, so
    // every shared texture needs one more.
    for (D3DTexture* t : m->textures)
        if (t) t->AddRef();
    for (D3DTexture* t : m->textures2)
        if (t) t->AddRef();
    if (m->MeshData.pMesh && src->pSkinInfo) {
        DWORD n = 0;
        // The first call only asks for the number of entries, the second fills the table.
        m->MeshData.pMesh->GetAttributeTable(nullptr, &n);
        m->attribute_table.resize(n);
        if (n) m->MeshData.pMesh->GetAttributeTable(m->attribute_table.data(), &n);
    }
    if (copy_user) {
        m->user_block = src->user_block;
        m->user_word = src->user_word;
    }
    return D3D_OK;
}

// Copies a list of siblings with everything below them. next points at the link to fill, so the
// first frame needs no special case and the order is kept. Each node is linked as soon as it
// exists, so after a failure *out still reaches all that was made.
HRESULT CloneFrames(const D3DFrame* src, bool copy_user, D3DFrame** out) {
    *out = nullptr;
    D3DFrame** next = out;
    for (; src; src = static_cast<const D3DFrame*>(src->pFrameSibling)) {
        auto* f = new D3DFrame;
        *next = f;
        next = reinterpret_cast<D3DFrame**>(&f->pFrameSibling);
        f->Name = CopyName(src->Name);
        f->TransformationMatrix = src->TransformationMatrix;
        f->combined = src->combined;
        D3DXMESHCONTAINER** tail = &f->pMeshContainer;
        for (auto* mc = static_cast<const D3DMesh*>(src->pMeshContainer); mc;
             mc = static_cast<const D3DMesh*>(mc->pNextMeshContainer)) {
            D3DMesh* copy = nullptr;
            HRESULT hr = CloneContainer(mc, copy_user, &copy);
            *tail = copy;
            // Moved on before the result is tested, so a container that failed halfway is already
            // part of the tree.
            tail = &copy->pNextMeshContainer;
            if (FAILED(hr)) return hr;
        }
        D3DFrame* child = nullptr;
        HRESULT hr = CloneFrames(static_cast<const D3DFrame*>(src->pFrameFirstChild), copy_user, &child);
        // Linked before the test for the same reason: a child list that broke off still belongs to
        // its parent.
        f->pFrameFirstChild = child;
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

}  // namespace

// Makes an independent copy with its own frames, meshes and controller; the cue table is shared.
// The user fields and the destroy callback come along only on request. A failure is logged and
// gives null.
D3DObject* D3DObject::Duplicate(bool copy_user_fields) {
    SyncMeshUpdates();
    auto* copy = new D3DObject;
    copy->flags = flags;
    copy->name = name;
    copy->path = path;
    D3DFrame* frames = nullptr;
    HRESULT hr = CloneFrames(root, copy_user_fields, &frames);
    // Set even after a failure, so that the Release at the end frees the frames made so far.
    copy->root = frames;
    // The clones have no bone pointers yet; they must lead to the copy's frames, or its skin would
    // follow the source model.
    if (SUCCEEDED(hr)) hr = copy->SetupBoneMatrices(copy->root);
    if (SUCCEEDED(hr) && controller) {
        hr = controller->CloneAnimationController(controller->GetMaxNumAnimationOutputs(),
                                                  controller->GetMaxNumAnimationSets(),
                                                  controller->GetMaxNumTracks(), controller->GetMaxNumEvents(),
                                                  &copy->controller);
        // Ties the cloned controller to the copy's frames by name, so that advancing it moves the
        // copy's matrices.
        if (SUCCEEDED(hr) && copy->root) hr = D3DXFrameRegisterNamedMatrices(copy->root, copy->controller);
        // The copy plays nothing until an animation is set on it.
        for (UINT t = 0; SUCCEEDED(hr) && t < copy->controller->GetMaxNumTracks(); ++t)
            copy->controller->SetTrackEnable(t, FALSE);
    }
    if (SUCCEEDED(hr)) {
        // A handler keeps a pointer to its model, so the copy needs its own to receive its own
        // events.
        if (handler) copy->handler = std::make_unique<D3DObjectHandler>(copy);
        copy->elapsed = elapsed;
        copy->current_track = current_track;
        copy->set_count = set_count;
        copy->name_map = name_map;
        copy->position = position;
        copy->scale = scale;
        copy->rotation = rotation;
        copy->cues = cues;
        copy->event_callback = event_callback;
        copy->event_user = event_user;
        copy->current_set = current_set;
        copy->period = period;
        copy->base = base;
        copy->world = world;
        if (copy_user_fields) {
            copy->user_block = user_block;  // shared by reference count, freed once
            copy->user_word = user_word;
            copy->destroy_callback = destroy_callback;
            copy->destroy_data = destroy_data;
        }
        return copy;
    }
    D3D_LogResult("D3DObject::Duplicate", hr);
    // Drops the only reference, and the destructor takes the half-made copy apart.
    copy->Release();
    return nullptr;
}

// ---------------------------------------------------------------- animation

D3DCueRecord::~D3DCueRecord() {
    // An entry may be null and is then skipped.
    for (DSSound* sound : sounds)
        if (sound) ReleaseSound(sound);
}

// The controller calls this from inside AdvanceTime, so OnAnimationEvent runs in the middle of
// AdvanceAnimation.
HRESULT D3DObjectHandler::HandleCallback(UINT track, void* data) {
    model_->OnAnimationEvent(track, data);
    return S_OK;
}

namespace {

const char* ModelName(const D3DObject* m) { return m->name.empty() ? "(no name)" : m->name.c_str(); }

// One set of the controller as a compressed set carrying its cue keys and the
// end key; null when it cannot be made (the set then stays as it is).
ID3DXAnimationSet* ConvertSet(ID3DXAnimationSet* set, const D3DCueRecord* record, bool compress) {
    ID3DXKeyframedAnimationSet* keyframed = nullptr;
    ID3DXCompressedAnimationSet* compressed = nullptr;
    // The set is asked for either interface, and each one obtained carries a reference that is
    // released below.
    set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(&keyframed));
    if (!keyframed) set->QueryInterface(IID_ID3DXCompressedAnimationSet, reinterpret_cast<void**>(&compressed));
    if (!keyframed && !compressed) return nullptr;
    D3DXPLAYBACK_TYPE playback = keyframed ? keyframed->GetPlaybackType() : compressed->GetPlaybackType();
    double ticks = keyframed ? keyframed->GetSourceTicksPerSecond() : compressed->GetSourceTicksPerSecond();
    double period = set->GetPeriod();
    std::vector<D3DXKEY_CALLBACK> keys;
    if (record) {
        playback = D3DXPLAYBACK_TYPE(record->playback);
        // Each key carries a pointer into the record's cue vector, not a copy. The record has to
        // outlive the set and its vector must not move, because OnAnimationEvent turns the pointer
        // back into an index.
        for (const D3DAnimationCue& cue : record->cues)
            keys.push_back({float(cue.time), const_cast<D3DAnimationCue*>(&cue)});
    }
    // Key times are in ticks, so the end key sits a thirtieth of a second before the end: a set of
    // 2 s at 4800 ticks per second gets it at 9600 - 160 = 9440. Its null data is what
    // OnAnimationEvent knows it by.
    keys.push_back({float(period * ticks - ticks / 30), nullptr});  // the end key
    ID3DXBuffer* data = nullptr;
    HRESULT hr = E_FAIL;
    // A keyframed set is compressed here, while one already compressed hands out its data again to
    // be rebuilt with the new keys. In the remaining case hr stays E_FAIL and the set is left
    // alone.
    if (keyframed && compress) hr = keyframed->Compress(D3DXCOMPRESS_DEFAULT, 0.0f, nullptr, &data);
    else if (compressed) hr = compressed->GetCompressedData(&data);
    ID3DXCompressedAnimationSet* made = nullptr;
    if (SUCCEEDED(hr))
        hr = D3DXCreateCompressedAnimationSet(set->GetName(), ticks, playback, data, UINT(keys.size()), keys.data(),
                                              &made);
    if (data) data->Release();
    if (keyframed) keyframed->Release();
    if (compressed) compressed->Release();
    return SUCCEEDED(hr) ? made : nullptr;
}

}  // namespace

// Maps lower-case names to set indexes for the lookups by name. Of two names that differ only in
// case, the first keeps its entry.
void D3DObject::BuildNameMap() {
    name_map.clear();
    if (!controller) return;
    UINT n = controller->GetNumAnimationSets();
    for (UINT i = 0; i < n; ++i) {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(controller->GetAnimationSet(i, &set))) continue;
        std::string key = set->GetName();
        set->Release();
        CharLowerBuffA(key.data(), DWORD(key.size()));
        name_map.emplace(key, int(i));
    }
}

// Rebuilds the controller's sets with their cue and end keys, then restarts the clock. All sets
// are fetched before the first is exchanged, because unregistering while counting through the
// indexes would shift them.
HRESULT D3DObject::AssignEvent() {
    if (!controller) {
        D3D_LogResult("D3DObject::AssignEvent", E_FAIL);
        return E_FAIL;
    }
    UINT n = controller->GetNumAnimationSets();
    std::vector<ID3DXAnimationSet*> old_sets;
    bool all = true;
    for (UINT i = 0; i < n; ++i) {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(controller->GetAnimationSet(i, &set)) || !set) {
            all = false;  // nothing is replaced
            break;
        }
        old_sets.push_back(set);
    }
    if (all) {
        std::vector<ID3DXAnimationSet*> new_sets;
        for (ID3DXAnimationSet* set : old_sets) {
            const D3DCueRecord* record = nullptr;
            if (cues) {
                auto it = cues->find(set->GetName());
                if (it != cues->end()) record = it->second.get();
            }
            // Only the first run compresses; after it kSetsConverted is set, and compressed sets
            // are rebuilt from their data.
            new_sets.push_back(ConvertSet(set, record, !(flags & kSetsConverted)));
        }
        for (size_t i = 0; i < old_sets.size(); ++i) {
            // A set that could not be converted stays registered as it was. For the others the
            // controller holds its own reference, so the one from ConvertSet is dropped.
            if (!new_sets[i]) continue;
            controller->UnregisterAnimationSet(old_sets[i]);
            controller->RegisterAnimationSet(new_sets[i]);
            new_sets[i]->Release();
        }
    }
    for (ID3DXAnimationSet* set : old_sets) set->Release();
    flags |= kSetsConverted | kAnimationDirty;
    elapsed = 0;
    controller->ResetTime();
    if (!handler) handler = std::make_unique<D3DObjectHandler>(this);
    // Exchanging sets can change their indexes, so the map is made only after the swap.
    BuildNameMap();
    set_count = int(controller->GetNumAnimationSets());
    return D3D_OK;
}

// Loads the set on the idle one of the two tracks, then either cuts over or fades across. The
// model's own fields change only when every step worked; a failure is logged with the model and
// the index.
HRESULT D3DObject::SetAnimation(int index, double transition) {
    HRESULT hr = controller ? D3D_OK : E_FAIL;
    // The tracks swap roles on each success: with current_track 1, the new set goes on 1 ^ 1 = 0.
    UINT cur = UINT(current_track & 1), next = cur ^ 1u;
    double now = controller ? controller->GetTime() : 0;
    double set_period = 0;
    if (SUCCEEDED(hr)) {
        ID3DXAnimationSet* set = nullptr;
        hr = index >= 0 ? controller->GetAnimationSet(UINT(index), &set) : D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr)) {
            hr = controller->SetTrackAnimationSet(next, set);
            set_period = set->GetPeriod();
            set->Release();
        }
    }
    if (SUCCEEDED(hr)) {
        // A fade lasts no longer than the new set: 0.5 s asked for a set of 0.3 s becomes 0.3.
        transition = std::min(transition, set_period);
        // With no set playing there is nothing to fade from. The negated test turns a NaN as well
        // as a negative time into a plain cut.
        if (current_set == -1 || !(transition > 0)) transition = 0;
        // Events keyed by an earlier fade would still fire and switch off a track that is now in
        // use again.
        controller->UnkeyAllTrackEvents(0);
        controller->UnkeyAllTrackEvents(1);
        if (transition == 0) {
            controller->SetTrackEnable(cur, FALSE);
            controller->SetTrackSpeed(cur, 0);
            controller->SetTrackWeight(cur, 0);
            controller->SetTrackEnable(next, TRUE);
            controller->SetTrackPosition(next, 0);
            controller->SetTrackSpeed(next, 1);
            controller->SetTrackWeight(next, 1);
        } else {
            D3DXTRACK_DESC desc;
            controller->GetTrackDesc(cur, &desc);
            ID3DXAnimationSet* old = nullptr;
            controller->GetTrackAnimationSet(cur, &old);
            if (old) {
                double p = old->GetPeriod();
                // A track at or past its period fades from the set's last pose.
                if (desc.Position >= p) controller->SetTrackPosition(cur, std::max(0.0, std::nextafter(p, 0.0)));
                old->Release();
            }
            if (!desc.Enable) controller->SetTrackEnable(cur, TRUE);
            // The old track stands still while its weight falls to 0, and the new one runs from
            // its start while its weight rises to 1. At time 10 with a fade of 0.25 both weights
            // are done, and the old track goes off, at 10.25.
            controller->SetTrackSpeed(cur, 0);
            bool keyed = controller->KeyTrackEnable(cur, FALSE, now + transition) != D3DXEVENTHANDLE_NONE;
            keyed &= controller->KeyTrackWeight(cur, 0, now, transition, D3DXTRANSITION_LINEAR) != D3DXEVENTHANDLE_NONE;
            controller->SetTrackEnable(next, TRUE);
            controller->SetTrackPosition(next, 0);
            controller->SetTrackSpeed(next, 1);
            keyed &= controller->KeyTrackWeight(next, 1, now, transition, D3DXTRANSITION_LINEAR) != D3DXEVENTHANDLE_NONE;
            if (!keyed) hr = E_FAIL;
        }
    }
    if (SUCCEEDED(hr)) {
        current_set = index;
        period = set_period;
        elapsed = 0;
        // Only the new track's events count from here on; those of the fading set are dropped by
        // OnAnimationEvent.
        armed[cur] = 0;
        armed[next] = 1;
        flags |= kAnimationDirty;
        current_track = int(next);
    } else {
        log_printf("%s: %s \"%s:%d\"", "D3DObject::SetAnimation", win::ResultName(hr), ModelName(this), index);
    }
    return hr;
}

// Null picks set 0. The name is lowered just as in BuildNameMap, and an unknown one is logged and
// changes nothing.
HRESULT D3DObject::SetAnimation(const char* set, double transition) {
    int index = 0;
    if (set) {
        std::string key = set;
        CharLowerBuffA(key.data(), DWORD(key.size()));
        auto it = name_map.find(key);
        if (it == name_map.end()) {
            log_printf("%s: %s \"%s:%s\"", "D3DObject::SetAnimation", win::ResultName(E_FAIL), ModelName(this), set);
            return E_FAIL;
        }
        index = it->second;
    }
    return SetAnimation(index, transition);
}

HRESULT D3DObject::ResetAnimation() {
    HRESULT hr = controller ? controller->SetTrackEnable(UINT(current_track & 1), FALSE) : E_FAIL;
    // Disarmed even when the call above failed, so no further event of this track gets through.
    armed[current_track & 1] = 0;
    if (FAILED(hr)) D3D_LogResult("D3DObject::ResetAnimation", hr);
    return hr;
}

// Splits the time into steps of 1/30 s and a rest, so at normal speed no single advance is longer
// than the gap between the end key and the end of the set. A dt of 0.05 makes one full step and a
// rest of about 0.0167. An infinite or NaN dt is ignored before it can spoil the clock.
int D3DObject::AdvanceAnimation(double dt) {
    if (!controller || !std::isfinite(dt)) return 0;
    elapsed += dt;
    const double step = 1.0 / 30;
    double rest = std::fmod(dt, step);
    double steps = std::trunc((dt - rest) / step);
    for (double i = 0; i < steps; ++i) controller->AdvanceTime(step, handler.get());
    controller->AdvanceTime(rest, handler.get());
    return 0;
}

// A negative index asks for the set last chosen; -1.0 means no controller or no such set.
double D3DObject::GetAnimationPeriod(int index) {
    if (!controller) return -1.0;
    if (index < 0) return period;
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(controller->GetAnimationSet(UINT(index), &set)) || !set) return -1.0;
    double p = set->GetPeriod();
    set->Release();
    return p;
}

double D3DObject::GetAnimationPeriod(const char* set) {
    if (!controller) return -1.0;
    if (set) {
        std::string key = set;
        CharLowerBuffA(key.data(), DWORD(key.size()));
        auto it = name_map.find(key);
        // An unknown name, like a null one, falls through to the period of the set last chosen.
        if (it != name_map.end()) return GetAnimationPeriod(it->second);
    }
    return period;
}

// Takes the callbacks of both tracks. Null data is the end key added by ConvertSet; other data
// points to a cue. Tracks that are not armed are ignored, which silences a set that is fading out
// or was stopped.
void D3DObject::OnAnimationEvent(UINT track, void* data) {
    if (track > 1 || !armed[track] || !controller) return;
    std::string set_name;
    ID3DXAnimationSet* set = nullptr;
    if (SUCCEEDED(controller->GetTrackAnimationSet(track, &set)) && set) {
        set_name = set->GetName();
        set->Release();
    }
    const D3DCueRecord* record = nullptr;
    if (cues) {
        auto it = cues->find(set_name);
        if (it != cues->end()) record = it->second.get();
    }
    if (!data) {
        // With a cue table the set's own record decides, and a set without a record does not count
        // as played once. Without a table the model's flags decide.
        bool once = cues ? (record && record->playback == 1) : ((flags >> kPlayRuleShift) == 1);
        if (once) {  // hold the end
            UINT cur = UINT(current_track & 1);
            controller->SetTrackEnable(cur, TRUE);
            // Puts the track at the very end before ResetAnimation switches it off and disarms it,
            // so the end is not reported a second time.
            controller->SetTrackPosition(cur, period);
            controller->SetTrackSpeed(cur, 1);
            controller->SetTrackWeight(cur, 1);
            ResetAnimation();
        }
    }
    if (int(track) != current_track) {
        armed[track] = 0;
        return;
    }
    if (data && record) {
        const D3DAnimationCue* first = record->cues.data();
        const D3DAnimationCue* cue = static_cast<const D3DAnimationCue*>(data);
        // The pointer must lie among this record's cues before it can be turned into an index.
        if (cue >= first && cue < first + record->cues.size()) {
            // The sounds run parallel to the cues, so the index is good only when both have the
            // same length.
            DSSound* sound = record->sounds.size() == record->cues.size() ? record->sounds[size_t(cue - first)] : nullptr;
            if (cue->kind == 0 && sound) {
                sound->Play(0);
                return;
            }
        }
    }
    // Reached by the end key and by cues that played no sound here. The name is a local string, so
    // the callback must copy it to keep it.
    if (event_callback) event_callback(this, set_name.c_str(), data, event_user);
}

// ---------------------------------------------------------------- lists and report

D3DObject* D3D_FindObject(const char* name) {
    // Gives the oldest model of that name, since new ones join at the back. No reference is added
    // for the caller.
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    for (D3DObject* m : Models())
        if (NameEqualNoCase(m->name, name)) return m;
    return nullptr;
}

// Stops the workers before the meshes they use go away. Each Release takes off one reference, and
// an object leaves the list only in its destructor, so one with 3 references takes three rounds.
// Models go first because their trees hold containers. Pointers kept elsewhere are dead
// afterwards.
void D3DObject_ReleaseAll() {
    ShutdownMeshWorkers();
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    while (!Models().empty()) Models().front()->Release();
    while (!Meshes().empty()) Meshes().front()->Release();
}

size_t D3DObject_Count() {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    return Models().size();
}

size_t D3DMesh_Count() {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    return Meshes().size();
}

namespace {

// Each pool has one bit for the index buffer and one for the vertex buffer, and both must be set:
// 0x220 gives MANAGED, 0x020 alone gives COMPOSITE. The first match wins.
const char* PoolName(DWORD o) {
    if ((o & 0x100) && (o & 0x010)) return "SYSTEMMEM";
    if ((o & 0x200) && (o & 0x020)) return "MANAGED";
    if ((o & 0x400) && (o & 0x040)) return "WRITEONLY";
    if ((o & 0x800) && (o & 0x080)) return "DYNAMIC";
    return "COMPOSITE";
}

void ReportFrames(const D3DXFRAME* frame, const std::string& indent) {
    for (; frame; frame = frame->pFrameSibling) {
        log_printf("%s|-%s", indent.c_str(), frame->Name ? frame->Name : "(no name)");
        // The bar continues the line down to the next sibling; the last sibling's children get
        // blanks instead.
        ReportFrames(frame->pFrameFirstChild, indent + (frame->pFrameSibling ? "| " : "  "));
    }
}

}  // namespace

// Flag 0x10 lists the meshes, 0x20 or 0x40 the models, and 0x40 adds each model's frame tree. The
// lock is held throughout, so the lists cannot change while they are printed.
void D3DObject_Report(DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    if (flags & 0x10) {
        log_printf("\r\nMesh Count: %d", int(Meshes().size()));
        if (!Meshes().empty()) {
            log_printf("Ptr        Ref   Type       Faces   Vertices   Material   Pool       Option       Name");
            log_printf("%s", std::string(100, '-').c_str());
            for (D3DMesh* m : Meshes()) {
                const char* type = m->MeshData.Type == 1 ? "Mesh" : m->MeshData.Type == 2 ? "PMesh"
                                   : m->MeshData.Type == 3 ? "Patch" : "Unknown";
                ID3DXMesh* mesh = m->MeshData.pMesh;
                // A container without a mesh is still listed, with zeros for its counts and
                // options.
                DWORD options = mesh ? mesh->GetOptions() : 0;
                log_printf("%08x   %3d   %-5s   %8d   %8d   %8d   %-10s 0x%08x   %s",
                           unsigned(reinterpret_cast<uintptr_t>(m)), int(m->refs.load()), type,
                           mesh ? int(mesh->GetNumFaces()) : 0, mesh ? int(mesh->GetNumVertices()) : 0,
                           int(m->NumMaterials), PoolName(options), unsigned(options), m->Name ? m->Name : "(no name)");
            }
        }
    }
    if (flags & 0x60) {
        log_printf("\r\nFrame Count: %d", int(Models().size()));
        if (!Models().empty()) {
            log_printf("Ptr        Ref   Name                         AnimCtrl");
            log_printf("%s", std::string(60, '-').c_str());
            for (D3DObject* m : Models()) {
                std::string line;
                char head[128];
                // snprintf cuts the line to the buffer, so a very long name is shortened and not
                // written past the end.
                std::snprintf(head, sizeof head, "%08x   %3d   %-26s   ", unsigned(reinterpret_cast<uintptr_t>(m)),
                              int(m->refs.load()), m->name.c_str());
                line = head;
                if (m->controller) {
                    char sets[16];
                    std::snprintf(sets, sizeof sets, "%8d", m->set_count);
                    line += sets;
                }
                log_printf("%s", line.c_str());
                // 17 blanks are the width of the pointer and count columns (8 + 3 + 3 + 3), so the
                // tree starts under the name.
                if (flags & 0x40) ReportFrames(m->root, std::string(17, ' '));
            }
        }
    }
}
