// The screens the sample's road opens over its scenes, read by their words on
// a captured frame of 1024 x 576: the save and the load screen (their titles
// SAVE and LOAD, lettered by the sample's pictures, and an empty slot's
// "データ無し"), the camp (its buttons' words), the system menu and the
// party's command menu (their rows), a list menu's caption and the load
// question's title.
#pragma once
#include <string>

#include "tests/support/program_run.h"

namespace sampleroadscreens {

using testsupport::CapturedFrame;

// The save screen: its title SAVE (bmp/save.png, the generator's pixel
// letters at scale 6 in the letters' colour) in the top-left corner, no
// title LOAD, and slot 010's words "データ無し" (the slots' title font, 12
// high, pale green), which no save of the sample's road fills. What was read
// goes to `why`.
bool ShowsSaveScreen(const CapturedFrame& f, std::string* why);
// The load screen the same way: its title LOAD, no title SAVE.
bool ShowsLoadScreen(const CapturedFrame& f, std::string* why);

// The camp: its command buttons' words EQUIP, SKILLS and CLOSE (the
// generator's pixel letters at scale 3, sand) in a row below the middle.
bool ShowsCamp(const CapturedFrame& f, std::string* why);

// The system menu: its rows' words (the menus' font, 20 high, white) read in
// its window in the middle of the picture, the save row "セーブ" and the row
// that returns to the title "タイトルへ戻る".
bool ShowsSystemMenu(const CapturedFrame& f, std::string* why);

// The party's command menu: its four rows' words (the menus' font, 20 high,
// white), ステータス, セーブ, ロード and システム, in its window in the middle.
bool ShowsCommandMenu(const CapturedFrame& f, std::string* why);

// The caption a list menu shows above it (the menus' font, 20 high, white,
// in its box at the top middle): the town's "Town square", "Notice board" ...
bool ShowsMenuTitle(const CapturedFrame& f, const std::string& title, std::string* why);

// The title's gallery: its heading GALLERY (bmp/title/gallery_bg.png, the
// generator's pixel letters at scale 6 in the letters' colour) at the top,
// and its button BACK (scale 4, sand; lit under the pointer) below the middle.
bool ShowsGallery(const CapturedFrame& f, std::string* why);

// The load screen's question over a chosen slot names the save's title in
// its first line, "『TITLE』を" (the menus' font, 20 high, light cyan).
bool LoadQuestionNames(const CapturedFrame& f, const std::string& title, std::string* why);

}  // namespace sampleroadscreens
