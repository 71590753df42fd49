// The game-data store: the game's progress outside the party data (cleared
// quests, quest parameters, the current quest script, awarded feats), the
// draw table of weighted draws, and the master tables that the in-game menus
// and the dungeon read (recipes, trades, quests, feats, dungeon units). It
// answers the BTL_ script functions, the list menus' queries, and writes and
// reads its progress block in save files. Item stocks, party members and
// names belong to the party data; the store forwards to it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/file_io.h"

namespace menus {

// A synthesis recipe (48 bytes), keyed by the item it makes. A material slot
// with item 0 or a count of 0 or less is empty.
struct SRecipeData {
    int32_t id;
    int32_t price;
    struct {
        int32_t item;
        int32_t count;
    } materials[5];
};
static_assert(sizeof(SRecipeData) == 48);

// A trade offer (8 bytes): one piece of `item` costs `cost` pieces of the
// trade currency, the item with id 0.
struct STradeData {
    int32_t item;
    int32_t cost;
};
static_assert(sizeof(STradeData) == 8);

// A quest master record (528 bytes). Texts are zero-terminated within their
// fields; `request` and `monsters` separate lines by CR, LF or "/".
struct SQuestData {
    int32_t id;
    char script_file[32];
    char name[32];
    int32_t map_no;
    int32_t level;
    int32_t reward;
    char reward_text[32];  // shown instead of the money reward when not empty
    char client[32];
    char request[256];
    char monsters[128];
};
static_assert(sizeof(SQuestData) == 528);

// A feat (title) master record (292 bytes).
struct SFeatData {
    int32_t id;
    char name[32];
    char comment[256];
};
static_assert(sizeof(SFeatData) == 292);

// A dungeon unit definition: a 180-byte record of the "dunUnit" file, its id
// first and a zero-terminated name from byte 4; the rest belongs to the dungeon.
using SDunUnitData = record180_t;
int32_t DunUnitId(const SDunUnitData& record);
// The name, at most up to the record's end.
std::string DunUnitName(const SDunUnitData& record);

struct SLotEntry {
    int32_t weight;
    int32_t value;
};

// Records that the list menus fill (SItemData: menus/menu_records.h; the
// others come with the menus that read them).
struct SItemData;
struct SUnitData;
struct SUnitStatus;

// Dungeon cell codes: top byte 0x20 marks a map object, the low 24 bits n
// classify it (the ranges overlap: exits, stairs and holes are area changes).
bool IsAreaChangeCell(int32_t code);  // n 101..200
bool IsExitCell(int32_t code);        // n 101..110
bool IsUpDownCell(int32_t code);      // n 111..120
bool IsHoleCell(int32_t code);        // n 121..130
bool IsDoorCell(int32_t code);        // n 201..300
bool IsBoxCell(int32_t code);         // n 301..400
bool IsHealPointCell(int32_t code);   // n 901
bool IsSwitchCell(int32_t code);      // n 930

class CGameDataStore {
public:
    static constexpr int kLotCapacity = 32;
    static constexpr size_t kQuestScriptSize = 32;
    // Quest parameters a script may address (indices 0 to 65535), so that a
    // stray index cannot make the list take gigabytes.
    static constexpr int32_t kQuestParamLimit = 65536;
    static constexpr uint32_t kProgressVersion = 1;
    static constexpr const char* kDunUnitFile = "dunUnit";

    // Master tables (nothing in the game fills the first four; they stay empty).
    std::vector<SRecipeData> recipes;
    std::vector<STradeData> trades;
    std::vector<SQuestData> quests;
    std::vector<SFeatData> feats;
    std::vector<SDunUnitData> dun_units;
    // Progress.
    std::vector<int32_t> cleared_quests;  // in the order set, no duplicates
    std::vector<int32_t> quest_params;
    char quest_script[kQuestScriptSize] = {};  // at most 31 bytes and a zero
    std::vector<int32_t> award_feats;          // no duplicates, in the order of `feats`

    // Progress operations.
    // Loads the dungeon-unit table when needed, empties the cleared quests,
    // the quest parameters and the quest script (and the awarded feats with
    // clear_feats), then resets the dungeon's global progress with the flag.
    void Reset(bool clear_feats);
    // Appends the progress block, then the dungeon's block.
    bool WriteProgress(std::vector<uint8_t>& blob);
    // Reads the progress block at `position` (never past `end`), then the
    // dungeon's block; the position after both, or null (and the progress
    // unchanged) when the block is cut short or a count does not fit.
    const uint8_t* ReadProgress(const uint8_t* position, const uint8_t* end);
    // Reads the progress block and the dungeon's block after it without
    // replacing anything: the position after both, or null when ReadProgress
    // would refuse them.
    const uint8_t* CheckProgress(const uint8_t* position, const uint8_t* end) const;
    // Awards a feat the feat table holds (once; the list stays in table
    // order); logs "error. invalid feat-id %d" for one it does not hold.
    void AwardFeat(int32_t id);
    // Removes the first occurrence of the id from the awarded feats.
    void DeleteAwardFeat(int32_t id);
    bool IsAwardFeat(int32_t id) const;
    // Loads the dungeon-unit table when empty; reload empties it and the
    // feat table first. False when the table stays empty.
    bool EnsureDunUnits(bool reload);

    const SDunUnitData* FindDunUnit(int32_t id) const;
    const SDunUnitData* FindDunUnitByName(const char* name) const;
    const SRecipeData* FindRecipe(int32_t id) const;
    const STradeData* FindTrade(int32_t item) const;
    const SQuestData* FindQuest(int32_t id) const;
    const SFeatData* FindFeat(int32_t id) const;
    // Every used material slot of the recipe is covered by the party's stock
    // (plus the equipped count, which is 0 here). False without the recipe.
    bool can_synthesize(int32_t recipe_id, bool include_equipped) const;
    double GetPartyFactor() const;
    bool IsPartyInCondition() const { return false; }

    // Quests.
    void SetClearQuest(int32_t id);
    bool IsClearQuest(int32_t id) const;
    void InitQuestParam() { quest_params.clear(); }
    // An index outside 0..kQuestParamLimit - 1 is refused (logged); the list
    // grows with zeros.
    void SetQuestParam(int32_t index, int32_t value);
    // 0 when the index is negative or past the end.
    int32_t GetQuestParam(int32_t index) const;
    // Copies the name into the 32-byte field, cut at a character boundary to
    // 31 bytes; null or a name beginning with '*' stands for the script on
    // top of the script stack.
    void SetQuestScript(const char* name);
    const char* GetQuestScript() const { return quest_script; }
    // The id of the index-th quest record; 0 outside the table.
    int32_t GetQuestDataID(int32_t index) const;

    // Items and party, forwarded to the party data.
    int32_t AddItem(int32_t id, int32_t count);
    int32_t GetItemCount(int32_t id) const;
    std::string GetName(int32_t id) const;
    std::vector<int32_t> GetPlayerIds() const;
    bool IsItemOverflow(int32_t id, int32_t count) const;
    void ResetStatus();

    // The list menus' queries, which answer neutrally: records and lists
    // stay as the caller passes them.
    void GetItemData(int32_t, SItemData*) const {}
    void GetUnitData(int32_t, SUnitData*) const {}
    void GetUnitStatus(SUnitStatus*, int32_t, int32_t = 0) const {}
    int32_t GetMoney() const { return 0; }
    int32_t AddMoney(int32_t) { return 0; }
    int32_t GetEquippedCount(int32_t, int32_t) const { return 0; }
    int32_t GetEquipped(int32_t, int32_t) const { return 0; }
    int32_t GetEquipSlotCount(int32_t) const { return 0; }
    int32_t GetWeaponCategory(int32_t) const { return 0; }
    bool SetEquipped(int32_t, int32_t, int32_t) { return false; }
    bool EquipWeapon(int32_t, int32_t) { return false; }
    bool IsLeader(int32_t) const { return false; }
    void GetItemsOfKind(std::vector<int32_t>*, int32_t, int32_t) const {}
    void GetUsableSkills(std::vector<int32_t>*, int32_t, int32_t) const {}
    int32_t GetRecord(const char*) const { return 0; }
    double ApplyConditionTick(double, double) { return 0.0; }

    // The draw table.
    void InitLots() { lot_count_ = 0; }
    // Appends an entry; a negative value stores the entry's index. Refused
    // (logged) when the table is full.
    bool AddLots(int32_t weight, int32_t value);
    int32_t GetTotalLots() const;
    // One draw by weight from the global generator; -1 (without drawing)
    // when the weights sum to 0.
    int32_t GetLots();
    // The entry for a drawn r (0 <= r < total): walking the entries of
    // nonzero weight, the first whose running sum is above r; -1 when none.
    int32_t LotFor(int32_t r) const;
    int lot_count() const { return lot_count_; }

private:
    SLotEntry lots_[kLotCapacity] = {};
    int lot_count_ = 0;
};

// The one store of the process.
CGameDataStore& game_data_store();

}  // namespace menus
