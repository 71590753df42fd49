/*
 * Plays sound effects and voices by bare name. A name is lower-cased, looked up in a cache of
 * decoded sounds and decoded on a miss; play_buffer then creates a DirectSound buffer from the
 * shared PCM and starts it. Table voices take a longer path: a request becomes a packed key, the
 * key finds a record in the sorted table, and the record picks one of up to three file names.
 * Cache, table and priorities live in one state object behind a recursive lock, while the two
 * volumes are atomics read without it. The table loads itself on the first lookup after start or
 * after an unload.
 */
#include "media/sound/sound_names.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "foundation/files/path_keys.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "foundation/values/data_file.h"
#include "foundation/values/fld_table.h"
#include "media/settings_view.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_decode.h"

// The factor acts on the linear level, not on the logarithmic number, so the same factor changes
// the loudness alike at any starting volume.
int32_t ScaleMillibel(int32_t volume, double factor) {
    return LinearToMillibel(MillibelToLinear(volume) * factor);
}

namespace ronsel::sound {
namespace {

// The least recently used entry is the one with the smallest lastUse, then the smallest order;
// get_buffer renews both on a hit.
struct cache_entry_t {
    double lastUse = 0;
    uint64_t order = 0;  // breaks ties between equal times
    handle_t handle;
};

// The lock is recursive because pick_voice holds it while find_voice_key and get_buffer take it
// again.
struct state_t {
    std::recursive_mutex lock;  // the sound-name lock
    std::unordered_map<std::string, cache_entry_t> cache{8};
    uint64_t uses = 0;
    std::vector<int32_t> priorities;
    std::vector<voice_record_t> table;
    // Starts true, so the first find_voice_key loads the table without an explicit call.
    bool stale = true;
    services_t services;
};

state_t& state() {
    static state_t s;
    return s;
}
// Made during static initialisation, so the sound-name lock exists before any thread does.
[[maybe_unused]] state_t& g_state_at_start = state();

std::atomic<int> g_soundVolume{10000}, g_voiceVolume{10000};

// An empty result makes get_buffer skip decoding and report failure.
std::string path_of(int pathKey, const char* name) {
    auto* f = state().services.make_path;
    return f ? f(pathKey, name) : std::string(make_path(pathKey, name));
}

// tolower is undefined for negative values, so bytes above 127 must pass through unsigned char
// first.
std::string lower(const char* name) {
    std::string s(name);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name of exactly 12 characters fills the field without a terminator, so the length is bounded
// by the field size.
std::string field(const char (&f)[12]) { return std::string(f, strnlen(f, sizeof f)); }

uint32_t next_random() {
    auto* r = state().services.random_u32;
    return r ? r() : global_xorshift128().next();
}

// "btVoice": a fixed-record table of 44-byte records.
bool load_btvoice(std::vector<voice_record_t>& records) {
    // A game may go without it: told once, as information.
    if (!ronsel::data_file_exists("btVoice")) {
        log_information_once("data", "the game has no table \"btVoice\" (it is optional); the battle's voices are not "
                                     "played");
        return false;
    }
    // A table with another record size is refused, because the copy below moves exactly
    // sizeof(voice_record_t) bytes from each record.
    ronsel::fld_table_t table = ronsel::load_fld_table("btVoice", true, sizeof(voice_record_t));
    if (table.record_size() != sizeof(voice_record_t)) return false;
    records.resize(table.count());
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(&records[i], table.record(i), sizeof(voice_record_t));
    return true;
}

int voice_level(const char* name) {
    auto* f = state().services.speaker_voice_level;
    return f ? f(name, 0) : 100;
}

// name0 may be played: not empty without its "*", and a "*" or a speaker level.
bool record_may_play(const char* name) {
    // A lone "*" is refused, since name[1] is then the terminator. "*bell" passes without asking
    // for a speaker level.
    bool star = name[0] == '*';
    if (!name[star ? 1 : 0]) return false;
    return star || voice_level(name) > 0;
}

// An empty vector means not built yet. Rows with index 0 give the priorities: if the largest
// speaker number is 5, six entries are made, and speakers without such a row stay at 0.
void build_priorities(state_t& s) {
    if (!s.priorities.empty()) return;
    int largest = -1;
    for (auto& r : s.table) largest = std::max(largest, int(r.speaker));
    if (largest < 0) return;
    s.priorities.assign(size_t(largest) + 1, 0);
    for (auto& r : s.table)
        if (r.index == 0) s.priorities[r.speaker] = r.value;
}

}  // namespace

// DecodeSoundFile allocated this block, so it has to go back through FreeSoundData and not through
// delete.
buffer_t::~buffer_t() { FreeSoundData(data); }

void set_effective_volumes(int soundVolume, int voiceVolume) {
    g_soundVolume = soundVolume;
    g_voiceVolume = voiceVolume;
}
int effective_sound_volume() { return g_soundVolume; }
int effective_voice_volume() { return g_voiceVolume; }

// Replaces the whole set at once, so a member left null returns to its built-in default. Sounds
// already cached and a table already loaded stay as they are.
void set_services(const services_t& services) {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    state().services = services;
}

size_t cache_size() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    return state().cache.size();
}

// Returns the decoded sound, or an empty handle on failure. The name lock is held while decoding,
// so two threads asking for the same new name decode it once.
handle_t get_buffer(const char* name, int pathKey) {
    if (!name || !*name) return {};
    std::string key = lower(name);
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = s.cache.find(key);
    if (it != s.cache.end() && it->second.handle) {
        it->second.lastUse = get_time_seconds();
        it->second.order = ++s.uses;
        return it->second.handle;
    }
    auto buffer = std::make_shared<buffer_t>();
    bool device;
    {
        // The order is name lock first, then sound lock, as in pick_voice when it reaches
        // play_buffer. Taking them the other way round elsewhere could deadlock.
        std::lock_guard<std::recursive_mutex> dg(sound_lock());
        device = g_directSound != nullptr;
    }
    // Without a device nothing is decoded and size stays 0. That failure is not cached, so a call
    // after the device exists tries again.
    if (device) {
        std::string path = path_of(pathKey, key.c_str());
        // Doubling applies to the voice folder alone; a "*" voice comes from the sound folder and
        // keeps gain 1.
        float gain = (media_settings().voice_power && pathKey == kVoicePathKey) ? 2.0f : 1.0f;
        // Decoding reports nothing here; logging goes on as it was afterwards.
        int was = is_logging_enabled();
        set_logging_enabled(0);
        if (!path.empty()) buffer->size = DecodeSoundFile(resource_path_t::program_built(path), &buffer->format, &buffer->data, 0, gain);
        set_logging_enabled(was);
    }
    if (buffer->size == 0) {
        if (it != s.cache.end()) s.cache.erase(it);
        return {};
    }
    buffer->name = key;
    // Integer division drops the fraction: 500000 bytes at 176400 bytes per second give 2. A byte
    // rate of zero gives a tiny positive duration instead of a division by zero.
    buffer->duration = buffer->format.nAvgBytesPerSec
                           ? double(buffer->size / buffer->format.nAvgBytesPerSec)
                           : 2.2250738585072014e-308;
    cache_entry_t& e = s.cache[key];
    e.handle = buffer;
    e.lastUse = get_time_seconds();
    e.order = ++s.uses;
    // The new entry is already in the map, so the 129th sound pushes out one other. A caller still
    // holding the evicted handle keeps its data alive.
    if (s.cache.size() > kCacheLimit) {
        auto oldest = std::min_element(s.cache.begin(), s.cache.end(), [](auto& a, auto& b) {
            return a.second.lastUse != b.second.lastUse ? a.second.lastUse < b.second.lastUse
                                                        : a.second.order < b.second.order;
        });
        s.cache.erase(oldest);
    }
    return buffer;
}

// Needs no name lock, because the handle keeps the PCM alive. Pan control is requested only for a
// non-zero pan, and SetPan depends on that flag.
bool play_buffer(const handle_t& handle, int effectiveVolume, double factor, double pan) {
    if (!handle || !handle->data || handle->size == 0) return false;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (!g_directSound) return false;
    DSSound* sound = nullptr;
    DWORD flags = DSBCAPS_CTRLVOLUME | (pan != 0.0 ? DSBCAPS_CTRLPAN : 0);
    if (FAILED(g_directSound->CreateBuffer(&sound, flags, &handle->format, handle->data, handle->size)) || !sound)
        return false;
    if (pan != 0.0) sound->buffer->SetPan(LinearToPan(pan));
    // DirectSound counts attenuation down from 0, so 10000 becomes 0 (full) and 7000 becomes
    // -3000.
    int32_t volume = effectiveVolume - 10000;
    if (factor != 1.0) volume = ScaleMillibel(volume, factor);
    sound->SetVolume(volume);
    return SUCCEEDED(sound->StartAndRelease());
}

// The negated comparison also turns away a NaN factor. Silent calls leave before get_buffer, so
// they cost no decoding.
handle_t play_file(const char* name, double factor, double pan, int pathKey) {
    int volume = effective_sound_volume();
    if (!(factor > 0.0) || volume <= 0 || !name || !*name) return {};
    handle_t h = get_buffer(name, pathKey);
    return play_buffer(h, volume, factor, pan) ? h : handle_t{};
}

handle_t play_se(const char* name, double factor, double pan) { return play_file(name, factor, pan, kSoundPathKey); }

// Goes through DS_PlaySound and not the name cache. The file is located first, so that a missing
// optional sound ends in one information line.
void play_engine_sound(const char* name) {
    const resource_path_t path = resource_path_t::from_key(kSoundPathKey, name);
    if (path.empty()) return;
    if (!locate_file(path)) {
        log_information_once("sound", std::string("the game has no sound \"") + name +
                                          "\" (the engine's own sounds are optional); it is not played");
        return;
    }
    DS_PlaySound(path, effective_sound_volume() - 10000, nullptr, DSBCAPS_CTRLVOLUME, 1.0f);
}

// A leading "*" switches to the sound folder and is cut off, but the voice volume still applies.
handle_t play_voice_file(const char* name, double factor, double pan) {
    if (!name) return {};
    int key = kVoicePathKey;
    if (name[0] == '*') {
        ++name;
        key = kSoundPathKey;
    }
    handle_t h = get_buffer(name, key);
    return play_buffer(h, effective_voice_volume(), factor, pan) ? h : handle_t{};
}

handle_t play_voice(const char* name, double factor, double pan) {
    if (!(factor > 0.0) || effective_voice_volume() <= 0 || !name) return {};
    if (!record_may_play(name)) return {};
    return play_voice_file(name, factor, pan);
}

// name0 must pass the speaker check even when an alternative is played instead. An alternative
// that fails to play falls through to the next choice.
handle_t play_voice_record(const voice_record_t& record, double factor, double pan) {
    std::string name0 = field(record.name0);
    if (!(factor > 0.0) || effective_voice_volume() <= 0 || !record_may_play(name0.c_str())) return {};
    int b = 0;
    const std::string alternatives[2] = {field(record.name2), field(record.name1)};
    for (int i = 0; i < 2; ++i) {
        if (alternatives[i].empty()) continue;
        // The divisor is set by the first alternative present and then kept. With both, name2 gets
        // about 2/3, name1 2/9 and name0 1/9; with name1 alone it is one half each. A draw of 7
        // gives 7 % 3 = 1 and takes name2, a draw of 9 passes it over.
        if (b == 0) b = (2 - i) + 1;  // name2 -> 3, name1 -> 2
        uint32_t w = next_random();
        if (w % uint32_t(b) != 0) {
            if (handle_t h = play_voice_file(alternatives[i].c_str(), factor, pan)) return h;
        }
    }
    return play_voice_file(name0.c_str(), factor, pan);
}

// The pointer leads into the table and is good until the table is loaded or unloaded; copy the
// record to keep it longer, as pick_voice does. The binary search relies on load_voice_table
// having sorted by key.
const voice_record_t* find_voice_key(uint32_t key) {
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (s.stale) load_voice_table();
    auto it = std::lower_bound(s.table.begin(), s.table.end(), key,
                               [](const voice_record_t& r, uint32_t k) { return r.key() < k; });
    if (it == s.table.end() || it->key() != key) return nullptr;
    return &*it;
}

// The numbers are narrowed to the record's fields before packing: index 5, kind 1, speaker 2 give
// key 0x02010005.
const voice_record_t* find_voice(int32_t index, int32_t kind, int32_t speaker) {
    voice_record_t r;
    r.index = uint16_t(index);
    r.kind = uint8_t(kind);
    r.speaker = uint8_t(speaker);
    return find_voice_key(r.key());
}

// Index 0 is refused because those rows hold priorities, not voices.
handle_t play_table_voice(int32_t index, int32_t kind, int32_t speaker, double factor, double pan) {
    if (index == 0 || speaker == 0 || !(factor > 0.0) || effective_voice_volume() <= 0) return {};
    const voice_record_t* r = find_voice(index, kind, speaker);
    return r ? play_voice_record(*r, factor, pan) : handle_t{};
}

handle_t play_request_voice(const voice_request_t& request, double factor, double pan) {
    return play_table_voice(request.index, request.kind, request.speaker, factor, pan);
}

// Plays at most one of the requested voices. With a single request or a single record found, its
// numbers are returned even if nothing played, so test the handle for success.
pick_result_t pick_voice(const std::vector<voice_request_t>& requests, double factor, double pan) {
    if (requests.empty()) return {};
    if (requests.size() == 1) {
        const voice_request_t& q = requests[0];
        return {play_request_voice(q, factor, pan), q.index, q.kind, q.speaker};
    }
    if (!(factor > 0.0) || effective_voice_volume() <= 0) return {};
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    std::vector<voice_record_t> records;
    for (auto& q : requests)
        if (const voice_record_t* r = find_voice(q.index, q.kind, q.speaker)) records.push_back(*r);
    if (records.empty()) return {};
    if (records.size() == 1) {
        const voice_record_t& r = records[0];
        return {play_voice_record(r, factor, pan), r.index, r.kind, r.speaker};
    }
    build_priorities(s);
    // Shuffles so that records of equal priority come in random order after the sort. Draws at or
    // above the largest multiple of range are repeated to keep the choice even: for range 3, limit
    // is 4294967295 and just that one value is redrawn.
    for (size_t i = 1; i < records.size(); ++i) {
        const uint64_t range = i + 1;
        const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % range);
        uint32_t w;
        do w = next_random();
        while (w >= limit);
        std::swap(records[i], records[size_t(w % range)]);
    }
    auto priority = [&](const voice_record_t& r) {
        return r.speaker < s.priorities.size() ? s.priorities[r.speaker] : 0;
    };
    // Ascending order: the lowest priority value is tried first, and the next record gets its turn
    // if that one does not play.
    std::sort(records.begin(), records.end(),
              [&](const voice_record_t& a, const voice_record_t& b) { return priority(a) < priority(b); });
    for (auto& r : records)
        if (handle_t h = play_voice_record(r, factor, pan)) return {h, r.index, r.kind, r.speaker};
    return {};
}

// The queue is emptied even when nothing could be played, so old requests do not carry over.
pick_result_t play_queued_voice(std::vector<voice_request_t>& requests, double factor, double pan) {
    pick_result_t r = pick_voice(requests, factor, pan);
    requests.clear();
    return r;
}

void load_voice_table() {
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    std::vector<voice_record_t> records;
    auto* loader = s.services.load_voice_records ? s.services.load_voice_records : load_btvoice;
    if (loader(records) && !records.empty()) {
        // Stable, so among records with the same key the first one loaded stays in front, and that
        // is the one lower_bound finds.
        std::stable_sort(records.begin(), records.end(),
                         [](const voice_record_t& a, const voice_record_t& b) { return a.key() < b.key(); });
        s.table = std::move(records);
    } else {
        s.table.clear();
    }
    s.priorities.clear();
    // Cleared even when loading failed, so a game without the table does not try again on each
    // lookup.
    s.stale = false;
}

// Loads only after an unload or before the first load; a table in use is left alone.
void reload_voice_table() {
    std::lock_guard<std::recursive_mutex> g(state().lock);
    if (state().stale) load_voice_table();
}

void unload_voice_table() {
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    clear_cache();
    s.stale = true;
    s.table.clear();
    s.table.shrink_to_fit();
}

// Handles held by callers survive this. The priorities go too, and the next pick_voice that needs
// them rebuilds them from the table.
void clear_cache() {
    state_t& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.cache.clear();
    s.cache.rehash(8);
    s.priorities.clear();
}

}  // namespace ronsel::sound
