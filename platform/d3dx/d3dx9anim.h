// D3DX-shaped animation: keyframed and compressed animation sets (scale,
// rotation and translation keys per named output, callback keys, playback
// LOOP/ONCE/PINGPONG) and the animation controller (tracks with priorities,
// weights, speeds and positions, linear KeyTrack events on a global clock,
// AdvanceTime firing callback keys in order, output matrices registered by
// name, cloning).
//
// Times: callback key and SRT key times are in the set's source ticks;
// positions, periods and the controller clock are in seconds.
#pragma once
#include <cstddef>

#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/d3dx9tex.h"

namespace win {

enum D3DXPLAYBACK_TYPE : DWORD { D3DXPLAY_LOOP = 0, D3DXPLAY_ONCE = 1, D3DXPLAY_PINGPONG = 2 };
enum D3DXPRIORITY_TYPE : DWORD { D3DXPRIORITY_LOW = 0, D3DXPRIORITY_HIGH = 1 };
enum D3DXTRANSITION_TYPE : DWORD { D3DXTRANSITION_LINEAR = 0, D3DXTRANSITION_EASEINEASEOUT = 1 };
enum D3DXEVENT_TYPE : DWORD {
    D3DXEVENT_TRACKSPEED = 0,
    D3DXEVENT_TRACKWEIGHT = 1,
    D3DXEVENT_TRACKPOSITION = 2,
    D3DXEVENT_TRACKENABLE = 3,
    D3DXEVENT_PRIORITYBLEND = 4
};

inline constexpr DWORD D3DXCOMPRESS_DEFAULT = 0;
// GetCallback search flags.
inline constexpr DWORD D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION = 1;
inline constexpr DWORD D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION = 2;

using D3DXEVENTHANDLE = DWORD;
inline constexpr D3DXEVENTHANDLE D3DXEVENTHANDLE_NONE = 0;  // a failed KeyTrack call

struct D3DXKEY_CALLBACK {
    float Time = 0;  // source ticks
    void* pCallbackData = nullptr;
};
struct D3DXKEY_VECTOR3 {
    float Time = 0;
    D3DXVECTOR3 Value;
};
struct D3DXKEY_QUATERNION {
    float Time = 0;
    D3DXQUATERNION Value;
};

struct D3DXTRACK_DESC {
    D3DXPRIORITY_TYPE Priority = D3DXPRIORITY_LOW;
    float Weight = 1;
    float Speed = 1;
    double Position = 0;
    BOOL Enable = FALSE;
};

extern const IID IID_ID3DXAnimationSet;
extern const IID IID_ID3DXKeyframedAnimationSet;
extern const IID IID_ID3DXCompressedAnimationSet;

struct ID3DXAnimationSet : IUnknown {
    virtual const char* GetName() = 0;
    virtual double GetPeriod() = 0;
    // A track position (seconds) mapped into [0, period] by the playback type.
    virtual double GetPeriodicPosition(double position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT index, const char** name) = 0;
    virtual HRESULT GetAnimationIndexByName(const char* name, UINT* index) = 0;
    // The interpolated scale, rotation and translation of one animation at a periodic position.
    virtual HRESULT GetSRT(double periodic_position, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                           D3DXVECTOR3* translation) = 0;
    // The first callback key at or after `position` (a set-local time in
    // seconds, before any periodic mapping), searching forwards unless
    // BEHIND is given; D3DERR_NOTFOUND when there is none.
    virtual HRESULT GetCallback(double position, DWORD flags, double* callback_position, void** callback_data) = 0;
};

struct ID3DXKeyframedAnimationSet : ID3DXAnimationSet {
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual double GetSourceTicksPerSecond() = 0;
    virtual UINT GetNumScaleKeys(UINT animation) = 0;
    virtual UINT GetNumRotationKeys(UINT animation) = 0;
    virtual UINT GetNumTranslationKeys(UINT animation) = 0;
    virtual HRESULT GetScaleKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual HRESULT GetRotationKeys(UINT animation, D3DXKEY_QUATERNION* keys) = 0;
    virtual HRESULT GetTranslationKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) = 0;
    // Keys must be in rising time order; *index gets the animation's index.
    virtual HRESULT RegisterAnimationSRTKeys(const char* name, UINT num_scale, UINT num_rotation,
                                             UINT num_translation, const D3DXKEY_VECTOR3* scale,
                                             const D3DXKEY_QUATERNION* rotation,
                                             const D3DXKEY_VECTOR3* translation, DWORD* index) = 0;
    // Packs the keys (lossless here; lossiness and hierarchy are not used).
    virtual HRESULT Compress(DWORD flags, float lossiness, D3DXFRAME* hierarchy, ID3DXBuffer** compressed) = 0;
};

struct ID3DXCompressedAnimationSet : ID3DXAnimationSet {
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual double GetSourceTicksPerSecond() = 0;
    virtual HRESULT GetCompressedData(ID3DXBuffer** compressed) = 0;
    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) = 0;
};

struct ID3DXAnimationCallbackHandler {
    virtual HRESULT HandleCallback(UINT track, void* callback_data) = 0;

protected:
    ~ID3DXAnimationCallbackHandler() = default;
};

struct ID3DXAnimationController : IUnknown {
    virtual UINT GetMaxNumAnimationOutputs() = 0;
    virtual UINT GetMaxNumAnimationSets() = 0;
    virtual UINT GetMaxNumTracks() = 0;
    virtual UINT GetMaxNumEvents() = 0;
    // Any of the outputs may be null; an output registered twice is refused.
    virtual HRESULT RegisterAnimationOutput(const char* name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                            D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;
    virtual HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) = 0;
    virtual HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) = 0;
    virtual UINT GetNumAnimationSets() = 0;
    virtual HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) = 0;
    virtual HRESULT GetAnimationSetByName(const char* name, ID3DXAnimationSet** set) = 0;
    // Moves the clock by dt: applies the track events due, moves the enabled
    // tracks, calls the handler for each callback key crossed in
    // (position, position + dt x speed], track by track in key order, and
    // then writes the blended outputs.
    virtual HRESULT AdvanceTime(double dt, ID3DXAnimationCallbackHandler* handler) = 0;
    // The clock back to 0 (track positions and events stay).
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;
    virtual HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) = 0;
    virtual HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) = 0;
    virtual HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) = 0;
    virtual HRESULT SetTrackSpeed(UINT track, float speed) = 0;
    virtual HRESULT SetTrackWeight(UINT track, float weight) = 0;
    virtual HRESULT SetTrackPosition(UINT track, double position) = 0;
    virtual HRESULT SetTrackEnable(UINT track, BOOL enable) = 0;
    virtual HRESULT SetTrackDesc(UINT track, const D3DXTRACK_DESC* desc) = 0;
    virtual HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) = 0;
    // Weight of the high-priority tracks against the low ones (0..1).
    virtual HRESULT SetPriorityBlend(float blend) = 0;
    virtual float GetPriorityBlend() = 0;
    // Events on the global clock; D3DXEVENTHANDLE_NONE when the event table is full.
    virtual D3DXEVENTHANDLE KeyTrackSpeed(UINT track, float speed, double start, double duration,
                                          D3DXTRANSITION_TYPE transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackWeight(UINT track, float weight, double start, double duration,
                                           D3DXTRANSITION_TYPE transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackPosition(UINT track, double position, double start) = 0;
    virtual D3DXEVENTHANDLE KeyTrackEnable(UINT track, BOOL enable, double start) = 0;
    virtual D3DXEVENTHANDLE KeyPriorityBlend(float blend, double start, double duration,
                                             D3DXTRANSITION_TYPE transition) = 0;
    virtual HRESULT UnkeyEvent(D3DXEVENTHANDLE event) = 0;
    virtual HRESULT UnkeyAllTrackEvents(UINT track) = 0;
    virtual HRESULT UnkeyAllPriorityBlends() = 0;
    // A copy with the same sets (shared), tracks, clock and events, and no outputs.
    virtual HRESULT CloneAnimationController(UINT max_outputs, UINT max_sets, UINT max_tracks, UINT max_events,
                                             ID3DXAnimationController** out) = 0;
};

HRESULT D3DXCreateAnimationController(UINT max_outputs, UINT max_sets, UINT max_tracks, UINT max_events,
                                      ID3DXAnimationController** out);
HRESULT D3DXCreateKeyframedAnimationSet(const char* name, double ticks_per_second, D3DXPLAYBACK_TYPE playback,
                                        UINT num_animations, UINT num_callback_keys,
                                        const D3DXKEY_CALLBACK* callback_keys, ID3DXKeyframedAnimationSet** out);
// A set from Compress output; D3DXERR_INVALIDDATA when the data is not ours.
HRESULT D3DXCreateCompressedAnimationSet(const char* name, double ticks_per_second, D3DXPLAYBACK_TYPE playback,
                                         ID3DXBuffer* compressed, UINT num_callback_keys,
                                         const D3DXKEY_CALLBACK* callback_keys, ID3DXCompressedAnimationSet** out);
// Registers the transformation matrix of every named frame as an output.
HRESULT D3DXFrameRegisterNamedMatrices(D3DXFRAME* root, ID3DXAnimationController* controller);
// Number of frames of a hierarchy (siblings and children).
UINT D3DXFrameNumNamedMatrices(const D3DXFRAME* root);

}  // namespace win
