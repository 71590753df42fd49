// Events and threads behind HANDLE-shaped handles. Every event and thread
// handle shares one mutex and condition variable; waits take one handle or up
// to MAXIMUM_WAIT_OBJECTS (all or any) with a time-out in milliseconds.
// Waits run on the real clock (these are real threads), not the fakeable one
// of platform/win32/time.h. CloseHandle (platform/win32/files.h) frees a
// handle: a thread handle whose thread has ended is joined, one still running
// is left to process exit (stop it first through its own stop flag or event).
#pragma once
#include "platform/win32/files.h"
#include "platform/win32/types.h"

namespace win {

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Manual-reset events stay signaled until ResetEvent; automatic ones let one
// wait through and reset. Names are not supported (null only).
HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0 (+ index for "any"), WAIT_TIMEOUT, or WAIT_FAILED for a
// handle that is no event or thread. Waiting on an automatic event consumes it;
// "all" consumes only when every handle is signaled at once. A time-out of 0
// only looks and returns at once.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
// Starts at once (flags must be 0); the handle is signaled when the routine returns.
HANDLE CreateThread(void* security, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id);
// STILL_ACTIVE (259) while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
inline constexpr DWORD STILL_ACTIVE = 259;

}  // namespace win
