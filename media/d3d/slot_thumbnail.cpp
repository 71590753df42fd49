/*
 * Moves a save slot's picture between a texture and the slot's bitmap file. Saving encodes the
 * snapshot in memory first and passes the bytes to write_thumbnail_file along with the flag and
 * text, so a failed encoding leads to deletion rather than a half-made picture. Reading takes the
 * bytes, flag and text in one go, then tries texture formats in an order set by the back buffer.
 */
#include "media/d3d/slot_thumbnail.h"

#include <vector>

#include "foundation/files/save_slots.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/win32/files.h"

namespace {

// The back-buffer format the device runs with: the instance's record when
// there is one, else the shell's presentation parameters.
D3DFORMAT BackBufferFormat() {
    if (D3DApplication* app = D3DApplication::Get()) return app->params.BackBufferFormat;
    return presentation_parameters().BackBufferFormat;
}

bool Is16Bit(D3DFORMAT f) { return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5; }

}  // namespace

int save_slot_thumbnail(int slot, D3DTexture* snapshot, bool snapshot_flag, const char* description) {
    const std::string path = slot_thumbnail_path(slot);
    if (path.empty()) return 2;
    // Clears a read-only mark, which would make the write or the delete below fail. The result is
    // ignored, since a slot without a file yet is normal.
    win::SetFileAttributesA(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
    ID3DXBuffer* picture = nullptr;
    if (snapshot && snapshot->texture &&
        SUCCEEDED(D3DXSaveTextureToFileInMemory(&picture, D3DXIFF_BMP, snapshot->texture, nullptr)) && picture) {
        const bool written =
            write_thumbnail_file(path.c_str(), static_cast<const uint8_t*>(picture->GetBufferPointer()),
                                 picture->GetBufferSize(), slot, snapshot_flag, description ? description : "");
        picture->Release();
        return written ? 0 : 2;
    }
    if (picture) picture->Release();
    win::DeleteFileA(path.c_str());
    return 2;
}

int read_slot_thumbnail(int slot, D3DTexture** texture, bool* snapshot_flag, std::string* description) {
    if (texture) *texture = nullptr;
    std::vector<uint8_t> picture;
    bool flag = false;
    std::string text;
    if (!read_thumbnail_file(slot, &picture, &flag, &text)) {
        if (description) description->clear();
        return 1;
    }
    if (snapshot_flag) *snapshot_flag = flag;
    if (description) *description = text;
    if (!texture) return 1;
    D3DTexture* made = nullptr;
    const UINT size = UINT(picture.size());
    // A try counts as made when the call succeeds and yields an object; otherwise the chain below
    // moves to the next format.
    auto make = [&](D3DFORMAT format) {
        return SUCCEEDED(D3D_CreateTextureFromMemory(picture.data(), size, &made, 0, format, D3DPOOL_MANAGED,
                                                     D3DX_DEFAULT, 0, 3)) &&
               made;
    };
    // A 16-bit back buffer takes a 16-bit picture first; the others the 24-bit
    // one, then whatever the file holds.
    if (!(Is16Bit(BackBufferFormat()) && make(D3DFMT_X1R5G5B5)) && !make(D3DFMT_R8G8B8) && !make(D3DFMT_UNKNOWN))
        return 1;
    // A 16:9 picture.
    const UINT limit = UINT(uint64_t(made->image_width) * 576 / 1024);
    // A width of 256 gives 256 * 576 / 1024 = 144, so a 256 by 256 picture is recorded as 144
    // high. A lower picture keeps its height.
    if (made->image_height > limit) made->image_height = limit;
    *texture = made;
    return 0;
}
