/*
 * Stores the camera, projection, world and viewport values in the D3DApplication object as it
 * hands them to the device, and derives from them the matrices that turn points into screen
 * positions. D3D_UpdateViewProjection has to run after the setters, because D3D_ProjectPoint reads
 * only the combined screen matrix computed there. D3D_ColorFill draws in screen coordinates and
 * bypasses these matrices; its depth comes from a separate value shared by all callers.
 */
#include "media/d3d/d3d_transforms.h"

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/log_failure.h"

namespace {
float g_draw_depth = 0.0f;
}  // namespace

HRESULT D3D_SetViewLookAt(const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device || !eye || !target || !up) return E_FAIL;
    app->eye = *eye;
    app->target = *target;
    app->up = *up;
    D3DXMatrixLookAtLH(&app->view, eye, target, up);
    return app->device->SetTransform(D3DTS_VIEW, &app->view);
}

HRESULT D3D_SetPerspective(float fov, float aspect, float znear, float zfar) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    app->fov = fov;
    app->aspect = aspect;
    app->znear = znear;
    app->zfar = zfar;
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fov, aspect, znear, zfar);
    // _34 is the factor that carries view z into clip w. D3DXMatrixPerspectiveFovLH makes it 1, so
    // the division is normally skipped; dividing the whole matrix by one factor would leave
    // projected points where they are.
    float w = m._34;
    if (w != 0.0f && w != 1.0f)
        for (auto& row : m.m)
            for (float& e : row) e /= w;
    app->projection = m;
    return app->device->SetTransform(D3DTS_PROJECTION, &app->projection);
}

HRESULT D3D_SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device || !matrix) return E_FAIL;
    // Only these three types have a kept copy; others, such as texture matrices, go to the device
    // alone.
    if (type == D3DTS_VIEW) app->view = *matrix;
    else if (type == D3DTS_PROJECTION) app->projection = *matrix;
    else if (type == D3DTS_WORLD) app->world = *matrix;
    return app->device->SetTransform(type, matrix);
}

HRESULT D3D_GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    return app->device->GetTransform(type, matrix);
}

HRESULT D3D_SetViewport(const D3DVIEWPORT9* viewport) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device || !viewport) return E_FAIL;
    app->viewport = *viewport;
    return app->device->SetViewport(viewport);
}

void D3D_UpdateViewProjection() {
    D3DApplication* app = D3DApplication::Get();
    if (!app) return;
    D3DXVECTOR3 dir = app->target - app->eye;
    D3DXVec3Normalize(&app->view_direction, &dir);
    const D3DXMATRIX& p = app->projection;
    // With a matrix from D3D_SetPerspective the expression below comes down to _11 * w, the pixels
    // one unit covers at view depth 1: _11 = 1.5 and a width of 800 give 600.
    float w = float(app->viewport.Width) / 2.0f, h = float(app->viewport.Height) / 2.0f;
    // The screen x offset of the point (1, 1, 1 / P34) projected by P.
    app->pixel_scale = (p._31 / p._34 + p._21 + p._11 + p._41) / (p._24 + p._14 + (1.0f / p._34) * p._34 + p._44) * w;
    // Maps clip x and y from -1..1 to pixels, with y turned over: for a 600 high viewport at Y 0,
    // y = 1 gives -300 + 300 = 0 and y = -1 gives 600.
    app->viewport_matrix = D3DXMATRIX(w, 0, 0, 0, 0, -h, 0, 0, 0, 0, app->viewport.MaxZ - app->viewport.MinZ, 0,
                                      float(app->viewport.X) + w, float(app->viewport.Y) + h, app->viewport.MinZ, 1);
    // D3DX uses row vectors, so the step applied first stands on the left: view, projection, then
    // viewport.
    D3DXMatrixMultiply(&app->view_projection, &app->view, &app->projection);
    D3DXMatrixMultiply(&app->screen_matrix, &app->view_projection, &app->viewport_matrix);
}

bool D3D_ProjectPoint(D3DXVECTOR4* out, const D3DXVECTOR3* point, const D3DXMATRIX* object, bool clip) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !out || !point) return false;
    D3DXMATRIX m = app->screen_matrix;
    if (object) D3DXMatrixMultiply(&m, object, &app->screen_matrix);
    D3DXVECTOR4 in(point->x, point->y, point->z, 1.0f), r;
    D3DXVec4Transform(&r, &in, &m);
    *out = r;
    // Depth is divided first because the clip test needs it. The test looks at depth alone, so a
    // point beside the viewport still returns true.
    out->z = r.z / r.w;
    if (clip && (out->z < app->viewport.MinZ || out->z > app->viewport.MaxZ)) return false;
    out->x = r.x / r.w;
    out->y = r.y / r.w;
    out->w = 1.0f / r.w;
    return true;
}

void D3D_SetDrawDepth(float z) { g_draw_depth = z; }
float D3D_GetDrawDepth() { return g_draw_depth; }

HRESULT D3D_ColorFill(const float* rect, D3DCOLOR color) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    IDirect3DDevice9* dev = app->device;
    float r[4];
    if (rect) {
        for (int i = 0; i < 4; ++i) r[i] = rect[i];
    } else {
        // GetBackBuffer adds a reference, which is given back as soon as the size is read.
        IDirect3DSurface9* bb = nullptr;
        HRESULT hr = dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        D3DSURFACE_DESC d;
        if (SUCCEEDED(hr)) {
            hr = bb->GetDesc(&d);
            bb->Release();
        }
        if (FAILED(hr)) {
            log_failure("D3D_ColorFill", hr);
            return hr;
        }
        r[0] = 0;
        r[1] = 0;
        r[2] = float(d.Width);
        r[3] = float(d.Height);
    }
    struct Vertex { float x, y, z, rhw; D3DCOLOR c; };
    // This size is the stride given to the device and must match the FVF: four floats and a 4-byte
    // colour.
    static_assert(sizeof(Vertex) == 20);
    const float z = g_draw_depth;
    Vertex v[4] = {{r[0], r[1], z, 1.0f, color}, {r[2], r[1], z, 1.0f, color},
                   {r[0], r[3], z, 1.0f, color}, {r[2], r[3], z, 1.0f, color}};
    HRESULT hr = dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    if (SUCCEEDED(hr)) {
        // A texture left on stage 0 could tint the fill. The texture and FVF are not put back
        // afterwards, so a caller sets its own again.
        HRESULT t = dev->SetTexture(0, nullptr);
        if (FAILED(t)) log_failure("D3D_SetTexture", t);
        hr = dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    }
    if (FAILED(hr)) log_failure("D3D_ColorFill", hr);
    return hr;
}

HRESULT D3D_ColorFill(const RECT* rect, D3DCOLOR color) {
    // The cast picks the float overload; a bare nullptr would fit both.
    if (!rect) return D3D_ColorFill(static_cast<const float*>(nullptr), color);
    float r[4] = {float(rect->left), float(rect->top), float(rect->right), float(rect->bottom)};
    return D3D_ColorFill(r, color);
}
