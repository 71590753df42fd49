// The shadow map of the field: a light-space perspective shadow map drawn in
// two extra passes of the main field pass. The depth pass draws the shadow
// casters from the light into a float render target; the receive pass draws
// the receivers over the scene and darkens what the light does not reach.
#pragma once
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class D3DEffect;
class D3DSurface;
class D3DTexture;

namespace field {

// The light-space matrices for one camera and light: the focused light
// volume (the view frustum clipped by the receiver box, extended toward the
// light) seen from the light with a perspective warp along the view.
struct ShadowLightSpace {
    D3DXMATRIX lightView;
    D3DXMATRIX lightProjection;
    std::vector<D3DXVECTOR3> body;  // the focused volume's points
};
// False when the matrices would be degenerate (an empty volume, the light
// along the view direction); the shadow passes are then skipped.
// `view_projection` is the camera's view x projection.
bool ComputeShadowLightSpace(ShadowLightSpace* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                             const D3DXVECTOR3& light_direction, const D3DXMATRIX& view_projection,
                             const D3DXVECTOR3& box_min, const D3DXVECTOR3& box_max);

// The next render-target format to ask for after `format` was refused;
// D3DFMT_UNKNOWN when there is none left.
D3DFORMAT NextShadowFormat(D3DFORMAT format);

class ShadowMap {
public:
    ShadowMap();
    ~ShadowMap();  // releases texture, surface and effect
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // The effect "ShadowMap" (path key 18 when path is null).
    HRESULT LoadEffect(const char* path);
    HRESULT CreateTargets(UINT width, UINT height, D3DFORMAT color_format, D3DFORMAT depth_format);
    void SetBox(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
    void SetLight(const D3DLIGHT9& l) { light = l; }

    // Saves the states, selects "RenderShadowScene", works out the matrices
    // and begins the effect. A failure (no effect, degenerate matrices)
    // leaves nothing begun and nothing changed.
    HRESULT Begin();
    HRESULT BeginDepthPass();
    HRESULT EndDepthPass();
    HRESULT BeginReceivePass();
    HRESULT EndReceivePass();
    HRESULT End();

    HRESULT SetCaster(D3DTexture* texture);
    HRESULT SetReceiver(D3DTexture* texture, float fade);

    D3DTexture* texture = nullptr;  // "SHADOWMAP"
    D3DSurface* depth = nullptr;    // "SHADOWDEPTH"
    D3DEffect* effect = nullptr;
    float darkness = 0.7f;
    float bias = 0.01f;
    D3DLIGHT9 light{};
    D3DXVECTOR3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    D3DXMATRIX lightProjection, lightView, cameraView, cameraProjection, viewProjection;

private:
    void SaveStates();
    void RestoreStates();
    HRESULT SetTexTransform();

    static constexpr int kSavedStates = 11;
    DWORD saved_[kSavedStates] = {};
    bool statesSaved_ = false;
    bool begun_ = false;
    IDirect3DSurface9* savedTarget_ = nullptr;
    IDirect3DSurface9* savedDepth_ = nullptr;
    D3DVIEWPORT9 savedViewport_{};
};

}  // namespace field
