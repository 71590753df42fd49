// Decoding an image file into the block the image cache keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

// Decodes the image file in `bytes` (PNG, JPEG, BMP, TGA, GIF, DDS) into a
// decoded-image block (see dximage::MakeDecodedBlock), which every D3DX
// "from file in memory" call accepts like the file itself. False, with
// `block` untouched, when the bytes are not a readable image; nothing is logged.
bool DXDecodeImage(const void* bytes, size_t size, std::vector<uint8_t>* block);

}  // namespace win
