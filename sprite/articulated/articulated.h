// articulated::CArticulated: the player of one part-animation project. It
// selects one animation at a time, keeps its play time, decodes the current
// frame into per-part slots, places the parts on the screen or at a point of
// the 3-D world and draws them inside a render preprocess. Always owned
// through a shared pointer (Create); hooks get that pointer and may drop the
// last owner.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sprite/articulated/captured_transforms.h"
#include "sprite/articulated/part_slot.h"
#include "sprite/spritestudio/ss_model.h"

namespace articulated {

class CRenderPreprocess;
struct DrawContext;

class CArticulated : public std::enable_shared_from_this<CArticulated> {
public:
    using Ptr = std::shared_ptr<CArticulated>;
    using AnimationRef = std::pair<SsAnimePack*, SsAnimation*>;

    virtual ~CArticulated();
    CArticulated(const CArticulated&) = delete;
    CArticulated& operator=(const CArticulated&) = delete;

    // A player for the project at `path` (make_path key 20 for a relative
    // name); empty, with a log line, when the project cannot be loaded.
    static Ptr Create(const char* path, int mip_levels);

    AnimationRef FindAnimation(const char* name) const;
    bool SetAnimation(const AnimationRef& animation, bool loop, double start);
    void Update(double dt);

    int GetFrameCount() const;
    double GetDuration() const;
    double GetRemainingTime() const;

    bool SetColor(uint32_t argb);
    bool SetAlpha(float alpha);

    // Placement; each returns true when the stored value changed.
    bool SetPosition(float x, float y);
    bool SetPosition(float x, float y, float z);
    bool SetWorldPosition(float x, float y, float z);
    bool SetScale(float sx, float sy);
    bool SetScalar(float rotation);
    bool SetRotationPivot(float ratio);
    bool SetFlag(bool flip_x);
    bool SetFlipY(bool flip_y);
    bool SetWorldSize(float w, float h);

    // Bounding box of the drawn normal parts (of the kinds in `filter`, a
    // sorted list; empty = all), in screen pixels.
    void GetBounds(BoundsF& out, const CCapturedTransforms* captured, const std::vector<int>& filter = {});
    // Draws the parts of the kinds in `filter` (sorted; empty = all).
    void Draw(CRenderPreprocess& preprocess, const std::vector<int>& filter = {});

    // Brings slots and vertices up to date (decoding, transform, placement).
    void Refresh(const CCapturedTransforms* captured);

    // Hooks.
    std::function<Blend(const Ptr&, Blend, ChangeBlend_Timing)> onBlendChange;
    std::function<void(const Ptr&, double)> onUpdate;
    std::function<void(const Ptr&, double)> onEnd;

    // ---- read access for owners, tools and tests
    const std::shared_ptr<SsProject>& project() const { return project_; }
    const SsAnimePack* current_pack() const { return pack_; }
    const SsAnimation* current_animation() const { return animation_; }
    double elapsed() const { return elapsed_; }
    int frame() const { return frame_; }
    int last_frame() const { return last_frame_; }
    bool playing() const { return playing_; }
    bool looping() const { return loop_; }
    const std::vector<PartSlot>& slots() const { return slots_; }
    const std::vector<int>& draw_list() const { return draw_list_; }
    uint32_t color() const { return color_; }
    float alpha() const { return alpha_; }
    struct Placement {
        win::D3DXMATRIX matrix;
        win::D3DXPLANE depthPlane;
        win::D3DXVECTOR3 position{0, 0, 0};
        win::D3DXVECTOR3 worldAnchor{0, 0, 0};
        float sx = 1, sy = 1;
        float worldW = 1, worldH = 1;
        float rotation = 0;
        float pivot = 0;
        bool flipX = false, flipY = false;
        bool mode3D = false;
        bool transformDirty = true;
    };
    const Placement& placement() const { return place_; }

private:
    friend struct DrawContext;
    CArticulated() = default;

    bool LoadProject(const std::string& canonical_path, int mip_levels);
    bool Advance(double step, Ptr& holder);
    void SetFrameFromTime();
    void JumpToEnd();
    double AnimationDuration() const;

    // Decoding.
    void RebuildSlots();
    void DecodeFrame();
    void UpdateSlotColors(PartSlot& slot);

    // Placement.
    void BuildTransform(const CCapturedTransforms* captured);
    void PlaceInWorld(const CCapturedTransforms& captured);
    // In 3-D mode places the player with `captured`, or with transforms
    // captured into `local` (identity world) when there are none; returns the
    // transforms to refresh with.
    const CCapturedTransforms* PlaceIfInWorld(const CCapturedTransforms* captured, CCapturedTransforms& local);
    // Vertex colours of every drawn part again (player colour or alpha changed).
    void RecolorDrawList();
    void ApplyPlacement();

    // Drawing.
    void DrawSlot(DrawContext& context, int pass);

    std::shared_ptr<SsProject> project_;
    Placement place_;
    SsAnimePack* pack_ = nullptr;
    SsAnimation* animation_ = nullptr;
    double duration_ = 0;
    double elapsed_ = 0;
    int last_frame_ = 0;
    int frame_ = 0;
    bool playing_ = false;
    bool loop_ = false;
    bool start_pending_ = false;
    std::vector<PartSlot> slots_;
    std::vector<int> draw_list_;
    uint32_t color_ = 0xFFFFFFFFu;
    float alpha_ = 1.0f;
    bool decode_pending_ = false;
    bool placement_pending_ = false;
    bool measuring_pivot_ = false;
};

// The smallest positive normal double: the least duration of an animation.
inline constexpr double kMinDuration = 2.2250738585072014e-308;

}  // namespace articulated
