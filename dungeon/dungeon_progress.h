// The part of the dungeon's state that outlives one dungeon instance: opened
// boxes and doors, where pushed blocks were left, the player's cell and
// facing when the dungeon was left, how it was left (pit or lift), the global
// encounter switch and the script's free numbers; and its record in save data.
#pragma once
#include <cstdint>
#include <vector>

namespace dungeon {

struct MoverEntry {
    int32_t number = 0;
    int32_t x = 0, y = 0;
};

inline constexpr int kUserParams = 8;
inline constexpr uint32_t kProgressVersion = 3;
// A count in a save record above this is refused (no floor has more units).
inline constexpr uint32_t kMaxProgressEntries = 1u << 16;

struct DungeonProgress {
    std::vector<int32_t> boxFlags;
    std::vector<int32_t> doorFlags;
    std::vector<MoverEntry> movers;
    int32_t savedX = 0, savedY = 0;
    int32_t savedFacing = -1;
    bool dropArrival = false;
    bool liftArrival = false;
    bool encountersDisabled = false;
    int32_t userParams[kUserParams] = {};
};

DungeonProgress& Progress();

// Empties the box flags when `clear_boxes`; always empties the door flags and
// the movers, clears both arrival flags and forgets the saved cell and facing.
void ResetDungeonGlobals(bool clear_boxes);
// Replaces the mover entry of that unit number or appends one.
void RecordMover(int32_t number, int32_t x, int32_t y);
// Adds |id| unless present / whether |id| is present.
void AddFlag(std::vector<int32_t>& flags, int32_t id);
bool HasFlag(const std::vector<int32_t>& flags, int32_t id);

// Copies the player's cell and facing (when there is a player), then appends
// the record (version 3, little-endian).
bool WriteDungeonProgress(std::vector<uint8_t>& out);
// Deletes every unit, then reads a record of version 1 to 3 at `position`
// (never past `end`); the position after it, or null when the record is cut
// short, has an unknown version or a count out of range (the state is then
// left as it was).
const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end);
// The same reading without changing anything (no unit is deleted): the
// position after the record, or null when ReadDungeonProgress would refuse it.
const uint8_t* CheckDungeonProgress(const uint8_t* position, const uint8_t* end);

}  // namespace dungeon
