// The sample game's road as a player plays it: the keys and clicks given
// by frame (ORVEN4_INPUT lines), and the stages it passes with the frames
// each is on the screen. The end-to-end road test checks the stages on the
// frames it captures; the stage benchmark times them.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/menu.h"

namespace sampleroad {

struct Key {
    int frame;
    std::string line;  // without the frame
};

// A click aimed at the picture's (x, y). Clicks are given in the window's
// coordinates: the picture lies below the window's menu strip, so a click
// aimed at the picture's (x, y) is given as (x, y + the strip's height).
inline Key Click(int frame, int x, int y) {
    return {frame, "click " + std::to_string(x) + " " + std::to_string(y + win::kMenuStripHeight)};
}

// The keys and clicks of the road, by frame. Between stages the road waits
// long enough for a machine drawing 60 frames a second (half as long again
// as such a machine takes); a slower machine gives each frame more of the
// game's time and is done sooner, and every stage waits for its key.
inline std::vector<Key> RoadInput() {
    std::vector<Key> keys = {{190, "Down"}, {200, "Return"}};
    auto put = [&keys](int frame, const char* key) { keys.push_back({frame, key}); };
    // The gate: its first page, the choice's first row (the question stays
    // in the message window under it), the page after it.
    for (int f : {450, 750, 900}) put(f, "Return");
    // The first turn's orders: Ilse's skill on the back shade, Bram's skill
    // on the front one (a member is taken with Return; Down moves to "Skills").
    int f = 1300;
    for (const char* k : {"Return", "Down", "Return", "Return", "Down", "Return", "Return", "Down", "Return", "Return",
                          "Return"})
        put(f, k), f += 40;
    // The second turn: Ilse's magic (Down twice to "Magic") on the shade
    // left, Bram's attack.
    f = 2600;
    for (const char* k : {"Return", "Down", "Down", "Return", "Return", "Return", "Return", "Return", "Return"})
        put(f, k), f += 40;
    // The result balloon, the page after the battle; the town's page; the
    // scene, whose page closes by itself when its tracks have played (no
    // key); the page after it; the command menu, the shop, the smith and the
    // board closed by Escape; the town's last page and the cellar's first.
    put(3500, "Return");
    put(3700, "Return");
    put(3900, "Return");
    put(4600, "Return");
    for (f = 4800; f <= 5400; f += 200) put(f, "Escape");
    put(5600, "Return");
    put(5800, "Return");
    // The cellar: Right held (pressed again every frame) until the encounter.
    for (f = 6050; f < 6250; ++f) put(f, "Right");
    // The automatic battle: Up past the top-most member to its buttons,
    // Return on the automatic battle, Return on the question's yes.
    put(6650, "Up");
    put(6710, "Return");
    put(6770, "Return");
    // Its result balloon and the page after it; the camp: the equipment
    // command, the weapon slot, Down to the staff and Return; a click beside
    // the panels takes the pointer off the screens that follow; Escape leaves
    // the equipment, Escape closes the camp. (The command buttons are
    // 128 x 40, centred 130 below the picture's middle; the weapon's name is
    // at the top of the enlarged panel.)
    put(7800, "Return");
    put(8000, "Return");
    keys.push_back(Click(8300, 364, 418));
    keys.push_back(Click(8400, 422, 218));
    put(8500, "Down");
    put(8550, "Return");
    keys.push_back(Click(8610, 1015, 550));
    put(8650, "Escape");
    put(8750, "Escape");
    // The rest page; a click on slot 1 of the save screen and Return on the
    // notice, after which the script opens the load screen. Then, twice,
    // Return (slot 1's question) and a click on its はい: the first round
    // loads the game (on a busy machine the second does). The two pages
    // after the load end the story; the credits roll.
    put(8900, "Return");
    keys.push_back(Click(9050, 380, 113));
    put(9200, "Return");
    for (int round : {9400, 9700}) put(round, "Return"), keys.push_back(Click(round + 150, 512, 298));
    put(10100, "Return");
    put(10300, "Return");
    // The title again: GALLERY (Down three times: the first lights START,
    // as the pointer left there by the load question has not moved since),
    // a click on the gate's picture (its tile, 256 x 144 at (384, 200)), and
    // Return on its page.
    put(11500, "Down");
    put(11530, "Down");
    put(11560, "Down");
    put(11590, "Return");
    keys.push_back(Click(11900, 512, 272));
    put(12300, "Return");
    return keys;
}

// The stages: where they are looked for (frames first to last, every step).
struct Window {
    const char* name;
    int first, last, step;
};
constexpr Window kWindows[] = {
    {"title", 120, 180, 20},       {"page", 530, 590, 20},        {"choice", 630, 730, 20},
    {"orders", 1310, 1710, 10},    {"turn1", 1720, 2590, 5},     {"turn2", 2930, 3490, 10},
    {"after battle", 3560, 3680, 40}, {"scene", 3920, 4060, 20}, {"after scene", 4460, 4580, 40},
    {"menus", 4650, 5590, 20},     {"dungeon", 5840, 6440, 20},
    {"encounter", 6450, 6640, 20}, {"question", 6715, 6765, 10},  {"auto", 6780, 7790, 20},
    {"camp", 8100, 8290, 20},      {"equipment", 8330, 8390, 10}, {"save", 8960, 9040, 10},      {"load", 9220, 9390, 10},
    {"credits", 10400, 11300, 50}, {"title2", 11350, 11490, 20},  {"gallery", 11650, 11890, 20},
    {"picture", 12000, 12290, 20},
};
constexpr int kLastFrame = 12450;

// The road as the text of an ORVEN4_INPUT file, ordered by frame.
inline std::string RoadInputText() {
    std::vector<Key> keys = RoadInput();
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
    std::string input;
    for (const Key& k : keys) input += std::to_string(k.frame) + " " + k.line + "\n";
    return input;
}

}  // namespace sampleroad
