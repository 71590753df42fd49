/*
 * Forwards each call of the interface to a free function and returns its answer unchanged. The one
 * object behind it has no state and adds no checks, so callers must keep to the ranges given in
 * the interface.
 */
#include "media/d3d/save_slot_services.h"

#include "media/d3d/slot_thumbnail.h"

namespace {

class services_t final : public save_slot_services_t {
public:
    bool CopySlot(int destination, int source) override { return copy_save_slot(destination, source); }
    bool SwapSlots(int first, int second) override { return swap_save_slots(first, second); }
    bool DeleteSlot(int slot) override { return delete_save_slot(slot); }
    // The leading :: is essential wherever the member and the free function share a name. Without
    // it, the member would hide the function and this call would recurse without end.
    save_slot_info_t* get_slot_header(int slot) override { return ::get_slot_header(slot); }
    void init_empty_slot_header(save_slot_info_t* header) override { ::init_empty_slot_header(header); }
    int SaveGameData(int save_command, bool notice, bool skip_prompt) override {
        return ::SaveGameData(save_command, notice, skip_prompt);
    }
    int LoadGameData(int load_command, bool show_error) override { return ::LoadGameData(load_command, show_error); }
    bool HasSavePoint() override { return pending_game_has_save_point(); }
    // The interface offers no arguments here; the null pointers and false flags are fixed for all
    // its callers.
    int PushGameData() override { return ::PushGameData(nullptr, nullptr, false, false, false); }
    int read_slot_thumbnail(int slot, D3DTexture** texture, bool* flag, std::string* text) override {
        return ::read_slot_thumbnail(slot, texture, flag, text);
    }
    int save_command_of_slot(int slot) override { return ::save_command_of_slot(slot); }
    int load_command_of_slot(int slot) override { return ::load_command_of_slot(slot); }
    int save_slot_of_command(int command) override { return slot_of_save_command(command); }
    int load_slot_of_command(int command) override { return slot_of_load_command(command); }
    int slot_file_number(int slot) override { return ::slot_file_number(slot); }
    void update_slot_menu(win::HMENU menu, bool force) override { ::update_slot_menu(menu, force); }
};

}  // namespace

save_slot_services_t& save_slot_services() {
    // Built on the first call and kept until the process exits; callers hold a reference and must
    // not delete it.
    static services_t services;
    return services;
}
