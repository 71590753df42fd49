/*
 * Loads, advances, culls and draws models, and keeps the list and the clock they share.
 * CModel::Load finds or reads a mesh object and, on its first use, has ModelWalk::Prepare attach
 * material records to the containers, next to the bounds on the object. UpdateModelAnimation
 * advances the animated models and then rebuilds the table of highest orders, which the layer
 * draws take as their loop limit. Several models can share one mesh object, which holds a single
 * placement at a time, so a draw first places it with its own model's matrices.
 */
#include "field/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/field_map.h"
#include "field/geometry.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/mesh/mesh_workers.h"

namespace field {

namespace {

// Holds the live models in order of construction, the global clock with its scale, and for each
// layer the highest order in use, -1 when the layer has no record.
struct ModelState {
    std::vector<CModel*> models;
    double clock = 0;
    double time_scale = 1.0;
    int32_t layers[kModelLayers];
    ModelState() { std::fill(std::begin(layers), std::end(layers), -1); }
};

ModelState& State() {
    // Built at first use, so a model constructed by a static initialiser elsewhere finds it ready.
    static ModelState state;
    return state;
}

// The model clock and its time scale start again; the live models stay on
// their list (their owners release them).
const foundation::StateReset kClockReset("field.model_clock", foundation::kSubsystemLayer, [] {
    State().clock = 0;
    State().time_scale = 1.0;
});

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Visits every frame of a hierarchy in walk order: a frame's containers, then
// its sibling chain, then its first child. fn(frame) returns a result; a
// negative one ends the walk and is returned. Iterative, so long sibling
// chains from a file cannot exhaust the stack.
template <class Fn>
int WalkFrames(D3DFrame* root, Fn&& fn) {
    // The outermost walk on a thread reuses one vector and saves an allocation. A walk started
    // from inside fn would clear that vector under the outer one, so at depth above 0 a walk takes
    // its own.
    static thread_local std::vector<D3DFrame*> shared_stack;
    static thread_local int depth = 0;
    std::vector<D3DFrame*> own;
    std::vector<D3DFrame*>& stack = depth == 0 ? shared_stack : own;
    ++depth;
    stack.clear();
    if (root) stack.push_back(root);
    int result = 0;
    while (!stack.empty()) {
        D3DFrame* f = stack.back();
        stack.pop_back();
        int r = fn(f);
        if (r < 0) {
            // Leaves by break, not by return, because depth must be counted down again after the
            // loop.
            result = r;
            break;
        }
        // The sibling goes on top of the child and is popped first: a root with child C and
        // sibling S is visited as root, S, C.
        if (f->pFrameFirstChild) stack.push_back(static_cast<D3DFrame*>(f->pFrameFirstChild));
        if (f->pFrameSibling) stack.push_back(static_cast<D3DFrame*>(f->pFrameSibling));
    }
    stack.clear();
    --depth;
    return result;
}

D3DMesh* FirstContainer(D3DFrame* f) { return static_cast<D3DMesh*>(f->pMeshContainer); }
D3DMesh* NextContainer(D3DMesh* c) { return static_cast<D3DMesh*>(c->pNextMeshContainer); }

// A record without vertices has no faces to draw, and letting it through would place its container
// for nothing.
bool Drawable(const SModelMaterial& r, uint32_t mask) { return !r.vertices.empty() && (r.flags & mask) != 0; }

// Reads the positions of a mesh's vertices (false when it has none or cannot be read).
bool ReadPositions(ID3DXMesh* mesh, std::vector<D3DXVECTOR3>* out) {
    out->clear();
    if (!mesh) return false;
    int offset = D3D_FindDeclElement(mesh, D3DDECLUSAGE_POSITION, 0);
    DWORD stride = mesh->GetNumBytesPerVertex();
    DWORD count = mesh->GetNumVertices();
    // The position has to fit inside one stride, or the copy of the last vertex would read past
    // the buffer.
    if (offset < 0 || count == 0 || stride < DWORD(offset) + sizeof(D3DXVECTOR3)) return false;
    void* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)) || !data) return false;
    out->resize(count);
    for (DWORD i = 0; i < count; ++i)
        std::memcpy(&(*out)[i], static_cast<const char*>(data) + size_t(i) * stride + offset, sizeof(D3DXVECTOR3));
    mesh->UnlockVertexBuffer();
    return true;
}

// The distinct vertices of the faces of each attribute, ascending. Reads 16-
// or 32-bit indices as the mesh says; an index outside the vertex buffer is
// refused (logged, E_FAIL).
HRESULT CollectSubsetVertices(D3DMesh* c, std::vector<std::vector<uint32_t>>* lists) {
    ID3DXMesh* mesh = c->MeshData.pMesh;
    // Sized before the mesh is checked, since Prepare takes one list for each record even when
    // there is no mesh.
    lists->assign(c->NumMaterials, {});
    if (!mesh) return D3D_OK;
    DWORD faces = mesh->GetNumFaces(), vertices = mesh->GetNumVertices();
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    void* indices = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)) || !indices) return D3D_OK;
    HRESULT hr = D3D_OK;
    if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)) && attributes) {
        for (DWORD f = 0; f < faces && SUCCEEDED(hr); ++f) {
            DWORD a = attributes[f];
            // A face whose attribute has no material has no list to go to.
            if (a >= c->NumMaterials) continue;
            for (int k = 0; k < 3; ++k) {
                size_t at = size_t(f) * 3 + k;
                uint32_t v = wide ? static_cast<const uint32_t*>(indices)[at] : static_cast<const uint16_t*>(indices)[at];
                if (v >= vertices) {
                    log_printf("CModel::Load: index %u outside %u vertices \"%s\"", v, unsigned(vertices),
                               c->Name ? c->Name : "");
                    hr = E_FAIL;
                    // Leaves the corner loop; the SUCCEEDED(hr) test then ends the face loop, so
                    // both buffers are still unlocked.
                    break;
                }
                (*lists)[a].push_back(v);
            }
        }
        mesh->UnlockAttributeBuffer();
    }
    mesh->UnlockIndexBuffer();
    for (auto& list : *lists) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return hr;
}

// Cleanup of a D3DObject loaded through a model: its containers and the
// object drop their hold on the records and bounds (shared with copies,
// which keep them alive).
void ReleaseModelData(D3DObject* object, void*) {
    WalkFrames(object->root, [](D3DFrame* f) {
        for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
            // The block and the counter belong together: Prepare counts user_word up and fills the
            // block, and counting it back down lets a later Prepare treat the container as new.
            if (!c->user_block) continue;
            if (c->user_word > 0) --c->user_word;
            c->user_block.reset();
        }
        return 0;
    });
    object->user_block.reset();
}

// Swaps clockwise and counter-clockwise culling while a mirrored model draws.
class MirrorCulling {
public:
    // A mirrored matrix turns front faces into back faces on the screen. device_ is set once the
    // swap has succeeded, so the destructor undoes just what was changed. D3DCULL_NONE has no
    // opposite and stays.
    explicit MirrorCulling(bool mirrored) {
        IDirect3DDevice9* dev = D3D_CurrentDevice();
        if (!mirrored || !dev || FAILED(dev->GetRenderState(D3DRS_CULLMODE, &old_))) return;
        DWORD flipped = old_ == D3DCULL_CW ? DWORD(D3DCULL_CCW) : old_ == D3DCULL_CCW ? DWORD(D3DCULL_CW) : old_;
        if (flipped != old_ && SUCCEEDED(dev->SetRenderState(D3DRS_CULLMODE, flipped))) device_ = dev;
    }
    ~MirrorCulling() {
        if (device_) device_->SetRenderState(D3DRS_CULLMODE, old_);
    }

private:
    IDirect3DDevice9* device_ = nullptr;
    DWORD old_ = 0;
};

// Draws the subset with the material and texture of the same index; the first failing step skips
// the rest.
HRESULT DefaultMaterialDraw(D3DMesh* c, const SModelMaterial& r) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    ID3DXMesh* mesh = c->MeshData.pMesh;
    if (!dev || !mesh) return D3DERR_INVALIDCALL;
    DWORD i = DWORD(r.index);
    HRESULT hr = D3D_OK;
    if (c->pMaterials && i < c->NumMaterials) hr = dev->SetMaterial(&c->pMaterials[i].MatD3D);
    // Passes null for an index without a texture instead of skipping the call, or the texture of
    // the previous draw would stay bound.
    if (SUCCEEDED(hr)) hr = D3D_SetTexture(0, i < c->textures.size() ? c->textures[i] : nullptr);
    if (SUCCEEDED(hr)) hr = mesh->DrawSubset(i);
    return hr;
}

// The draw callback answers in three ways: a negative value ends the walk as an error, 0 asks for
// the default draw, and a positive value says that it has drawn by itself.
HRESULT DrawRecord(CModel* model, D3DFrame* frame, D3DMesh* c, SModelMaterial& r, void* argument) {
    int drawn = r.draw ? r.draw(model, frame, c, &r, argument) : 0;
    if (drawn < 0) return drawn;
    return drawn ? D3D_OK : DefaultMaterialDraw(c, r);
}

}  // namespace

// With -1 as the maximum, a loop over the orders 0 to maximum runs no round for an empty layer.
SModelBounds::SModelBounds() { std::fill(std::begin(layerMax), std::end(layerMax), -1); }

// user_block carries no type. Prepare stores an SModelMaterialArray on containers and Load an
// SModelBounds on objects; the casts here and in ModelBounds hold as long as nothing else is put
// there. Null means not prepared.
SModelMaterialArray* ModelMaterials(D3DMesh* container) {
    return container ? static_cast<SModelMaterialArray*>(container->user_block.get()) : nullptr;
}

SModelBounds* ModelBounds(D3DObject* object) {
    return object ? static_cast<SModelBounds*>(object->user_block.get()) : nullptr;
}

// The walks of a model over its hierarchy.
struct ModelWalk {
    // For each container: before its first record that `wanted` accepts, its
    // world transform is set; then fn(frame, container, record).
    template <class Want, class Fn>
    static int Records(CModel* m, Want&& wanted, Fn&& fn) {
        return WalkFrames(m->mesh->root, [&](D3DFrame* f) -> int {
            for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
                SModelMaterialArray* array = ModelMaterials(c);
                if (!array) continue;
                // Placing waits for the first wanted record, so a container with nothing to draw
                // costs no transform change.
                bool placed = false;
                for (SModelMaterial& r : array->records) {
                    if (!wanted(r)) continue;
                    if (!placed) {
                        HRESULT hr = c->SetWorldMatrix(f);
                        if (FAILED(hr)) return hr;
                        placed = true;
                    }
                    int result = fn(f, c, r);
                    if (result < 0) return result;
                }
            }
            return 0;
        });
    }

    // Fills the records of each new container and widens the object's box by its placed vertices,
    // then runs the load callback and notes the highest order of each layer. Load must have set
    // the bounds block and updated the frames before, as both are used here.
    static HRESULT Prepare(CModel* m, ModelMaterialCallback load, void* argument) {
        SModelBounds* bounds = ModelBounds(m->mesh);
        std::vector<D3DXVECTOR3> positions;
        std::vector<std::vector<uint32_t>> lists;
        return WalkFrames(m->mesh->root, [&](D3DFrame* f) -> int {
            for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
                // A count above 1 means that the container was prepared before; skipping it keeps
                // its records and spares it a second round of load callbacks.
                if (++c->user_word != 1) continue;
                ID3DXMesh* mesh = c->MeshData.pMesh;
                if (!bounds) return E_FAIL;
                if (c->attribute_table.empty() && mesh) {
                    DWORD n = 0;
                    // The call with null asks for the number of ranges, the second one fills them
                    // in. MaterialVertexIndices reads this table.
                    mesh->GetAttributeTable(nullptr, &n);
                    c->attribute_table.resize(n);
                    if (n) mesh->GetAttributeTable(c->attribute_table.data(), &n);
                }
                if (c->textures2.size() < c->NumMaterials) c->textures2.resize(c->NumMaterials, nullptr);
                if (!c->user_block) {
                    auto array = std::make_shared<SModelMaterialArray>();
                    array->records.resize(c->NumMaterials);
                    c->user_block = array;
                }
                SModelMaterialArray* array = ModelMaterials(c);
                // The box of the container's positions as placed now.
                HRESULT hr = c->SetWorldMatrix(f);
                if (SUCCEEDED(hr)) hr = m->mesh->QueueUpdate(c);
                ReadPositions(mesh, &positions);
                if (SUCCEEDED(hr)) {
                    D3DXMATRIX w;
                    // Reads back the placement that SetWorldMatrix has just put into the world
                    // transform.
                    D3D_GetTransform(D3DTS_WORLD, &w);
                    for (const D3DXVECTOR3& p : positions) {
                        D3DXVECTOR3 t;
                        D3DXVec3TransformCoord(&t, &p, &w);
                        Widen(&bounds->minimum, &bounds->maximum, t);
                    }
                }
                hr = CollectSubsetVertices(c, &lists);
                if (FAILED(hr)) return hr;
                for (size_t i = 0; i < array->records.size(); ++i) {
                    SModelMaterial& r = array->records[i];
                    r.index = int32_t(i);
                    r.vertices = std::move(lists[i]);
                    // A material that no face uses gets its index but no centre, and the load
                    // callback is not called for it.
                    if (r.vertices.empty()) continue;
                    D3DXVECTOR3 low(3.4028235e38f, 3.4028235e38f, 3.4028235e38f), high = -low;
                    for (uint32_t v : r.vertices)
                        if (v < positions.size()) Widen(&low, &high, positions[v]);
                    // The centre stays in the container's own space; DrawModelLayerSorted moves it
                    // into view space to get the depth. If the positions could not be read, low
                    // and high are still inverted and cancel to (0, 0, 0).
                    r.center = (low + high) * 0.5f;
                    if (load) {
                        int result = load(m, f, c, &r, argument);
                        if (result < 0) return result;
                    }
                }
                // Runs after the load callbacks, which may set layer and order. The clamp has to
                // come first because the layer is an index into layerMax: -1 becomes 0, and
                // kModelLayers becomes kModelLayers - 1.
                for (SModelMaterial& r : array->records) {
                    if (r.layer < 0 || r.layer >= kModelLayers) {
                        log_printf("CModel::Load: layer %d of material %d out of range", r.layer, r.index);
                        r.layer = std::clamp(r.layer, 0, kModelLayers - 1);
                    }
                    bounds->layerMax[r.layer] = std::max(bounds->layerMax[r.layer], r.order);
                }
            }
            return 0;
        });
    }
};

// ---------------------------------------------------------------- CModel

CModel::CModel() {
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&base);
    flags = kDrawn | kAnimated;
    // From here on the list functions reach the model. They pass over one whose mesh is null, so
    // it need not be loaded yet.
    State().models.push_back(this);
}

CModel::~CModel() {
    if (mesh) {
        mesh->AddRef();
        // AddRef and Release as a pair read the reference count. At 1 this model is the last
        // holder, and without a destroy callback the records have to be dropped by hand before the
        // final Release.
        LONG left = mesh->Release();
        if (left <= 1 && !mesh->destroy_callback) ReleaseModelData(mesh, nullptr);
        mesh->Release();
        mesh = nullptr;
    }
    auto& models = State().models;
    // Leaves the list before the table is rebuilt, so that the layers of this model no longer
    // count.
    models.erase(std::remove(models.begin(), models.end(), this), models.end());
    UpdateModelLayerTable();
}

LONG CModel::Release() {
    // The result is kept in a local because refs is gone once the object is deleted.
    LONG left = --refs;
    if (left <= 0) delete this;
    return left;
}

void CModel::PlaceMesh() {
    // Vectors are rows in D3DX, so base applies first and world after it. The frames are
    // recomputed at once, which settles the dirty mark set by SetWorldMatrix.
    mesh->world = base * world;
    mesh->UpdateFrames();
    mesh->flags &= ~D3DObject::kFramesDirty;
}

// Lets go of a mesh already held, then looks for a loaded object of the same file name, and reads
// the file when there is none. Records and bounds are made on the first use of an object; later
// users find them there.
HRESULT CModel::Load(const char* path, ModelMaterialCallback load_callback, void* argument,
                     const D3DXMATRIX* load_matrix, bool private_copy) {
    if (mesh) {
        mesh->Release();
        mesh = nullptr;
    }
    if (!path) return E_FAIL;
    SyncMeshUpdates();
    // The lookup takes the bare name: field/tree.x is searched as tree.x, while the file itself is
    // read by its full path.
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') file = p + 1;
    if (D3DObject* found = D3D_FindObject(file)) {
        // An object with an animation controller is duplicated even without private_copy, since
        // models sharing one controller would advance each other's animation. A still object is
        // shared by reference.
        if (private_copy || found->controller) {
            mesh = found->Duplicate(true);  // shares the records and bounds
            if (mesh) {
                // The duplicate starts without an event callback, so its events do not reach the
                // receiver of the object it came from.
                mesh->event_callback = nullptr;
                mesh->event_user = nullptr;
            }
        } else {
            found->AddRef();
            mesh = found;
        }
    }
    HRESULT hr = D3D_OK;
    if (!mesh) {
        hr = D3DObject::Load(path, &mesh, D3DXMESH_MANAGED);
        if (FAILED(hr)) {
            mesh = nullptr;
            return hr;
        }
        if (!mesh) return E_FAIL;
    }
    base = mesh->base;
    // Changes the base of this model alone, so models sharing the mesh can be loaded with
    // different matrices.
    if (load_matrix) base = base * *load_matrix;
    // Existing bounds show that the mesh is prepared; the load callback does not run again for it.
    if (ModelBounds(mesh)) return hr;

    // First use of this mesh: bounds, material records, layer maxima.
    mesh->AdvanceAnimation(0);
    // The box is measured with the world at identity, in the pose at time 0. IsVisible applies
    // base and world to its centre later, so a placement left in here would count twice.
    mesh->world = Identity();
    mesh->UpdateFrames();
    // Has to exist before Prepare, which widens this box and gives E_FAIL without it.
    mesh->user_block = std::make_shared<SModelBounds>();
    hr = ModelWalk::Prepare(this, load_callback, argument);
    UpdateModelLayerTable();
    SModelBounds* bounds = ModelBounds(mesh);
    if (bounds->minimum.x > bounds->maximum.x) {
        // No vertex at all: a point at the origin.
        bounds->minimum = bounds->maximum = D3DXVECTOR3(0, 0, 0);
    }
    bounds->center = (bounds->minimum + bounds->maximum) * 0.5f;
    D3DXVECTOR3 extent = bounds->maximum - bounds->minimum;
    // Half the diagonal gives a sphere that holds the whole box: for a box of 2 x 4 x 4 the
    // diagonal is 6 and the radius 3.
    bounds->radius = D3DXVec3Length(&extent) * 0.5f;
    // From now on the object's own cleanup drops the records and bounds, and the destructor of
    // CModel leaves that to it.
    mesh->destroy_callback = ReleaseModelData;
    mesh->destroy_data = nullptr;
    return hr;
}

void CModel::SetWorldMatrix(const D3DXMATRIX& matrix) {
    world = matrix;
    if (!mesh) return;
    mesh->world = base * world;
    // Marks the frames and leaves the work for later, so several moves between two draws cost one
    // update; PlaceMesh recomputes them.
    mesh->flags |= D3DObject::kFramesDirty;
}

void CModel::SetAnimation(int set_index, double transition) {
    if (mesh) mesh->SetAnimation(set_index, transition);
}

HRESULT CModel::Advance(double step, uint32_t mask, void* argument) {
    if (!mesh) return D3D_OK;
    double d;
    if (flags & kGlobalClock) {
        // The step is the time since this model last caught up, so one that missed updates makes
        // them up at once. After a reset of the clock the difference is negative, for example 0 -
        // 12; max turns it into a step of 0, and the model's clock then follows the global one.
        d = std::max(0.0, State().clock - clock);
        clock = State().clock;
    } else {
        d = step;
        clock += speed * step;
    }
    int r = mesh->AdvanceAnimation(d);
    PlaceMesh();
    // A mask of 0 asks for the pose alone: no container is queued and no update callback runs.
    if (mask == 0) return r;
    // The update callbacks get time scaled by the model's speed: a speed of 2 and a step of 0.5
    // give 1.0.
    double scaled = speed * d;
    return WalkFrames(mesh->root, [&](D3DFrame* f) -> int {
        for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
            HRESULT hr = mesh->QueueUpdate(c);
            if (FAILED(hr)) return hr;
            SModelMaterialArray* array = ModelMaterials(c);
            if (!array) continue;
            bool placed = false;
            for (SModelMaterial& rec : array->records) {
                if (rec.vertices.empty() || !rec.update || !(rec.flags & mask)) continue;
                if (!placed) {
                    if (FAILED(hr = c->SetWorldMatrix(f))) return hr;
                    placed = true;
                }
                rec.update(this, f, c, &rec, argument, scaled);
            }
        }
        return 0;
    });
}

// Calls back for a frame (container and record null), then for each of its containers (record
// null), then for each record. An answer of 0 stops the enumeration. A negative one skips the
// containers of that frame or the records of that container, while child frames are still visited.
// A positive one goes on.
int CModel::EnumMaterials(ModelEnumCallback callback, void* argument) {
    if (!mesh || !callback) return 0;
    // Stays 1 when the mesh has no frame at all, so an empty hierarchy does not look like a stop.
    int last = 1;
    bool stopped = false;
    WalkFrames(mesh->root, [&](D3DFrame* f) -> int {
        last = callback(this, f, nullptr, nullptr, argument);
        // The comma expression notes the stop and returns -1, the negative result that ends
        // WalkFrames.
        if (last == 0) return stopped = true, -1;
        if (last < 0) return 0;
        for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
            last = callback(this, f, c, nullptr, argument);
            if (last == 0) return stopped = true, -1;
            if (last < 0) continue;
            if (SModelMaterialArray* array = ModelMaterials(c))
                for (SModelMaterial& r : array->records) {
                    last = callback(this, f, c, &r, argument);
                    if (last == 0) return stopped = true, -1;
                }
        }
        return 0;
    });
    // The sign of the last answer is dropped: -2 comes back as 2, so 0 keeps the one meaning of a
    // stop.
    return stopped ? 0 : std::abs(last);
}

int CModel::VisitMeshes(MeshVisitor visitor, void* user) {
    // The enumeration carries a single pointer, so visitor and user travel together in this local.
    // It may live on the stack because EnumMaterials makes its calls before it returns.
    struct Adapter {
        MeshVisitor visitor;
        void* user;
    } adapter{visitor, user};
    if (!visitor) return 0;
    return EnumMaterials(
        [](CModel* m, D3DFrame* f, D3DMesh* c, SModelMaterial* r, void* a) {
            auto* ad = static_cast<Adapter*>(a);
            return ad->visitor(m, f, c, r, ad->user);
        },
        &adapter);
}

// Reads the vertices again on each call, unlike the bounds kept by Load. Without a mesh or without
// readable positions the box stays inverted and the result is still D3D_OK.
HRESULT CModel::GetBoundingBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) {
    if (!minimum || !maximum) return D3DERR_INVALIDCALL;
    *minimum = D3DXVECTOR3(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    *maximum = -*minimum;
    if (!mesh) return D3D_OK;
    std::vector<D3DXVECTOR3> positions;
    return WalkFrames(mesh->root, [&](D3DFrame* f) -> int {
        for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c)) {
            SyncMeshUpdates();
            if (!ReadPositions(c->MeshData.pMesh, &positions)) continue;
            D3DXVECTOR3 low, high;
            HRESULT hr = D3DXComputeBoundingBox(positions.data(), DWORD(positions.size()), sizeof(D3DXVECTOR3), &low,
                                                &high);
            if (FAILED(hr)) return hr;
            hr = c->SetWorldMatrix(f);
            if (SUCCEEDED(hr)) hr = mesh->QueueUpdate(c);
            if (FAILED(hr)) {
                log_printf("ComputeBoundingBoxMesh: warning.");
            } else {
                D3DXMATRIX w;
                D3D_GetTransform(D3DTS_WORLD, &w);
                D3DXVec3TransformCoord(&low, &low, &w);
                D3DXVec3TransformCoord(&high, &high, &w);
            }
            Widen(minimum, maximum, low);
            Widen(minimum, maximum, high);
        }
        return 0;
    });
}

// Tests the bounding sphere in view space, first against the depth range, then against the end of
// the fog, and last as a point on the screen with a margin. A model without bounds counts as not
// visible.
bool CModel::IsVisible() const {
    SModelBounds* bounds = ModelBounds(mesh);
    D3DApplication* app = D3DApplication::Get();
    if (!bounds || !app) return false;
    D3DXMATRIX placed = base * world * app->view;
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, &bounds->center, &placed);
    float r = bounds->radius;
    // The sphere must lie wholly outside to be rejected: with znear 1 and radius 5, a centre at z
    // = -3 reaches 2 and stays, one at -5 reaches 0 and goes.
    if (app->znear > c.z + r || c.z - r > app->zfar) return false;
    DWORD fog = 0, fog_end_bits = 0;
    if (app->device && SUCCEEDED(app->device->GetRenderState(D3DRS_FOGENABLE, &fog)) && fog &&
        SUCCEEDED(app->device->GetRenderState(D3DRS_FOGEND, &fog_end_bits))) {
        float fog_end;
        // Direct3D hands out this float state as the bits of a DWORD, so the bits are copied; a
        // cast would convert the number instead.
        std::memcpy(&fog_end, &fog_end_bits, sizeof fog_end);
        if (c.z - r > fog_end) return false;
    }
    // The steeper the view, the wider the margin: a level view keeps r, a direction with y = -1
    // gives 1.5 r.
    float rr = r * (1.0f + 0.5f * std::fabs(app->view_direction.y));
    D3DXMATRIX identity = Identity();
    auto project = [&](D3DXVECTOR3 p) {
        D3DXVECTOR3 s;
        D3DXVec3Project(&s, &p, &app->viewport, &app->projection, &identity, &identity);
        return s;
    };
    // The radius is projected at the sphere's nearest depth, where it looks largest. The clamp
    // keeps that depth within the view range, as perspective division breaks down at the eye and
    // flips signs behind it.
    float d1 = std::max(app->znear, std::min(c.z - r, app->zfar));
    // Taken as distances: the reflection pass's projection mirrors y, which
    // would turn the vertical margin negative and reject every large model.
    D3DXVECTOR3 margin = project(D3DXVECTOR3(rr, -rr, d1));
    margin.x = std::fabs(margin.x);
    margin.y = std::fabs(margin.y);
    float d2 = std::max(app->znear, std::min(c.z, app->zfar));
    D3DXVECTOR3 s = project(D3DXVECTOR3(c.x, c.y, d2));
    float width = float(app->params.BackBufferWidth), height = float(app->params.BackBufferHeight);
    return -margin.x < s.x && s.x < width + margin.x && -margin.y < s.y && s.y < height + margin.y;
}

HRESULT CModel::DrawLayer(int32_t layer, int32_t order, uint32_t mask, void* argument) {
    if (!mesh || !IsVisible()) return D3D_OK;
    // Placed on each draw, since another model sharing the mesh may have left its own matrices in
    // it.
    PlaceMesh();
    SyncMeshUpdates();
    MirrorCulling mirror((flags & kMirrored) != 0);
    auto pass = [&](int32_t o) {
        return ModelWalk::Records(
            this, [&](const SModelMaterial& r) { return Drawable(r, mask) && r.order == o && r.layer == layer; },
            [&](D3DFrame* f, D3DMesh* c, SModelMaterial& r) { return int(DrawRecord(this, f, c, r, argument)); });
    };
    if (order != kAllOrders) return pass(order);
    // Each order gets a walk of its own, so order 1 of one container follows order 0 of all the
    // others. Without bounds, or for a layer outside the table, top is -1 and nothing is drawn.
    SModelBounds* bounds = ModelBounds(mesh);
    int32_t top = bounds && layer >= 0 && layer < kModelLayers ? bounds->layerMax[layer] : -1;
    for (int32_t o = 0; o <= top; ++o) {
        int r = pass(o);
        if (r < 0) return r;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- the model list

const std::vector<CModel*>& ModelList() { return State().models; }

void SetModelTimeScale(double scale) { State().time_scale = scale; }
double GetModelTimeScale() { return State().time_scale; }
double GetModelClock() { return State().clock; }

int UpdateModelAnimation(double step, void* field_map) {
    // The map goes on to the update callbacks as their argument.
    if (!field_map) field_map = FirstFieldMap();
    // Moves before the models do, because those with kGlobalClock take their step from it. The
    // other models advance by the plain step, without the time scale.
    State().clock += State().time_scale * step;
    BeginParallelMeshUpdate();
    // Advancing may not add or remove models; a copy keeps the walk safe if it does.
    std::vector<CModel*> models = State().models;
    for (CModel* m : models)
        if (m->flags & CModel::kAnimated) m->Advance(step, 0xFFFFFFFFu, field_map);
    EndParallelMeshUpdate();
    // Update callbacks may change the layer or order of a record, so the limits of the draw loops
    // are taken after them.
    UpdateModelLayerTable();
    return 0;
}

int32_t GetModelLayerMax(int32_t layer) {
    return layer >= 0 && layer < kModelLayers ? State().layers[layer] : -1;
}

// Recomputes the maxima from the records instead of adjusting them, so a lowered order or a
// removed model brings them down too. If one model uses orders 0 and 2 on a layer and another uses
// 1, the table holds 2.
void UpdateModelLayerTable() {
    int32_t* table = State().layers;
    std::fill(table, table + kModelLayers, -1);
    for (CModel* m : State().models) {
        SModelBounds* bounds = ModelBounds(m->mesh);
        if (!bounds) continue;
        std::fill(std::begin(bounds->layerMax), std::end(bounds->layerMax), -1);
        WalkFrames(m->mesh->root, [&](D3DFrame* f) {
            for (D3DMesh* c = FirstContainer(f); c; c = NextContainer(c))
                if (SModelMaterialArray* array = ModelMaterials(c))
                    for (const SModelMaterial& r : array->records)
                        if (r.layer >= 0 && r.layer < kModelLayers)
                            bounds->layerMax[r.layer] = std::max(bounds->layerMax[r.layer], r.order);
            return 0;
        });
        for (int i = 0; i < kModelLayers; ++i) table[i] = std::max(table[i], bounds->layerMax[i]);
    }
}

// The loop over orders is the outer one: order 0 of all models is drawn before order 1 of any.
// DrawLayer gets one order at a time and does not use its own loop here.
int DrawModelLayer(int32_t layer, int32_t order, uint32_t mask, void* argument) {
    SyncMeshUpdates();
    auto draw_all = [&](int32_t o) {
        for (CModel* m : State().models)
            if (m->flags & CModel::kDrawn) m->DrawLayer(layer, o, mask, argument);
    };
    if (order != kAllOrders) {
        draw_all(order);
        return 0;
    }
    for (int32_t o = 0, top = GetModelLayerMax(layer); o <= top; ++o) draw_all(o);
    return 0;
}

namespace {

// The context handed to draw callbacks of a sorted pass.
struct SortedContext {
    D3DXMATRIX view;
    std::vector<SModelDrawEntry> entries;
    // The caller's argument. Draw callbacks of a sorted pass get the context as their argument and
    // find this one inside it, while those of DrawModelLayer get it directly.
    void* argument;
};

}  // namespace

// Works in two steps for each order: collect the wanted records of visible models with their
// centres in view space, then sort them and draw them one by one across model borders. A single
// depth per record decides, so the triangles inside a record keep their own sequence.
int DrawModelLayerSorted(bool far_first, int32_t layer, int32_t order, uint32_t mask, void* argument) {
    SortedContext context;
    D3D_GetTransform(D3DTS_VIEW, &context.view);
    context.argument = argument;
    SyncMeshUpdates();
    auto pass = [&](int32_t o) {
        for (CModel* m : State().models) {
            if (!(m->flags & CModel::kDrawn) || !m->mesh || !m->IsVisible()) continue;
            m->mesh->world = m->base * m->world;
            m->mesh->UpdateFrames();
            MirrorCulling mirror((m->flags & CModel::kMirrored) != 0);
            ModelWalk::Records(
                m, [&](const SModelMaterial& r) { return Drawable(r, mask) && r.order == o && r.layer == layer; },
                [&](D3DFrame* f, D3DMesh* c, SModelMaterial& r) {
                    D3DXMATRIX w;
                    D3D_GetTransform(D3DTS_WORLD, &w);
                    // Takes the centre from the container's space through the world into the view,
                    // where z is the depth: records at 4, 9 and 6 are drawn as 9, 6, 4 with
                    // far_first.
                    D3DXMATRIX to_view = w * context.view;
                    D3DXVECTOR3 p;
                    D3DXVec3TransformCoord(&p, &r.center, &to_view);
                    // Keeps a pointer into the container's records, so a draw callback must not
                    // resize that vector while the list is drawn.
                    context.entries.push_back({p.x, p.y, p.z, m, f, c, &r});
                    return 0;
                });
        }
        auto& list = context.entries;
        // A stable sort keeps records of equal depth in the order they were collected, so they do
        // not change places from frame to frame. Without far_first the reversal turns equal ones
        // round as well.
        std::stable_sort(list.begin(), list.end(),
                         [](const SModelDrawEntry& a, const SModelDrawEntry& b) { return a.depth > b.depth; });
        if (!far_first) std::reverse(list.begin(), list.end());
        for (SModelDrawEntry& e : list) {
            // Neighbours in the sorted list can belong to different models sharing one mesh, so
            // the placement made while collecting may be another model's by now.
            e.model->mesh->world = e.model->base * e.model->world;
            e.model->mesh->UpdateFrames();
            MirrorCulling mirror((e.model->flags & CModel::kMirrored) != 0);
            // A failure ends the list of this order; the following orders are still tried.
            if (FAILED(e.container->SetWorldMatrix(e.frame))) break;
            if (FAILED(DrawRecord(e.model, e.frame, e.container, *e.record, &context))) break;
        }
        list.clear();
    };
    if (order != kAllOrders) {
        pass(order);
        return 0;
    }
    for (int32_t o = 0, top = GetModelLayerMax(layer); o <= top; ++o) pass(o);
    return 0;
}

}  // namespace field
