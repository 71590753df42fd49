/*
 * Makes placeholder effect objects that remember how they were built and end at their first
 * update. While recording is on, each one also appends a copy of its record to a shared journal,
 * and later fills are written to both copies. Clearing the journal starts a new generation, which
 * cuts older objects off from it.
 */
#include "effect/spawners/effect_class_seam.h"

#include <new>

#include "foundation/system/seam_log.h"

namespace {

constexpr size_t kNotRecorded = size_t(-1);

bool g_recording = false;
std::vector<EffectStandInRecord> g_journal;
uint64_t g_generation = 0;  // counts clears, so a stand-in never writes into a newer journal

}  // namespace

// The base class is built first, so it reads the record's values before the record is moved into
// the member.
CEffectStandIn::CEffectStandIn(EffectStandInRecord record_)
    : CEffect(record_.base.kind, record_.base.pause_group, record_.base.draw_mask, record_.base.start_time,
              record_.base.register_mode),
      record(std::move(record_)),
      journal_index_(kNotRecorded) {
    record.pause_group = pause_group;
    if (g_recording) {
        journal_index_ = g_journal.size();
        journal_generation_ = g_generation;
        g_journal.push_back(record);
    }
}

CEffectStandIn::~CEffectStandIn() = default;

bool CEffectStandIn::Update(double) { return false; }

CEffectStandIn& CEffectStandIn::Fill(const char* field, EffectValue value) {
    record.fields.emplace_back(field, value);
    // An object made while recording was off can share generation 0, but its index is the largest
    // size_t and fails the size test.
    if (journal_generation_ == g_generation && journal_index_ < g_journal.size()) g_journal[journal_index_].fields.emplace_back(field, std::move(value));
    return *this;
}

CEffectStandIn* NewEffectStandIn(const char* class_name, const EffectBaseValues& base,
                                 std::initializer_list<EffectValue> arguments) {
    foundation::seam_called(class_name);
    if (!SpawnAllocationAllowed(class_name)) return nullptr;
    EffectStandInRecord record;
    record.class_name = class_name;
    record.base = base;
    record.arguments.assign(arguments.begin(), arguments.end());
    return new (std::nothrow) CEffectStandIn(std::move(record));
}

void SetEffectStandInRecording(bool on) { g_recording = on; }
const std::vector<EffectStandInRecord>& RecordedEffectStandIns() { return g_journal; }
void ClearEffectStandIns() {
    g_journal.clear();
    ++g_generation;
}
