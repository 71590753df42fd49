// Process-wide values that exist before the entry point and that other
// subsystems read: the part loader's vertex-corner names, the part player's
// mirror matrices and its cache lock, the 3-D field's walkable-slope limit.
//
// What exists before the entry point, and how. Each owner makes its objects
// during static initialisation through a first-use getter, forced by a
// "..._at_start" reference in the getter's own file: a getter builds what it
// needs first (the log stream takes its lock before itself), so the order is
// fixed however the files are linked, and destruction runs in reverse.
//   Locks: path builder (path_keys.cpp), archive tree and read (archive.cpp),
//   log stream (logstream.cpp), string ring (a constant-initialised mutex in
//   keep_c_string), text table (file_io.cpp), Direct3D resources
//   (d3d_application.cpp), fonts (d3d_font.cpp), GDI+ (glyph_rasterizer.cpp),
//   models (d3d_object.cpp), mesh job queue (a constant-initialised mutex in
//   mesh_workers.cpp), input (di_application.cpp), sound (direct_sound.cpp),
//   sound names (sound_names.cpp), widget-menu dispatch (menu2_registry.cpp),
//   battle table registry (master_tables.cpp), part-animation cache (here).
//   Values: the global generator is seeded (random.cpp); the 110 slot records
//   start empty and the command maps stand (save_slots.cpp); the blend-state
//   presets are built (raw_render_states.cpp); the shell's defaults (window
//   colour, image cache from the physical memory, cursor image, presentation
//   size) are the start values of its records; the toolkit colours, the NaN
//   vectors and the script's quiet NaN are constants of their owners.
//
// Start values whose owners are still to be built; each owner's change ticks its line:
//   [x] script voice settings: every character enabled with volume 100 until
//       the "voice" settings are read (the start words of character_voices.cpp)
//   [x] scenario engine: text column count 31, text origin (0x7FFFFFFF,
//       0x7FFFFFFF), per-character draw time -1.0 (also set by its game-state
//       reset); its text queue reserves room for 256 entries (message_text.h)
//   [ ] scene framework, battle presentation and camp menu: their own NaN
//       vectors and the ground plane's NaN float, where they do not take the
//       shared ones
//   [x] battle system: the indentation text of two blanks of the input phases
//       (battle_indent_text, a constant of the command input)
//   [x] 3-D field: the walk-collision mesh reads walkable_cos_limit below
#pragma once
#include <mutex>

// The four vertex-corner element names of a part, in this order: "RB", "LB", "RT", "LT".
extern const char* const corner_element_names[4];

// Two scaling matrices (row-major 4 x 4): [0] mirrors x (-1, 1, 1), [1] mirrors y (1, -1, 1).
extern const float mirror_matrices[2][4][4];

// cos 90 degrees computed in single precision from the float angle pi/2: about
// -4.37e-08, not 0. The walk-collision mesh treats a face as walkable when the
// y component of its normal is above it.
extern const float walkable_cos_limit;

// The lock the part-animation player holds while it looks up and fills its
// project cache. Re-entrant; made on first use, which the start values force
// before the entry point.
std::recursive_mutex& articulated_cache_lock();

