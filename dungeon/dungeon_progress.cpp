/*
 * Keeps the dungeon state that outlives a floor in one static object and turns it into a save
 * record and back. Writing first refreshes the saved cell and facing from the player unit, then
 * appends fields in a fixed order. Reading and checking share one parser that fills a separate
 * object, so both accept exactly the same records and the live state is swapped in after a
 * complete parse.
 */
#include "dungeon/dungeon_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dungeon/dungeon_unit.h"
#include "field/model.h"

namespace dungeon {
namespace {

// Low byte first on any machine: 0x01020304 is appended as 04 03 02 01.
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Reads little-endian values without ever passing `end`.
struct ProgressReader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t Word() {
        // A failed read is sticky: once ok is false, later reads give 0 and leave p where it is,
        // so a parser can read on and test ok once at the end.
        if (!ok || end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    double Double() {
        if (!ok || end - p < 8) {
            ok = false;
            return 0;
        }
        double v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    }
    // A count whose entries of `size` bytes all fit before the end.
    uint32_t Count(size_t size) {
        const uint32_t n = Word();
        // Dividing the bytes left avoids the overflow that n * size could have. With 20 bytes left
        // and 12 per entry, 20 / 12 = 1, so a count of 2 is refused before anything is allocated
        // for it.
        if (!ok || n > kMaxProgressEntries || size_t(end - p) / size < n) ok = false;
        return ok ? n : 0;
    }
};

}  // namespace

DungeonProgress& Progress() {
    static DungeonProgress p;
    return p;
}

// The encounter switch and the user parameters are left alone in both cases.
void ResetDungeonGlobals(bool clear_boxes) {
    DungeonProgress& p = Progress();
    if (clear_boxes) p.boxFlags.clear();
    p.doorFlags.clear();
    p.movers.clear();
    p.dropArrival = p.liftArrival = false;
    p.savedX = p.savedY = 0;
    p.savedFacing = -1;
}

void RecordMover(int32_t number, int32_t x, int32_t y) {
    for (MoverEntry& m : Progress().movers)
        if (m.number == number) {
            m.x = x, m.y = y;
            return;
        }
    Progress().movers.push_back({number, x, y});
}

void AddFlag(std::vector<int32_t>& flags, int32_t id) {
    // The absolute value of INT32_MIN does not fit in 32 bits, so it is folded onto INT32_MAX.
    // HasFlag must fold the same way: adding -205 makes both 205 and -205 present.
    const int32_t a = id == INT32_MIN ? INT32_MAX : std::abs(id);
    if (!HasFlag(flags, a)) flags.push_back(a);
}
bool HasFlag(const std::vector<int32_t>& flags, int32_t id) {
    const int32_t a = id == INT32_MIN ? INT32_MAX : std::abs(id);
    return std::find(flags.begin(), flags.end(), a) != flags.end();
}

bool WriteDungeonProgress(std::vector<uint8_t>& out) {
    DungeonProgress& p = Progress();
    // Without a player unit the cell and facing from the last save, read or reset are written
    // again.
    if (CDunUnit* player = AsDunUnit(field::PlayerUnit())) {
        p.savedX = player->x, p.savedY = player->y;
        p.savedFacing = player->GetDirectionId();
    }
    // The order from here on must match ParseDungeonProgress; a changed layout needs a new version
    // number and a branch there.
    PutWord(out, kProgressVersion);
    PutWord(out, uint32_t(p.savedX));
    PutWord(out, uint32_t(p.savedY));
    PutWord(out, uint32_t(p.savedFacing));
    PutWord(out, uint32_t(p.boxFlags.size()));
    for (int32_t v : p.boxFlags) PutWord(out, uint32_t(v));
    PutWord(out, uint32_t(p.doorFlags.size()));
    for (int32_t v : p.doorFlags) PutWord(out, uint32_t(v));
    const double scale = field::GetModelTimeScale();
    uint8_t bytes[8];
    std::memcpy(bytes, &scale, 8);
    out.insert(out.end(), bytes, bytes + 8);
    PutWord(out, uint32_t(p.movers.size()));
    for (const MoverEntry& m : p.movers) {
        PutWord(out, uint32_t(m.number));
        PutWord(out, uint32_t(m.x));
        PutWord(out, uint32_t(m.y));
    }
    return true;
}

namespace {

// Reads a record of version 1 to 3 at `position` (never past `end`) into
// `next` (which starts as the current progress) and *scale (not a number
// before version 3); the position after it, or null when it is cut short, has an unknown
// version or a count out of range. Nothing else changes.
const uint8_t* ParseDungeonProgress(const uint8_t* position, const uint8_t* end, DungeonProgress* next,
                                    double* scale) {
    if (!position || !end || end < position) return nullptr;
    ProgressReader r{position, end};
    const uint32_t version = r.Word();
    if (!r.ok || version < 1 || version > kProgressVersion) return nullptr;
    next->savedX = int32_t(r.Word());
    next->savedY = int32_t(r.Word());
    next->savedFacing = int32_t(r.Word());
    // Box flags come before door flags, each as a count followed by that many words.
    for (std::vector<int32_t>* list : {&next->boxFlags, &next->doorFlags}) {
        const uint32_t n = r.Count(4);
        list->assign(n, 0);
        for (uint32_t i = 0; i < n; ++i) (*list)[i] = int32_t(r.Word());
    }
    *scale = std::numeric_limits<double>::quiet_NaN();
    // Version 1 ends after the door flags, version 2 adds the movers, and version 3 puts the time
    // scale in front of them. With empty lists the records take 24, 28 and 36 bytes.
    if (version > 2) *scale = r.Double();
    next->movers.clear();
    if (version >= 2) {
        const uint32_t n = r.Count(12);
        for (uint32_t i = 0; i < n; ++i) {
            MoverEntry m;
            m.number = int32_t(r.Word());
            m.x = int32_t(r.Word());
            m.y = int32_t(r.Word());
            next->movers.push_back(m);
        }
    }
    // One test covers every read above, since a refused count yields 0 entries and the failure
    // sticks.
    if (!r.ok) return nullptr;
    return r.p;
}

}  // namespace

const uint8_t* CheckDungeonProgress(const uint8_t* position, const uint8_t* end) {
    DungeonProgress next;
    double scale = 0;
    return ParseDungeonProgress(position, end, &next, &scale);
}

const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end) {
    if (!position || !end || end < position) return nullptr;
    // The units go before the record is parsed, so they are gone even when it is refused. A caller
    // that must keep them in that case has to call CheckDungeonProgress first.
    DeleteAllUnits();
    // Starting from a copy keeps what the record does not hold: the arrival flags, the encounter
    // switch and the user parameters.
    DungeonProgress next = Progress();
    double scale = 0;
    const uint8_t* after = ParseDungeonProgress(position, end, &next, &scale);
    if (!after) return nullptr;
    Progress() = std::move(next);
    // Records before version 3 yield NaN here, which leaves the current time scale in force.
    if (std::isfinite(scale)) field::SetModelTimeScale(scale);
    return after;
}

}  // namespace dungeon
