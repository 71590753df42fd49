// Render and sampler states set for a while and put back afterwards, in the
// reverse order they were changed. A state whose old value cannot be read is
// set but not restored.
#pragma once
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

namespace ui {

class SavedStates {
public:
    explicit SavedStates(IDirect3DDevice9* dev) : dev_(dev) {}
    ~SavedStates() { Restore(); }
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;

    void Render(D3DRENDERSTATETYPE type, DWORD value) {
        if (!dev_) return;
        DWORD old = 0;
        if (SUCCEEDED(dev_->GetRenderState(type, &old))) saved_.push_back({false, 0, DWORD(type), old});
        dev_->SetRenderState(type, value);
    }
    void Sampler(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) {
        if (!dev_) return;
        DWORD old = 0;
        if (SUCCEEDED(dev_->GetSamplerState(stage, type, &old))) saved_.push_back({true, stage, DWORD(type), old});
        dev_->SetSamplerState(stage, type, value);
    }
    // Windows and balloons over the scene: depth test as given, depth writes
    // on, less-or-equal; alpha test on, greater-or-equal the reference.
    void DepthAndAlphaTest(DWORD depth_test, DWORD alpha_reference) {
        Render(D3DRS_ZENABLE, depth_test);
        Render(D3DRS_ZWRITEENABLE, TRUE);
        Render(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        Render(D3DRS_ALPHATESTENABLE, TRUE);
        Render(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        Render(D3DRS_ALPHAREF, alpha_reference);
    }
    void Restore() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->sampler)
                dev_->SetSamplerState(it->stage, D3DSAMPLERSTATETYPE(it->type), it->value);
            else
                dev_->SetRenderState(D3DRENDERSTATETYPE(it->type), it->value);
        }
        saved_.clear();
    }

private:
    struct Entry {
        bool sampler;
        DWORD stage, type, value;
    };
    IDirect3DDevice9* dev_;
    std::vector<Entry> saved_;
};

}  // namespace ui
