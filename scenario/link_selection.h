// Link selection: pictures of the scene made click targets by the scripts
// (link_entries()). Hovering lights up every entry of the hovered code,
// arrow keys jump to the nearest link in their direction, and a decision or
// a cancel sets "Code" and is kept for the replay after a load.
#pragma once

namespace scenario {

// Decides entry `index`, or cancels with a negative index.
void DecideLink(int index);
void HoverLinkGroup(int index);
void UnhoverLinkGroup(int index);
// The cursor moved to (x, y) in client coordinates.
void HoverLinkAt(int x, int y);
// An arrow key: the cursor jumps to the nearest link in that direction.
void MoveLinkCursor(unsigned virtual_key);
// Return or a left click; Escape, Space or a right click.
void DecideHoveredLink();
void CancelLinkSelection();
// The message windows' reset: every link entry goes, and with it the hover.
void DeleteClickLinks();

}  // namespace scenario
