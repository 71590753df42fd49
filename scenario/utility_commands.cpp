#include "scenario/utility_commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/checksums.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9tex.h"
#include "scenario/scene_list.h"

namespace scenario {

namespace {

std::vector<std::pair<int, int>>& lot_table() {
    static std::vector<std::pair<int, int>> t;
    return t;
}

const foundation::StateReset kLotReset("scenario.lot_table", foundation::kSubsystemLayer,
                                       [] { lot_table().clear(); });

// A number in [0, n) for n > 0, as the global generator deals them; the span
// is 64-bit so that no pair of ints overflows it.
int64_t random_below(int64_t n) { return int64_t(global_xorshift128().next() >> 1) % n; }

int64_t lot_sum() {
    int64_t total = 0;
    for (const auto& lot : lot_table()) total += lot.second;
    return total;
}

}  // namespace

int ScriptRandom(int a, int b) {
    // A count below 1 has no number below it: 0, as for a count of 0.
    if (a == b) return a > 0 ? global_random_below(a) : 0;
    const int64_t low = std::min(a, b);
    const int64_t span = int64_t(std::max(a, b)) - low + 1;
    return int(low + random_below(span));
}

float ScriptFRandom(float a, float b) {
    const float u = float(global_xorshift128().next() >> 8) * (1.0f / 16777216.0f);
    return a == b ? u * a : a + u * (b - a);
}

void ClearLotTable() { lot_table().clear(); }
void AddLot(int id, int weight) { lot_table().emplace_back(id, weight); }

int TotalLotWeight() { return int(std::clamp<int64_t>(lot_sum(), INT_MIN, INT_MAX)); }

int DrawLot() {
    // A negative weight makes the running sums meaningless: no draw.
    for (const auto& lot : lot_table())
        if (lot.second < 0) return -1;
    const int64_t total = lot_sum();
    if (total <= 0) return -1;
    const int64_t r = random_below(total);
    int64_t running = 0;
    for (const auto& [id, weight] : lot_table()) {
        if (weight == 0) continue;
        running += weight;
        if (running > r) return id;
    }
    return -1;
}

bool ScriptIsExist(const char* name, int kind) {
    if (!name) return false;
    switch (kind) {
    case 1: {
        // A script's name reaches the files only as a checked resource name.
        const resource_path_t path = resource_path_t::from_name(name, "_is_exist");
        return !path.empty() && locate_file(path);
    }
    case 2: return D3D_FindTexture(name, false, D3DFMT_UNKNOWN, D3DX_FILTER_NONE) != nullptr;
    case 3: return FindLayer(name) != nullptr;
    case 4: return FindSceneSprite(name) != nullptr;
    default: return false;
    }
}

}  // namespace scenario
