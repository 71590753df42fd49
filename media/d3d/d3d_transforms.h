// Transforms, viewport and screen projection: the device object keeps copies
// of what it last gave the device, so any part of the program can turn a 3-D
// point into a screen position without asking the device.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

HRESULT D3D_SetViewLookAt(const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up);
HRESULT D3D_SetPerspective(float fov, float aspect, float znear, float zfar);
HRESULT D3D_SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
HRESULT D3D_GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
HRESULT D3D_SetViewport(const D3DVIEWPORT9* viewport);
// Recomputes the view direction, pixel scale, viewport, view-projection and screen matrices.
void D3D_UpdateViewProjection();
// out: x, y in screen pixels, z as depth, w = 1 / clip w. False when clip is
// set and the depth lies outside the viewport's range (x and y stay undivided).
bool D3D_ProjectPoint(D3DXVECTOR4* out, const D3DXVECTOR3* point, const D3DXMATRIX* object, bool clip);
void D3D_SetDrawDepth(float z);
float D3D_GetDrawDepth();
// Fills a rectangle (left, top, right, bottom; null = the whole back buffer)
// with a colour drawn as a screen quad with the caller's render states.
HRESULT D3D_ColorFill(const float* rect, D3DCOLOR color);
HRESULT D3D_ColorFill(const RECT* rect, D3DCOLOR color);
