// Loading a D3DObject from a ".x" file: the frame and container callbacks,
// material names, keys and textures, and the program's own records
// (MeshMaterialName, ModelTransform, AnimationCues).
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/mesh/mesh_hierarchy.h"
#include "media/mesh/mesh_workers.h"
#include "media/sound/direct_sound.h"
#include "platform/d3dx/xfile.h"

namespace {

// Folds only the ASCII letters A to Z, so bytes of other alphabets must match exactly. Both texts
// end together or differ at some byte: "Body" equals "bODY", while "Body" against "Body2" stops
// where the zero byte meets '2'.
bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (!x) return true;
    }
}

// Registered before a file is parsed for names, so that the parser knows the layout of
// MeshMaterialName objects. The array length comes from the nMaterials member before it.
const char kMeshMaterialNameTemplate[] =
    "xof 0303txt 0032\ntemplate MeshMaterialName {\n <DC475F64-B932-4f21-95D2-9254B8D0157D>\n DWORD nMaterials;\n"
    " array STRING names[nMaterials];\n}";

}  // namespace

// The nine values are three scales, the angles about X, Y and Z, then the translation. D3DX
// multiplies row vectors, so the leftmost factor acts first: a point is scaled, turned about Y, X
// and Z, then moved. Changing the order of the product changes the placement. An angle of 90
// becomes 90 x 0.017453292, about 1.5708 radians.
D3DXMATRIX ModelTransformMatrix(const float v[9]) {
    const float k = 0.017453292f;
    D3DXMATRIX s, ry, rx, rz, t;
    D3DXMatrixScaling(&s, v[0], v[1], v[2]);
    D3DXMatrixRotationY(&ry, v[4] * k);
    D3DXMatrixRotationX(&rx, v[3] * k);
    D3DXMatrixRotationZ(&rz, v[5] * k);
    D3DXMatrixTranslation(&t, v[6], v[7], v[8]);
    return s * ry * rx * rz * t;
}

// ---------------------------------------------------------------- D3DMesh materials

HRESULT D3DMesh::LoadMaterials(const char* folder_path, const D3DXMATERIAL* materials) {
    // NumMaterials must be set before the call, because every per-material array is sized from it
    // and all of them share one index.
    DWORD n = NumMaterials;
    pMaterials = new (std::nothrow) D3DXMATERIAL[n ? n : 1];
    if (!pMaterials) return E_OUTOFMEMORY;
    textures.assign(n, nullptr);
    textures2.assign(n, nullptr);
    material_keys.assign(n, 0);
    material_names.assign(n, std::string());
    const char* base = folder_path ? folder_path : folder;
    for (DWORD i = 0; i < n; ++i) {
        pMaterials[i].MatD3D = materials[i].MatD3D;
        // The container does not keep the loader's file name pointer; the texture is held as an
        // object in `textures` instead.
        pMaterials[i].pTextureFilename = nullptr;
        pMaterials[i].MatD3D.Ambient = pMaterials[i].MatD3D.Diffuse;
        const char* given = materials[i].pTextureFilename;
        // A material without a texture keeps the defaults set above: empty name, null texture, key
        // 0.
        if (!given || !*given) continue;
        const char* file = D3D_FileNamePart(given);
        std::string texture = file;
        // Text after the first '#' up to the last dot is the material name, and the rest is the
        // texture file. "@skin#face.tga" gives the name "face" and the texture "@skin.tga". The
        // dot is searched from the '#' on, so "a.b#c" gives "c" and "a.b".
        if (const char* hash = std::strchr(file, '#')) {
            const char* ext = std::strrchr(hash, '.');
            material_names[i].assign(hash + 1, ext ? ext : hash + std::strlen(hash));
            texture = hash == file ? std::string() : std::string(file, hash) + (ext ? ext : "");
        }
        // A file name that starts with '#', such as "#glass.tga", only names the material and
        // loads no texture.
        if (texture.empty()) continue;
        // The name comes from the file: only its file name part is used, beside the model.
        if (const char* problem = resource_name_problem(texture)) {
            log_printf("%s", resource_name_refusal("D3DMesh::LoadMaterials", texture, problem).c_str());
            continue;
        }
        // The text from base up to its file name part is the folder with its separator, so the
        // texture is looked for beside the model. With neither a path nor a folder, the bare name
        // is resolved as a resource name.
        resource_path_t path = base ? resource_path_t::program_built(std::string(base, D3D_FileNamePart(base)) + texture)
                                    : resource_path_t::from_name(texture, "D3DMesh::LoadMaterials");
        D3DTexture* t = nullptr;
        // A texture that fails to load does not fail the model: its slot stays null and its key
        // stays 0, since the key is set only after a successful load.
        if (SUCCEEDED(D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0)) &&
            t) {
            textures[i] = t;
            if (texture[0] == '@') material_keys[i] = 1;
        }
    }
    return D3D_OK;
}

HRESULT D3DMesh::SetMaterialNames(const std::vector<std::string>& names) {
    if (names.size() != NumMaterials) return E_OUTOFMEMORY;
    material_names = names;
    return D3D_OK;
}

// ---------------------------------------------------------------- allocation callbacks

HRESULT AllocateHierarchy::CreateFrame(const char* name, D3DXFRAME** out) {
    *out = nullptr;
    auto* f = new (std::nothrow) D3DFrame;
    if (!f) return E_OUTOFMEMORY;
    f->Name = name ? D3D_CopyText(name) : nullptr;
    *out = f;
    return D3D_OK;
}

HRESULT AllocateHierarchy::CreateMeshContainer(const char* name, const D3DXMESHDATA* mesh_data,
                                               const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                               DWORD num_materials, const DWORD* adjacency, ID3DXSkinInfo* skin,
                                               D3DXMESHCONTAINER** out) {
    *out = nullptr;
    // Only plain meshes are accepted; progressive and patch meshes are refused, because the code
    // below reads pMesh from the mesh data.
    if (!mesh_data || mesh_data->Type != D3DXMESHTYPE_MESH || !mesh_data->pMesh) {
        D3D_LogResult("AllocateHierarchy::CreateMeshContainer", E_FAIL);
        return E_FAIL;
    }
    auto* mc = new D3DMesh;
    mc->Name = name ? D3D_CopyText(name) : nullptr;
    mc->MeshData.Type = D3DXMESHTYPE_MESH;
    // Set before LoadMaterials, which takes its array sizes from this count.
    mc->NumMaterials = num_materials;
    HRESULT hr = mc->LoadMaterials(path_.empty() ? nullptr : path_.c_str(), materials);
    if (SUCCEEDED(hr)) {
        const material_name_record* record = nullptr;
        // The records were collected by LoadMaterialNames before the hierarchy was loaded. The
        // first record whose mesh name matches wins; unnamed meshes never match here.
        for (const auto& r : records_)
            if (name && EqualNoCase(r.name.c_str(), name)) {
                record = &r;
                break;
            }
        // A mesh without a record of its own falls back to the first record, which holds the
        // materials met before any mesh.
        if (!record && !records_.empty()) record = &records_.front();
        // Names are matched to materials by index, so a record of another length is ignored rather
        // than shifted onto the wrong materials. A non-empty name here replaces one taken from a
        // '#' in the texture name.
        if (record && record->names.size() == num_materials)
            for (DWORD i = 0; i < num_materials; ++i)
                if (!record->names[i].empty()) mc->material_names[i] = record->names[i];
        ID3DXMesh* mesh = mesh_data->pMesh;
        DWORD faces = mesh->GetNumFaces();
        // Three entries per triangle, one neighbour for each edge. Without adjacency from the
        // loader every entry becomes 0xFFFFFFFF, which D3DX reads as "no neighbour".
        mc->pAdjacency = new DWORD[size_t(faces) * 3];
        if (adjacency) std::memcpy(mc->pAdjacency, adjacency, size_t(faces) * 3 * sizeof(DWORD));
        else std::memset(mc->pAdjacency, 0xFF, size_t(faces) * 3 * sizeof(DWORD));
        // The loader keeps its own reference to the mesh, so the container takes another.
        mesh->AddRef();
        mc->MeshData.pMesh = mesh;
        if (skin) {
            skin->AddRef();
            mc->pSkinInfo = skin;
            // For a skinned container the reference just taken moves to source_mesh, which keeps
            // the loaded vertices, and MeshData.pMesh gets a separate clone. It is cleared first
            // so that a failed clone does not leave one reference held under two pointers.
            mc->source_mesh = mesh;
            mc->MeshData.pMesh = nullptr;
            IDirect3DDevice9* dev = nullptr;
            mesh->GetDevice(&dev);
            // GetFVF returns 0 when the vertex layout cannot be written as an FVF code; such a
            // mesh has to be cloned through its full declaration.
            if (mesh->GetFVF()) {
                hr = mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF(), dev, &mc->MeshData.pMesh);
            } else {
                D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
                mesh->GetDeclaration(decl);
                hr = mesh->CloneMesh(mesh->GetOptions(), decl, dev, &mc->MeshData.pMesh);
            }
            // GetDevice added a reference, which is given back whether or not the clone succeeded.
            if (dev) dev->Release();
            if (SUCCEEDED(hr)) {
                DWORD count = 0;
                // The first call, with a null table, only asks for the number of ranges; the
                // second fills the table.
                mc->MeshData.pMesh->GetAttributeTable(nullptr, &count);
                mc->attribute_table.resize(count);
                if (count) mc->MeshData.pMesh->GetAttributeTable(mc->attribute_table.data(), &count);
            }
        }
    }
    // Release drops the container's only reference, and out is still null, so the loader never
    // sees a half-built container.
    if (FAILED(hr)) {
        mc->Release();
        D3D_LogResult("AllocateHierarchy::CreateMeshContainer", hr);
        return hr;
    }
    *out = mc;
    return D3D_OK;
}

HRESULT AllocateHierarchy::DestroyFrame(D3DXFRAME* frame) {
    delete[] frame->Name;
    // The frame was allocated as a D3DFrame and D3DXFRAME has no virtual destructor, so it must be
    // deleted through its real type. Children, siblings and containers are not touched here.
    delete static_cast<D3DFrame*>(frame);
    return D3D_OK;
}

HRESULT AllocateHierarchy::DestroyMeshContainer(D3DXMESHCONTAINER* container) {
    // Containers are counted, so this gives up one reference and another holder can keep the
    // container alive.
    static_cast<D3DMesh*>(container)->Release();
    return D3D_OK;
}

namespace {

// The walk over a file's objects that collects the mesh and material names.
// A reference ("{ Name }") shares the object it names: a frame or mesh is
// followed through its first reference only, so that objects referencing
// each other cannot multiply the walk (each one is expanded once, however
// often it is referenced). A material reference adds its name every time:
// each mesh's material list names its own materials.
struct NameWalk {
    std::vector<material_name_record>* records;
    std::set<std::string> followed;  // the references already expanded, by name and id

    // Materials are added to the newest record, so a mesh has to push its record before its
    // children are visited. The depth limit bounds the recursion on deeply nested files.
    void Visit(ID3DXFileData* data, int depth) {
        if (depth > 64) return;
        GUID type;
        data->GetType(&type);
        SIZE_T size = 0;
        data->GetName(nullptr, &size);
        std::string name(size, '\0');
        data->GetName(name.data(), &size);
        // The reported size includes the terminating zero, so a name of four letters has size 5;
        // size 0 means no name.
        name.resize(size ? size - 1 : 0);
        if (type == TID_D3DRMMaterial) {
            auto& names = records->back().names;
            // An unnamed material borrows the name at the same index of the first record. If a
            // mesh already has two names, its next unnamed material takes the first record's third
            // name, when there is one. Inside the first record itself the test is false and the
            // name stays empty.
            if (name.empty() && records->front().names.size() > names.size())
                name = records->front().names[names.size()];
            // Empty names are added too, because CreateMeshContainer compares the number of names
            // with the number of materials.
            names.push_back(name);
            return;
        }
        if (type != TID_D3DRMFrame && type != TID_D3DRMMesh && type != TID_D3DRMMeshMaterialList) return;
        // This test comes after the material case, so repeated material references are still
        // counted. The key joins the name and the raw id bytes, which tells apart references that
        // agree in only one of them.
        if (data->IsReference()) {
            GUID id{};
            data->GetId(&id);
            std::string key = name;
            key.append(reinterpret_cast<const char*>(&id), sizeof id);
            if (!followed.insert(std::move(key)).second) return;
        }
        if (type == TID_D3DRMMesh) records->push_back({name, {}});
        SIZE_T children = 0;
        data->GetChildren(&children);
        for (SIZE_T i = 0; i < children; ++i) {
            ID3DXFileData* child = nullptr;
            if (FAILED(data->GetChild(i, &child))) break;
            Visit(child, depth + 1);
            child->Release();
        }
    }
};

}  // namespace

HRESULT AllocateHierarchy::LoadMaterialNames(const void* data, size_t size) {
    // Starts with one unnamed record, so that Visit can rely on back() and front() even before the
    // first mesh.
    records_.assign(1, material_name_record{});
    ID3DXFile* file = nullptr;
    HRESULT hr = D3DXFileCreate(&file);
    if (SUCCEEDED(hr)) hr = file->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES);
    // The length leaves out the string's terminating zero.
    if (SUCCEEDED(hr)) hr = file->RegisterTemplates(kMeshMaterialNameTemplate, sizeof kMeshMaterialNameTemplate - 1);
    ID3DXFileEnumObject* objects = nullptr;
    if (SUCCEEDED(hr)) {
        D3DXF_FILELOADMEMORY source;
        source.lpMemory = data;
        source.dSize = size;
        hr = file->CreateEnumObject(&source, D3DXF_FILELOAD_FROMMEMORY, &objects);
    }
    if (SUCCEEDED(hr)) {
        NameWalk walk{&records_, {}};
        SIZE_T count = 0;
        objects->GetChildren(&count);
        for (SIZE_T i = 0; i < count; ++i) {
            ID3DXFileData* child = nullptr;
            // A child that cannot be read ends the walk, but the names collected so far are kept
            // and hr remains a success.
            if (FAILED(objects->GetChild(i, &child))) break;
            walk.Visit(child, 0);
            child->Release();
        }
        objects->Release();
    }
    if (file) file->Release();
    if (FAILED(hr)) D3D_LogResult("AllocateHierarchy::LoadMaterialNames", hr);
    return hr;
}

// ---------------------------------------------------------------- user data

HRESULT D3DObjLoadUserData::LoadTopLevelData(ID3DXFileData* data) {
    // S_OK is returned on every path, so a malformed record is logged and skipped while the rest
    // of the model still loads. Records of other types are ignored.
    GUID type;
    data->GetType(&type);
    SIZE_T size = 0;
    const void* bytes = nullptr;
    if (type == win::xfile::kModelTransformGuid) {
        if (FAILED(data->Lock(&size, &bytes))) return S_OK;
        // Nine floats take 36 bytes; longer records are accepted and the excess is ignored. The
        // values are copied out, so the locked data needs no particular alignment.
        if (size >= 9 * sizeof(float)) {
            float v[9];
            std::memcpy(v, bytes, sizeof v);
            model_->base = ModelTransformMatrix(v);
        } else {
            log_printf("%s: %s \"%s\"", "D3DObjLoadUserData::LoadTopLevelData", win::ResultName(D3DXERR_INVALIDDATA),
                       "ModelTransform");
        }
        data->Unlock();
    } else if (type == win::xfile::kAnimationCuesGuid) {
        if (FAILED(data->Lock(&size, &bytes))) return S_OK;
        auto* p = static_cast<const char*>(bytes);
        // The record is a zero-terminated set name followed by the cue data. For "walk" the name
        // uses 5 bytes and the cue data starts at offset 5. The search is bounded by size, so a
        // name without a terminator is rejected.
        const void* end = std::memchr(p, 0, size);
        size_t used = end ? static_cast<const char*>(end) - p + 1 : size;
        if (!end || !model_->LoadSoundCues(p, p + used, size - used))
            log_printf("%s: %s \"%s\"", "D3DObjLoadUserData::LoadTopLevelData", win::ResultName(D3DXERR_INVALIDDATA),
                       "AnimationCues");
        data->Unlock();
    }
    return S_OK;
}

HRESULT D3DObjLoadUserData::LoadMeshChildData(D3DXMESHCONTAINER* container, ID3DXFileData* data) {
    GUID type;
    data->GetType(&type);
    // Other child objects of a mesh are accepted and ignored.
    if (!(type == win::xfile::kMeshMaterialNameGuid)) return S_OK;
    auto* mc = static_cast<D3DMesh*>(container);
    SIZE_T size = 0;
    const void* bytes = nullptr;
    HRESULT hr = data->Lock(&size, &bytes);
    if (SUCCEEDED(hr) && size < 4) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        auto* p = static_cast<const char*>(bytes);
        uint32_t count;
        std::memcpy(&count, p, 4);
        size_t at = 4;
        // The data is a 32-bit count followed by zero-terminated names. With "a" and "bc" the
        // offset runs 4, 6, 9. The loop also stops at the container's material count and at the
        // end of the data, so a wrong count cannot lead outside either. An unterminated name ends
        // it, and names already read stay.
        for (uint32_t i = 0; i < count && i < mc->NumMaterials && at < size; ++i) {
            const void* z = std::memchr(p + at, 0, size - at);
            if (!z) break;
            size_t len = static_cast<const char*>(z) - (p + at);
            mc->material_names[i].assign(p + at, len);
            at += len + 1;
        }
    }
    // bytes is still null if Lock failed, and then there is nothing to unlock.
    if (bytes) data->Unlock();
    if (FAILED(hr)) D3D_LogResult("D3DObjLoadUserData::LoadMeshChildData", hr);
    return hr;
}

bool D3DObject::LoadSoundCues(const char* set_name, const void* record, size_t size) {
    if (!set_name || (!record && size) || size < 8) return false;
    int32_t playback, count;
    std::memcpy(&playback, record, 4);
    std::memcpy(&count, static_cast<const char*>(record) + 4, 4);
    // The header takes 8 bytes and each cue 12. Dividing the size avoids an overflow from
    // multiplying the count: 44 bytes allow (44 - 8) / 12 = 3 cues, 43 bytes only 2.
    if (count < 0 || size_t(count) > (size - 8) / 12) return false;  // the cues must lie inside the record
    auto r = std::make_shared<D3DCueRecord>();
    r->playback = playback;
    r->cues.resize(size_t(count));
    std::memcpy(r->cues.data(), static_cast<const char*>(record) + 8, size_t(count) * 12);
    // The cues are copied as raw bytes, so the structure must keep exactly the file's layout of
    // three 32-bit values.
    static_assert(sizeof(D3DAnimationCue) == 12);
    // One slot per cue keeps sounds and cues on the same index; other kinds of cue, and sounds
    // that cannot be loaded, leave null.
    r->sounds.assign(r->cues.size(), nullptr);
    for (size_t i = 0; i < r->cues.size(); ++i) {
        if (r->cues[i].kind != 0) continue;
        // The sound number names a file of the sound folder: "se007" for 7.
        char sound_name[24];
        std::snprintf(sound_name, sizeof sound_name, "se%03d", int(r->cues[i].value));
        resource_path_t path = resource_path_t::from_key(14, sound_name);
        DSSound* sound = nullptr;
        if (!path.empty() && SUCCEEDED(DS_CreateWaveBuffer(path, &sound, 0x80, 0, 1.0f))) r->sounds[i] = sound;
    }
    // The map is made with the first valid record. A later record for the same set name replaces
    // the earlier one.
    if (!cues) cues = std::make_shared<std::map<std::string, std::shared_ptr<const D3DCueRecord>>>();
    (*cues)[set_name] = std::move(r);
    return true;
}

// ---------------------------------------------------------------- loading

HRESULT D3DObject::SetupBoneMatrices(D3DFrame* frame_root, std::string* why) {
    HRESULT hr = D3D_OK;
    // Siblings are handled by the loop and children by recursion. The lambda is passed to itself
    // because it cannot name itself, and the shared hr stops every level at the first missing
    // bone.
    auto walk = [&](auto&& self, D3DXFRAME* frame) -> void {
        for (; frame && SUCCEEDED(hr); frame = frame->pFrameSibling) {
            for (auto* mc = static_cast<D3DMesh*>(frame->pMeshContainer); mc && SUCCEEDED(hr);
                 mc = static_cast<D3DMesh*>(mc->pNextMeshContainer)) {
                if (!mc->pSkinInfo) continue;
                DWORD n = mc->pSkinInfo->GetNumBones();
                mc->bone_matrices.assign(n, nullptr);
                for (DWORD b = 0; b < n; ++b) {
                    // The search starts at the given root, not at the mesh's own frame, since a
                    // bone may sit anywhere in the tree.
                    D3DXFRAME* bone = D3DXFrameFind(frame_root, mc->pSkinInfo->GetBoneName(b));
                    if (!bone) {
                        if (why) {
                            const char* bone_name = mc->pSkinInfo->GetBoneName(b);
                            *why = std::string("the skin of mesh \"") + (mc->Name ? mc->Name : "") +
                                   "\" names bone \"" + (bone_name ? bone_name : "") + "\", which no frame carries";
                        }
                        hr = E_FAIL;
                        return;
                    }
                    // The address is stored, not the matrix, so later changes to the frame's
                    // combined matrix reach the skin without another setup. The frames must
                    // therefore outlive these pointers.
                    mc->bone_matrices[b] = &static_cast<D3DFrame*>(bone)->combined;
                }
            }
            self(self, frame->pFrameFirstChild);
        }
    };
    walk(walk, frame_root);
    return hr;
}

HRESULT D3DObject::LoadObject(const char* file_path, DWORD options) {
    SyncMeshUpdates();
    // Stays E_FAIL when the path is null or the file cannot be read, since the block below is then
    // skipped.
    HRESULT hr = E_FAIL;
    std::string why;  // what the file holds that cannot be loaded
    // The caller built the path (a path key's result or a folder it chose).
    owned_file_buffer_t bytes =
        file_path ? load_file_owned(resource_path_t::program_built(file_path)) : owned_file_buffer_t();
    // Whatever a file asks for, running out of memory fails this load only.
    if (bytes) try {
        path = file_path;
        AllocateHierarchy alloc(file_path);
        // Must run before the hierarchy is loaded, because CreateMeshContainer looks names up in
        // these records. Its result is ignored: without records, materials can still get names
        // from their textures.
        alloc.LoadMaterialNames(bytes.data(), bytes.size());
        D3DObjLoadUserData user(this);
        D3DXFRAME* frame = nullptr;
        hr = D3DXLoadMeshHierarchyFromXInMemory(bytes.data(), bytes.size(), options, D3D_CurrentDevice(), &alloc,
                                                &user, &frame, &controller);
        if (FAILED(hr)) why = D3DXLastLoadError();
        // The cast holds because the allocator's CreateFrame makes every frame as a D3DFrame.
        root = static_cast<D3DFrame*>(frame);
        // Done only once the whole tree exists, as a skin can name a frame that comes later in the
        // file.
        if (SUCCEEDED(hr)) hr = SetupBoneMatrices(root, &why);
        // A name set before loading is kept; otherwise the model is named after its file.
        if (SUCCEEDED(hr) && name.empty()) name = D3D_FileNamePart(file_path);
        if (SUCCEEDED(hr) && controller && name_map.empty()) BuildNameMap();
    } catch (const std::bad_alloc&) {
        log_printf("%s: out of memory \"%s\"", "D3DObject::LoadObject", file_path);
        hr = E_OUTOFMEMORY;
    }
    // One line names the file and, where the loader said, the reason.
    if (FAILED(hr) && !why.empty())
        log_printf("%s: %s \"%s\": %s", "D3DObject::LoadObject", win::ResultName(hr), file_path, why.c_str());
    else if (FAILED(hr))
        D3D_LogResult("D3DObject::LoadObject", hr, file_path);
    return hr;
}

HRESULT D3DObject::Load(const char* file_path, D3DObject** out, DWORD options) {
    *out = nullptr;
    auto* model = new (std::nothrow) D3DObject;
    HRESULT hr = model ? model->LoadObject(file_path, options) : E_OUTOFMEMORY;
    // Runs after LoadObject because the cue records are read during loading and the animation sets
    // are rebuilt with them. Models without a controller skip it.
    if (SUCCEEDED(hr) && model->controller) hr = model->AssignEvent();
    if (FAILED(hr)) {
        D3D_LogResult("D3DObject::Load", hr, file_path);
        // Gives up the reference made by the constructor, so on failure the caller has nothing to
        // release.
        if (model) model->Release();
        return hr;
    }
    *out = model;
    return hr;
}
