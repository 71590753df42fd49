// The thumbnail pictures of the save slots: written from a snapshot texture as
// a BMP picture with the slot's information block, read back into a texture.
#pragma once
#include <string>

#include "media/d3d/d3d_texture.h"

// Writes the slot's ".bmp" from the snapshot texture: 0 when written, else 2
// (without a snapshot, or when no picture can be made, the ".bmp" is deleted).
int save_slot_thumbnail(int slot, D3DTexture* snapshot, bool snapshot_flag, const char* description);

// Reads the slot's thumbnail: 0 with *texture (one reference for the caller),
// the flag and the description (markup stripped); 1 otherwise. When the file
// is sound but no texture can be made, the flag and description are still set.
int read_slot_thumbnail(int slot, D3DTexture** texture, bool* snapshot_flag, std::string* description);
