// The scenario's later parts that are built: each overrides the stand-in's
// answer for what it builds, and what is not built yet keeps the stand-in's
// answer. The program installs it with install_later_parts (app/wiring.cpp).
#pragma once
#include "scenario/later_hooks.h"

namespace scenario {

class BuiltLaterParts : public LaterPartsStandIn {
public:
    // ---- The backlog and its view.


    // ---- Music, sounds, movies and voices.


    // ---- The button bar and the inspection tools.


};

// The one instance the program installs.
BuiltLaterParts& built_later_parts();

}  // namespace scenario
