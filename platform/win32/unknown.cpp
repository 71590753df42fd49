/*
 * Answers interface queries by comparing ids, and counts COM initialisation separately for each
 * thread.
 */
#include "platform/win32/unknown.h"

#include "platform/win32/results.h"

namespace win {

HRESULT AnswerInterface(IUnknown* self, void* as, REFIID riid, void** object, std::initializer_list<IID> ids) {
    if (!object) return E_POINTER;
    for (const IID& id : ids) {
        if (riid == id) {
            // The reference is taken before the pointer goes out, so the caller owes one Release.
            self->AddRef();
            *object = as;
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

namespace {
thread_local int g_com_initialised = 0;
}  // namespace

HRESULT CoInitializeEx(void*, DWORD) { return g_com_initialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // An unmatched call leaves the count at 0, so the next CoInitializeEx still answers S_OK.
    if (g_com_initialised > 0) --g_com_initialised;
}

HRESULT DwmEnableComposition(UINT) { return S_OK; }

}  // namespace win
