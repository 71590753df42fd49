// The COM base shape shared by the Windows-shaped families: reference counts
// are atomic, QueryInterface answers our own interface ids.
#pragma once
#include <atomic>
#include <initializer_list>

#include "platform/win32/results.h"
#include "platform/win32/types.h"

namespace win {

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The usual QueryInterface: when riid is one of ids, takes a reference on
// self and hands out `as` (self seen as the interface asked for); otherwise
// E_NOINTERFACE with *object cleared. A null object is E_POINTER.
HRESULT AnswerInterface(IUnknown* self, void* as, REFIID riid, void** object, std::initializer_list<IID> ids);

// COM on a thread: our objects need no apartment, so these only count the
// calls (S_OK the first time on a thread, S_FALSE after, as COM answers).
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2, COINIT_MULTITHREADED = 0x0;
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// The desktop's composition cannot be switched here: no effect, S_OK.
inline constexpr UINT DWM_EC_DISABLECOMPOSITION = 0, DWM_EC_ENABLECOMPOSITION = 1;
HRESULT DwmEnableComposition(UINT action);

// Releases the reference p holds, if any, and clears p.
template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Implements IUnknown for one interface: an atomic count starting at 1, the
// object deletes itself when it reaches 0. By default QueryInterface answers
// no id; a class that hands out interfaces overrides it with Answer(...).
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    HRESULT Answer(REFIID riid, void** object, std::initializer_list<IID> ids) {
        Interface* self = this;
        return AnswerInterface(self, self, riid, object, ids);
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace win
