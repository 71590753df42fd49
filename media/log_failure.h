// One log line for a call of the device, sound or movie layers that failed.
#pragma once
#include "platform/win32/types.h"

// "operation: RESULT_NAME" for a call that failed with `hr`.
void log_failure(const char* operation, win::HRESULT hr);
