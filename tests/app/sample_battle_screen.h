// What the sample game's battle screen shows, read from a captured frame of
// any window size (the picture scaled by s = min(width / 1024, height / 576)):
// light words in the battle's fonts, the skill list against the party's
// panels, the caption's plate and its words, the element factor's labels.
// Shared by the road's frames (1024 x 576) and the battle's at 1280 x 720.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/sample_digits.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"

namespace samplescreen {

using sampledigits::Matching;
using sampledigits::PixelTest;
using testsupport::CapturedFrame;

// Within 12 of each channel of the colour (0xRRGGBB).
bool Near(uint32_t c, uint32_t want);
// The rows of [y0, y1) with at least `least` pixels of [x0, x1) that pass the test.
std::vector<int> Rows(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& test, int least);

inline constexpr uint32_t kGold = 0xD8B060u;  // the frames of panels and windows (sample/art)
// Light text: white letters, their antialiased edges over a dark ground and
// the lit row's blue bar, which the menus draw over their rows.
extern const PixelTest kLight;
// Pure white: the digits of bmp/battle/big_digits.png.
extern const PixelTest kWhite;
// The frames of the battle's panels: gold, pale gold while lit, sand while marked.
extern const PixelTest kPanelFrame;

// A text as the program writes it in the battle's and the menus' font (face
// kind 2, antialiased) of the pixel size, drawn in memory; `shift` is the
// font's vertical shift (the menus' 0.35).
testsupport::DrawnText Words(const std::string& text, int size, float shift = 0.0f);

// The window's scale against the 1024 x 576 picture.
double ScaleOf(const CapturedFrame& f);

// The skill list reads `skill` in the menus' font (20 x (1 + (s - 1) / 2)
// pixels high), stands centred across the picture, and its frame's lowest
// gold line lies at least a third of a line (8 x s) above the top lines of
// the party's panels, which show whole (their frames across the 200 x s
// pixels of each panel, from the lefts given in the 1024 x 576 picture).
// False, with what was seen in `why`, otherwise.
bool SkillListStandsAbovePanels(const CapturedFrame& f, const std::string& skill, const std::vector<int>& panel_lefts,
                                std::string* why);

// The caption's plate (bmp/battle/bt_skill.png, its gold top line 20 x s
// above the caption's middle, 176 x s below the picture's middle) shows.
bool ShowsCaptionPlate(const CapturedFrame& f);
// The name (of those given) that the caption's plate shows in its words
// (the caption font, 20 x s high), or none.
std::optional<size_t> CaptionRead(const CapturedFrame& f, const std::vector<std::string>& names);

// A menu of a question and its two answers (the automatic battle's) holds
// just those rows: the title read in the menus' title colour (20 x (1 + (s -
// 1) / 2) high), at least 6 x s inside the frame's sides and 4 x s below its
// top line, and the frame three rows of 24 x (1 + (s - 1) / 2) high (and its
// edge, up to 16 x s more).
bool QuestionHoldsItsRows(const CapturedFrame& f, const std::string& title, std::string* why);

// The mini status panels in [x0, x1) x [y0, y1) of the 1024 x 576 picture
// that keep their words apart: the level "Lv1" read (white, 12 x s high), a
// column without any of the words' ink in the 8 x s pixels left of it with
// the member's name further left, and the MP row's digits between the HP
// gauge (green) above them and the MP gauge (blue) below them, no gauge
// crossing a row of digits. What each panel showed goes to `why`.
int MiniPanelsApart(const CapturedFrame& f, int x0, int y0, int x1, int y1, std::string* why);

// A figure of the field (its pixels passing `test`, a few in a row, below
// the order bar and left of the element guide) stands across the row y of
// the 1024 x 576 picture: its top above it and its foot below it.
bool StandsAcross(const CapturedFrame& f, const PixelTest& test, int y, std::string* why);
// Figures' colours: Ilse's green cloak, Bram's brown one, the shades' dark violet.
extern const PixelTest kIlse, kBram, kShade;

// The element guide's dark translucent disc (bmp/battle/guide.png) lies
// inside the screen: in the rows of the picture from 72 to 100, where the
// floor reaches the screen's right edge below the sky, the two rightmost
// columns show the floor's light slabs, not slabs darkened by the disc.
bool GuideStaysInsideTheScreen(const CapturedFrame& f, std::string* why);

// The element factor labels of the field (over the figures, between the
// order bar and the panels): how many read as `value`.
int FactorLabels(const CapturedFrame& f, const std::string& value);

// The battle's command menu (its rows "Attack" to "Escape" read in the menus'
// font, its gold frame found around them) covers no figure: no pixel of
// Ilse's (her cloak lit or shaded), Bram's or a shade's colours in the 6 x s
// pixels round its frame,
// where a figure it stood over would show at its edge; and `shown` (a
// figure's colours) shows outside it. False, with what was seen in `why`,
// otherwise.
bool CommandMenuCoversNoFigure(const CapturedFrame& f, const PixelTest& shown, std::string* why);

}  // namespace samplescreen
