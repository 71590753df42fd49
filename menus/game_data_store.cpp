/*
 * Holds the menus' shared game data: record tables, cleared quests, quest parameters, awarded
 * feats, a quest script name and a weighted draw table. Lookups search the tables in order, while
 * party questions are passed to the battle contract and dungeon state to the field contract.
 * Progress is written as a run of little-endian blocks followed by the dungeon's own record.
 * Checking and reading share one block parser, and reading replaces the store's members only after
 * both parts have parsed.
 */
#include "menus/game_data_store.h"

#include <algorithm>
#include <cstring>

#include "contracts/battle.h"
#include "contracts/field.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/text.h"
#include "script/lua_script.h"

namespace menus {

namespace {

CGameDataStore& the_store() {
    static CGameDataStore store;
    return store;
}

// The reset assigns a fresh store to the same object. References to the store stay valid, but
// pointers to records inside its tables do not.
const foundation::StateReset kReset("menus.game_data_store", foundation::kSubsystemLayer,
                                    [] { the_store() = CGameDataStore(); });

// A cell code carries 0x20 in its top byte and a number in the lower 24 bits; both ends of the
// range are included. 0x20000065 holds 101 and so matches 101 to 110. The unsigned copy keeps the
// shift free of sign bits.
bool IsCellIn(int32_t code, uint32_t first, uint32_t last) {
    const uint32_t u = uint32_t(code);
    if ((u >> 24) != 0x20) return false;
    const uint32_t n = u & 0xFFFFFF;
    return n >= first && n <= last;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// The count comes before the values, so a list of two takes 12 bytes and an empty one takes 4.
void PutList(std::vector<uint8_t>& out, const std::vector<int32_t>& list) {
    PutU32(out, uint32_t(list.size()));
    for (int32_t v : list) PutU32(out, uint32_t(v));
}

// A little-endian reader that never passes its end.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    size_t left() const { return size_t(end - p); }
    // On failure neither the position nor the output is changed.
    bool U32(uint32_t* v) {
        if (left() < 4) return false;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return true;
    }
    // A count and that many int32; the count must fit in what is left.
    bool List(std::vector<int32_t>* list) {
        uint32_t n = 0;
        // Dividing what is left, instead of multiplying the count, cannot overflow. It also stops
        // a corrupt count before the resize: with 10 bytes left, at most 2 values are accepted.
        if (!U32(&n) || n > left() / 4) return false;
        list->resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = 0;
            // The result needs no check, since the count was already tested against the bytes
            // left.
            U32(&v);
            (*list)[i] = int32_t(v);
        }
        return true;
    }
};

// Copies text into a field of `size` bytes, cut so that no double-byte
// character is split, and always terminated.
void CopyName(char* field, size_t size, const char* text) {
    // Clearing the whole field supplies the terminator and removes the rest of a longer earlier
    // name. A null text therefore leaves an empty name.
    std::memset(field, 0, size);
    if (!text) return;
    size_t i = 0;
    while (text[i]) {
        // A lead byte right before the terminator counts as one byte, so the copy does not step
        // over the end of the text.
        size_t len = (win::IsDBCSLeadByte(win::BYTE(text[i])) && text[i + 1]) ? 2 : 1;
        // One byte is reserved for the terminator. A 4-byte field has room for 3, so of two
        // double-byte characters the first is kept and the second is left out whole.
        if (i + len > size - 1) break;
        std::memcpy(field + i, text + i, len);
        i += len;
    }
}

// A linear search in which the first match wins. The result points into the table, so it must not
// be held across a reload or another change of that table.
template <class Record, class Key>
const Record* FindBy(const std::vector<Record>& table, Key key) {
    for (const Record& r : table)
        if (key(r)) return &r;
    return nullptr;
}

}  // namespace

// The id is the first four bytes of the record, copied out because the byte array promises no
// alignment for an int32.
int32_t DunUnitId(const SDunUnitData& record) {
    int32_t id = 0;
    std::memcpy(&id, record.bytes, 4);
    return id;
}

// The name takes up the rest of the record after the id and may fill it without a terminator.
std::string DunUnitName(const SDunUnitData& record) {
    const char* name = reinterpret_cast<const char*>(record.bytes + 4);
    return std::string(name, strnlen(name, sizeof record.bytes - 4));
}

// This range contains the exit, up-down and hole ranges below, so such a cell answers true here as
// well. Code that tells them apart must test the narrower ones first.
bool IsAreaChangeCell(int32_t code) { return IsCellIn(code, 101, 200); }
bool IsExitCell(int32_t code) { return IsCellIn(code, 101, 110); }
bool IsUpDownCell(int32_t code) { return IsCellIn(code, 111, 120); }
bool IsHoleCell(int32_t code) { return IsCellIn(code, 121, 130); }
bool IsDoorCell(int32_t code) { return IsCellIn(code, 201, 300); }
bool IsBoxCell(int32_t code) { return IsCellIn(code, 301, 400); }
bool IsHealPointCell(int32_t code) { return IsCellIn(code, 901, 901); }
bool IsSwitchCell(int32_t code) { return IsCellIn(code, 930, 930); }

// With clear_feats false the awarded feats survive, and the field contract is given the same
// choice for its dungeon globals.
void CGameDataStore::Reset(bool clear_feats) {
    EnsureDunUnits(false);
    cleared_quests.clear();
    quest_params.clear();
    std::memset(quest_script, 0, sizeof quest_script);
    if (clear_feats) award_feats.clear();
    contracts::field().ResetDungeonGlobals(clear_feats);
}

// The order of the blocks is the format: version, cleared quests, parameters, script length,
// script bytes, feats, then the dungeon's record. ReadProgressBlocks must take them in the same
// order.
bool CGameDataStore::WriteProgress(std::vector<uint8_t>& blob) {
    PutU32(blob, kProgressVersion);
    PutList(blob, cleared_quests);
    PutList(blob, quest_params);
    // The script length is stored although it is constant here, because the reader steps by the
    // stored value and not by its own field size.
    PutU32(blob, uint32_t(kQuestScriptSize));
    blob.insert(blob.end(), quest_script, quest_script + kQuestScriptSize);
    PutList(blob, award_feats);
    contracts::field().WriteDungeonProgress(blob);
    return true;
}

namespace {

// The menus' own blocks of the progress data, read whole before anything is replaced.
struct progress_blocks_t {
    std::vector<int32_t> cleared, params, feats;
    char script[CGameDataStore::kQuestScriptSize] = {};
};

// The position after the blocks, or null (logged) when they are cut short.
const uint8_t* ReadProgressBlocks(const uint8_t* position, const uint8_t* end, progress_blocks_t* out) {
    if (!position || !end || end < position) return nullptr;
    Reader in{position, end};
    uint32_t version = 0, script_length = 0;
    // The conditions run from left to right and each moves the reader forward, so their order must
    // follow the stored order. The script length is checked against the bytes left before the
    // script is touched.
    if (!in.U32(&version) || !in.List(&out->cleared) || !in.List(&out->params) || !in.U32(&script_length) ||
        script_length > in.left()) {
        log_printf("progress data: the block is cut short.");
        return nullptr;
    }
    // A longer stored name than the field holds keeps what fits.
    std::string stored(reinterpret_cast<const char*>(in.p), strnlen(reinterpret_cast<const char*>(in.p), script_length));
    CopyName(out->script, sizeof out->script, stored.c_str());
    // Skips the full stored length, not the length of the name: a 5-byte name in a 32-byte block
    // still moves 32 bytes, to where the feats begin.
    in.p += script_length;
    if (!in.List(&out->feats)) {
        log_printf("progress data: the block is cut short.");
        return nullptr;
    }
    return in.p;
}

}  // namespace

const uint8_t* CGameDataStore::ReadProgress(const uint8_t* position, const uint8_t* end) {
    progress_blocks_t blocks;
    const uint8_t* dungeon = ReadProgressBlocks(position, end, &blocks);
    if (!dungeon) return nullptr;
    // The field contract reads its record before the members below are replaced, so a failure in
    // either part leaves this store's progress as it was.
    const uint8_t* after = contracts::field().ReadDungeonProgress(dungeon, end);
    if (!after) return nullptr;
    cleared_quests = std::move(blocks.cleared);
    quest_params = std::move(blocks.params);
    std::memcpy(quest_script, blocks.script, sizeof quest_script);
    award_feats = std::move(blocks.feats);
    EnsureDunUnits(false);
    return after;
}

// Parses the same blocks as ReadProgress but drops them and has the field contract check its
// record, so the store is left unchanged.
const uint8_t* CGameDataStore::CheckProgress(const uint8_t* position, const uint8_t* end) const {
    progress_blocks_t blocks;
    const uint8_t* dungeon = ReadProgressBlocks(position, end, &blocks);
    if (!dungeon) return nullptr;
    const uint8_t* after = contracts::field().CheckDungeonProgress(dungeon, end);
    if (!after) log_printf("progress data: the dungeon's record does not read.");
    return after;
}

void CGameDataStore::AwardFeat(int32_t id) {
    // A feat already awarded is ignored, which keeps this function from adding duplicates.
    if (IsAwardFeat(id)) return;
    if (!FindFeat(id)) {
        log_printf("error. invalid feat-id %d", id);
        return;
    }
    award_feats.push_back(id);
    auto position = [this](int32_t feat) {
        for (size_t i = 0; i < feats.size(); ++i)
            if (feats[i].id == feat) return int64_t(i);
        // Awarded ids that the feat table lacks, which a loaded progress block can bring in, sort
        // ahead of the known ones; the stable sort keeps their order among themselves.
        return int64_t(-1);
    };
    // Awarded feats follow the order of the feat table, not the order of awarding. With table ids
    // 30, 10, 20, awarding 20 and then 30 gives 30, 20.
    std::stable_sort(award_feats.begin(), award_feats.end(),
                     [&](int32_t a, int32_t b) { return position(a) < position(b); });
}

void CGameDataStore::DeleteAwardFeat(int32_t id) {
    auto it = std::find(award_feats.begin(), award_feats.end(), id);
    if (it != award_feats.end()) award_feats.erase(it);
}

bool CGameDataStore::IsAwardFeat(int32_t id) const {
    return std::find(award_feats.begin(), award_feats.end(), id) != award_feats.end();
}

bool CGameDataStore::EnsureDunUnits(bool reload) {
    if (reload) {
        feats.clear();
        dun_units.clear();
    }
    // Only a game with dungeons has their units.
    if (dun_units.empty()) load_optional_record_table(dun_units, kDunUnitFile, "data", "dungeons");
    return !dun_units.empty();
}

const SDunUnitData* CGameDataStore::FindDunUnit(int32_t id) const {
    return FindBy(dun_units, [id](const SDunUnitData& r) { return DunUnitId(r) == id; });
}

const SDunUnitData* CGameDataStore::FindDunUnitByName(const char* name) const {
    if (!name) return nullptr;
    return FindBy(dun_units, [name](const SDunUnitData& r) { return DunUnitName(r) == name; });
}

const SRecipeData* CGameDataStore::FindRecipe(int32_t id) const {
    return FindBy(recipes, [id](const SRecipeData& r) { return r.id == id; });
}
const STradeData* CGameDataStore::FindTrade(int32_t item) const {
    return FindBy(trades, [item](const STradeData& r) { return r.item == item; });
}
const SQuestData* CGameDataStore::FindQuest(int32_t id) const {
    return FindBy(quests, [id](const SQuestData& r) { return r.id == id; });
}
const SFeatData* CGameDataStore::FindFeat(int32_t id) const {
    return FindBy(feats, [id](const SFeatData& r) { return r.id == id; });
}

bool CGameDataStore::can_synthesize(int32_t recipe_id, bool include_equipped) const {
    const SRecipeData* recipe = FindRecipe(recipe_id);
    if (!recipe) return false;
    for (const auto& slot : recipe->materials) {
        // Unused material slots are skipped, so a recipe whose slots are all unused can be made.
        if (slot.item == 0 || slot.count <= 0) continue;
        // 64 bits keep the sum of held and equipped items from overflowing. With 3 needed, 2 held
        // and 1 equipped, the answer is yes only when include_equipped is set.
        int64_t have = GetItemCount(slot.item);
        if (include_equipped) have += GetEquippedCount(0, slot.item);
        if (have < slot.count) return false;
    }
    return true;
}

double CGameDataStore::GetPartyFactor() const { return contracts::battle().PartyFactor(); }

void CGameDataStore::SetClearQuest(int32_t id) {
    if (!IsClearQuest(id)) cleared_quests.push_back(id);
}

bool CGameDataStore::IsClearQuest(int32_t id) const {
    return std::find(cleared_quests.begin(), cleared_quests.end(), id) != cleared_quests.end();
}

void CGameDataStore::SetQuestParam(int32_t index, int32_t value) {
    // The upper limit also bounds the resize below, so a wild index from a caller cannot demand a
    // huge table.
    if (index < 0 || index >= kQuestParamLimit) {
        log_printf("error. invalid quest-param index %d", index);
        return;
    }
    // Grows just far enough and fills the gap with zeros: setting index 5 in an empty list makes 6
    // entries, the first five of them 0.
    if (size_t(index) >= quest_params.size()) quest_params.resize(size_t(index) + 1, 0);
    quest_params[size_t(index)] = value;
}

int32_t CGameDataStore::GetQuestParam(int32_t index) const {
    // An index that was not set, or is out of range, reads as 0 without a log entry, the same
    // value the gaps hold.
    if (index < 0 || size_t(index) >= quest_params.size()) return 0;
    return quest_params[size_t(index)];
}

void CGameDataStore::SetQuestScript(const char* name) {
    // A null name or one beginning with '*' stands for the name the script host gives. Without a
    // host the name stays null and CopyName leaves the field empty.
    if (!name || name[0] == '*') {
        LuaScript* host = LuaScript::Instance();
        name = host ? host->GetScriptName(0) : nullptr;
    }
    CopyName(quest_script, sizeof quest_script, name);
}

int32_t CGameDataStore::GetQuestDataID(int32_t index) const {
    // Past the end the result is 0, so a caller can walk the quests by index without knowing their
    // count.
    if (index < 0 || size_t(index) >= quests.size()) return 0;
    return quests[size_t(index)].id;
}

int32_t CGameDataStore::AddItem(int32_t id, int32_t count) {
    // Id 0 means no item; the party is not asked and nothing is counted as added.
    if (id == 0) return 0;
    return contracts::battle().PartyAddItem(id, count);
}
int32_t CGameDataStore::GetItemCount(int32_t id) const { return contracts::battle().PartyItemCount(id); }
std::string CGameDataStore::GetName(int32_t id) const { return contracts::battle().PartyNameOf(id); }
std::vector<int32_t> CGameDataStore::GetPlayerIds() const { return contracts::battle().PartyMemberIds(); }
bool CGameDataStore::IsItemOverflow(int32_t id, int32_t count) const {
    return contracts::battle().PartyItemOverflow(id, count);
}
void CGameDataStore::ResetStatus() { contracts::battle().PartyResetStatus(); }

bool CGameDataStore::AddLots(int32_t weight, int32_t value) {
    if (lot_count_ >= kLotCapacity) {
        log_printf("error. the draw table is full (%d entries)", kLotCapacity);
        return false;
    }
    // A negative value is replaced by the entry's own index, so the third entry added with -1
    // yields 2 when drawn.
    lots_[lot_count_] = {weight, value < 0 ? lot_count_ : value};
    ++lot_count_;
    return true;
}

int32_t CGameDataStore::GetTotalLots() const {
    uint32_t total = 0;  // 32-bit sums, wrapping like the stored counts
    for (int i = 0; i < lot_count_; ++i) total += uint32_t(lots_[i].weight);
    return int32_t(total);
}

int32_t CGameDataStore::GetLots() {
    const int32_t total = GetTotalLots();
    // An empty table, or one whose weights sum to 0, gives -1; the test also prevents a modulo by
    // zero.
    if (total == 0) return -1;
    // Dropping one bit makes the random number fit a non-negative int32, so for a positive total
    // the remainder lies in 0 to total - 1, as LotFor expects.
    const int32_t r = int32_t(global_xorshift128().next() >> 1) % total;
    return LotFor(r);
}

// Walks the running sum of the weights. With weights 10, 0 and 30, r from 0 to 9 picks the first
// entry and r from 10 to 39 the third; an r of 40 or more matches none and gives -1.
int32_t CGameDataStore::LotFor(int32_t r) const {
    uint32_t sum = 0;
    for (int i = 0; i < lot_count_; ++i) {
        if (lots_[i].weight == 0) continue;
        sum += uint32_t(lots_[i].weight);
        if (r < int32_t(sum)) return lots_[i].value;
    }
    return -1;
}

CGameDataStore& game_data_store() { return the_store(); }

}  // namespace menus
