// Every save and load of a slot: asks when the caller wants it, plays the
// system voices and sounds, calls the save layer, shows its notice and
// reports the outcome to a callback.
#pragma once
#include <functional>

class save_slot_services_t;

namespace menus {

// 0 done; -1 the confirmation was not answered with yes; else the save layer's failure code.
using SAVELOAD_RESULT = int;
using SaveLoadCallback = std::function<void(SAVELOAD_RESULT)>;
// The result of a save refused because no save point has built the game data
// yet (the save layer's own code for it).
inline constexpr SAVELOAD_RESULT kSaveRefusedNoSavePoint = 6;

// ask: -1 never confirm, >= 0 confirm where it overwrites (save) or on a normal slot (load).
// notify: a save shows its success notice when >= 0, a load when >= 1; failures always.
void SaveAndNotify(int slot, int command, bool closable, int ask, int notify, SaveLoadCallback callback);
void LoadAndNotify(int slot, int command, bool closable, int ask, int notify, SaveLoadCallback callback);
// A window command: a save slot's or a load slot's save or load starts (true);
// any other plays "se003" and answers false.
bool ExecuteSaveLoadCommand(int command, int ask, int notify);

// The save layer the commands call; null: the process-wide one.
void SetSaveLayer(save_slot_services_t* layer);
// The save layer the commands and the save and load screens call.
save_slot_services_t& SaveLayer();

}  // namespace menus
