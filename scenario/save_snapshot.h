// The save snapshot: the thumbnail picture and the caption text that a save
// takes from the scenario. Requests make a snapshot due; the settle check,
// run every frame, lets it be taken once the scene is quiet; the picture is
// the view rectangle of the back buffer stretched into a small texture.
// Auto saves leave their slot pending until the next snapshot writes its
// thumbnail file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace scenario {

// System flag 11: the snapshot is taken only when a script asks for it.
inline constexpr int kSnapshotOnRequestFlag = 11;

// Sizes of the snapshot texture: normal and small.
inline constexpr int kSnapshotWidth = 256, kSnapshotHeight = 144;
inline constexpr int kSmallSnapshotWidth = 32, kSmallSnapshotHeight = 18;

struct SaveSnapshot {
    uint16_t newBlocks = 0;
    uint16_t blocksSeen = 0;
    bool newBlockStarted = false;
    bool busy = false;
    bool due = false;
    int held = 0;
    bool automatic = true;
    bool restartCaption = false;
    bool settled = false;
    // The picture of the scene as it stands is taken: a settled scene takes
    // it once, again only after a change (a short action, a new block, a
    // request, another size of thumbnail) or when a slot waits for it.
    bool pictureTaken = false;
    std::vector<int> pendingSlots;
    std::string caption;
    std::string currentCaption;
    win::IDirect3DTexture9* thumbnail = nullptr;  // a reference of its own
    win::IDirect3DTexture9* work = nullptr;
    bool small = false;
    // The first picture is copied texel for texel into `unscaled` and
    // stretched into `work` when the thumbnail is first read (a newer picture
    // replaces it); later ones are stretched at once. The driver's first
    // stretched copy builds its copy routine, which would cost the first
    // frame tens of milliseconds; a copy of the same size builds none.
    win::IDirect3DTexture9* unscaled = nullptr;
    bool firstPictureTaken = false;
    // The thumbnail's bitmap while the device is reset: its textures go
    // before a reset (it cannot be reset while they live), the bitmap stays
    // the thumbnail until the next picture is taken.
    std::vector<uint8_t> keptBitmap;
};
SaveSnapshot& save_snapshot();

// A snapshot request of the commands that show something new.
void RequestSnapshot();
// The settle check of each frame.
void CheckSceneSettled();
// Takes the snapshot: the caption, the picture, and the pending slots' thumbnails when settled.
void TakeSaveSnapshot();
// Takes it when due.
void TakeSaveSnapshotIfDue();
// The picture copy alone; false when nothing was copied.
bool CopySnapshotPicture();
// The thumbnail as a BMP file's bytes (empty without one).
std::vector<uint8_t> SnapshotBitmap();

// The save layer's notices: an auto save waits for the next snapshot, a
// normal save writes the thumbnail from the current snapshot at once.
void OnAutoSlotSaved(int slot);
bool OnSlotSaved(int slot);

// Drops both captions, the pictures and the pending slots.
void ResetSaveSnapshot();

}  // namespace scenario
