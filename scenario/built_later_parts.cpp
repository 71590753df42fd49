#include "scenario/built_later_parts.h"

namespace scenario {

// ---- The backlog and its view.


// ---- Music, sounds, movies and voices.


// ---- The button bar and the inspection tools.


BuiltLaterParts& built_later_parts() {
    static BuiltLaterParts parts;
    return parts;
}

}  // namespace scenario
