// DXDecodeImage; see dx_decode.h.
#include "platform/d3dx/dx_decode.h"

#include "platform/d3dx/image_codec.h"

namespace win {

// Decodes into a local image and builds the block from it only on success, so a failed decode
// leaves `block` alone.
bool DXDecodeImage(const void* bytes, size_t size, std::vector<uint8_t>* block) {
    if (!block) return false;
    dximage::DecodedImage image;
    if (!dximage::DecodeImage(bytes, size, &image)) return false;
    *block = dximage::MakeDecodedBlock(image);
    return true;
}

}  // namespace win
