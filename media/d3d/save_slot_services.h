// The save-slot services the save and load screens use, as one interface:
// the screens hold it and call nothing else of the save layer.
#pragma once
#include <string>

#include "foundation/files/save_slots.h"
#include "media/d3d/d3d_texture.h"

class save_slot_services_t {
public:
    virtual ~save_slot_services_t() = default;

    // Destination 0-99, source 0-109 and used; equal slots give true.
    virtual bool CopySlot(int destination, int source) = 0;
    // Both 0-99, at least one used; equal slots give true.
    virtual bool SwapSlots(int first, int second) = 0;
    // 0-99 only; false when the save file cannot be deleted.
    virtual bool DeleteSlot(int slot) = 0;
    // The slot's record (header, save time, used flag); nullptr above 109.
    virtual save_slot_info_t* get_slot_header(int slot) = 0;
    virtual void init_empty_slot_header(save_slot_info_t* header) = 0;
    // 0 done, 2 not written, 4 no slot, 5 refused (only without skip_prompt).
    virtual int SaveGameData(int save_command, bool notice, bool skip_prompt) = 0;
    // 0 done, 1 unreadable, 3 refused, 4 no slot.
    virtual int LoadGameData(int load_command, bool show_error) = 0;
    // Whether a save point of the running game (or a load) has built the
    // pending game data; before that there is nothing to save.
    virtual bool HasSavePoint() = 0;
    // Refreshes the party and progress parts of the pending game data.
    virtual int PushGameData() = 0;
    // 0 with the texture (one reference), the snapshot flag and the text; else 1 and an empty text.
    virtual int read_slot_thumbnail(int slot, D3DTexture** texture, bool* flag, std::string* text) = 0;
    virtual int save_command_of_slot(int slot) = 0;
    virtual int load_command_of_slot(int slot) = 0;
    virtual int save_slot_of_command(int command) = 0;
    virtual int load_slot_of_command(int command) = 0;
    virtual int slot_file_number(int slot) = 0;
    virtual void update_slot_menu(win::HMENU menu, bool force) = 0;
};

// The process-wide services.
save_slot_services_t& save_slot_services();
