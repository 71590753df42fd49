// The mesh update bracket and the worker pool that skins mesh containers.
// The main thread opens a bracket, updates its models (each skinned container
// queues one job for a worker instead of being skinned at once) and closes
// it; the outermost close waits until every queued job is done, so the main
// thread draws only fully skinned meshes. Outside a bracket a queued update
// skins at once on the calling thread. Jobs hold a reference to their model;
// those references are dropped on the main thread after a full wait, so a
// model is never destroyed on a worker.
#pragma once
#include <cstddef>

#include "platform/win32/windows.h"

class D3DObject;
class D3DMesh;

void BeginParallelMeshUpdate();
// The new depth; closing the outermost bracket waits when something was
// queued since the last full wait.
int EndParallelMeshUpdate();
// Wakes every worker and waits until the queue is empty and all are idle;
// then drops the finished jobs' model references (main thread only).
void WaitMeshUpdates();
// WaitMeshUpdates when updates are pending, else passes the queue lock once.
void SyncMeshUpdates();
// Stops and joins every worker (at shut-down); queued jobs are done first.
void ShutdownMeshWorkers();

// Queues a skinning job for a skinned container of `model` (one more model
// reference until the job is done); false when no bracket is open (the
// caller then skins at once).
bool QueueMeshJob(D3DObject* model, D3DMesh* container);
bool MeshUpdateBracketOpen();
bool MeshUpdatesPending();

// The pool size for a processor core count: clamp(cores - 1, 2, 8), a count
// of 0 taken as 1.
int MeshWorkerCountFor(unsigned physical_cores);
// Tests and benchmarks: the size of the next pool (0 = from the system
// report's core count; any other value is used as it is, 1 to 64).
void SetMeshWorkerCount(int count);
// Number of worker threads running now.
size_t MeshWorkerThreads();
