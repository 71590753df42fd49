// A save layer in memory for the menus' tests: 110 slot records, the save
// and load calls it heard, and copy, exchange and delete that change the
// records (or fail on request).
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/d3d/save_slot_services.h"

namespace menustest {

// Copy, swap and delete follow one pattern: the call is written to calls first, then
// operations_succeed decides whether slots changes, so a refused operation is still heard while
// the records stay as they were. Save and load touch no record; they log the command and answer
// the preset result. A test fills records with Use, lets the menu work, then compares calls and
// slots.
class FakeSaveLayer : public save_slot_services_t {
public:
    FakeSaveLayer() { slots.resize(110); }
    // The log text puts the destination first: CopySlot(7, 3) is heard as "copy 7 3" and
    // overwrites record 7. The numbers index slots unchecked, so both must lie in 0 to 109.
    bool CopySlot(int destination, int source) override {
        calls.push_back("copy " + std::to_string(destination) + " " + std::to_string(source));
        if (!operations_succeed) return false;
        slots[size_t(destination)] = slots[size_t(source)];
        return true;
    }
    bool SwapSlots(int first, int second) override {
        calls.push_back("swap " + std::to_string(first) + " " + std::to_string(second));
        if (!operations_succeed) return false;
        std::swap(slots[size_t(first)], slots[size_t(second)]);
        return true;
    }
    bool DeleteSlot(int slot) override {
        calls.push_back("delete " + std::to_string(slot));
        if (!operations_succeed) return false;
        // Deleting resets the record to its default value; the vector keeps its 110 entries, so
        // other slot numbers do not shift.
        slots[size_t(slot)] = {};
        return true;
    }
    save_slot_info_t* get_slot_header(int slot) override {
        // The pointer leads into slots itself, so writes through it change the record, and
        // resizing slots would leave it dangling.
        return slot >= 0 && slot < 110 ? &slots[size_t(slot)] : nullptr;
    }
    void init_empty_slot_header(save_slot_info_t* h) override { *h = {}; }
    int SaveGameData(int command, bool, bool) override {
        calls.push_back("save " + std::to_string(command));
        return save_result;
    }
    int LoadGameData(int command, bool) override {
        calls.push_back("load " + std::to_string(command));
        // Runs after the call is logged and before the result is returned, so a test can act in
        // the middle of a load.
        if (on_load) on_load();
        return load_result;
    }
    bool HasSavePoint() override { return has_save_point; }
    int PushGameData() override { return 0; }
    int read_slot_thumbnail(int, D3DTexture**, bool*, std::string* text) override {
        if (text) text->clear();
        return 1;
    }
    int save_command_of_slot(int slot) override { return slot <= 109 ? 40400 + slot : 0; }
    int load_command_of_slot(int slot) override { return slot <= 109 ? 40200 + slot : 0; }
    int save_slot_of_command(int c) override { return c >= 40400 && c < 40500 ? c - 40400 : -1; }
    int load_slot_of_command(int c) override { return c >= 40200 && c < 40310 ? c - 40200 : -1; }
    int slot_file_number(int slot) override { return slot; }
    void update_slot_menu(win::HMENU, bool) override {}

    // A used slot with its title (copied into the 64-byte field as it is) and save time.
    void Use(int slot, const char* title, uint64_t time = 0) {
        save_slot_info_t& s = slots[size_t(slot)];
        s.used = true;
        std::strncpy(s.header.description, title, sizeof s.header.description);
        // The 64-bit time is split into two halves: 0x100000002 gives low 2 and high 1.
        s.time.dwLowDateTime = uint32_t(time);
        s.time.dwHighDateTime = uint32_t(time >> 32);
    }
    std::vector<save_slot_info_t> slots;
    std::vector<std::string> calls;
    int save_result = 0, load_result = 0;
    bool operations_succeed = true;
    bool has_save_point = true;
    std::function<void()> on_load;
};

}  // namespace menustest
