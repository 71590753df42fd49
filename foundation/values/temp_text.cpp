/*
 * Parks each non-empty text in a mutex-guarded static ring, so the returned pointer outlives the
 * call.
 */
#include "foundation/values/temp_text.h"

#include <array>
#include <mutex>

namespace {

constexpr size_t kSlots = 32;

struct ring_t {
    std::mutex lock;
    std::array<std::string, kSlots> slots;
    size_t next = 0;
};

ring_t& ring() {
    static ring_t r;
    return r;
}

}  // namespace

const char* temp_text_ring(std::string text) {
    // The literal uses up no slot and never expires.
    if (text.empty()) return "";
    ring_t& r = ring();
    std::lock_guard<std::mutex> g(r.lock);
    std::string& slot = r.slots[r.next];
    // Slot 31 wraps to 0.
    r.next = (r.next + 1) % kSlots;
    slot = std::move(text);
    return slot.c_str();
}
