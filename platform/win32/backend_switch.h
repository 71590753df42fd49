// The switch between a family's real backend and one installed in its place
// (a fake in tests): the installed one while there is one, else the real
// one. Installing is atomic, so any thread may ask while a test swaps.
#pragma once
#include <atomic>

template <class Interface, Interface& (*Real)()>
class BackendSwitch {
public:
    Interface& get() const {
        Interface* installed = installed_.load(std::memory_order_acquire);
        return installed ? *installed : Real();
    }
    // nullptr: back to the real backend.
    void set(Interface* installed) { installed_.store(installed, std::memory_order_release); }

private:
    std::atomic<Interface*> installed_{nullptr};
};
