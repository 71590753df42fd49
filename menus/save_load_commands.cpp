/*
 * Carries a slot's save or load from the request to the final notice. SaveAndNotify and
 * LoadAndNotify pack the request into a process_t, then either call it at once with the answer 6
 * or hand a copy to a yes/no box that calls it later. The process_t does the work through the
 * current save layer, tells the callback, and then plays the sounds and pushes notices.
 * ExecuteSaveLoadCommand is the entry for window commands: it turns a command into a slot and
 * joins the same path.
 */
#include "menus/save_load_commands.h"

#include <cstdio>
#include <string>

#include "platform/win32/text.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "media/d3d/save_slot_services.h"
#include "media/sound/sound_names.h"
#include "menus/messagebox.h"
#include "menus/quit_flows.h"

namespace menus {

namespace {

// Not owned here: whoever sets a layer must keep it alive until it is replaced or the reset clears
// it. While null, layer() falls back to the process-wide services.
save_slot_services_t* g_layer = nullptr;
const foundation::StateReset kSaveLoadReset("menus.save_load_commands", foundation::kSubsystemLayer,
                                    [] { g_layer = nullptr; });

save_slot_services_t& layer() { return g_layer ? *g_layer : save_slot_services(); }

constexpr win::UINT kConfirmType = 4 | MB_NOCANCELSOUND;  // MB_YESNO

// A slot title from a file: at most its 64 bytes, whatever the file holds.
std::string title_of(const char* field, size_t size) {
    // The field may fill all its bytes without a terminator, so the scan is bounded by the size as
    // well as by the first zero.
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

constexpr const char* kSavedNotice = "ゲームデータを保存しました。";

// Texts and captions are written here in UTF-8 and shown in CP932, like every menu text.
void push_notice(bool closable, const char* text, const char* caption) {
    auto box = std::make_shared<messagebox_t>(closable, win::text::Utf8ToCp932(text).c_str(),
                                              win::text::Utf8ToCp932(caption).c_str(), 0, nullptr);
    PushTopLevelMenu(box);
}

void push_confirmation(bool closable, const std::string& text, messagebox_t::Callback answer) {
    auto box = std::make_shared<messagebox_t>(closable, text.c_str(), get_product_description().c_str(),
                                              kConfirmType, std::move(answer));
    PushTopLevelMenu(box);
}

// The pending operation: performs the rest once the answer is known.
struct process_t {
    int slot;
    // 0 means that the command is worked out from the slot when the process runs; any other value
    // goes to the layer unchanged.
    int command;
    bool closable;
    int notify;
    SaveLoadCallback callback;
    bool save;

    // 6 is the Win32 "yes" answer; callers that skip the question pass it themselves. Any other
    // answer reports -1 and leaves the save layer untouched.
    void operator()(int answer) const {
        if (answer != 6) {
            if (callback) callback(-1);
            ronsel::sound::play_se("se002");
            return;
        }
        // Looked up when the answer arrives, not when the question was asked, so a layer set in
        // between is the one used.
        auto& l = layer();
        int cmd = command;
        if (cmd == 0) cmd = save ? l.save_command_of_slot(slot) : l.load_command_of_slot(slot);
        const int result = save ? l.SaveGameData(cmd, false, true) : l.LoadGameData(cmd, false);
        // The callback runs before the result's sound and notice, so a menu it pushes is pushed
        // ahead of the notice.
        if (callback) callback(result);
        if (result != 0) {
            ronsel::sound::play_se("se003");
            push_notice(closable, save ? "ゲームデータの保存に失敗しました。" : "ゲームデータのロードに失敗しました。",
                        "警告！");
            return;
        }
        if (save) {
            PlaySystemVoice("post_save", "se001");
            if (notify >= 0) push_notice(closable, kSavedNotice, "お知らせ");
        } else {
            // With no default sound, a load that the scripts do not voice is silent here, unlike a
            // save, which falls back to "se001".
            PlaySystemVoice("post_load", nullptr);
            if (notify >= 1) push_notice(closable, "ゲームデータをロードしました。", "お知らせ");
        }
    }
};

}  // namespace

void SetSaveLayer(save_slot_services_t* l) { g_layer = l; }
save_slot_services_t& SaveLayer() { return layer(); }

void SaveAndNotify(int slot, int command, bool closable, int ask, int notify, SaveLoadCallback callback) {
    if (!layer().HasSavePoint()) {
        // Nothing of the running game can be saved yet (the title, or a
        // story before its first save point): refused as a save that is not
        // allowed, before anything asks or writes.
        if (callback) callback(kSaveRefusedNoSavePoint);
        ronsel::sound::play_se("se003");
        push_notice(closable, "セーブ禁止です。", "お知らせ");
        return;
    }
    // The callback has been moved into the process, so from here on the parameter must not be
    // used.
    process_t process{slot, command, closable, notify, std::move(callback), true};
    // Headers are read only for slots 0 to 99. Any other slot leaves `info` null and is therefore
    // saved without a question.
    const save_slot_info_t* info = (slot >= 0 && slot <= 99) ? layer().get_slot_header(slot) : nullptr;
    // The question is about overwriting: an unused slot goes straight to the save even when `ask`
    // is 0 or more.
    if (ask >= 0 && info && info->used) {
        PlaySystemVoice("pre_save", nullptr);
        ronsel::sound::play_se("se001");
        const auto& loaded = get_loaded_game_header();
        const std::string loaded_title = title_of(loaded.description, sizeof loaded.description);
        const std::string slot_title = title_of(info->header.description, sizeof info->header.description);
        char text[512];
        // The format's CP932 bytes hold no '%' besides its own (trail bytes start at 0x40).
        static const std::string kFormat =
            win::text::Utf8ToCp932("   『%.64s』を\r\n%03d『%.64s』に\r\n上書き保存します。よろしいですか？");
        // Slots count from 0 but are shown from 1, so slot 0 appears as "001".
        std::snprintf(text, sizeof text, kFormat.c_str(), loaded_title.c_str(), slot + 1, slot_title.c_str());
        push_confirmation(closable, text, process);
        return;
    }
    PlaySystemVoice("pre_save_no_ask", nullptr);
    process(6);
}

void LoadAndNotify(int slot, int command, bool closable, int ask, int notify, SaveLoadCallback callback) {
    process_t process{slot, command, closable, notify, std::move(callback), false};
    // Unlike a save, a load also asks for an unused slot; the title between the brackets is then
    // empty.
    if (ask >= 0 && slot >= 0 && slot <= 99) {
        PlaySystemVoice("pre_load", nullptr);
        ronsel::sound::play_se("se001");
        const save_slot_info_t* info = layer().get_slot_header(slot);
        const std::string title =
            info && info->used ? title_of(info->header.description, sizeof info->header.description) : std::string();
        char text[256];
        static const std::string kFormat = win::text::Utf8ToCp932("『%.64s』を\r\nロードします。よろしいですか？");
        std::snprintf(text, sizeof text, kFormat.c_str(), title.c_str());
        push_confirmation(closable, text, process);
        return;
    }
    PlaySystemVoice("pre_load_no_ask", nullptr);
    process(6);
}

bool ExecuteSaveLoadCommand(int command, int ask, int notify) {
    auto& l = layer();
    // A negative slot means that the command is not of that kind. The save side is tested first,
    // so it wins if both lookups give a slot.
    const int save_slot = l.save_slot_of_command(command);
    const int load_slot = l.load_slot_of_command(command);
    if (save_slot >= 0) {
        SaveAndNotify(save_slot, command, false, ask, notify, nullptr);
        return true;
    }
    if (load_slot >= 0) {
        LoadAndNotify(load_slot, command, false, ask, notify, nullptr);
        return true;
    }
    ronsel::sound::play_se("se003");
    return false;
}

}  // namespace menus
