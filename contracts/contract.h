// Contracts between the game subsystems.
//
// Each game subsystem offers the others one abstract class here: what its
// peers may call of it (contracts/scenario.h, battle.h, camp.h, menus.h,
// field.h, effects.h, dialogs.h). A subsystem calls a peer only
// through that class, or directly through a peer it declares in its
// CMakeLists.txt; it never answers a peer's calls itself.
//
// One way to stand in. Every contract has one stand-in class beside it
// (BattleStandIn for Battle, ...), whose methods answer what the program goes
// on with and say once in the log, through the seam log, that the service is
// not built yet. The stand-in is what a contract answers until the owning
// subsystem installs its implementation, with one call; nullptr puts the
// stand-in back (tests do that in their tear-down). The switch is the
// platform families' BackendSwitch, so any thread may ask while a test swaps.
//
// Offering a service: the owning subsystem derives its implementation from
// the stand-in, overrides what it has built, and the wiring file of the
// application (app/wiring.cpp) installs it. When every method of a contract
// is built, the implementation derives from the contract itself and the
// stand-in keeps only what a test needs.
//
// The stand-ins the program may still call are listed in contracts/
// stand_ins.txt, each with the title of the issue that builds its service.
// A test runs the program through the sample game and fails on a stand-in
// called that is not listed, and on a listed one that no longer exists: an
// issue that builds a service binds it and takes its lines off; a new
// stand-in (a seam_called site the program can reach) gets its line there.
//
// Example, the battle resetting its data with the game state:
//
//   // contracts/battle.h: what the peers ask
//   class Battle { public: virtual void ResetBattleData() = 0; ... };
//   // contracts/battle.cpp: the stand-in
//   void BattleStandIn::ResetBattleData() { seam_called("ResetBattleData"); }
//   // battle/presentation/battle_contract.h: the owner's answer, once it is built
//   class BattleServices : public contracts::BattleStandIn {
//       void ResetBattleData() override { ... }
//   };
//   // app/wiring.cpp: one install call, in the one order
//   contracts::install_battle(&ronsel::battle::services());
//   // the caller, in scenario:
//   contracts::battle().ResetBattleData();
#pragma once

#include "platform/win32/backend_switch.h"

namespace contracts {

// The switch of one contract: the installed implementation while there is
// one, else the stand-in.
template <class Contract, Contract& (*StandIn)()>
using ContractSwitch = BackendSwitch<Contract, StandIn>;

}  // namespace contracts
