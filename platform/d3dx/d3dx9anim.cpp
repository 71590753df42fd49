/*
 * Plays keyframed animation behind the D3DX animation interfaces. Animation sets hold scale,
 * rotation and translation keys in ticks and answer for a position in seconds; a controller ties
 * each set's animations by name to outputs such as frame matrices. One AdvanceTime moves the
 * clock, applies the events that are due, moves the enabled tracks, fires callback keys, then
 * samples the sets and blends them into the outputs. A keyframed set can be packed into bytes,
 * which a compressed set unpacks in full when it is created. Data from a ".x" file takes the same
 * road, through the public create and register functions.
 */
#include "platform/d3dx/d3dx9anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/d3dx/anim_load.h"
#include "platform/d3dx/xfile.h"
#include "platform/win32/unknown.h"

namespace win {

const IID IID_ID3DXAnimationSet{0x698CFB3F, 0x9289, 0x4D95, {0x9A, 0x57, 0x33, 0xA9, 0x4B, 0x5A, 0x65, 0xF9}};
const IID IID_ID3DXKeyframedAnimationSet{0xFA4E8E3A, 0x9786, 0x407D, {0x8B, 0x4C, 0x59, 0x95, 0x89, 0x37, 0x64, 0xAF}};
const IID IID_ID3DXCompressedAnimationSet{0x6CC2480D, 0x3808, 0x4739, {0x9F, 0x88, 0xDE, 0x49, 0xFA, 0xCD, 0x8D, 0x4C}};

namespace {

// Positions closer than this count as equal, so that keys met exactly by
// summed fixed steps fire in the step that reaches them, once.
constexpr double kTimeSlack = 1e-9;

// The keys of one named animation, with times in ticks. Each list has to be in time order, because
// Sample searches it by halves and LastTime reads its end. The three lists are independent and may
// differ in length or be empty.
struct Animation {
    std::string name;
    std::vector<D3DXKEY_VECTOR3> scale;
    std::vector<D3DXKEY_QUATERNION> rotation;
    std::vector<D3DXKEY_VECTOR3> translation;
};

// Zero for an empty list, so a channel without keys does not lengthen the period. Otherwise the
// last key stands for the latest one, which holds for sorted lists.
template <class Key>
float LastTime(const std::vector<Key>& keys) {
    return keys.empty() ? 0.0f : keys.back().Time;
}

// Two overloads chosen by the key's value type, so that Sample can be one template for vectors and
// rotations.
void Interpolate(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s) { D3DXVec3Lerp(out, &a, &b, s); }
void Interpolate(D3DXQUATERNION* out, const D3DXQUATERNION& a, const D3DXQUATERNION& b, float s) {
    D3DXQuaternionSlerp(out, &a, &b, s);
}

// The value at `ticks`: held before the first key and after the last,
// interpolated between two keys (linear for vectors, slerp for rotations).
template <class Key, class Value>
Value Sample(const std::vector<Key>& keys, float ticks, const Value& none) {
    // A channel without keys gives the caller's neutral value: scale 1, no rotation, no
    // translation.
    if (keys.empty()) return none;
    if (ticks <= keys.front().Time) return keys.front().Value;
    if (ticks >= keys.back().Time) return keys.back().Value;
    // The two tests above leave ticks strictly between the first and last key, so hi is neither
    // the beginning nor the end and lo exists. Where several keys share a time, lo is the last of
    // those at or before ticks. With keys at 0 and 4800, ticks 1200 gives a share of 1200 / 4800 =
    // 0.25.
    auto hi = std::upper_bound(keys.begin(), keys.end(), ticks, [](float t, const Key& k) { return t < k.Time; });
    auto lo = hi - 1;
    float span = hi->Time - lo->Time;
    Value out;
    Interpolate(&out, lo->Value, hi->Value, span > 0 ? (ticks - lo->Time) / span : 0.0f);
    return out;
}

// The callback keys of a set met in (from, to] of its local time, in order
// (keys of equal time all fire); what the controller asks of our sets.
struct CallbackSource {
    // Both ends are unwrapped seconds, as a track's position runs on past the period. The data
    // pointers are appended, so the caller clears the vector.
    virtual void KeysBetween(double from, double to, std::vector<void*>* out) = 0;

protected:
    // Protected and not virtual, because no set is to be deleted through this side interface;
    // their lifetime runs through the COM reference count.
    ~CallbackSource() = default;
};

// What keyframed and compressed sets share: the keys, the callback keys and
// the playback rule.
template <class Interface>
class AnimationSetBase : public ComObject<Interface>, public CallbackSource {
public:
    // A null name becomes an empty one, and null callbacks give an empty list whatever
    // num_callbacks says.
    AnimationSetBase(const char* name, double ticks, D3DXPLAYBACK_TYPE playback, UINT num_callbacks,
                     const D3DXKEY_CALLBACK* callbacks)
        : name_(name ? name : ""), ticks_(ticks), playback_(playback),
          callbacks_(callbacks, callbacks + (callbacks ? num_callbacks : 0)) {
        // Searches and KeysBetween go through the keys in this order. The stable sort keeps keys
        // of equal time in the order the caller gave them.
        std::stable_sort(callbacks_.begin(), callbacks_.end(),
                         [](const D3DXKEY_CALLBACK& a, const D3DXKEY_CALLBACK& b) { return a.Time < b.Time; });
    }

    // OwnIid is supplied by the derived class, so this one body answers for keyframed and
    // compressed sets, each with its own interface beside the two common ones.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return this->Answer(riid, object, {IID_IUnknown, IID_ID3DXAnimationSet, OwnIid()});
    }
    const char* GetName() override { return name_.c_str(); }
    // The period in seconds is the latest key of any channel of any animation, divided by the tick
    // rate: a last key at 9600 with 4800 ticks per second gives 2 s. Callback keys do not count.
    // It is worked out anew on each call, so it follows animations registered later.
    double GetPeriod() override {
        float last = 0;
        for (const Animation& a : animations_)
            last = std::max({last, LastTime(a.scale), LastTime(a.rotation), LastTime(a.translation)});
        return ticks_ > 0 ? last / ticks_ : 0.0;
    }
    // Folds an unwrapped track position into one period, the range GetSRT samples. A set with no
    // period, which has no key later than 0, stays at 0.
    double GetPeriodicPosition(double position) override {
        double p = GetPeriod();
        if (p <= 0) return 0;
        switch (playback_) {
        case D3DXPLAY_ONCE:
            return std::clamp(position, 0.0, p);
        case D3DXPLAY_PINGPONG: {
            // One round trip takes two periods, the second of them backwards. With a period of 2
            // s, position 3 leaves m = 3, past the turn, and gives 4 - 3 = 1.
            double m = std::fmod(std::fabs(position), 2 * p);
            return m > p ? 2 * p - m : m;
        }
        default: {
            // fmod keeps the sign of the position, hence the correction: with a period of 2 s,
            // -0.5 stays -0.5 and becomes 1.5. Position 2 itself wraps to 0, the start of the next
            // cycle.
            double m = std::fmod(position, p);
            return m < 0 ? m + p : m;
        }
        }
    }
    UINT GetNumAnimations() override { return UINT(animations_.size()); }
    // The pointer leads into the set's own string. It lasts until the set goes away or another
    // animation is registered, since the vector may then move its elements.
    HRESULT GetAnimationNameByIndex(UINT index, const char** name) override {
        if (!name || index >= animations_.size()) return D3DERR_INVALIDCALL;
        *name = animations_[index].name.c_str();
        return D3D_OK;
    }
    HRESULT GetAnimationIndexByName(const char* name, UINT* index) override {
        if (!name || !index) return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < animations_.size(); ++i)
            if (animations_[i].name == name) {
                *index = UINT(i);
                return D3D_OK;
            }
        return D3DERR_NOTFOUND;
    }
    // Takes a position in seconds that GetPeriodicPosition has already folded; an unfolded one
    // past the last key is merely held there. At 4800 ticks per second, 0.25 s is sampled at tick
    // 1200.
    HRESULT GetSRT(double position, UINT index, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override {
        if (index >= animations_.size() || !scale || !rotation || !translation) return D3DERR_INVALIDCALL;
        const Animation& a = animations_[index];
        float ticks = float(position * ticks_);
        *scale = Sample(a.scale, ticks, D3DXVECTOR3(1, 1, 1));
        *rotation = Sample(a.rotation, ticks, D3DXQUATERNION{});
        *translation = Sample(a.translation, ticks, D3DXVECTOR3(0, 0, 0));
        return D3D_OK;
    }
    // Finds the nearest callback key ahead of the position, or behind it when the flag asks for
    // that. The time returned is unwrapped like the position given, so it can be passed back in to
    // go on from there.
    HRESULT GetCallback(double position, DWORD flags, double* at, void** data) override {
        if (callbacks_.empty() || ticks_ <= 0) return D3DERR_NOTFOUND;
        bool exclusive = flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
        double found = 0;
        void* found_data = nullptr;
        bool ok = (flags & D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION) ? Behind(position, exclusive, &found, &found_data)
                                                                        : Ahead(position, exclusive, &found, &found_data);
        if (!ok) return D3DERR_NOTFOUND;
        if (at) *at = found;
        if (data) *data = found_data;
        return D3D_OK;
    }
    void KeysBetween(double from, double to, std::vector<void*>* out) override {
        if (callbacks_.empty() || ticks_ <= 0 || !(to > from)) return;
        // Both ends are moved by the same slack, so when one step's end is the next step's start,
        // the intervals meet without a gap or an overlap.
        auto inside = [&](double x) { return x > from + kTimeSlack && x <= to + kTimeSlack; };
        // A set played once meets each key at its single time, so there are no cycles to walk.
        if (!Repeats()) {
            for (size_t i = 0; i < callbacks_.size(); ++i)
                if (inside(KeySeconds(i))) out->push_back(callbacks_[i].pCallbackData);
            return;
        }
        double period = GetPeriodConst();
        // Each cycle the step touches is walked, since a long step can meet the same key several
        // times. With a period of 1 s and a key at 0.25 s, a step from 0.9 to 2.3 covers cycles 0
        // to 2 and meets the key at 1.25 and 2.25.
        long long first = (long long)std::floor(from / period), last = (long long)std::floor(to / period);
        last = std::min(last, first + 4096);  // bounded for sets with tiny periods
        const size_t n = callbacks_.size();
        for (long long c = first; c <= last; ++c) {
            // In the odd cycles of a ping-pong set the last key is met first, so going through the
            // list from its end keeps the reported keys in time order.
            bool backwards = playback_ == D3DXPLAY_PINGPONG && (c & 1);
            for (size_t k = 0; k < n; ++k) {
                size_t i = backwards ? n - 1 - k : k;
                if (inside(Occurrence(c, i, period))) out->push_back(callbacks_[i].pCallbackData);
            }
        }
    }
    D3DXPLAYBACK_TYPE GetPlaybackType() override { return playback_; }
    double GetSourceTicksPerSecond() override { return ticks_; }
    UINT GetNumCallbackKeys() override { return UINT(callbacks_.size()); }
    // Copies the keys in sorted order, which may differ from the order given at creation. The
    // caller's array must have room for GetNumCallbackKeys entries.
    HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) override {
        if (!keys) return D3DERR_INVALIDCALL;
        std::copy(callbacks_.begin(), callbacks_.end(), keys);
        return D3D_OK;
    }

    // Public because the creating function of compressed sets unpacks straight into it.
    std::vector<Animation> animations_;

protected:
    virtual const IID& OwnIid() const = 0;

private:
    double KeySeconds(size_t i) const { return callbacks_[i].Time / ticks_; }
    bool Repeats() const { return playback_ != D3DXPLAY_ONCE && GetPeriodConst() > 0; }
    // The interface declares GetPeriod without const. The cast lets the const searches use it, and
    // GetPeriod changes nothing in the set.
    double GetPeriodConst() const { return const_cast<AnimationSetBase*>(this)->GetPeriod(); }

    // The local time of key i in cycle c (keys run backwards in the odd cycles of a ping-pong set).
    double Occurrence(long long c, size_t i, double period) const {
        // With a period of 2 s and a key at 0.5 s, cycle 1 gives 2 + 0.5 = 2.5 when looping, but 2
        // + (2 - 0.5) = 3.5 when the cycle runs backwards.
        double t = KeySeconds(i);
        if (playback_ == D3DXPLAY_PINGPONG && (c & 1)) return double(c) * period + (period - t);
        return double(c) * period + t;
    }

    // The first key at or after the position, or strictly after it when exclusive. Cycles are
    // tried in rising order and the earliest passing key within a cycle wins, so the search can
    // stop at the first cycle that has one.
    bool Ahead(double from, bool exclusive, double* at, void** data) const {
        auto passes = [&](double x) { return exclusive ? x > from + kTimeSlack : x >= from - kTimeSlack; };
        if (!Repeats()) {
            for (size_t i = 0; i < callbacks_.size(); ++i)
                if (passes(KeySeconds(i))) {
                    *at = KeySeconds(i);
                    *data = callbacks_[i].pCallbackData;
                    return true;
                }
            return false;
        }
        double period = GetPeriodConst();
        long long c = (long long)std::floor(from / period);
        // The current cycle may have all its keys behind the position, in which case the answer
        // lies in a following one. With a period of 1 s and a key at 0.25 s, position 0.5 finds
        // nothing in cycle 0 and 1.25 in cycle 1.
        for (long long cycle = c; cycle <= c + 2; ++cycle) {
            bool best_found = false;
            double best = 0;
            void* best_data = nullptr;
            for (size_t i = 0; i < callbacks_.size(); ++i) {
                double x = Occurrence(cycle, i, period);
                // The minimum is sought over all keys because in a backwards cycle the first in
                // the list comes last in time. The strict comparison keeps the earlier-listed of
                // two keys at the same time.
                if (passes(x) && (!best_found || x < best)) best_found = true, best = x, best_data = callbacks_[i].pCallbackData;
            }
            if (best_found) {
                *at = best;
                *data = best_data;
                return true;
            }
        }
        return false;
    }

    // The mirror of Ahead: cycles are tried in falling order and the latest passing key wins.
    // Playback begins at cycle 0, so nothing before it is searched.
    bool Behind(double from, bool exclusive, double* at, void** data) const {
        auto passes = [&](double x) { return exclusive ? x < from - kTimeSlack : x <= from + kTimeSlack; };
        double period = Repeats() ? GetPeriodConst() : 0;
        long long c = period > 0 ? (long long)std::floor(from / period) : 0;
        for (long long cycle = c; cycle >= c - 2 && cycle >= 0; --cycle) {
            bool found = false;
            double best = 0;
            void* best_data = nullptr;
            for (size_t i = 0; i < callbacks_.size(); ++i) {
                double x = period > 0 ? Occurrence(cycle, i, period) : KeySeconds(i);
                if (passes(x) && (!found || x > best)) found = true, best = x, best_data = callbacks_[i].pCallbackData;
            }
            if (found) {
                *at = best;
                *data = best_data;
                return true;
            }
            // Without repetition the keys occur once, so the single pass as cycle 0 was the whole
            // search.
            if (period <= 0) break;
        }
        return false;
    }

    std::string name_;
    double ticks_;
    D3DXPLAYBACK_TYPE playback_;
    std::vector<D3DXKEY_CALLBACK> callbacks_;
};

// ---- the packed form of a set's keys

constexpr char kPackMagic[4] = {'O', 'V', 'A', 'K'};

// Appends the raw bytes of a value. T must be trivially copyable, and the result carries this
// build's byte order and structure layout, which Unpack relies on when it reads the bytes back.
template <class T>
void Put(std::vector<uint8_t>* out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), p, p + sizeof v);
}

template <class Key>
void PutKeys(std::vector<uint8_t>* out, const std::vector<Key>& keys) {
    Put(out, uint32_t(keys.size()));
    for (const Key& k : keys) Put(out, k);
}

// The layout is the four magic bytes, the number of animations, then for each one its name length,
// its name and three key lists, each led by its count. An animation named "arm" without keys packs
// to 4 + 4 + 4 + 3 + 12 = 27 bytes. Name, tick rate, playback type and callback keys of the set
// are not in it.
std::vector<uint8_t> Pack(const std::vector<Animation>& animations) {
    std::vector<uint8_t> out(kPackMagic, kPackMagic + 4);
    Put(&out, uint32_t(animations.size()));
    for (const Animation& a : animations) {
        Put(&out, uint32_t(a.name.size()));
        out.insert(out.end(), a.name.begin(), a.name.end());
        PutKeys(&out, a.scale);
        PutKeys(&out, a.rotation);
        PutKeys(&out, a.translation);
    }
    return out;
}

// A reader that checks each length against what is left before it moves on. This keeps at_ at or
// below n_, so the subtraction n_ - at_ cannot wrap. The bytes are borrowed and must outlive the
// reader.
class Unpacker {
public:
    Unpacker(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    template <class T>
    bool Get(T* v) {
        if (n_ - at_ < sizeof *v) return false;
        // Copied rather than read in place, because names of any length come before the keys and
        // leave them at unaligned offsets.
        std::memcpy(v, p_ + at_, sizeof *v);
        at_ += sizeof *v;
        return true;
    }
    bool Bytes(std::string* s, uint32_t n) {
        if (n_ - at_ < n) return false;
        s->assign(reinterpret_cast<const char*>(p_ + at_), n);
        at_ += n;
        return true;
    }
    template <class Key>
    bool Keys(std::vector<Key>* keys) {
        uint32_t n = 0;
        // The count is checked before the resize, so a false one cannot ask for a huge allocation.
        // Dividing what is left, instead of multiplying the count, rules out overflow; after this
        // test the reads below have enough bytes.
        if (!Get(&n) || n > (n_ - at_) / sizeof(Key)) return false;
        keys->resize(n);
        for (Key& k : *keys) Get(&k);
        return true;
    }
    bool done() const { return at_ == n_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// Reads what Pack wrote. On false the output may be partly filled, so the caller has to discard
// it.
bool Unpack(const uint8_t* p, size_t n, std::vector<Animation>* out) {
    if (n < 4 || std::memcmp(p, kPackMagic, 4) != 0) return false;
    Unpacker u(p + 4, n - 4);
    uint32_t count = 0;
    // Even an animation with an empty name and no keys takes 16 bytes, four counts of 4 each. More
    // animations than n / 16 cannot fit, and are refused before the resize.
    if (!u.Get(&count) || count > n / 16) return false;
    out->resize(count);
    for (Animation& a : *out) {
        uint32_t len = 0;
        if (!u.Get(&len) || !u.Bytes(&a.name, len)) return false;
        if (!u.Keys(&a.scale) || !u.Keys(&a.rotation) || !u.Keys(&a.translation)) return false;
    }
    // Bytes left over after the last animation also make the data invalid.
    return u.done();
}

class KeyframedSet final : public AnimationSetBase<ID3DXKeyframedAnimationSet> {
public:
    using AnimationSetBase::AnimationSetBase;
    UINT GetNumScaleKeys(UINT i) override { return i < animations_.size() ? UINT(animations_[i].scale.size()) : 0; }
    UINT GetNumRotationKeys(UINT i) override {
        return i < animations_.size() ? UINT(animations_[i].rotation.size()) : 0;
    }
    UINT GetNumTranslationKeys(UINT i) override {
        return i < animations_.size() ? UINT(animations_[i].translation.size()) : 0;
    }
    HRESULT GetScaleKeys(UINT i, D3DXKEY_VECTOR3* keys) override { return CopyKeys(i, &Animation::scale, keys); }
    HRESULT GetRotationKeys(UINT i, D3DXKEY_QUATERNION* keys) override {
        return CopyKeys(i, &Animation::rotation, keys);
    }
    HRESULT GetTranslationKeys(UINT i, D3DXKEY_VECTOR3* keys) override {
        return CopyKeys(i, &Animation::translation, keys);
    }
    // Copies the caller's keys and sorts each channel by time, as sampling needs. An animation
    // name may occur once in a set, because the controller and GetAnimationIndexByName go by name.
    // Once max_ animations are in, further ones are refused. The index handed back stays good,
    // since animations are only appended.
    HRESULT RegisterAnimationSRTKeys(const char* name, UINT ns, UINT nr, UINT nt, const D3DXKEY_VECTOR3* s,
                                     const D3DXKEY_QUATERNION* r, const D3DXKEY_VECTOR3* t, DWORD* index) override {
        if (!name || (ns && !s) || (nr && !r) || (nt && !t) || animations_.size() >= max_) return D3DERR_INVALIDCALL;
        for (const Animation& a : animations_)
            if (a.name == name) return D3DERR_INVALIDCALL;
        Animation a;
        a.name = name;
        a.scale.assign(s, s + ns);
        a.rotation.assign(r, r + nr);
        a.translation.assign(t, t + nt);
        auto by_time = [](const auto& x, const auto& y) { return x.Time < y.Time; };
        std::stable_sort(a.scale.begin(), a.scale.end(), by_time);
        std::stable_sort(a.rotation.begin(), a.rotation.end(), by_time);
        std::stable_sort(a.translation.begin(), a.translation.end(), by_time);
        animations_.push_back(std::move(a));
        if (index) *index = DWORD(animations_.size() - 1);
        return D3D_OK;
    }
    // Writes the keys in the packed form without loss, so the first three arguments play no part.
    // Callback keys are not included; the caller hands them over again when creating the
    // compressed set.
    HRESULT Compress(DWORD, float, D3DXFRAME*, ID3DXBuffer** compressed) override {
        if (!compressed) return D3DERR_INVALIDCALL;
        std::vector<uint8_t> bytes = Pack(animations_);
        HRESULT hr = D3DXCreateBuffer(DWORD(bytes.size()), compressed);
        if (SUCCEEDED(hr)) std::memcpy((*compressed)->GetBufferPointer(), bytes.data(), bytes.size());
        return hr;
    }
    // The most animations the set accepts, set by the creating function right after construction;
    // at 0 nothing can be registered.
    UINT max_ = 0;

protected:
    const IID& OwnIid() const override { return IID_ID3DXKeyframedAnimationSet; }

private:
    // One body for the three key getters, the channel being picked by a member pointer. The array
    // must have room for the count the matching GetNum method reports.
    template <class Key>
    HRESULT CopyKeys(UINT i, std::vector<Key> Animation::*member, Key* keys) {
        if (i >= animations_.size() || !keys) return D3DERR_INVALIDCALL;
        std::copy((animations_[i].*member).begin(), (animations_[i].*member).end(), keys);
        return D3D_OK;
    }
};

class CompressedSet final : public AnimationSetBase<ID3DXCompressedAnimationSet> {
public:
    using AnimationSetBase::AnimationSetBase;
    HRESULT GetCompressedData(ID3DXBuffer** compressed) override {
        if (!compressed) return D3DERR_INVALIDCALL;
        HRESULT hr = D3DXCreateBuffer(DWORD(packed_.size()), compressed);
        if (SUCCEEDED(hr)) std::memcpy((*compressed)->GetBufferPointer(), packed_.data(), packed_.size());
        return hr;
    }
    // The bytes the set was created from, kept so that GetCompressedData returns them unchanged.
    // Playback uses the unpacked keys.
    std::vector<uint8_t> packed_;

protected:
    const IID& OwnIid() const override { return IID_ID3DXCompressedAnimationSet; }
};

// ---- the controller

struct Output {
    std::string name;
    // The targets belong to whoever registered the output, and must stay valid as long as the
    // controller advances. Those not wanted are null.
    D3DXMATRIX* matrix;
    D3DXVECTOR3* scale;
    D3DXQUATERNION* rotation;
    D3DXVECTOR3* translation;
};

// One playing slot of the controller. It holds its own reference to the set, apart from the
// controller's list, so a set that is unregistered goes on playing here.
struct Track {
    ID3DXAnimationSet* set = nullptr;
    D3DXTRACK_DESC desc;
    std::vector<int> outputs;  // output of each animation of the set, -1 = none
};

// A change of a track or of the priority blend, due at a time on the controller's clock and not at
// a track position. Speed, weight and blend move to the target over the duration; position and
// enable jump.
struct Event {
    D3DXEVENTHANDLE handle = 0;
    D3DXEVENT_TYPE type = D3DXEVENT_TRACKSPEED;
    UINT track = 0;
    double start = 0, duration = 0;
    D3DXTRANSITION_TYPE transition = D3DXTRANSITION_LINEAR;
    double target = 0;  // speed, weight, position, enable or blend
    // Marks that from has been read. This happens when the event falls due and not when it is
    // keyed, so a ramp begins at the value then in force.
    bool started = false;
    double from = 0;
};

// A blend of the tracks of one priority for one output.
struct Blend {
    float weight = 0;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;

    // Keeps a running weighted mean, so the total need not be known beforehand. Weights 1, 1 and 2
    // give the second a share of 1/2 and the third 2/4, which leaves 1/4, 1/4 and 1/2. Rotations
    // are slerped one after another, so with three or more the order of the tracks can matter
    // slightly.
    void Add(float w, const D3DXVECTOR3& s, const D3DXQUATERNION& r, const D3DXVECTOR3& t) {
        if (w <= 0) return;
        float total = weight + w, share = w / total;
        if (weight == 0) {
            scale = s, rotation = r, translation = t;
        } else {
            D3DXVec3Lerp(&scale, &scale, &s, share);
            D3DXVec3Lerp(&translation, &translation, &t, share);
            D3DXQuaternionSlerp(&rotation, &rotation, &r, share);
        }
        weight = total;
    }
};

class Controller final : public ComObject<ID3DXAnimationController> {
public:
    Controller(UINT outputs, UINT sets, UINT tracks, UINT events)
        : max_outputs_(outputs), max_sets_(sets), max_events_(events), tracks_(tracks) {}
    ~Controller() override {
        for (ID3DXAnimationSet* s : sets_) s->Release();
        for (Track& t : tracks_)
            if (t.set) t.set->Release();
    }

    UINT GetMaxNumAnimationOutputs() override { return max_outputs_; }
    UINT GetMaxNumAnimationSets() override { return max_sets_; }
    UINT GetMaxNumTracks() override { return UINT(tracks_.size()); }
    UINT GetMaxNumEvents() override { return max_events_; }

    // Adds a named target and binds all tracks again, so sets may be put on tracks before or after
    // the outputs are registered. Outputs are never removed, which keeps the indices held in
    // by_name_ and in the tracks valid.
    HRESULT RegisterAnimationOutput(const char* name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                    D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override {
        if (!name || outputs_.size() >= max_outputs_ || by_name_.count(name)) return D3DERR_INVALIDCALL;
        by_name_[name] = int(outputs_.size());
        outputs_.push_back({name, matrix, scale, rotation, translation});
        for (Track& t : tracks_) Bind(&t);
        return D3D_OK;
    }
    // Takes a reference that UnregisterAnimationSet or the destructor gives back. The same set
    // cannot be entered twice.
    HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) override {
        if (!set || sets_.size() >= max_sets_ || std::find(sets_.begin(), sets_.end(), set) != sets_.end())
            return D3DERR_INVALIDCALL;
        set->AddRef();
        sets_.push_back(set);
        return D3D_OK;
    }
    HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) override {
        auto it = std::find(sets_.begin(), sets_.end(), set);
        if (it == sets_.end()) return D3DERR_INVALIDCALL;
        sets_.erase(it);
        set->Release();
        return D3D_OK;
    }
    UINT GetNumAnimationSets() override { return UINT(sets_.size()); }
    // The caller gets a reference of its own and has to release it.
    HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) override {
        if (!set || index >= sets_.size()) return D3DERR_INVALIDCALL;
        *set = sets_[index];
        (*set)->AddRef();
        return D3D_OK;
    }
    HRESULT GetAnimationSetByName(const char* name, ID3DXAnimationSet** set) override {
        if (!name || !set) return D3DERR_INVALIDCALL;
        for (ID3DXAnimationSet* s : sets_)
            if (std::strcmp(s->GetName(), name) == 0) {
                *set = s;
                s->AddRef();
                return D3D_OK;
            }
        *set = nullptr;
        return D3DERR_NOTFOUND;
    }

    // Moves the clock by dt and each enabled track by dt times its speed: with dt 0.1 and speed 2
    // the position grows by 0.2. Events therefore follow the clock and callback keys the track.
    // With a dt of 0 the outputs are still written, which serves to show changed track settings.
    HRESULT AdvanceTime(double dt, ID3DXAnimationCallbackHandler* handler) override {
        time_ += dt;
        // Before the tracks move, so that a speed or enable state that falls due now counts for
        // this whole step.
        ApplyEvents();
        struct Fire {
            UINT track;
            void* data;
        };
        std::vector<Fire> fired;
        std::vector<void*> keys;
        for (UINT i = 0; i < tracks_.size(); ++i) {
            Track& t = tracks_[i];
            if (!t.desc.Enable) continue;
            double from = t.desc.Position, to = from + dt * t.desc.Speed;
            t.desc.Position = to;
            // A track that stands still or runs backwards fires no callbacks, though its position
            // has been updated.
            if (!handler || !t.set || to <= from) continue;
            keys.clear();
            // A cast across to the second base of our own sets; it gives null for a set of another
            // class. Asking for the whole interval at once also reports keys that share a time.
            if (auto* ours = dynamic_cast<CallbackSource*>(t.set)) {
                ours->KeysBetween(from, to, &keys);
            } else {
                // Another implementation of sets: walk its keys one by one.
                double at = from;
                void* data = nullptr;
                // Each search starts just after the key found before. The bound ends the walk for
                // a set whose keys lie very close together.
                for (int n = 0; n < 4096; ++n) {
                    if (FAILED(t.set->GetCallback(at, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, &at, &data)) ||
                        at > to + kTimeSlack)
                        break;
                    keys.push_back(data);
                }
            }
            for (void* data : keys) fired.push_back({i, data});
        }
        // Called after all tracks have moved, so the handler sees them at their new positions and
        // can change them without disturbing the loop above. What it changes shows in the outputs
        // written next.
        for (const Fire& f : fired) handler->HandleCallback(f.track, f.data);
        WriteOutputs();
        return D3D_OK;
    }
    HRESULT ResetTime() override {
        // Pending events move with the clock so that they stay as far ahead.
        for (Event& e : events_) e.start -= time_;
        time_ = 0;
        return D3D_OK;
    }
    double GetTime() override { return time_; }

    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) override {
        if (track >= tracks_.size()) return D3DERR_INVALIDCALL;
        Track& t = tracks_[track];
        // The new reference is taken before the old one is dropped. If the track already plays
        // this very set and holds the last reference, the other order would destroy it in between.
        if (set) set->AddRef();
        if (t.set) t.set->Release();
        t.set = set;
        Bind(&t);
        return D3D_OK;
    }
    HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) override {
        if (track >= tracks_.size() || !set) return D3DERR_INVALIDCALL;
        *set = tracks_[track].set;
        if (*set) (*set)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) override {
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d.Priority = priority; });
    }
    HRESULT SetTrackSpeed(UINT track, float speed) override {
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d.Speed = speed; });
    }
    HRESULT SetTrackWeight(UINT track, float weight) override {
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d.Weight = weight; });
    }
    HRESULT SetTrackPosition(UINT track, double position) override {
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d.Position = position; });
    }
    HRESULT SetTrackEnable(UINT track, BOOL enable) override {
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d.Enable = enable ? TRUE : FALSE; });
    }
    HRESULT SetTrackDesc(UINT track, const D3DXTRACK_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        return WithTrack(track, [&](D3DXTRACK_DESC& d) { d = *desc; });
    }
    HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) override {
        if (!desc || track >= tracks_.size()) return D3DERR_INVALIDCALL;
        *desc = tracks_[track].desc;
        return D3D_OK;
    }
    HRESULT SetPriorityBlend(float blend) override {
        blend_ = blend;
        return D3D_OK;
    }
    float GetPriorityBlend() override { return blend_; }

    D3DXEVENTHANDLE KeyTrackSpeed(UINT track, float speed, double start, double duration,
                                  D3DXTRANSITION_TYPE transition) override {
        return Key(D3DXEVENT_TRACKSPEED, track, speed, start, duration, transition);
    }
    D3DXEVENTHANDLE KeyTrackWeight(UINT track, float weight, double start, double duration,
                                   D3DXTRANSITION_TYPE transition) override {
        return Key(D3DXEVENT_TRACKWEIGHT, track, weight, start, duration, transition);
    }
    D3DXEVENTHANDLE KeyTrackPosition(UINT track, double position, double start) override {
        return Key(D3DXEVENT_TRACKPOSITION, track, position, start, 0, D3DXTRANSITION_LINEAR);
    }
    D3DXEVENTHANDLE KeyTrackEnable(UINT track, BOOL enable, double start) override {
        return Key(D3DXEVENT_TRACKENABLE, track, enable ? 1 : 0, start, 0, D3DXTRANSITION_LINEAR);
    }
    D3DXEVENTHANDLE KeyPriorityBlend(float blend, double start, double duration,
                                     D3DXTRANSITION_TYPE transition) override {
        return Key(D3DXEVENT_PRIORITYBLEND, 0, blend, start, duration, transition);
    }
    HRESULT UnkeyEvent(D3DXEVENTHANDLE handle) override {
        auto it = std::find_if(events_.begin(), events_.end(), [&](const Event& e) { return e.handle == handle; });
        if (it == events_.end()) return D3DERR_INVALIDCALL;
        events_.erase(it);
        return D3D_OK;
    }
    HRESULT UnkeyAllTrackEvents(UINT track) override {
        if (track >= tracks_.size()) return D3DERR_INVALIDCALL;
        // Priority blend events are stored with track 0, so without the type test clearing track 0
        // would remove them too.
        std::erase_if(events_, [&](const Event& e) { return e.type != D3DXEVENT_PRIORITYBLEND && e.track == track; });
        return D3D_OK;
    }
    HRESULT UnkeyAllPriorityBlends() override {
        std::erase_if(events_, [](const Event& e) { return e.type == D3DXEVENT_PRIORITYBLEND; });
        return D3D_OK;
    }

    HRESULT CloneAnimationController(UINT max_outputs, UINT max_sets, UINT max_tracks, UINT max_events,
                                     ID3DXAnimationController** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        // All the sets have to fit; then none of the registrations below is refused for lack of
        // room.
        if (max_sets < sets_.size()) return D3DERR_INVALIDCALL;
        auto* c = new (std::nothrow) Controller(max_outputs, max_sets, max_tracks, max_events);
        if (!c) return E_OUTOFMEMORY;
        for (ID3DXAnimationSet* s : sets_) c->RegisterAnimationSet(s);
        for (UINT i = 0; i < std::min<size_t>(max_tracks, tracks_.size()); ++i) {
            c->tracks_[i].desc = tracks_[i].desc;
            c->SetTrackAnimationSet(i, tracks_[i].set);
        }
        c->time_ = time_;
        c->blend_ = blend_;
        // Copied events keep their handles, so the clone goes on counting from the same number and
        // does not give one out twice.
        c->next_handle_ = next_handle_;
        // Events of tracks the clone lacks are left out, because applying an event indexes the
        // tracks without a check. A ramp already under way is copied with its starting value and
        // continues from where it is.
        for (const Event& e : events_)
            if (e.track < max_tracks && c->events_.size() < max_events) c->events_.push_back(e);
        *out = c;
        return D3D_OK;
    }

private:
    // The range check shared by the track setters; the change is applied to the description in
    // place.
    template <class F>
    HRESULT WithTrack(UINT track, F&& change) {
        if (track >= tracks_.size()) return D3DERR_INVALIDCALL;
        change(tracks_[track].desc);
        return D3D_OK;
    }

    // Looks up the output of each animation by name once, so that writing the outputs needs no
    // string searches. It runs when a set is put on a track and when an output is registered, so
    // animations added to a set after that are not played until one of these happens again.
    void Bind(Track* t) {
        t->outputs.clear();
        if (!t->set) return;
        UINT n = t->set->GetNumAnimations();
        t->outputs.assign(n, -1);
        for (UINT i = 0; i < n; ++i) {
            const char* name = nullptr;
            if (SUCCEEDED(t->set->GetAnimationNameByIndex(i, &name)) && name) {
                auto it = by_name_.find(name);
                if (it != by_name_.end()) t->outputs[i] = it->second;
            }
        }
    }

    // Stores an event for ApplyEvents, in the order of keying. A track out of range or a full list
    // gives the handle that means none. A blend event passes track 0 and so needs a controller
    // with at least one track.
    D3DXEVENTHANDLE Key(D3DXEVENT_TYPE type, UINT track, double target, double start, double duration,
                        D3DXTRANSITION_TYPE transition) {
        if (track >= tracks_.size() || events_.size() >= max_events_) return D3DXEVENTHANDLE_NONE;
        Event e;
        e.handle = next_handle_++;
        // Skips the reserved value when the counter wraps round.
        if (next_handle_ == D3DXEVENTHANDLE_NONE) ++next_handle_;
        e.type = type;
        e.track = track;
        e.start = start;
        e.duration = std::max(0.0, duration);
        e.transition = transition;
        e.target = target;
        events_.push_back(e);
        return e.handle;
    }

    // Reads the present value of a ramped quantity: blend, speed or weight. Position and enable
    // events do not come here, as they have no starting value.
    double* ValueOf(Event& e, double* scratch) {
        if (e.type == D3DXEVENT_PRIORITYBLEND) {
            *scratch = blend_;
            return scratch;
        }
        D3DXTRACK_DESC& d = tracks_[e.track].desc;
        *scratch = e.type == D3DXEVENT_TRACKSPEED ? d.Speed : d.Weight;
        return scratch;
    }

    void Store(const Event& e, double v) {
        if (e.type == D3DXEVENT_PRIORITYBLEND) {
            blend_ = float(v);
            return;
        }
        D3DXTRACK_DESC& d = tracks_[e.track].desc;
        switch (e.type) {
        case D3DXEVENT_TRACKSPEED: d.Speed = float(v); break;
        case D3DXEVENT_TRACKWEIGHT: d.Weight = float(v); break;
        case D3DXEVENT_TRACKPOSITION: d.Position = v; break;
        case D3DXEVENT_TRACKENABLE: d.Enable = v != 0 ? TRUE : FALSE; break;
        default: break;
        }
    }

    // Applies what is due by now; finished events go.
    void ApplyEvents() {
        for (size_t i = 0; i < events_.size();) {
            Event& e = events_[i];
            // Not due yet. The slack lets a clock built from many small steps reach a start time
            // it misses by rounding.
            if (time_ + kTimeSlack < e.start) {
                ++i;
                continue;
            }
            bool ramps = e.type == D3DXEVENT_TRACKSPEED || e.type == D3DXEVENT_TRACKWEIGHT ||
                         e.type == D3DXEVENT_PRIORITYBLEND;
            if (ramps && !e.started) {
                double v;
                e.from = *ValueOf(e, &v);
                e.started = true;
            }
            // How much of the ramp has passed, from 0 to 1; without a duration the target holds at
            // once. Easing at a quarter gives 0.0625 * (3 - 0.5) = 0.15625, so a weight going from
            // 1 to 0 stands at 0.84375 then, against 0.75 when linear.
            double s = e.duration > 0 ? std::clamp((time_ - e.start) / e.duration, 0.0, 1.0) : 1.0;
            if (ramps && e.transition == D3DXTRANSITION_EASEINEASEOUT) s = s * s * (3 - 2 * s);
            Store(e, ramps ? e.from + (e.target - e.from) * s : e.target);
            // Ten steps of 0.1 add up to slightly less than 1, so an event ending at 1.0 is closed
            // by the slack. The target is then stored exactly, without the remainder of the ramp.
            if (s >= 1.0 || time_ + kTimeSlack >= e.start + e.duration) {
                if (ramps) Store(e, e.target);
                // The next event moves into this slot, so i stays. The reference e must not be
                // used after this.
                events_.erase(events_.begin() + i);
            } else {
                ++i;
            }
        }
    }

    // Blends the enabled tracks into two groups per output, low and high priority, and then mixes
    // the groups. The weights are relative within a group: one track alone has full effect
    // whatever its positive weight.
    void WriteOutputs() {
        low_.assign(outputs_.size(), Blend{});
        high_.assign(outputs_.size(), Blend{});
        for (Track& t : tracks_) {
            if (!t.desc.Enable || !t.set) continue;
            // Sampling uses the folded position, while the track keeps the unwrapped one that the
            // callback search needs.
            double p = t.set->GetPeriodicPosition(t.desc.Position);
            std::vector<Blend>& group = t.desc.Priority == D3DXPRIORITY_HIGH ? high_ : low_;
            for (size_t a = 0; a < t.outputs.size(); ++a) {
                int o = t.outputs[a];
                if (o < 0) continue;
                D3DXVECTOR3 s, tr;
                D3DXQUATERNION r;
                if (SUCCEEDED(t.set->GetSRT(p, UINT(a), &s, &r, &tr))) group[size_t(o)].Add(t.desc.Weight, s, r, tr);
            }
        }
        for (size_t o = 0; o < outputs_.size(); ++o) {
            Blend b = low_[o];
            const Blend& h = high_[o];
            if (h.weight > 0) {
                if (b.weight > 0) {
                    // At 0 the low group shows alone and at 1 the high one. This matters where
                    // both groups move the output; otherwise the group present is taken whole,
                    // whatever the blend.
                    float k = std::clamp(blend_, 0.0f, 1.0f);
                    D3DXVec3Lerp(&b.scale, &b.scale, &h.scale, k);
                    D3DXVec3Lerp(&b.translation, &b.translation, &h.translation, k);
                    D3DXQuaternionSlerp(&b.rotation, &b.rotation, &h.rotation, k);
                } else {
                    b = h;
                }
            } else if (b.weight <= 0) {
                continue;  // no enabled track moves this output
            }
            const Output& out = outputs_[o];
            if (out.scale) *out.scale = b.scale;
            if (out.rotation) *out.rotation = b.rotation;
            if (out.translation) *out.translation = b.translation;
            if (out.matrix) {
                // Scale, then rotation, then translation: D3DX multiplies row vectors from the
                // left, so the leftmost matrix acts first and the translation is neither scaled
                // nor turned.
                D3DXMATRIX s, r, t;
                D3DXMatrixScaling(&s, b.scale.x, b.scale.y, b.scale.z);
                D3DXMatrixRotationQuaternion(&r, &b.rotation);
                D3DXMatrixTranslation(&t, b.translation.x, b.translation.y, b.translation.z);
                *out.matrix = s * r * t;
            }
        }
    }

    UINT max_outputs_, max_sets_, max_events_;
    std::vector<Output> outputs_;
    // From an output's name to its index in outputs_.
    std::unordered_map<std::string, int> by_name_;
    std::vector<ID3DXAnimationSet*> sets_;
    std::vector<Track> tracks_;
    std::vector<Event> events_;
    // Working space of WriteOutputs, with one entry per output. They are members so that their
    // storage is used again from frame to frame.
    std::vector<Blend> low_, high_;
    double time_ = 0;
    float blend_ = 0;
    D3DXEVENTHANDLE next_handle_ = 1;
};

// Goes along the siblings in a loop and down to the children by recursion. A null frame counts 0,
// which ends the recursion, and unnamed frames are passed over though their children count.
UINT CountFrames(const D3DXFRAME* f) {
    UINT n = 0;
    for (; f; f = f->pFrameSibling) n += (f->Name ? 1 : 0) + CountFrames(f->pFrameFirstChild);
    return n;
}

}  // namespace

HRESULT D3DXCreateAnimationController(UINT max_outputs, UINT max_sets, UINT max_tracks, UINT max_events,
                                      ID3DXAnimationController** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = new (std::nothrow) Controller(max_outputs, max_sets, max_tracks, max_events);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT D3DXCreateKeyframedAnimationSet(const char* name, double ticks, D3DXPLAYBACK_TYPE playback,
                                        UINT num_animations, UINT num_callback_keys,
                                        const D3DXKEY_CALLBACK* callback_keys, ID3DXKeyframedAnimationSet** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (ticks <= 0 || (num_callback_keys && !callback_keys)) return D3DERR_INVALIDCALL;
    auto* s = new (std::nothrow) KeyframedSet(name, ticks, playback, num_callback_keys, callback_keys);
    if (!s) return E_OUTOFMEMORY;
    // Set here because the constructor inherited from the shared base has no parameter for it.
    s->max_ = num_animations;
    *out = s;
    return D3D_OK;
}

HRESULT D3DXCreateCompressedAnimationSet(const char* name, double ticks, D3DXPLAYBACK_TYPE playback,
                                         ID3DXBuffer* compressed, UINT num_callback_keys,
                                         const D3DXKEY_CALLBACK* callback_keys, ID3DXCompressedAnimationSet** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!compressed || ticks <= 0 || (num_callback_keys && !callback_keys)) return D3DERR_INVALIDCALL;
    auto* s = new (std::nothrow) CompressedSet(name, ticks, playback, num_callback_keys, callback_keys);
    if (!s) return E_OUTOFMEMORY;
    const auto* p = static_cast<const uint8_t*>(compressed->GetBufferPointer());
    size_t n = compressed->GetBufferSize();
    // Refused data may have filled some of the animations already, so the set is released instead
    // of being handed out.
    if (!p || !Unpack(p, n, &s->animations_)) {
        s->Release();
        return D3DXERR_INVALIDDATA;
    }
    s->packed_.assign(p, p + n);
    *out = s;
    return D3D_OK;
}

// Registers the transformation matrix of each named frame, its siblings and all below them as
// outputs. The controller then writes straight into the hierarchy, which has to outlive its use.
// The walk stops at the first failure, such as a repeated name or a full controller, and leaves
// what is already registered in place.
HRESULT D3DXFrameRegisterNamedMatrices(D3DXFRAME* root, ID3DXAnimationController* controller) {
    if (!root || !controller) return D3DERR_INVALIDCALL;
    for (D3DXFRAME* f = root; f; f = f->pFrameSibling) {
        if (f->Name) {
            HRESULT hr = controller->RegisterAnimationOutput(f->Name, &f->TransformationMatrix, nullptr, nullptr,
                                                             nullptr);
            if (FAILED(hr)) return hr;
        }
        if (f->pFrameFirstChild) {
            HRESULT hr = D3DXFrameRegisterNamedMatrices(f->pFrameFirstChild, controller);
            if (FAILED(hr)) return hr;
        }
    }
    return D3D_OK;
}

UINT D3DXFrameNumNamedMatrices(const D3DXFRAME* root) { return CountFrames(root); }

// ---------------------------------------------------------------- from ".x" data

namespace dxanim {

namespace {

// One AnimationKey record into the animation's key arrays; false when malformed.
bool ReadKeys(const xfile::Object& key, Animation* a) {
    xfile::RecordReader r(key.data);
    uint32_t type = 0, count = 0;
    // Each key takes at least 8 bytes, its time and its number of values, so a larger count cannot
    // be true and is refused before the loop.
    if (!r.Dword(&type) || !r.Dword(&count) || count > r.left() / 8) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t time = 0, n = 0;
        if (!r.Dword(&time) || !r.Dword(&n) || n > r.left() / 4) return false;
        float v[16];
        // Keeps the read within v; the largest record accepted below is a matrix of 16 values.
        if (n > 16) return false;
        if (!r.Floats(v, n)) return false;
        float t = float(time);
        switch (type) {
        case 0:
            if (n != 4) return false;
            // The file puts w first, while the quaternion takes x, y, z, w.
            a->rotation.push_back({t, D3DXQUATERNION{v[1], v[2], v[3], v[0]}});
            break;
        case 1:
            if (n != 3) return false;
            a->scale.push_back({t, D3DXVECTOR3(v[0], v[1], v[2])});
            break;
        case 2:
            if (n != 3) return false;
            a->translation.push_back({t, D3DXVECTOR3(v[0], v[1], v[2])});
            break;
        case 4: {
            if (n != 16) return false;
            D3DXMATRIX m(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                         v[14], v[15]);
            D3DXVECTOR3 s, tr;
            D3DXQUATERNION q;
            // A matrix key is split into one key for each channel, all at the same time, so that
            // it can be sampled and blended like the others.
            D3DXMatrixDecompose(&s, &q, &tr, &m);
            a->scale.push_back({t, s});
            a->rotation.push_back({t, q});
            a->translation.push_back({t, tr});
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

}  // namespace

HRESULT BuildController(const std::vector<std::shared_ptr<const xfile::Object>>& objects, D3DXFRAME* root,
                        ID3DXAnimationController** out, std::string* error) {
    *out = nullptr;
    // Sets are collected first and built afterwards, so the tick rate applies to all of them
    // wherever it stands in the file. A value of 0 is ignored, and the last usable one counts.
    double ticks = 4800;
    std::vector<const xfile::Object*> sets;
    for (const auto& o : objects) {
        if (o->type == "AnimTicksPerSecond") {
            xfile::RecordReader r(o->data);
            uint32_t t = 0;
            if (r.Dword(&t) && t > 0) ticks = t;
        } else if (o->type == "AnimationSet") {
            sets.push_back(o.get());
        }
    }
    if (sets.empty()) return D3D_OK;
    std::vector<ID3DXKeyframedAnimationSet*> made;
    // Drops the references held here, on failure as well as on success; by then the controller has
    // taken its own.
    auto release_made = [&] {
        for (auto* s : made) s->Release();
    };
    for (const xfile::Object* set : sets) {
        std::vector<Animation> animations;
        for (const auto& child_edge : set->children) {
            const xfile::Object* child = &child_edge->Resolved();
            if (child->type != "Animation") continue;
            Animation a;
            a.name = child->name;
            for (const auto& part : child->children) {
                // A reference to a frame says which frame the animation moves, and replaces the
                // animation's own name, since binding goes by frame name.
                if (part->reference && part->type == "Frame") a.name = part->name;
                else if (part->type == "AnimationKey" && !ReadKeys(part->Resolved(), &a)) {
                    *error = "malformed AnimationKey in set \"" + set->name + "\"";
                    release_made();
                    return D3DXERR_INVALIDDATA;
                }
            }
            // Without a name no output could be found for the animation, so it is left out.
            if (!a.name.empty()) animations.push_back(std::move(a));
        }
        ID3DXKeyframedAnimationSet* s = nullptr;
        HRESULT hr = D3DXCreateKeyframedAnimationSet(set->name.c_str(), ticks, D3DXPLAY_LOOP, UINT(animations.size()),
                                                     0, nullptr, &s);
        if (FAILED(hr)) {
            release_made();
            return hr;
        }
        // The set was created with room for exactly these. If two move the same frame, the first
        // one stays, as the set refuses a repeated name.
        for (const Animation& a : animations)
            s->RegisterAnimationSRTKeys(a.name.c_str(), UINT(a.scale.size()), UINT(a.rotation.size()),
                                        UINT(a.translation.size()), a.scale.data(), a.rotation.data(),
                                        a.translation.data(), nullptr);
        made.push_back(s);
    }
    ID3DXAnimationController* c = nullptr;
    // Room for one output per named frame, but at least one even when no frame has a name.
    HRESULT hr = D3DXCreateAnimationController(std::max(1u, D3DXFrameNumNamedMatrices(root)), UINT(made.size()), 2,
                                               30, &c);
    if (SUCCEEDED(hr)) {
        for (auto* s : made) c->RegisterAnimationSet(s);
        D3DXFrameRegisterNamedMatrices(root, c);
        // The first set of the file plays from the start on track 0; the others are registered for
        // the caller to choose.
        c->SetTrackAnimationSet(0, made.front());
        c->SetTrackEnable(0, TRUE);
        *out = c;
    }
    release_made();
    return hr;
}

}  // namespace dxanim

}  // namespace win
