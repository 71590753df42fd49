// libFuzzer: ".x" files from hostile bytes, through the reader and the
// hierarchy loader on the fake device. Every mesh built must index only its
// own vertices, and its attribute table must stay inside the mesh.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/d3dx/d3dx9anim.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/xfile.h"
#include "platform/fake/install.h"

namespace {

using namespace win;

// Puts the bytes through the hierarchy loader, which calls back into Alloc for frames and mesh
// containers and into UserData for extra data objects. Meshes are checked inside those callbacks,
// so a bad index stops the run while the load is still under way. If the file gave an animation
// controller, its sets are then played and compressed, and the controller is released before the
// frame tree goes back through the same Alloc that built it.
void CheckMesh(ID3DXMesh* mesh) {
    DWORD nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
    void* ib = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) __builtin_trap();
    // The creation options decide whether indices are 16 or 32 bits wide; read at the wrong width,
    // neighbouring indices would be joined or split.
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (size_t i = 0; i < size_t(nf) * 3; ++i) {
        uint32_t v = wide ? static_cast<uint32_t*>(ib)[i] : static_cast<uint16_t*>(ib)[i];
        if (v >= nv) __builtin_trap();
    }
    mesh->UnlockIndexBuffer();
    DWORD n = 0;
    // With a null table the call only reports how many ranges there are, which sizes the vector
    // for the second call.
    mesh->GetAttributeTable(nullptr, &n);
    std::vector<D3DXATTRIBUTERANGE> table(n);
    if (n) mesh->GetAttributeTable(table.data(), &n);
    // The sums are taken in 64 bits: in 32 bits a start of 0xFFFFFFFF and a count of 2 would wrap
    // to 1 and pass.
    for (const auto& r : table)
        if (uint64_t(r.FaceStart) + r.FaceCount > nf || uint64_t(r.VertexStart) + r.VertexCount > nv) __builtin_trap();
}

struct Alloc final : ID3DXAllocateHierarchy {
    HRESULT CreateFrame(const char* name, D3DXFRAME** out) override {
        auto* f = new D3DXFRAME;
        D3DXMatrixIdentity(&f->TransformationMatrix);
        // The frame keeps its own copy of the name, made with strdup to match the free in
        // DestroyFrame.
        if (name) f->Name = strdup(name);
        *out = f;
        return S_OK;
    }
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE*, DWORD num_materials, const DWORD* adjacency,
                                ID3DXSkinInfo* skin, D3DXMESHCONTAINER** out) override {
        CheckMesh(data->pMesh);
        for (DWORD i = 0; i < num_materials; ++i)
            if (materials[i].pTextureFilename) (void)std::strlen(materials[i].pTextureFilename);
        // There are three entries per face, one for each edge. 0xFFFFFFFF means no neighbour
        // across that edge; other values must be face numbers of this mesh.
        for (DWORD i = 0; i < data->pMesh->GetNumFaces() * 3; ++i)
            if (adjacency[i] != 0xFFFFFFFFu && adjacency[i] >= data->pMesh->GetNumFaces()) __builtin_trap();
        if (skin) {
            for (DWORD b = 0; b < skin->GetNumBones(); ++b) {
                // Both arrays are sized from the reported influence count, so the fetch has room
                // for exactly that many; a bone without influences is skipped.
                std::vector<DWORD> v(skin->GetNumBoneInfluences(b));
                std::vector<float> w(v.size());
                if (!v.empty()) skin->GetBoneInfluence(b, v.data(), w.data());
                for (DWORD x : v)
                    if (x >= data->pMesh->GetNumVertices()) __builtin_trap();
            }
        }
        auto* mc = new D3DXMESHCONTAINER;
        mc->MeshData = *data;
        // The container outlives this call, so it takes its own reference to the mesh;
        // DestroyMeshContainer gives it back.
        data->pMesh->AddRef();
        if (name) mc->Name = strdup(name);
        *out = mc;
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        free(f->Name);
        delete f;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* mc) override {
        mc->MeshData.pMesh->Release();
        free(mc->Name);
        delete mc;
        return S_OK;
    }
};

struct UserData final : ID3DXLoadUserData {
    HRESULT LoadTopLevelData(ID3DXFileData* d) override { return Touch(d); }
    HRESULT LoadFrameChildData(D3DXFRAME*, ID3DXFileData* d) override { return Touch(d); }
    HRESULT LoadMeshChildData(D3DXMESHCONTAINER*, ID3DXFileData* d) override { return Touch(d); }
    static HRESULT Touch(ID3DXFileData* d) {
        SIZE_T size = 0;
        const void* bytes = nullptr;
        if (SUCCEEDED(d->Lock(&size, &bytes)) && size) {
            // Reading the last byte makes a reported size larger than the real buffer show up
            // under a memory checker. The volatile keeps the compiler from dropping the read.
            volatile uint8_t last = static_cast<const uint8_t*>(bytes)[size - 1];
            (void)last;
        }
        return S_OK;
    }
};

struct Handler final : ID3DXAnimationCallbackHandler {
    HRESULT HandleCallback(UINT, void*) override { return S_OK; }
};

IDirect3DDevice9* Device() {
    // The device is made on the first call and shared by later inputs, so only the recorded calls
    // are cleared between runs.
    static IDirect3DDevice9* dev = [] {
        platform::fake::Install(platform::fake::kD3D9 | platform::fake::kClock);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp;
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferWidth = pp.BackBufferHeight = 16;
        IDirect3DDevice9* d = nullptr;
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &d))) __builtin_trap();
        return d;
    }();
    return dev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 1 MiB (1048576 bytes) are skipped, which also keeps the cast of the size to
    // DWORD exact.
    if (size > (1u << 20)) return 0;
    IDirect3DDevice9* dev = Device();
    platform::fake::D3D9().ClearCalls();
    Alloc alloc;
    UserData user;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* animation = nullptr;
    if (SUCCEEDED(D3DXLoadMeshHierarchyFromXInMemory(data, DWORD(size), D3DXMESH_MANAGED, dev, &alloc, &user, &root,
                                                     &animation))) {
        if (animation) {
            // Every set played a little on its track, packed and unpacked again.
            Handler handler;
            for (UINT i = 0; i < animation->GetNumAnimationSets(); ++i) {
                ID3DXAnimationSet* set = nullptr;
                if (FAILED(animation->GetAnimationSet(i, &set))) __builtin_trap();
                animation->SetTrackAnimationSet(0, set);
                animation->SetTrackEnable(0, TRUE);
                // Four steps of 0.3 advance the controller by 1.2 seconds for each set.
                for (int step = 0; step < 4; ++step) animation->AdvanceTime(0.3, &handler);
                ID3DXKeyframedAnimationSet* keyed = nullptr;
                // On success this adds a reference, so keyed and set are released separately. For
                // a set without the keyframed interface keyed stays null and the compression is
                // skipped.
                set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(&keyed));
                ID3DXBuffer* packed = nullptr;
                if (keyed && SUCCEEDED(keyed->Compress(D3DXCOMPRESS_DEFAULT, 0, nullptr, &packed))) {
                    ID3DXCompressedAnimationSet* again = nullptr;
                    double ticks = keyed->GetSourceTicksPerSecond();
                    if (FAILED(D3DXCreateCompressedAnimationSet("x", ticks, D3DXPLAY_PINGPONG, packed, 0, nullptr,
                                                                &again)))
                        __builtin_trap();
                    // The periods are compared without a tolerance: the set rebuilt from the
                    // packed buffer, given the source's tick rate, must last exactly as long.
                    if (again->GetPeriod() != set->GetPeriod()) __builtin_trap();
                    again->Release();
                    packed->Release();
                }
                if (keyed) keyed->Release();
                set->Release();
            }
            animation->Release();
        }
        // This calls back into alloc to destroy the frames and containers, so alloc has to be
        // alive until here.
        D3DXFrameDestroy(root, &alloc);
    }
    return 0;
}
