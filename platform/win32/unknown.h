// The COM base shape shared by the Windows-shaped families: reference counts
// are atomic, QueryInterface answers our own interface ids.
#pragma once
#include "platform/win32/types.h"

namespace win {

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

}  // namespace win
