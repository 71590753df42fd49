// Field meshes for the effect classes that load one (rising stones, the
// tempest's tornado): every map asked for is made anew and its model notes
// what it is told (world matrices, animation sets, the alpha bands the mesh
// visitor would write) in a log shared by the maps of one kind.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contracts/field.h"
#include "effect/effect_mesh.h"
#include "tests/effect/classes/field_map_fakes.h"

namespace effecttest {

struct FieldMeshLog {
    std::vector<D3DXMATRIX> matrices;
    std::vector<int> animation_sets;
    struct Visit {
        float alpha_max, alpha_min;
        bool eased;
    };
    std::vector<Visit> visits;
    D3DXVECTOR3 box_min{-1, 0, -1}, box_max{1, 2, 1};
};

class RecordingFieldModel final : public CModel {
public:
    explicit RecordingFieldModel(std::shared_ptr<FieldMeshLog> log) : log_(std::move(log)) {}
    void SetWorldMatrix(const D3DXMATRIX& world) override { log_->matrices.push_back(world); }
    void SetAnimation(int set, double) override { log_->animation_sets.push_back(set); }
    HRESULT GetBoundingBox(D3DXVECTOR3* low, D3DXVECTOR3* high) override {
        *low = log_->box_min;
        *high = log_->box_max;
        return S_OK;
    }
    // Notes the holder's alpha band (the user value is the EffectMesh).
    int VisitMeshes(MeshVisitor, void* user) override {
        if (const auto* holder = static_cast<const EffectMesh*>(user))
            log_->visits.push_back({holder->alpha_max, holder->alpha_min, holder->easing != nullptr});
        return 1;
    }

private:
    std::shared_ptr<FieldMeshLog> log_;
};

using RecordingFieldMap = CountedFieldMap<RecordingFieldModel>;

// A map whose path holds `special` notes into `log`, every other into `others`.
class RecordingField final : public contracts::FieldStandIn {
public:
    explicit RecordingField(std::string special_ = "") : special(std::move(special_)) {}
    bool CreateFieldMap(const char* path, CFieldMap** out) override {
        paths.emplace_back(path);
        const bool match = !special.empty() && std::string(path).find(special) != std::string::npos;
        *out = new RecordingFieldMap(match ? log : others);
        return true;
    }
    CFieldMap* FindFieldMap(const char*) override { return nullptr; }

    std::string special;
    std::vector<std::string> paths;
    std::shared_ptr<FieldMeshLog> log = std::make_shared<FieldMeshLog>();
    std::shared_ptr<FieldMeshLog> others = std::make_shared<FieldMeshLog>();
};

}  // namespace effecttest
