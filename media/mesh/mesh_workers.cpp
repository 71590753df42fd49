#include "media/mesh/mesh_workers.h"

#include <mutex>
#include <set>

#include "foundation/system/log.h"

void mesh_seam_called(const char* name) {
    static std::mutex lock;
    static std::set<const char*> logged;
    {
        std::lock_guard<std::mutex> g(lock);
        if (!logged.insert(name).second) return;
    }
    log_printf("%s: not built yet", name);
}

void BeginParallelMeshUpdate() { mesh_seam_called("BeginParallelMeshUpdate"); }
void EndParallelMeshUpdate() { mesh_seam_called("EndParallelMeshUpdate"); }
void WaitForMeshJobs() {}
void ShutdownMeshWorkers() {}
