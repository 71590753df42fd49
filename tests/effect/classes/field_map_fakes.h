// A field map for the tests of effects that load field meshes: it holds one
// model of the test's own kind and deletes itself at its last reference, as
// the field's maps do. Beside it, a field whose meshes note every world
// matrix they are given (stones, falling strikes).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contracts/field.h"
#include "platform/d3dx/d3dx9math.h"

namespace effecttest {

template <class Model>
class CountedFieldMap final : public CFieldMap {
public:
    template <class... Args>
    explicit CountedFieldMap(Args&&... args) : model_(std::forward<Args>(args)...) {}
    LONG AddRef() override { return ++refs_; }
    LONG Release() override {
        const LONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    CModel* model() override { return &model_; }
    Model& typed_model() { return model_; }

private:
    LONG refs_ = 1;
    Model model_;
};

// A field mesh that notes every world matrix it is given.
class MatrixLogModel final : public CModel {
public:
    explicit MatrixLogModel(std::shared_ptr<std::vector<D3DXMATRIX>> log) : log_(std::move(log)) {}
    void SetWorldMatrix(const D3DXMATRIX& world) override { log_->push_back(world); }
    void SetAnimation(int, double) override {}
    HRESULT GetBoundingBox(D3DXVECTOR3* low, D3DXVECTOR3* high) override {
        *low = D3DXVECTOR3(-1, 0, -1);
        *high = D3DXVECTOR3(1, 2, 1);
        return S_OK;
    }
    int VisitMeshes(MeshVisitor, void*) override { return 1; }

private:
    std::shared_ptr<std::vector<D3DXMATRIX>> log_;
};

// Every mesh asked for is made anew; the paths and world matrices are noted.
class MatrixLogField final : public contracts::FieldStandIn {
public:
    bool CreateFieldMap(const char* path, CFieldMap** out) override {
        paths.emplace_back(path);
        *out = new CountedFieldMap<MatrixLogModel>(matrices);
        return true;
    }
    CFieldMap* FindFieldMap(const char*) override { return nullptr; }

    std::vector<std::string> paths;
    std::shared_ptr<std::vector<D3DXMATRIX>> matrices = std::make_shared<std::vector<D3DXMATRIX>>();
};

}  // namespace effecttest
