// The debugger output: here the process's standard error, in UTF-8.
#pragma once
#include "platform/win32/types.h"

namespace win {

void OutputDebugStringA(LPCSTR text);
// Tests and tools that want a quiet terminal switch the copy off.
void SetDebugOutputEnabled(bool on);

}  // namespace win
