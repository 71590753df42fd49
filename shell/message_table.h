// The program's fixed table of user-interface texts (CP932), entries 0 to
// 228, shared by the shell and the in-game menus. Entry 4 holds no text.
#pragma once

namespace shell {

inline constexpr int kMessageTableSize = 229;

// The entry's text; null for entry 4 and for numbers outside the table.
const char* message_text(int index);

}  // namespace shell
