// The allocation and user-data callbacks through which a model's frames and
// mesh containers are made while its ".x" file is read.
#pragma once
#include <string>
#include <vector>

#include "media/mesh/d3d_object.h"

// The material names of one mesh of the file (the top level has an empty name).
struct material_name_record {
    std::string name;
    std::vector<std::string> names;
};

class AllocateHierarchy final : public ID3DXAllocateHierarchy {
public:
    // path: the model's file (its folder holds the textures); may be null.
    explicit AllocateHierarchy(const char* path) : path_(path ? path : "") {}

    HRESULT CreateFrame(const char* name, D3DXFRAME** out) override;
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* mesh_data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effects, DWORD num_materials, const DWORD* adjacency,
                                ID3DXSkinInfo* skin_info, D3DXMESHCONTAINER** out) override;
    HRESULT DestroyFrame(D3DXFRAME* frame) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override;

    // Collects the Material object names of each mesh of the file.
    HRESULT LoadMaterialNames(const void* data, size_t size);
    const std::vector<material_name_record>& records() const { return records_; }

private:
    std::string path_;
    std::vector<material_name_record> records_;
};

class D3DObjLoadUserData final : public ID3DXLoadUserData {
public:
    explicit D3DObjLoadUserData(D3DObject* model) : model_(model) {}
    HRESULT LoadTopLevelData(ID3DXFileData* data) override;
    HRESULT LoadFrameChildData(D3DXFRAME*, ID3DXFileData*) override { return S_OK; }
    HRESULT LoadMeshChildData(D3DXMESHCONTAINER* container, ID3DXFileData* data) override;

private:
    D3DObject* model_;
};

// The base matrix of a ModelTransform record: scaling x rotation Y x
// rotation X x rotation Z x translation, angles in degrees.
D3DXMATRIX ModelTransformMatrix(const float values[9]);
