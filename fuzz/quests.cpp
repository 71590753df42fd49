// Fuzz target: quests from hostile bytes. The first byte gives the number of
// 528-byte quest records (0-7) that fill the quest table, the next word the
// board's level offset; the rest is a saved progress block (cleared quests,
// quest parameters, the quest script, feats). Every quest of the table and
// of the progress is then asked for as the script and the quest board ask:
// its texts stay within their record fields and the board's row stays short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/game_data_support.h"
#include "menus/bindings/quest_functions.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"

namespace {

void AskAbout(int32_t id, int32_t level_offset) {
    using namespace script_binding;
    // Each text result lives until the next call (the script host copies it at once).
    using text_of_t = const char* (*)(int32_t);
    for (text_of_t text : {ScriptBtlGetQuestScriptFilename, ScriptBtlGetQuestName, ScriptBtlGetQuestClient})
        if (std::strlen(text(id)) > 32) __builtin_trap();  // at most the field
    (void)ScriptBtlGetQuestMapNo(id);
    (void)ScriptBtlGetQuestLevel(id);
    (void)ScriptBtlGetQuestReward(id);
    (void)ScriptBtlIsClearQuest(id);
    if (menus::QuestRowText(id, level_offset).size() > 256) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    if (size < 5) return 0;
    menus::CGameDataStore& store = menus::game_data_store();
    store.quests.clear();
    const size_t count = std::min<size_t>(data[0] % 8, (size - 5) / sizeof(menus::SQuestData));
    int32_t level_offset = 0;
    std::memcpy(&level_offset, data + 1, 4);
    const uint8_t* at = data + 5;
    for (size_t i = 0; i < count; ++i, at += sizeof(menus::SQuestData)) {
        menus::SQuestData q;
        std::memcpy(&q, at, sizeof q);
        store.quests.push_back(q);
    }
    const uint8_t* end = data + size;
    (void)store.CheckProgress(at, end);
    (void)store.ReadProgress(at, end);
    if (std::strlen(script_binding::ScriptBtlGetQuestScript()) >= menus::CGameDataStore::kQuestScriptSize)
        __builtin_trap();
    for (int32_t i = 0; i < script_binding::ScriptBtlGetQuestDataCount(); ++i) {
        const int32_t id = script_binding::ScriptBtlGetQuestDataID(i);
        AskAbout(id, level_offset);
        if (const menus::SQuestData* q = store.FindQuest(id)) (void)menus::QuestDescription(*q, level_offset);
    }
    for (int32_t id : store.cleared_quests) AskAbout(id, level_offset);
    for (int32_t i = -1; i <= int32_t(std::min<size_t>(store.quest_params.size(), 64)); ++i)
        (void)script_binding::ScriptBtlGetQuestParam(i);
    const std::string script(reinterpret_cast<const char*>(data + 1), 4);
    script_binding::ScriptBtlSetQuestScript(script.c_str());
    if (std::strlen(script_binding::ScriptBtlGetQuestScript()) >= menus::CGameDataStore::kQuestScriptSize)
        __builtin_trap();
    store.Reset(true);
    return 0;
}
