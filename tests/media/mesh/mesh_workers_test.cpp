// The mesh worker pool: brackets, queuing the same container again, the
// model references of jobs (dropped on the main thread only), shut-down and a
// fresh pool after it. Written to run under ThreadSanitizer: the skin double
// counts from several workers and notices two workers on one container.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "media/mesh/d3d_object.h"
#include "media/mesh/mesh_workers.h"
#include "platform/win32/sync.h"
#include "platform/win32/unknown.h"
#include "tests/media/mesh/mesh_model_fixture.h"

namespace {

// Skin information that counts its skinning calls, notes the threads that
// made them and whether two ran on it at once; everything else goes to a real one.
class CountingSkin final : public win::ComObject<ID3DXSkinInfo> {
public:
    // Takes over the caller's reference to `inner` without adding one, so the destructor's Release
    // is the matching drop and the caller must not release `inner` itself.
    explicit CountingSkin(ID3DXSkinInfo* inner, int sleep_ms) : inner_(inner), sleep_ms_(sleep_ms) {}
    ~CountingSkin() override { inner_->Release(); }
    DWORD GetNumBones() override { return inner_->GetNumBones(); }
    const char* GetBoneName(DWORD b) override { return inner_->GetBoneName(b); }
    const D3DXMATRIX* GetBoneOffsetMatrix(DWORD b) override { return inner_->GetBoneOffsetMatrix(b); }
    DWORD GetNumBoneInfluences(DWORD b) override { return inner_->GetNumBoneInfluences(b); }
    HRESULT GetBoneInfluence(DWORD b, DWORD* v, float* w) override { return inner_->GetBoneInfluence(b, v, w); }
    HRESULT SetBoneInfluence(DWORD b, DWORD n, const DWORD* v, const float* w) override {
        return inner_->SetBoneInfluence(b, n, v, w);
    }
    HRESULT SetBoneName(DWORD b, const char* n) override { return inner_->SetBoneName(b, n); }
    HRESULT SetBoneOffsetMatrix(DWORD b, const D3DXMATRIX* m) override { return inner_->SetBoneOffsetMatrix(b, m); }
    DWORD GetFVF() override { return inner_->GetFVF(); }
    HRESULT SetFVF(DWORD f) override { return inner_->SetFVF(f); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 d[MAXD3DDECLLENGTH]) override { return inner_->GetDeclaration(d); }
    HRESULT SetDeclaration(const D3DVERTEXELEMENT9* d) override { return inner_->SetDeclaration(d); }
    HRESULT Clone(ID3DXSkinInfo** out) override { return inner_->Clone(out); }
    // The steps keep a strict order: mark the call as inside, announce it through `entered`, wait
    // while `held`, note the thread, sleep, skin, count the finished call, and leave. A test can
    // therefore see that a run has begun (`entered`) well before it is finished (`calls`).
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* bones, const D3DXMATRIX* it, const void* src, void* dst) override {
        // fetch_add returns the value before the addition: a lone call gets 0, while a second one
        // arriving before the first has left gets 1 and sets the flag. Nothing clears the flag, so
        // one overlap anywhere in a test is still visible at its end.
        if (inside_.fetch_add(1) != 0) overlapped = true;
        ++entered;
        while (held) std::this_thread::yield();
        {
            // The lock covers only the set. Holding it through the sleep and the skinning would
            // make overlapping calls take turns and block `threads()` for as long.
            std::lock_guard<std::mutex> g(lock_);
            threads_.insert(std::this_thread::get_id());
        }
        // The sleep lies between the two `inside_` updates, so it widens the time in which a
        // second worker could be caught on the same container.
        if (sleep_ms_) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms_));
        HRESULT hr = inner_->UpdateSkinnedMesh(bones, it, src, dst);
        ++calls;
        inside_.fetch_sub(1);
        return hr;
    }
    // Returns a copy made under the lock, so the caller can walk it while workers go on inserting.
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> g(lock_);
        return threads_;
    }

    std::atomic<int> calls{0};
    std::atomic<int> entered{0};
    std::atomic<bool> held{false};  // skinning waits while this is set
    std::atomic<bool> overlapped{false};

private:
    ID3DXSkinInfo* inner_;
    int sleep_ms_;
    std::atomic<int> inside_{0};
    std::mutex lock_;
    std::set<std::thread::id> threads_;
};

struct Destroyed {
    std::atomic<int> count{0};
    std::thread::id thread;
};

void OnDestroy(D3DObject*, void* data) {
    auto* d = static_cast<Destroyed*>(data);
    // The thread id is a plain field, so it is written before the atomic count is raised; whoever
    // reads a count of 1 first may then read the id without a race.
    d->thread = std::this_thread::get_id();
    ++d->count;
}

class MeshWorkersTest : public meshtest::MeshModelTest {
protected:
    void SetUp() override {
        MeshModelTest::SetUp();
        // Asked for before anything is queued, because the pool starts with the first job inside a
        // bracket and takes its size then.
        SetMeshWorkerCount(3);
        model = new D3DObject;
        model->destroy_callback = &OnDestroy;
        // The model keeps a pointer into the fixture, so it has to be gone before the fixture is;
        // TearDown sees to that.
        model->destroy_data = &destroyed;
        // The x shift of 1 is what FirstX is expected to return after skinning: 0 + 1 = 1.
        D3DXMatrixTranslation(&bone, 1, 2, 3);
    }
    void TearDown() override {
        // Workers are joined first, so that none can still be skinning a container or holding a
        // job when the containers and the model are released below.
        ShutdownMeshWorkers();
        for (D3DMesh* c : containers) c->Release();
        // The count covers a test that gave up its reference but did not get as far as clearing
        // `model`; a second Release would then touch a destroyed object.
        if (model && destroyed.count == 0) model->Release();
        SetMeshWorkerCount(0);
        MeshModelTest::TearDown();
    }
    // A skinned container of one triangle whose three vertices follow `bone`.
    D3DMesh* Container(int sleep_ms = 0) {
        auto* c = new D3DMesh;
        IDirect3DDevice9* dev = D3DApplication::Get()->device;
        EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, dev, &c->source_mesh), D3D_OK);
        EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, dev, &c->MeshData.pMesh), D3D_OK);
        ID3DXSkinInfo* inner = nullptr;
        EXPECT_EQ(D3DXCreateSkinInfoFVF(3, D3DFVF_XYZ, 1, &inner), D3D_OK);
        DWORD v[3] = {0, 1, 2};
        float w[3] = {1, 1, 1};
        // Full weight on the single bone moves each vertex by the bone's whole translation, which
        // keeps the expected positions simple.
        inner->SetBoneInfluence(0, 3, v, w);
        c->pSkinInfo = new CountingSkin(inner, sleep_ms);
        // Stores the address of the fixture's matrix, not its value, so a test that changes `bone`
        // affects the jobs that read it afterwards, in all containers.
        c->bone_matrices = {&bone};
        // TearDown releases whatever is listed here, so tests must not release a container
        // themselves.
        containers.push_back(c);
        return c;
    }
    // Valid only for containers made by Container(); the cast is unchecked, and a bare D3DMesh has
    // no CountingSkin behind it.
    static CountingSkin* Skin(D3DMesh* c) { return static_cast<CountingSkin*>(c->pSkinInfo); }
    // Reads the skinned output mesh. With D3DFVF_XYZ the first float of the buffer is the x of
    // vertex 0. Call it only when no job for the container is pending, since a worker writes the
    // same buffer.
    static float FirstX(D3DMesh* c) {
        float* p = nullptr;
        c->MeshData.pMesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&p));
        float x = p[0];
        c->MeshData.pMesh->UnlockVertexBuffer();
        return x;
    }

    D3DObject* model = nullptr;
    Destroyed destroyed;
    D3DXMATRIX bone;
    std::vector<D3DMesh*> containers;
};

// The table amounts to one worker fewer than the cores, held between 2 and 8: 3 cores give 2, 4
// give 3, 9 give 8, and 12 would give 11 but stop at 8. A core count of 0 lands on the lower bound
// too.
TEST_F(MeshWorkersTest, PoolSizeFollowsTheProcessorCores) {
    struct Case {
        unsigned cores;
        int workers;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {9, 8}, {12, 8}, {64, 8}};
    for (const Case& c : cases) EXPECT_EQ(MeshWorkerCountFor(c.cores), c.workers) << c.cores;
}

TEST_F(MeshWorkersTest, OutsideABracketSkinsAtOnceOnTheCallingThread) {
    D3DMesh* c = Container();
    // Without a bracket the skinning is done before QueueUpdate returns, so the results can be
    // checked straight away with no wait.
    EXPECT_EQ(model->QueueUpdate(c), 0);
    EXPECT_EQ(Skin(c)->calls, 1);
    EXPECT_EQ(Skin(c)->threads(), std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(FirstX(c), 1.0f);
    EXPECT_EQ(MeshWorkerThreads(), 0u);  // no pool until a job is queued inside a bracket
    // Closing a bracket in which nothing was queued waits for nothing and starts nothing.
    BeginParallelMeshUpdate();
    EXPECT_EQ(EndParallelMeshUpdate(), 0);
    EXPECT_EQ(MeshWorkerThreads(), 0u);
    EXPECT_EQ(EndParallelMeshUpdate(), 0);  // an unbalanced close stays at 0
}

TEST_F(MeshWorkersTest, OnlyTheOutermostCloseWaitsAndEveryJobRunsOnAWorker) {
    std::vector<D3DMesh*> cs;
    for (int i = 0; i < 40; ++i) cs.push_back(Container());
    D3DMesh* bare = new D3DMesh;  // no skin: ignored inside a bracket
    containers.push_back(bare);
    BeginParallelMeshUpdate();
    BeginParallelMeshUpdate();
    for (D3DMesh* c : cs) EXPECT_EQ(model->QueueUpdate(c), 0);
    EXPECT_EQ(model->QueueUpdate(bare), 0);
    // Nothing holds the workers back here, so all 40 runs may already be over. Pending must
    // therefore stay true until the outermost close, not merely until the last run ends.
    EXPECT_TRUE(MeshUpdatesPending());
    EXPECT_EQ(MeshWorkerThreads(), 3u);
    // The close returns the depth that remains: two opens, so 1 here and 0 for the outer one.
    EXPECT_EQ(EndParallelMeshUpdate(), 1);
    EXPECT_TRUE(MeshUpdatesPending());  // the inner close did not wait
    EXPECT_EQ(EndParallelMeshUpdate(), 0);
    EXPECT_FALSE(MeshUpdatesPending());
    std::set<std::thread::id> used;
    for (D3DMesh* c : cs) {
        EXPECT_EQ(Skin(c)->calls, 1);
        EXPECT_EQ(FirstX(c), 1.0f);
        for (auto id : Skin(c)->threads()) used.insert(id);
    }
    // The main thread only waits in the close; it does not help with the skinning.
    EXPECT_FALSE(used.count(std::this_thread::get_id()));
    // Only the bounds are certain: one quick worker may take every job, and the pool has three.
    EXPECT_GE(used.size(), 1u);
    EXPECT_LE(used.size(), 3u);
    EXPECT_EQ(model->refs.load(), 1);  // every job's reference was dropped after the wait
}

TEST_F(MeshWorkersTest, QueuingAgainReplacesTheJobAndNoContainerIsSkinnedTwiceAtOnce) {
    D3DMesh* slow = Container(2);
    std::vector<D3DMesh*> others;
    for (int i = 0; i < 8; ++i) others.push_back(Container(1));
    for (int frame = 0; frame < 5; ++frame) {
        BeginParallelMeshUpdate();
        for (int round = 0; round < 20; ++round) {
            model->QueueUpdate(slow);
            for (D3DMesh* c : others) model->QueueUpdate(c);
        }
        EndParallelMeshUpdate();
        // Replaced jobs must give back their model reference as well as the ones that ran; a leak
        // of even one would show as a count above 1.
        EXPECT_EQ(model->refs.load(), 1);
    }
    for (D3DMesh* c : containers) {
        EXPECT_FALSE(Skin(c)->overlapped);
        // Queued 100 times; a job still queued is replaced, so far fewer runs are made.
        EXPECT_GE(Skin(c)->calls, 5);
        EXPECT_LE(Skin(c)->calls, 100);
    }
}

TEST_F(MeshWorkersTest, AContainerQueuedAgainWhileBeingSkinnedIsSkinnedAgainBeforeTheCloseReturns) {
    D3DMesh* c = Container();
    std::vector<D3DMesh*> others;
    for (int i = 0; i < 6; ++i) others.push_back(Container());
    // Set before queuing, otherwise a worker could pass the wait loop before the test has moved
    // the bone.
    Skin(c)->held = true;
    BeginParallelMeshUpdate();
    model->QueueUpdate(c);
    while (Skin(c)->entered == 0) std::this_thread::yield();
    // The running job has taken its bone matrices; the next one sees the bone moved.
    D3DXMatrixTranslation(&bone, 5, 0, 0);
    // The first job is already running and can no longer be replaced, so this one has to wait its
    // turn behind it.
    model->QueueUpdate(c);
    for (D3DMesh* o : others) model->QueueUpdate(o);
    // Must come before the close, which would otherwise wait forever for the held worker.
    Skin(c)->held = false;
    EXPECT_EQ(EndParallelMeshUpdate(), 0);
    EXPECT_EQ(Skin(c)->calls, 2);
    EXPECT_FALSE(Skin(c)->overlapped);
    // The first run had taken x = 1 and the second takes 5. A result of 1 would mean that the
    // second run was lost or finished before the first.
    EXPECT_EQ(FirstX(c), 5.0f);
    for (D3DMesh* o : others) EXPECT_EQ(FirstX(o), 5.0f);
    EXPECT_EQ(model->refs.load(), 1);
}

TEST_F(MeshWorkersTest, AModelReleasedWithPendingJobsGoesOnTheMainThreadAfterTheWait) {
    D3DMesh* c1 = Container(20);
    D3DMesh* c2 = Container(20);
    BeginParallelMeshUpdate();
    model->QueueUpdate(c1);
    model->QueueUpdate(c2);
    // Three references, the fixture's and one per job, become two. The number does not depend on
    // how far the workers are, because job references are dropped only on the main thread during
    // the wait.
    EXPECT_EQ(model->Release(), 2);  // the caller's reference; the two jobs keep it
    EXPECT_EQ(destroyed.count, 0);
    EndParallelMeshUpdate();
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_EQ(destroyed.thread, std::this_thread::get_id());
    // The object no longer exists, so TearDown must not reach it.
    model = nullptr;
}

TEST_F(MeshWorkersTest, ShutdownFinishesQueuedJobsJoinsEveryWorkerAndAFreshPoolFollows) {
    std::vector<D3DMesh*> cs;
    for (int i = 0; i < 12; ++i) cs.push_back(Container(1));
    BeginParallelMeshUpdate();
    for (D3DMesh* c : cs) model->QueueUpdate(c);
    ShutdownMeshWorkers();  // at shut-down, inside the bracket
    EXPECT_EQ(MeshWorkerThreads(), 0u);
    EXPECT_FALSE(MeshUpdatesPending());
    // Exactly one run each: shut-down works off the queue instead of discarding it, and the
    // workers' results are complete once they are joined.
    for (D3DMesh* c : cs) EXPECT_EQ(Skin(c)->calls, 1);
    EXPECT_EQ(model->refs.load(), 1);
    // Shut-down leaves the bracket open, so this close still balances the earlier open, though
    // there is no pool left to wait for.
    EXPECT_EQ(EndParallelMeshUpdate(), 0);
    // A new job inside a bracket starts a new pool of the size now asked for.
    SetMeshWorkerCount(2);
    BeginParallelMeshUpdate();
    model->QueueUpdate(cs[0]);
    EXPECT_EQ(MeshWorkerThreads(), 2u);
    EndParallelMeshUpdate();
    EXPECT_EQ(Skin(cs[0])->calls, 2);
    ShutdownMeshWorkers();
    ShutdownMeshWorkers();  // twice is harmless
    EXPECT_EQ(MeshWorkerThreads(), 0u);
}

// A time-out of 0 looks once: the result, and which automatic events it
// consumes, are those of a wait that is satisfied at once or times out.
TEST(SyncObjects, AZeroTimeOutLooksOnceAndConsumesAsAWaitWould) {
    // The two `after` columns give what a further zero wait on each event finds, which shows
    // whether the first wait consumed it.
    struct Case {
        const char* name;
        bool manual_set, auto_set, wait_all;
        DWORD result;
        bool manual_after, auto_after;
    } cases[] = {
        {"none set, any", false, false, false, win::WAIT_TIMEOUT, false, false},
        {"none set, all", false, false, true, win::WAIT_TIMEOUT, false, false},
        {"automatic only, all: nothing consumed", false, true, true, win::WAIT_TIMEOUT, false, true},
        {"automatic only, any: consumed", false, true, false, win::WAIT_OBJECT_0 + 1, false, false},
        {"both, any: the first, the automatic kept", true, true, false, win::WAIT_OBJECT_0, true, true},
        {"both, all: the automatic consumed", true, true, true, win::WAIT_OBJECT_0, true, false},
    };
    for (const Case& c : cases) {
        HANDLE h[2] = {win::CreateEventA(nullptr, TRUE, c.manual_set, nullptr),
                       win::CreateEventA(nullptr, FALSE, c.auto_set, nullptr)};
        // An "any" wait reports the lowest signaled index and consumes that event alone: with both
        // set it returns index 0 and leaves the automatic event set. An "all" wait that is not
        // satisfied consumes nothing.
        EXPECT_EQ(win::WaitForMultipleObjects(2, h, c.wait_all, 0), c.result) << c.name;
        EXPECT_EQ(win::WaitForSingleObject(h[0], 0) == win::WAIT_OBJECT_0, c.manual_after) << c.name;
        // This probe itself consumes the automatic event, so it can be made only once per case.
        EXPECT_EQ(win::WaitForSingleObject(h[1], 0) == win::WAIT_OBJECT_0, c.auto_after) << c.name;
        win::CloseHandle(h[0]);
        win::CloseHandle(h[1]);
    }
}

TEST(SyncObjects, EventsAndThreadsWaitAsTheyShould) {
    HANDLE manual = win::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = win::CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(automatic, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(automatic, 0), win::WAIT_TIMEOUT);  // consumed
    HANDLE both[2] = {manual, automatic};
    win::SetEvent(automatic);
    // The manual event is unset, so this fails and must leave the automatic one set; the next wait
    // relies on that to return index 1.
    EXPECT_EQ(win::WaitForMultipleObjects(2, both, TRUE, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForMultipleObjects(2, both, FALSE, 0), win::WAIT_OBJECT_0 + 1);
    // A thread sets the manual event; its handle is signaled when it returns.
    struct Arg {
        HANDLE event;
        // Keeps the thread from finishing until the checks for a running thread are done, so the
        // time-out and STILL_ACTIVE below do not depend on scheduling.
        std::atomic<bool> go{false};
    } arg{manual};
    HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* a = static_cast<Arg*>(p);
            while (!a->go) std::this_thread::yield();
            win::SetEvent(a->event);
            return 7;
        },
        &arg, 0, nullptr);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    EXPECT_EQ(win::WaitForSingleObject(t, 0), win::WAIT_TIMEOUT);
    ASSERT_TRUE(win::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    arg.go = true;
    // The thread uses `arg` on this stack frame, so the test must not return before this wait has
    // succeeded.
    EXPECT_EQ(win::WaitForSingleObject(t, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_OBJECT_0);  // stays set
    win::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    // A null handle is reported as a failure, distinct from a time-out.
    EXPECT_EQ(win::WaitForSingleObject(nullptr, 0), win::WAIT_FAILED);
    win::CloseHandle(t);
    win::CloseHandle(manual);
    win::CloseHandle(automatic);
}

}  // namespace
