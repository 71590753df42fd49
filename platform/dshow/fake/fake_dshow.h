// The scripted movie backend for tests: each path plays a scripted movie
// (size, aspect, audio, length, colour) on the virtual clock, which drives
// its events; opening can
// fail, the sound device can be missing and a renderer class can be absent.
// Every call the graph makes on a source is recorded.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

namespace platform::fake {

struct FakeMovie {
    win::HRESULT open_result = 0;      // a failure is what opening returns
    win::UINT width = 640, height = 480;
    win::UINT aspect_width = 0, aspect_height = 0;  // 0: the picture's own ratio
    bool has_audio = true;
    double seconds = 2.0;              // length on the virtual clock
    uint32_t colour = 0xFF3366CCu;     // every picture (0xAARRGGBB)
};

struct DShowCall {
    std::string call;   // "Open", "RenderAudio", "Run", "Pause", "Stop", "SetPosition", "SetVolume"
    std::string path;   // the source's file
    int64_t value = 0;  // SetPosition: 100 ns units; SetVolume: hundredths of a decibel
    win::HRESULT result = 0;
};

class FakeDirectShow final : public win::backend::DirectShowSystem {
public:
    win::HRESULT OpenSource(const std::string& path, std::shared_ptr<win::backend::MovieSource>* out) override;
    bool HasRendererClass(win::REFCLSID clsid) override;

    void Reset();
    // Unscripted paths do not exist (VFW_E_NOT_FOUND).
    void Script(const std::string& path, const FakeMovie& movie);
    void SetNoAudioHardware(bool on);
    void SetEnhancedRendererMissing(bool on);
    // What every move of the virtual clock does: running sources report a
    // picture due and, past their length, EC_COMPLETE.
    void Tick();

    std::vector<DShowCall> calls();
    void ClearCalls();
    int live_sources();

    // Internal: used by the fake's sources.
    void Record(DShowCall call);
    bool no_audio_hardware();

private:
    std::recursive_mutex lock_;
    std::map<std::string, FakeMovie> movies_;
    bool no_audio_hardware_ = false, evr_missing_ = false;
    int listener_ = 0;
    std::vector<DShowCall> calls_;
    std::vector<std::weak_ptr<win::backend::MovieSource>> sources_;
};

FakeDirectShow& DShow();

}  // namespace platform::fake
