// The scene director: timed tracks of keys played on scene objects. A script
// opens a track for one object (Begin), appends keys with a start time, a
// length, a curve and target values, and closes it with an end key (End).
// Each update of the object then advances the track's clock by the object's
// time step and recomputes its transform from the track's base values and
// every key whose start has passed, so that the result at a given clock does
// not depend on the frame rate; one-shot keys fire in the step whose clock
// crosses their start.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"

namespace tovash {

class CObject;

enum SceneKeyKind : int32_t {
    kKeyEnd = 1,
    kKeyTimeRate = 2,
    kKeyActive = 3,
    kKeyVisible = 4,
    kKeyRemove = 5,
    kKeyParam = 6,
    kKeyPosition = 7,
    kKeyOffset = 8,
    kKeyScale = 9,
    kKeyCenter = 10,
    kKeyAngle = 11,
    kKeyColor = 12,
    kKeyMotion = 13,
    kKeyBackup = 14,
    kKeyRestore = 15,
};

// Bytes of a key's curve text and motion name, the terminating zero included.
inline constexpr size_t kKeyCurveTextBytes = 36;
inline constexpr size_t kKeyMotionBytes = 16;

struct SSceneKey {
    int32_t kind = 0;
    double start = 0;
    double length = 0;
    curve_t curve = nullptr;  // none: the curve text decides (EvaluateNamedCurve)
    char curveText[kKeyCurveTextBytes] = {};
    float values[4] = {0, 0, 0, 0};  // a component that is no number stays as it is
    bool flag = false;
    int32_t index = 0;
    int32_t value = 0;
    double rate = 0;
    char motion[kKeyMotionBytes] = {};
    int32_t loop = 0;

    // Sets the curve from a script's text: the named curve, or none (a
    // script function of that name, or linear for an empty text). Texts
    // and names longer than their fields are cut at a character boundary.
    void SetCurveText(const char* text);
    void SetMotion(const char* name);
};

class SceneDirector {
public:
    static SceneDirector& Get();

    // Opens a new track for the object (its old track goes) with base values
    // read from it, and records into it. False for no object, which stops
    // the recording.
    bool Begin(const std::shared_ptr<CObject>& object);
    // Appends to the recording track; nothing when none records.
    void AddKey(const SSceneKey& key);
    // Appends an end key and stops recording; false when none recorded.
    bool End(double time);
    // The id of the recording track's object; 0 when none records or it is gone.
    int32_t GetTag() const;
    bool IsRecording() const;
    // Advances the object's track; false when it has none.
    bool Step(CObject* object, double step);
    bool Remove(const CObject* object);
    bool HasTrack(const CObject* object) const;
    // Deletes every track and stops recording.
    void Clear();
    size_t TrackCount() const { return tracks_.size(); }
    // The keys of the object's track, or null when it has none.
    const std::vector<SSceneKey>* Keys(const CObject* object) const;

    struct Values {
        D3DXVECTOR3 position, offset, scale, center, angles;
        D3DXVECTOR4 color;
    };
    struct Track {
        std::weak_ptr<CObject> object;
        const CObject* address = nullptr;  // for lookups; valid while object lives
        uint64_t serial = 0;
        double clock = 0;
        Values base;
        std::vector<SSceneKey> keys;
    };

private:
    Track* Find(const CObject* object);
    const Track* Find(const CObject* object) const;
    Track* Recording();
    const Track* Recording() const;
    void Erase(const CObject* object);

    std::vector<std::unique_ptr<Track>> tracks_;
    // The recording track is found again by its serial on every call: a step
    // may delete it (a track without keys goes), and no pointer to it stays.
    uint64_t recording_ = 0;
    uint64_t nextSerial_ = 1;
    bool stepping_ = false;
};

}  // namespace tovash
