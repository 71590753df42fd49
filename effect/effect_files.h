// What the effect code uses of the foundation services, gathered in one
// place: the path keys of its resources, the texture reduction settings,
// and the loaders of effect textures and models by bare name.
//
// Path keys: textures 24 ("bmp\effect\%s", ".png"); meshes 29 ("mesh\obj\%s"),
// 30 ("mesh\enemy\%s") and 31 ("mesh\effect\%s"), all ".x"; sounds 14
// ("sound\%s", ".ogg", falling back to 15, ".wav"); cut-in pictures 22.
// Two effect classes also load meshes through key 25 ("mesh\%s", ".x"),
// which the effect services list leaves out; the path-key table has it.
#pragma once
#include <cstddef>

#include "media/mesh/d3d_object.h"
#include "media/d3d/d3d_texture.h"
#include "platform/win32/windows.h"

inline constexpr int kPathKeySound = 14;
inline constexpr int kPathKeySoundWav = 15;
inline constexpr int kPathKeyCutIn = 22;
inline constexpr int kPathKeyEffectTexture = 24;
inline constexpr int kPathKeyMesh = 25;
inline constexpr int kPathKeyMeshObject = 29;
inline constexpr int kPathKeyMeshEnemy = 30;
inline constexpr int kPathKeyMeshEffect = 31;

// Effect texture names are bare: 1 to 64 characters of [A-Za-z0-9_].
inline constexpr size_t kEffectNameMax = 64;
bool IsEffectTextureName(const char* name);

// The size divisors of effect textures and models (2 to the power of
// "FieldReduce") and of the image textures of projectiles ("CharReduce").
// The exponents are clamped to 0..8.
UINT EffectFieldDivisor();
UINT EffectCharDivisor();

// Loads the effect texture `name` ("bmp\effect\<name>.png") into `*slot`.
// Unless a format is given or bit 0 of load_flags (load anew) is set, a
// loaded texture of that name is shared. A name that is not a bare effect
// name is refused with a log line. False (slot null) on failure.
bool LoadEffectTexture(D3DTexture** slot, const char* name, DWORD load_flags, DWORD usage, D3DFORMAT format,
                       D3DPOOL pool, DWORD filter);
// The same for image textures: format 0 takes GetImageTextureFormat of the
// file, and the divisor is the "CharReduce" one.
bool LoadEffectImageTexture(D3DTexture** slot, const char* name, DWORD load_flags, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool, DWORD filter);
// Loads the model `name` from "mesh\obj", else "mesh\enemy". With a cache
// name, a loaded model of that name is shared, and a new one is renamed to it.
bool LoadEffectModel(D3DObject** slot, const char* name, const char* cache_name, DWORD load_flags);
// Releases the model when there is one and empties the slot.
void ReleaseModel(D3DObject** slot);
// The texture format for an image file, chosen by the back-buffer format.
D3DFORMAT GetImageTextureFormat(const char* path);
// The format an image of `image_format` gets on a back buffer of `back_buffer`.
D3DFORMAT ImageTextureFormatFor(D3DFORMAT back_buffer, D3DFORMAT image_format);
