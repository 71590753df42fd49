/*
 * Routes the global DirectSound functions to whichever backend is selected. Each creation or
 * enumeration call registers the error names, checks its arguments and then hands over to
 * backend::dsound(), so the backends get a non-null callback or output pointer.
 */
#include "platform/dsound/dsound.h"

#include <atomic>

#include "platform/win32/backend_switch.h"

namespace win {

void RegisterDirectSoundResultNames() {
    // The initializer of a function-local static runs once, even with several threads arriving
    // together, so later calls cost almost nothing.
    static const bool once = [] {
        RegisterResultNames({{DSERR_ALLOCATED, "DSERR_ALLOCATED"},
                             {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
                             {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
                             {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
                             {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
                             {DSERR_NODRIVER, "DSERR_NODRIVER"},
                             {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
                             {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
                             {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
                             {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
                             {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"}});
        return true;
    }();
    (void)once;
}

namespace backend {
namespace {
BackendSwitch<DirectSoundSystem, real_dsound> g_system;
}

DirectSoundSystem& dsound() { return g_system.get(); }

void set_dsound(DirectSoundSystem* system) { g_system.set(system); }

}  // namespace backend

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    // Comes before the argument check, so that even an error returned from there has its name
    // registered.
    RegisterDirectSoundResultNames();
    if (!callback) return DSERR_INVALIDPARAM;
    return backend::dsound().Enumerate(callback, context);
}

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer) {
    RegisterDirectSoundResultNames();
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Aggregation is not supported. The output is already null by now, so the caller never keeps
    // an old pointer after this failure.
    if (outer) return DSERR_NOAGGREGATION;
    return backend::dsound().Create(device, out);
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer) {
    // IDirectSound is an alias of IDirectSound8, so the pointer passes through without a cast.
    return DirectSoundCreate8(device, out, outer);
}

BOOL MessageBeep(UINT type) {
    backend::dsound().Beep(type);
    return TRUE;
}

}  // namespace win
