// Effect objects of classes that are not built yet. A spawner or builder that
// makes one writes, in place of its `new efEffect::CSomething(...)`:
//
//   CEffectStandIn* e = NewEffectStandIn("efEffect::CSomething", base, {arguments in order});
//   if (e) e->Fill("field", value);   // the fields the class leaves to its creator
//
// The stand-in is a CEffect made with the class's base values (so it enters
// the effect table, takes pause group 2 under the group-2 creation switch and
// captures the effect sound volume as the class would), records the class
// name, the constructor arguments and the filled fields in order, says once
// in the log that the class is not built yet, and ends at its first update.
// Each class is bound when it lands: the spawner then makes the real class
// with the same arguments, and the stand-in line goes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "effect/effect_table.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// One constructor argument or filled field: integers (bytes, flags, colours
// as their 32-bit value), reals, points and directions, names.
using EffectValue = std::variant<int64_t, double, D3DXVECTOR3, std::string>;

struct EffectStandInRecord {
    std::string class_name;
    EffectBaseValues base;
    std::vector<EffectValue> arguments;                       // in constructor order
    std::vector<std::pair<std::string, EffectValue>> fields;  // in the order the creator wrote them
    uint32_t pause_group = 0;                                 // as the CEffect constructor left it
};

class CEffectStandIn final : public CEffect {
public:
    CEffectStandIn(EffectStandInRecord record);
    ~CEffectStandIn() override;
    bool Update(double dt) override;
    // Records a field the creator writes after construction; returns itself.
    CEffectStandIn& Fill(const char* field, EffectValue value);

    EffectStandInRecord record;

private:
    size_t journal_index_;
    uint64_t journal_generation_ = 0;
};

// Allocates and constructs a stand-in for `class_name` (a literal). Null when
// the allocation yields nothing (SpawnAllocationAllowed with the class name).
CEffectStandIn* NewEffectStandIn(const char* class_name, const EffectBaseValues& base,
                                 std::initializer_list<EffectValue> arguments);

// ---- tests: every stand-in made (and its fields) while recording is on
void SetEffectStandInRecording(bool on);
const std::vector<EffectStandInRecord>& RecordedEffectStandIns();
void ClearEffectStandIns();
