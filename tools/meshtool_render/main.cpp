// meshtool_render: the drawing half of meshtool, which runs it for
// "meshtool render" after it has read and checked the model:
//   meshtool_render model|field FILE.x OUT.png WIDTH HEIGHT
// draws the model with the game's own device layer (offscreen OpenGL) and
// writes the picture as PNG. Exit status 0 written, 1 not drawn or not
// written, 2 wrong arguments.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "field/field_map.h"
#include "field/field_render.h"
#include "field/model.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/text.h"
#include "tools/common/files.h"
#include "tools/meshtool/model_path.h"

namespace {

using namespace win;
using meshtoolpath::EnginePath;
using meshtoolpath::Native;

void Bounds(D3DXFRAME* frame, D3DXVECTOR3* lo, D3DXVECTOR3* hi) {
    for (; frame; frame = frame->pFrameSibling) {
        for (auto* mc = static_cast<D3DMesh*>(frame->pMeshContainer); mc;
             mc = static_cast<D3DMesh*>(mc->pNextMeshContainer)) {
            ID3DXMesh* mesh = mc->source_mesh ? mc->source_mesh : mc->MeshData.pMesh;
            uint8_t* v = nullptr;
            if (!mesh || FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)))) continue;
            const D3DXMATRIX& m = static_cast<D3DFrame*>(frame)->combined;
            D3DXMATRIX identity;  // skinned vertices already carry their bones' matrices
            D3DXMatrixIdentity(&identity);
            for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
                D3DXVECTOR3 p, q;
                std::memcpy(&p.x, v + size_t(i) * mesh->GetNumBytesPerVertex(), 12);
                D3DXVec3TransformCoord(&q, &p, mc->pSkinInfo ? &identity : &m);
                lo->x = std::min(lo->x, q.x), lo->y = std::min(lo->y, q.y), lo->z = std::min(lo->z, q.z);
                hi->x = std::max(hi->x, q.x), hi->y = std::max(hi->y, q.y), hi->z = std::max(hi->z, q.z);
            }
            mesh->UnlockVertexBuffer();
        }
        Bounds(frame->pFrameFirstChild, lo, hi);
    }
}

// Writes the drawn picture as PNG; false with the system's reason on stderr.
bool SavePicture(IDirect3DDevice9* dev, UINT width, UINT height, const std::string& out) {
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ID3DXBuffer* png = nullptr;
    bool drawn = SUCCEEDED(dev->GetRenderTarget(0, &target)) &&
                 SUCCEEDED(dev->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                           nullptr)) &&
                 SUCCEEDED(dev->GetRenderTargetData(target, copy)) &&
                 SUCCEEDED(D3DXSaveSurfaceToFileInMemory(&png, D3DXIFF_PNG, copy, nullptr, nullptr));
    bool ok = false;
    std::string why;
    if (!drawn)
        std::fprintf(stderr, "meshtool: cannot read back the drawn picture (out of memory?)\n");
    else if (!toolsfiles::write_file(Native(out), png->GetBufferPointer(), png->GetBufferSize(), why))
        std::fprintf(stderr, "meshtool: %s: %s\n", out.c_str(), why.c_str());
    else
        ok = true;
    if (png) png->Release();
    if (copy) copy->Release();
    if (target) target->Release();
    return ok;
}

// The offscreen device a picture is drawn on, through the game's own
// presentation record sized for the picture (with a depth-stencil buffer when
// asked). False when no application can be made; *app is null, with the
// reason on standard error, when the device cannot be made (the application
// is then still to be deleted).
bool MakePictureDevice(UINT width, UINT height, bool depth, D3DApplication** app) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // never a window, display or not
    *app = nullptr;
    if (!D3DApplication::Create()) {
        std::fprintf(stderr, "meshtool: no graphics device\n");
        return false;
    }
    reset_presentation_parameters();
    D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (depth) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    if (FAILED(D3DApplication::Get()->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x46)))
        std::fprintf(stderr, "meshtool: cannot make a %ux%u drawing surface\n", width, height);
    else
        *app = D3DApplication::Get();
    return true;
}

int RunRender(const std::string& file, const std::string& out, UINT width, UINT height) {
    std::string engine_in = EnginePath(file);
    int rc = 1;
    D3DApplication* app = nullptr;
    if (!MakePictureDevice(width, height, false, &app)) return 1;
    D3DObject* model = nullptr;
    HRESULT hr = S_OK;
    if (!app) {
        // The reason is on standard error already.
    } else if (FAILED(hr = D3DObject::Load(engine_in.c_str(), &model, D3DXMESH_MANAGED))) {
        const char* why = D3DXLastLoadError();
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(),
                     *why ? text::Cp932ToUtf8(why).c_str() : "the model loader refused it");
    } else {
        IDirect3DDevice9* dev = app->device;
        model->Update(0);
        D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        Bounds(model->root, &lo, &hi);
        if (lo.x > hi.x) lo = hi = D3DXVECTOR3(0, 0, 0);
        D3DXVECTOR3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        float radius = std::max(D3DXVec3Length(&half), 1e-3f);
        const float fov = D3DX_PI / 4;
        float aspect = float(width) / float(height);
        float distance = radius / std::sin(fov / 2 * std::min(aspect, 1.0f)) * 1.05f;
        // A three-quarter view from above: the eye in front, to the right and
        // above the centre of the bounds, so a box shows its front, side and top.
        D3DXVECTOR3 toward(1.0f, 1.0f, -1.4f);
        D3DXVec3Normalize(&toward, &toward);
        D3DXVECTOR3 eye = centre + toward * distance, up(0, 1, 0);
        D3DXMATRIX view, proj;
        D3DXMatrixLookAtLH(&view, &eye, &centre, &up);
        D3DXMatrixPerspectiveFovLH(&proj, fov, aspect, distance * 0.01f, distance + radius * 2);
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        D3DLIGHT9 light;
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        D3DXVECTOR3 dir(-0.4f, -0.6f, 0.7f);  // from above, right and front: the three faces lit unevenly
        D3DXVec3Normalize(&dir, &dir);
        light.Direction = dir;
        dev->SetLight(0, &light);
        dev->LightEnable(0, TRUE);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF303840u, 1.0f, 0);
        hr = model->Render(-1);
        dev->EndScene();
        if (FAILED(hr)) std::fprintf(stderr, "meshtool: %s: the model could not be drawn\n", file.c_str());
        else if (SavePicture(dev, width, height, out)) rc = 0;
    }
    if (model) model->Release();
    D3DApplication::Delete();
    return rc;
}

// One frame of the model drawn as the game draws a field: the materials
// dressed from the extension text beside it, the field shader's techniques,
// the layers, fog and the shadow map, seen from above at an angle.
int RunFieldRender(const std::string& file, const std::string& out, UINT width, UINT height) {
    std::string engine_in = EnginePath(file);
    D3DApplication* app = nullptr;
    if (!MakePictureDevice(width, height, true, &app)) return 1;
    int rc = 1;
    field::CFieldMap* map = nullptr;
    if (!app) {
        // The reason is on standard error already.
    } else if (map = new field::CFieldMap(); !map->Create(engine_in.c_str(), "*", nullptr, false)) {
        const char* why = D3DXLastLoadError();
        std::fprintf(stderr, "meshtool: %s: %s\n", file.c_str(), *why ? text::Cp932ToUtf8(why).c_str() : "not loaded");
    } else {
        IDirect3DDevice9* dev = app->device;
        field::UpdateModelAnimation(0, map);
        D3DXVECTOR3 lo, hi;
        if (FAILED(map->fieldModel->GetBoundingBox(&lo, &hi)) || lo.x > hi.x) lo = hi = D3DXVECTOR3(0, 0, 0);
        D3DXVECTOR3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        float radius = std::max(D3DXVec3Length(&half), 1e-3f);
        SFieldMapInfo info;
        info.fov = D3DX_PI / 4;
        info.aspect = float(width) / float(height);
        float distance = radius / std::sin(info.fov / 2 * std::min(info.aspect, 1.0f)) * 1.05f;
        info.camera.x = centre.x, info.camera.y = centre.y, info.camera.z = centre.z;
        info.camera.yaw = 0.6f;
        info.camera.pitch = 0.5f;
        info.camera.distance = distance;
        info.nearZ = distance * 0.01f;
        info.farZ = distance + radius * 3;
        info.lightEnable[0] = 1;
        info.lights[0].Type = D3DLIGHT_DIRECTIONAL;
        info.lights[0].Diffuse = {1, 1, 1, 1};
        info.lights[0].Direction = {-0.6f, -0.8f, 0.3f};
        info.ambient = 0xFF404040u;
        info.fogEnable = 1;
        info.fogColor = 0xFF303840u;
        info.fogStart = distance;
        info.fogEnd = distance + radius * 3;
        info.bgColor = 0xFF303840u;
        info.shadowMapDarkness = 0.5f;
        info.shadowMapBias = 0.01f;
        info.Apply();
        dev->BeginScene();
        field::RenderField(nullptr, &info, nullptr, map);
        dev->EndScene();
        if (SavePicture(dev, width, height, out)) rc = 0;
    }
    if (map) map->Release();
    D3DApplication::Delete();
    return rc;
}

// A side of the picture: 1 to 8192.
bool Side(const char* text, UINT* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end || text[0] == '-' || v < 1 || v > 8192) return false;
    *out = UINT(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    set_logging_enabled(0);  // the tool reports on the terminal; it writes no game log
    UINT w = 0, h = 0;
    bool field_map = argc == 6 && std::strcmp(argv[1], "field") == 0;
    if (argc != 6 || (!field_map && std::strcmp(argv[1], "model") != 0) || !Side(argv[4], &w) || !Side(argv[5], &h)) {
        std::fputs("Usage: meshtool_render model|field FILE.x OUT.png WIDTH HEIGHT (run by meshtool render)\n", stderr);
        return 2;
    }
    return field_map ? RunFieldRender(argv[2], argv[3], w, h) : RunRender(argv[2], argv[3], w, h);
}
