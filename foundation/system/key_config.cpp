/*
 * Answers which key or pad button belongs to an action. The key table is read on the first valid
 * query, through a replaceable reader or the settings store, then decoded and cached for later
 * queries. Pad buttons come straight from a constant table and involve no loading.
 */
#include "foundation/system/key_config.h"

#include <cstring>
#include <utility>

#include "foundation/system/settings.h"
#include "platform/win32/little_endian.h"

namespace foundation::key_config_detail {
namespace {

constexpr uint32_t kStoredSize = kKeyActionCount * 4;

constexpr uint32_t kBuiltInKeys[kKeyActionCount] = {};
constexpr int32_t kPadButtons[kPadActionCount] = {-1, -1, -1, -1, 0,  1,  2,  3,  4,  -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// "KeyCustom" of section "custom" through the settings store.
// The value may be of any type; a value longer than the buffer is not read.
bool ReadFromSettings(void* dest, uint32_t max_size, uint32_t* size) {
    win::DWORD got = 0;
    int read = read_setting("custom", "KeyCustom", dest, max_size, &got);
    *size = got;
    return read != 0;
}

struct State {
    Reader reader;
    bool loaded = false;
    uint32_t cache[kKeyActionCount] = {};
};

State& state() {
    static State s;
    return s;
}

}  // namespace

// Leaves an already loaded table in place, so reset() must follow for a new reader to be asked.
void set_reader(Reader reader) { state().reader = std::move(reader); }

void reset() {
    state().loaded = false;
    std::memset(state().cache, 0, sizeof state().cache);
}

bool decode_key_table(const void* data, size_t size, uint32_t table[kKeyActionCount]) {
    if (size > kStoredSize) return false;
    // A short value is padded with zeros: 6 bytes give entry 0 in full, entry 1 from its low two
    // bytes, and 0 for the rest.
    unsigned char bytes[kStoredSize] = {};
    // With size 0 data is not touched and may be null; the result is a table without keys, which
    // still counts as decoded.
    if (size) std::memcpy(bytes, data, size);
    for (int i = 0; i < kKeyActionCount; ++i) {
        const unsigned char* b = bytes + i * 4;
        uint32_t code = le::read32(b);
        // The keyboard state has 256 entries: anything beyond is no key.
        table[i] = code < 256 ? code : 0;
    }
    return true;
}

}  // namespace foundation::key_config_detail

uint32_t get_key_of_action(int action) {
    using namespace foundation::key_config_detail;
    if (action < 0 || action >= kKeyActionCount) return 0;
    State& s = state();
    if (s.loaded) return s.cache[action];
    unsigned char stored[kStoredSize] = {};
    uint32_t size = 0;
    bool read = s.reader ? s.reader(stored, kStoredSize, &size) : ReadFromSettings(stored, kStoredSize, &size);
    uint32_t table[kKeyActionCount];
    // A failed read or an overlong value leaves loaded false, so the next query tries the reader
    // again.
    if (!read || !decode_key_table(stored, size, table)) return kBuiltInKeys[action];
    std::memcpy(s.cache, table, sizeof table);
    s.loaded = true;
    return s.cache[action];
}

int32_t get_pad_button_of_action(int action) {
    using namespace foundation::key_config_detail;
    if (action < 0 || action >= kPadActionCount) return -1;
    // Only actions 4 to 8 have a button, 0 to 4 in order: action 6 gives button 2.
    return kPadButtons[action];
}
