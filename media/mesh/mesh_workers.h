// The mesh update bracket and worker pool. The pool is not built yet: every
// queued skinning runs at once on the calling thread, and waits return at once.
#pragma once
#include "platform/win32/windows.h"

void BeginParallelMeshUpdate();
void EndParallelMeshUpdate();
// Waits until no queued mesh job is pending.
void WaitForMeshJobs();
// Stops the workers (at shut-down).
void ShutdownMeshWorkers();

// Logs "<name>: not built yet" once per name.
void mesh_seam_called(const char* name);
