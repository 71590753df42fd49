// D3DObject: a 3-D model loaded from a ".x" file: a frame hierarchy with
// D3DMesh containers (materials, material names and keys, textures, vertex
// alpha), a placement on top of the file's base matrix, drawing by material
// key, duplication, and the global model and mesh lists with the device
// report. Loading with the program's own records is in mesh_loading.cpp.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9anim.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/win32/windows.h"

class D3DTexture;
class D3DObject;
class DSSound;

// A user block: memory a caller hangs on a model or container. Duplicates
// made with the user fields share the block; it is freed (by the deleter
// given when it was set) when its last holder goes.
using D3DUserBlock = std::shared_ptr<void>;

// A frame of the hierarchy: the D3DX fields, then a reference count and the
// combined matrix (transformation x parent's combined matrix).
struct D3DFrame : D3DXFRAME {
    D3DFrame();
    LONG refs = 1;
    D3DXMATRIX combined;
};

// One cue of an animation set: when its time is crossed an event fires.
struct D3DAnimationCue {
    uint32_t time = 0;  // source ticks of the set
    int32_t kind = 0;   // 0 = sound
    int32_t value = 0;  // for kind 0 the sound number
};

// The cue record of one animation set, with the sound of each sound cue
// (null when none could be loaded), released with the record.
struct D3DCueRecord {
    D3DCueRecord() = default;
    D3DCueRecord(const D3DCueRecord&) = delete;
    D3DCueRecord& operator=(const D3DCueRecord&) = delete;
    ~D3DCueRecord();
    int32_t playback = 0;  // 0 loop, 1 once, 2 ping-pong
    std::vector<D3DAnimationCue> cues;
    std::vector<DSSound*> sounds;  // one per cue
};

// Forwards the animation controller's callback keys to its model.
class D3DObjectHandler final : public ID3DXAnimationCallbackHandler {
public:
    explicit D3DObjectHandler(D3DObject* model) : model_(model) {}
    HRESULT HandleCallback(UINT track, void* data) override;

private:
    D3DObject* model_;
};

class D3DMesh : public D3DXMESHCONTAINER {
public:
    D3DMesh();
    D3DMesh(const D3DMesh&) = delete;
    D3DMesh& operator=(const D3DMesh&) = delete;

    LONG AddRef() { return ++refs; }
    LONG Release();

    // Copies the materials (ambient = diffuse), loads their textures from the
    // folder of folder_path (or the container's own folder) and sets names
    // from "#" texture suffixes and keys from leading at signs.
    HRESULT LoadMaterials(const char* folder_path, const D3DXMATERIAL* materials);
    // E_OUTOFMEMORY (names kept) unless there is one name per material.
    HRESULT SetMaterialNames(const std::vector<std::string>& names);
    HRESULT Draw(int key);
    HRESULT SetWorldMatrix(const D3DFrame* frame);
    HRESULT SetVertexColor(int alpha);

    // ---- fields after the container's
    std::atomic<LONG> refs{1};
    char* folder = nullptr;
    int alpha = 255;
    std::vector<D3DCOLOR> saved_colors;
    std::vector<std::string> material_names;  // "" = none
    std::vector<D3DTexture*> textures;
    std::vector<D3DTexture*> textures2;
    std::vector<int32_t> material_keys;
    D3DUserBlock user_block;
    DWORD user_word = 0;
    ID3DXMesh* source_mesh = nullptr;  // skinned containers: the mesh as loaded
    std::vector<D3DXATTRIBUTERANGE> attribute_table;
    std::vector<const D3DXMATRIX*> bone_matrices;

private:
    ~D3DMesh();
    friend class D3DObject;
};

using D3DObjectEventCallback = void (*)(D3DObject* model, const char* set_name, const void* data, void* user);
using D3DObjectDestroyCallback = void (*)(D3DObject* model, void* data);

class D3DObject {
public:
    // flags
    static constexpr uint32_t kPlacementDirty = 1u << 0;
    static constexpr uint32_t kAnimationDirty = 1u << 1;
    static constexpr uint32_t kFramesDirty = 1u << 2;
    static constexpr uint32_t kSetsConverted = 1u << 24;
    // The top four bits: the play rule of a model without cue records (1 = play once).
    static constexpr int kPlayRuleShift = 28;

    D3DObject();
    D3DObject(const D3DObject&) = delete;
    D3DObject& operator=(const D3DObject&) = delete;

    // Loads a model (one reference for the caller); out is null on failure.
    static HRESULT Load(const char* path, D3DObject** out, DWORD options);
    LONG AddRef() { return ++refs; }
    LONG Release();
    // Names the model (D3D_FindObject finds it by this name); null clears it.
    void SetName(const char* text) { name = text ? text : ""; }

    HRESULT LoadObject(const char* path, DWORD options);
    D3DObject* Duplicate(bool copy_user_fields);
    int Update(double elapsed);
    void UpdateFrames();
    HRESULT Render(int key);
    HRESULT SetVertexColor(int alpha);
    // The path the model came from, also copied into buffer (size bytes,
    // cut to fit and always zero-terminated) when given.
    const char* GetName(char* buffer, size_t size = MAX_PATH) const;
    // Points each skin's bones at their frames; E_FAIL when a skin names a
    // bone no frame carries (`why` then says which).
    HRESULT SetupBoneMatrices(D3DFrame* root, std::string* why = nullptr);

    // Cue records from the file's AnimationCues data (set name, then the
    // record); false (nothing stored) when the data is malformed.
    bool LoadSoundCues(const char* set_name, const void* record, size_t size);

    // Animation: every set becomes a compressed set with its cue keys and an
    // end key; one set plays at a time, cross-faded between two tracks and
    // advanced in steps of 1/30 s so that its events fire in order.
    HRESULT AssignEvent();
    HRESULT SetAnimation(int index, double transition);
    HRESULT SetAnimation(const char* name, double transition);
    HRESULT ResetAnimation();
    int AdvanceAnimation(double elapsed);
    double GetAnimationPeriod(int index);
    double GetAnimationPeriod(const char* name);
    // A callback key of the controller: sound cues play, a play-once set holds
    // its end, other events go to the event callback.
    void OnAnimationEvent(UINT track, void* data);
    // The name map rebuilt from the controller's sets (lower-cased names).
    void BuildNameMap();

    // Software skinning of a container: queued on the mesh workers inside an
    // update bracket (containers without skin are ignored there), else at once.
    HRESULT QueueUpdate(D3DMesh* container);
    // Skins a container at once on the calling thread, after pending jobs.
    HRESULT UpdateNow(D3DMesh* container);

    // ---- fields
    std::atomic<LONG> refs{1};
    uint32_t flags = kAnimationDirty | kFramesDirty;
    std::string name;
    std::string path;
    ID3DXAnimationController* controller = nullptr;
    double elapsed = 0;
    int current_track = 0;
    int set_count = 0;
    std::map<std::string, int> name_map;
    int32_t armed[2] = {0, 0};
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    D3DXVECTOR3 rotation{0, 0, 0};
    std::shared_ptr<std::map<std::string, std::shared_ptr<const D3DCueRecord>>> cues;
    std::unique_ptr<D3DObjectHandler> handler;
    D3DObjectEventCallback event_callback = nullptr;
    void* event_user = nullptr;
    int32_t current_set = -1;
    double period = 0;
    D3DFrame* root = nullptr;
    D3DXMATRIX base;
    D3DXMATRIX world;
    D3DUserBlock user_block;
    DWORD user_word = 0;
    D3DObjectDestroyCallback destroy_callback = nullptr;
    void* destroy_data = nullptr;

private:
    ~D3DObject();
};

// First model whose name equals `name` ignoring ASCII case; no reference added.
D3DObject* D3D_FindObject(const char* name);
// Releases every model and mesh container, whatever their counts.
void D3DObject_ReleaseAll();
// The mesh (0x10) and model (0x20, with frame trees 0x40) tables of the device report.
void D3DObject_Report(DWORD flags);
// Number of live models and containers (tests).
size_t D3DObject_Count();
size_t D3DMesh_Count();

// Appends an element (offset = the declaration's vertex size) unless one of
// its usage and index is there; returns 0.
int D3D_AddDeclElement(D3DVERTEXELEMENT9* declaration, const D3DVERTEXELEMENT9& element);
// Offset of an element of the mesh's declaration, or -1.
int D3D_FindDeclElement(ID3DXBaseMesh* mesh, BYTE usage, BYTE usage_index);

// Skins a container from its bone matrices (scratch grows as needed).
HRESULT D3D_SkinMeshContainer(D3DMesh* container, std::vector<D3DXMATRIX>* scratch);
