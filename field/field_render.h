// The frame render of the 3-D field: the shared render resources made to
// match the scene settings, the mirrored scene into the reflection target,
// the scene into the under-water target, the background (flat image,
// panorama pipe, sphere or a ground-plane landscape), the scene itself and
// the glare composition.
#pragma once
#include <cstdint>

#include "field/field_map.h"
#include "field/field_records.h"
#include "platform/win32/windows.h"

class D3DTexture;
struct D3DRectF;

namespace field {

class CFieldMap;

// The smallest power of two at least 256 and at least the smaller side of
// the back buffer.
uint32_t FieldBaseSize(uint32_t width, uint32_t height);
// The side of the reflection (under-water) target for a reflect level, base
// size and texture divisor; 0 when there is none.
uint32_t ReflectTargetSize(int level, uint32_t base, uint32_t divisor, bool under);

void PrepareFieldResources(SFieldMapInfo* info, CFieldMap* map);
// Draws one field frame into `target` (null: the back buffer) within
// `viewport` (null: the whole final target). `info` given: the resources are
// prepared first. `map` null: the first field map. Returns 0.
int RenderField(D3DTexture* target, SFieldMapInfo* info, const RECT* viewport, CFieldMap* map);

// The process-wide field render callback in the scene framework's shape:
// called with (stage, pass mask, user pointer) between the layer groups of
// every pass and once at the end of the frame (stage 15); 0 stops the pass.
// Installs it as the field's draw hook with `user` as its context word;
// null removes it. The first field map made clears it again.
using FieldRenderCallback = int (*)(int stage, uint32_t pass_mask, void* user);
void SetFieldRenderCallback(FieldRenderCallback callback, void* user);

// Installs a render callback for its own lifetime and puts back the one in
// force before (a render of one container must not leave its callback
// behind for the next field drawn).
class ScopedFieldRenderCallback {
public:
    ScopedFieldRenderCallback(FieldRenderCallback callback, void* user);
    ~ScopedFieldRenderCallback();
    ScopedFieldRenderCallback(const ScopedFieldRenderCallback&) = delete;
    ScopedFieldRenderCallback& operator=(const ScopedFieldRenderCallback&) = delete;

private:
    FieldRenderCallback saved_callback_;
    FieldDrawHook saved_hook_;
    void* saved_context_;
};

// A scene's field frame within `rect` of the back buffer: with a field map,
// the frame render with `callback` installed, between the effect frame's
// begin and end; without one, the back buffer cleared to opaque black (colour
// and depth). Then the flat drawing states that follow a field frame
// (ResetFieldFlatStates).
void DrawSceneFieldFrame(SFieldMapInfo* info, const RECT& rect, FieldRenderCallback callback, void* user);
// Alpha test off, alpha blend on with source alpha over inverse source
// alpha, fog, lighting, specular, z test and z write off.
void ResetFieldFlatStates(IDirect3DDevice9* dev);

// The background drawers (rectangle in target pixels).
void DrawBackgroundPipe(const D3DRectF& rect, D3DTexture* texture, D3DCOLOR color, const SFieldMapInfo& info);
void DrawBackgroundSphere(const D3DRectF& rect, D3DTexture* texture, D3DCOLOR color, const SFieldMapInfo& info);
void DrawBackgroundLandscape(const D3DRectF& rect, D3DTexture* texture, D3DCOLOR color, const SFieldMapInfo& info);

// The glare copies of the "GLARE" texture over the rectangle (back buffer
// width x height): emit(rect {left, top, right, bottom}, grey level) per
// copy in drawing order.
void GlareCopies(const SFieldMapInfo& info, float left, float top, float right, float bottom, float width,
                 float height, void (*emit)(const float rect[4], float level, void* user), void* user);

}  // namespace field
