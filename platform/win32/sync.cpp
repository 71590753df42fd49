/*
 * Keeps the state of an event or a thread in a Signal record, guarded by one process-wide mutex
 * and announced on one condition variable. Setting an event or returning from a thread routine
 * changes the record under the mutex, then wakes the waiters, and each rechecks its own handles. A
 * wait that succeeds also consumes automatic events under that mutex, so one signal releases one
 * wait.
 */
#include "platform/win32/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace win {

namespace {

std::mutex& SyncMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& SyncChanged() {
    static std::condition_variable cv;
    return cv;
}

// The state a waiter reads; a thread's outlives its handle while the thread runs.
struct Signal {
    bool signaled = false;
    bool manual = true;
    DWORD exit_code = STILL_ACTIVE;
};

struct SyncObject : detail::KernelObject {
    std::shared_ptr<Signal> signal = std::make_shared<Signal>();
};

struct EventObject final : SyncObject {};

struct ThreadObject final : SyncObject {
    std::thread thread;
    // A std::thread destroyed while joinable terminates the process, so it is joined or detached
    // here. Joining only after the signal keeps a close from blocking on a running routine, even
    // when a thread closes its own handle. When CreateThread could not start the thread, there is
    // nothing to join.
    ~ThreadObject() override {
        bool ended;
        {
            std::lock_guard<std::mutex> g(SyncMutex());
            ended = signal->signaled;
        }
        if (!thread.joinable()) return;
        if (ended) thread.join();
        else thread.detach();
    }
};

// Handles are made from KernelObject pointers, so the cast back names that type before
// dynamic_cast tells the kind. INVALID_HANDLE_VALUE is filtered first because dynamic_cast would
// read through it.
SyncObject* AsSync(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<SyncObject*>(static_cast<detail::KernelObject*>(h));
}

BOOL Change(HANDLE h, bool value) {
    auto* e = dynamic_cast<EventObject*>(AsSync(h));
    if (!e) return FALSE;
    {
        std::lock_guard<std::mutex> g(SyncMutex());
        e->signal->signaled = value;
    }
    // Waiters on different handles share the condition variable, so waking just one could pick a
    // waiter this event does not concern. A reset makes no wait ready and wakes nobody.
    if (value) SyncChanged().notify_all();
    return TRUE;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    if (name) return nullptr;
    auto* e = new (std::nothrow) EventObject;
    if (!e) return nullptr;
    e->signal->manual = manual_reset != FALSE;
    e->signal->signaled = initial_state != FALSE;
    return static_cast<detail::KernelObject*>(e);
}

BOOL SetEvent(HANDLE event) { return Change(event, true); }
BOOL ResetEvent(HANDLE event) { return Change(event, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, TRUE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
    Signal* signals[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        SyncObject* o = AsSync(handles[i]);
        if (!o) return WAIT_FAILED;
        signals[i] = o->signal.get();
    }
    DWORD result = WAIT_TIMEOUT;
    auto ready = [&] {
        if (wait_all) {
            // Nothing is consumed until the whole set has passed: with an automatic event signaled
            // at 0 and an unsignaled handle at 1, event 0 stays signaled.
            for (DWORD i = 0; i < count; ++i)
                if (!signals[i]->signaled) return false;
            for (DWORD i = 0; i < count; ++i)
                if (!signals[i]->manual) signals[i]->signaled = false;
            result = WAIT_OBJECT_0;
            return true;
        }
        // The lowest signaled index wins: with 1 and 2 signaled the result is WAIT_OBJECT_0 + 1,
        // and 2 keeps its signal.
        for (DWORD i = 0; i < count; ++i)
            if (signals[i]->signaled) {
                if (!signals[i]->manual) signals[i]->signaled = false;
                result = WAIT_OBJECT_0 + i;
                return true;
            }
        return false;
    };
    std::unique_lock<std::mutex> lock(SyncMutex());
    // A time-out of 0 only looks: a condition-variable wait with a deadline
    // already past still sleeps in the kernel (tens of microseconds) before it
    // times out, which made every poll of an unsignaled handle that slow.
    if (milliseconds == 0) ready();
    else if (milliseconds == INFINITE) SyncChanged().wait(lock, ready);
    else SyncChanged().wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    return result;
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags, DWORD* thread_id) {
    if (!start || flags != 0) return nullptr;
    auto* t = new (std::nothrow) ThreadObject;
    if (!t) return nullptr;
    static std::atomic<DWORD> next_id{1};
    DWORD id = next_id++;
    // The thread holds its own reference, so it can still record its end after the ThreadObject is
    // gone.
    std::shared_ptr<Signal> signal = t->signal;
    try {
        t->thread = std::thread([start, parameter, signal] {
            DWORD code = start(parameter);
            {
                std::lock_guard<std::mutex> g(SyncMutex());
                // Code and signal change under one lock, so after a successful wait
                // GetExitCodeThread gives the routine's final code.
                signal->exit_code = code;
                signal->signaled = true;
            }
            SyncChanged().notify_all();
        });
    } catch (...) {
        delete t;
        return nullptr;
    }
    if (thread_id) *thread_id = id;
    return static_cast<detail::KernelObject*>(t);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    auto* t = dynamic_cast<ThreadObject*>(AsSync(thread));
    if (!t || !exit_code) return FALSE;
    std::lock_guard<std::mutex> g(SyncMutex());
    *exit_code = t->signal->exit_code;
    return TRUE;
}

}  // namespace win
