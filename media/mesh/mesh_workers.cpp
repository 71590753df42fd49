#include "media/mesh/mesh_workers.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "media/mesh/d3d_object.h"
#include "platform/win32/sync.h"

namespace {

// How long shut-down waits for the workers before it gives up on them.
constexpr DWORD kStopTimeoutMs = 10000;

// Guards everything below except the bracket depth and the pending flag,
// which only the main thread touches. Never held while skinning or while a
// model reference is dropped.
std::mutex mesh_queue_lock;
// Container -> its model (one reference held by the job).
std::map<D3DMesh*, D3DObject*> mesh_job_queue;
std::set<D3DMesh*> mesh_jobs_in_progress;
std::vector<HANDLE> mesh_worker_wake_events;  // automatic reset, created signaled
std::vector<HANDLE> mesh_worker_done_events;  // manual reset, set by an idle worker
std::vector<HANDLE> mesh_worker_threads;
size_t mesh_wake_cursor = 0;
// References of finished or replaced jobs, dropped by the main thread after a full wait.
std::vector<D3DObject*> mesh_retired_jobs;
std::atomic<bool> mesh_workers_quit{false};
int mesh_worker_count_setting = 0;

int mesh_update_bracket = 0;
bool mesh_updates_pending = false;

bool Signaled(HANDLE event) { return win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0; }

// Under the lock: the first queued job whose container no worker is skinning.
std::map<D3DMesh*, D3DObject*>::iterator FreeJob() {
    auto job = mesh_job_queue.begin();
    while (job != mesh_job_queue.end() && mesh_jobs_in_progress.count(job->first)) ++job;
    return job;
}

DWORD MeshWorker(void* argument) {
    const size_t i = reinterpret_cast<uintptr_t>(argument);
    std::vector<D3DXMATRIX> scratch;  // this worker's bone matrices, grown once
    std::unique_lock<std::mutex> lock(mesh_queue_lock);
    HANDLE wake = mesh_worker_wake_events[i], done = mesh_worker_done_events[i];
    for (;;) {
        win::ResetEvent(done);
        // A container queued again while another worker skins it is left in
        // the queue: that worker looks at the queue again when it is done, so
        // this one can go idle instead of waiting for it.
        for (auto job = FreeJob(); job != mesh_job_queue.end(); job = FreeJob()) {
            D3DMesh* container = job->first;
            D3DObject* model = job->second;
            mesh_jobs_in_progress.insert(container);
            mesh_job_queue.erase(job);
            lock.unlock();
            D3D_SkinMeshContainer(container, &scratch);
            lock.lock();
            mesh_jobs_in_progress.erase(container);
            mesh_retired_jobs.push_back(model);
        }
        if (mesh_workers_quit.load()) break;
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        // A job queued meanwhile woke no one while every worker was busy.
        if (FreeJob() != mesh_job_queue.end()) continue;
        if (!Signaled(wake)) {  // no wake came in meanwhile (a signaled one is consumed here)
            win::SetEvent(done);
            lock.unlock();
            win::WaitForSingleObject(wake, win::INFINITE);
            lock.lock();
        }
    }
    win::SetEvent(done);
    return 0;
}

// Under the lock: the workers, when there are none.
bool StartWorkers() {
    if (!mesh_worker_threads.empty()) return true;
    int n = mesh_worker_count_setting;
    if (n <= 0) {
        const system_info_t* info = get_system_info();
        n = MeshWorkerCountFor(info ? info->physical_cores : 0);
    }
    for (int i = 0; i < n; ++i) {
        HANDLE wake = win::CreateEventA(nullptr, FALSE, TRUE, nullptr);
        HANDLE done = win::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!wake || !done) {
            if (wake) win::CloseHandle(wake);
            if (done) win::CloseHandle(done);
            break;
        }
        mesh_worker_wake_events.push_back(wake);
        mesh_worker_done_events.push_back(done);
        HANDLE thread = win::CreateThread(nullptr, 0, &MeshWorker, reinterpret_cast<void*>(uintptr_t(i)), 0, nullptr);
        if (!thread) {
            mesh_worker_wake_events.pop_back();
            mesh_worker_done_events.pop_back();
            win::CloseHandle(wake);
            win::CloseHandle(done);
            break;
        }
        mesh_worker_threads.push_back(thread);
    }
    if (mesh_worker_threads.empty()) log_printf("%s: no mesh worker could be started", "D3DObject::QueueUpdate");
    return !mesh_worker_threads.empty();
}

// Under the lock: wakes the next idle worker after the cursor, if any.
void WakeOneWorker() {
    size_t n = mesh_worker_threads.size();
    for (size_t k = 0; k < n; ++k) {
        mesh_wake_cursor = mesh_wake_cursor + 1 >= n ? 0 : mesh_wake_cursor + 1;
        if (Signaled(mesh_worker_done_events[mesh_wake_cursor])) {
            win::ResetEvent(mesh_worker_done_events[mesh_wake_cursor]);
            win::SetEvent(mesh_worker_wake_events[mesh_wake_cursor]);
            return;
        }
    }
}

void ReleaseRetiredJobs() {
    std::vector<D3DObject*> retired;
    {
        std::lock_guard<std::mutex> g(mesh_queue_lock);
        retired.swap(mesh_retired_jobs);
    }
    for (D3DObject* model : retired) model->Release();
}

}  // namespace

int MeshWorkerCountFor(unsigned physical_cores) {
    int p = physical_cores ? int(std::min(physical_cores, 1024u)) : 1;
    return std::clamp(p - 1, 2, 8);
}

void SetMeshWorkerCount(int count) { mesh_worker_count_setting = std::clamp(count, 0, 64); }

size_t MeshWorkerThreads() {
    std::lock_guard<std::mutex> g(mesh_queue_lock);
    return mesh_worker_threads.size();
}

void BeginParallelMeshUpdate() { ++mesh_update_bracket; }

int EndParallelMeshUpdate() {
    if (mesh_update_bracket <= 0) return 0;  // unbalanced close: nothing is open
    int depth = --mesh_update_bracket;
    if (depth == 0 && mesh_updates_pending) WaitMeshUpdates();
    return depth;
}

bool MeshUpdateBracketOpen() { return mesh_update_bracket > 0; }
bool MeshUpdatesPending() { return mesh_updates_pending; }

bool QueueMeshJob(D3DObject* model, D3DMesh* container) {
    if (mesh_update_bracket <= 0 || !model || !container) return false;
    model->AddRef();
    std::unique_lock<std::mutex> lock(mesh_queue_lock);
    if (!StartWorkers()) {
        lock.unlock();
        model->Release();  // the caller holds its own reference: this is never the last
        return false;
    }
    auto [it, added] = mesh_job_queue.try_emplace(container, model);
    if (!added) {
        mesh_retired_jobs.push_back(it->second);  // the later job replaces the earlier one
        it->second = model;
    }
    mesh_workers_quit = false;
    mesh_updates_pending = true;
    WakeOneWorker();
    return true;
}

void WaitMeshUpdates() {
    std::vector<HANDLE> done;
    {
        std::lock_guard<std::mutex> g(mesh_queue_lock);
        for (size_t i = 0; i < mesh_worker_threads.size(); ++i) {
            win::ResetEvent(mesh_worker_done_events[i]);
            win::SetEvent(mesh_worker_wake_events[i]);
        }
        done = mesh_worker_done_events;
    }
    if (!done.empty()) win::WaitForMultipleObjects(DWORD(done.size()), done.data(), TRUE, win::INFINITE);
    mesh_updates_pending = false;
    ReleaseRetiredJobs();
}

void SyncMeshUpdates() {
    if (mesh_updates_pending) {
        WaitMeshUpdates();
        return;
    }
    std::lock_guard<std::mutex> g(mesh_queue_lock);
}

void ShutdownMeshWorkers() {
    std::vector<HANDLE> threads;
    {
        std::lock_guard<std::mutex> g(mesh_queue_lock);
        if (mesh_worker_threads.empty()) {
            mesh_updates_pending = false;
        }
        mesh_workers_quit = true;
        for (size_t i = 0; i < mesh_worker_threads.size(); ++i) {
            win::ResetEvent(mesh_worker_done_events[i]);
            win::SetEvent(mesh_worker_wake_events[i]);
        }
        threads = mesh_worker_threads;
    }
    std::vector<bool> ended(threads.size(), true);
    for (size_t i = 0; i < threads.size(); ++i) {
        if (win::WaitForSingleObject(threads[i], kStopTimeoutMs) != win::WAIT_OBJECT_0) {
            ended[i] = false;
            log_printf("%s: mesh worker %d did not stop; left to process exit", "ShutdownMeshWorkers", int(i));
        }
    }
    {
        std::lock_guard<std::mutex> g(mesh_queue_lock);
        for (size_t i = 0; i < threads.size(); ++i) {
            win::CloseHandle(mesh_worker_threads[i]);
            // A worker that did not stop keeps its events: it may still use them.
            if (!ended[i]) continue;
            win::CloseHandle(mesh_worker_wake_events[i]);
            win::CloseHandle(mesh_worker_done_events[i]);
        }
        mesh_worker_threads.clear();
        mesh_worker_wake_events.clear();
        mesh_worker_done_events.clear();
        mesh_wake_cursor = 0;
    }
    mesh_updates_pending = false;
    ReleaseRetiredJobs();
}
