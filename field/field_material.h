// Field material preparation: on the first load of a field mesh every
// material record is dressed from its extension-text entry (layer, order,
// flags, draw and update callbacks, extra textures), the vertex format is
// widened for the field shader and the water plane data is collected.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "field/field_map.h"
#include "field/field_shader.h"
#include "field/model.h"

namespace field {

// The load callback of CFieldMap::Load (argument: a FieldLoadContext); always 0.
int PrepareFieldMaterial(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record, void* context);

// Folder of `reference` (drive and folders of a file path) followed by the
// file-name part of `name`. False (buffer empty) when it does not fit.
bool MakeSiblingPath(char* buffer, size_t size, const char* reference, const char* name);
// Whether the device's depth-stencil format has stencil bits (D15S1, D24S8, D24X4S4).
bool HasStencilBuffer();
// Writes `direction` into the NORMAL element of every listed vertex.
void SetVertexNormals(D3DMesh* container, const std::vector<uint32_t>& vertices, const D3DXVECTOR3& direction);

// A texture named in the extension text, loaded beside the material's
// texture (or the container's folder); null when the name is refused or the
// load fails.
D3DTexture* LoadSiblingTexture(D3DMesh* container, DWORD index, const std::string& name);

// The stencil-only draw of clip surfaces (FieldMaterialDraw and
// FieldFadingDraw are in field_shader.h).
int FieldClipDraw(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record, void* argument);

}  // namespace field
