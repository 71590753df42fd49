// The standard Lua libraries as scripts get them: what could take the
// instruction budget away, block the frame, run a command or load a binary
// chunk is guarded or refused.
//
// - debug.sethook is refused and debug.gethook shows no hook: the host's
//   count hook stays on every thread (coroutines take it when made).
// - debug.getupvalue and debug.setupvalue refuse host (C) functions, whose
//   upvalues hold the unguarded originals; debug.debug (reads the console)
//   is refused.
// - io.popen and os.execute are refused: game data never runs a command.
// - io.stdin, io.stdout, io.stderr and the default input and output are the
//   null device: the game has no console, and a read of standard input
//   would hold the frame. io.open, io.lines, io.input and io.output refuse a
//   name that exists and is not a regular file (a pipe, a terminal, a
//   device), whose open or read could block; loadfile and dofile refuse
//   standard input.
// - loadstring, load, loadfile, dofile and require load text chunks only: a
//   binary chunk is refused (the host's own LoadScript still loads the
//   game's precompiled scripts).
// - string.rep refuses a result that does not fit in what the memory budget
//   has left (twice: the buffer and the string), and string.find, match,
//   gmatch and gsub count their steps (script/bounded_patterns.h).
#pragma once

extern "C" {
#include <lua.h>
}

namespace script_host {

// Applies the guards above to the libraries luaL_openlibs opened.
void GuardScriptLibraries(lua_State* L);

// The text of a refused binary chunk.
inline constexpr const char* kBinaryChunkRefused = "binary chunks are not loaded from scripts";

}  // namespace script_host
