// A field map for the tests of effects that load field meshes: it holds one
// model of the test's own kind and deletes itself at its last reference, as
// the field's maps do.
#pragma once
#include <utility>

#include "contracts/field.h"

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

}  // namespace effecttest
