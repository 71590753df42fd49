/*
 * A Direct3D 9 backend whose Create yields null and whose video-memory query fails.
 */
#include "platform/d3d9/d3d9.h"
namespace win::backend {
namespace { struct R : D3D9 { IDirect3D9* Create(UINT) override { return nullptr; } HRESULT AvailableVidMem(DWORD, DWORD*, DWORD*) override { return E_FAIL; } }; }
D3D9& real_d3d9() { static R r; return r; }
}
