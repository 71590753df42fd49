// The pictures a start decodes before its first scene settles (the title's
// background and buttons, the frame skin), decoded ahead at the next start:
// the pictures the image cache decoded up to that scene are kept in a list
// file in the game's own folder (names relative to the program folder), and
// the next start decodes them into the image cache on a thread of its own
// while the driver loads, so that the frames that show them find them
// decoded (or wait only for the rest of a decode under way). A list that
// names a picture no longer there costs that picture's look-up; one that
// missed a picture leaves it to be decoded when used.
#pragma once
#include <string>
#include <vector>

namespace start_pictures {

// Starts decoding the pictures `list_file` names (none when it cannot be
// read) on a thread of its own, and the image cache's noting of the
// pictures this start decodes.
void DecodeAhead(const std::string& list_file);
// A settled scene: the first one after DecodeAhead makes the pictures noted
// so far the list, written on a thread of its own when it differs from the
// one read; later ones, or any without DecodeAhead, do nothing.
void SceneSettled();
// Waits for both threads (the end of the program).
void End();

// The list file's text for `paths` (one a line) and back; lines that are
// empty or longer than the path limit are passed over. The list holds names
// relative to the program folder: BelowProgramFolder keeps the paths that lie
// in `folder` (with its trailing separator), each without it.
std::vector<std::string> BelowProgramFolder(const std::vector<std::string>& paths, const std::string& folder);
std::string ListText(const std::vector<std::string>& paths);
std::vector<std::string> ListPaths(const std::string& text);

}  // namespace start_pictures
