/*
 * Logs a failed call with its result code turned into a name.
 */
#include "media/log_failure.h"

#include "foundation/system/log.h"
#include "platform/win32/results.h"

void log_failure(const char* operation, win::HRESULT hr) { log_printf("%s: %s", operation, win::ResultName(hr)); }
