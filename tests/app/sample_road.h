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

// The keys and clicks of the road, by frame. The road plays on the fixed
// step (each frame 1/60 s of the game's time on any machine); between
// stages it waits half as long again as a stage takes, and every stage waits
// for its key.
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
    // key); the page after it.
    put(3500, "Return");
    put(3700, "Return");
    put(3900, "Return");
    put(4600, "Return");
    // The town's command menu, each row in turn (the menu opens again, its
    // cursor on the first row, when the row's screen closes): ステータス
    // opens the camp, which Escape closes; セーブ (Down) the save screen, where
    // a click on slot 002 saves and Return closes the notice; ロード (Down
    // twice) the load screen, where a click on slot 002 and one on the
    // question's はい load that save, which opens the command menu again;
    // システム (Down three times) the system menu, which Escape closes.
    put(4700, "Return");
    put(4950, "Escape");
    put(5050, "Down");
    put(5060, "Return");
    keys.push_back(Click(5200, 380, 201));
    put(5300, "Return");
    for (int k : {5400, 5410}) put(k, "Down");
    put(5420, "Return");
    keys.push_back(Click(5600, 380, 201));
    keys.push_back(Click(5700, 512, 298));
    for (int k : {5950, 5960, 5970}) put(k, "Down");
    put(5980, "Return");
    put(6200, "Escape");
    // The shop, the smith and the board closed by Escape; the town's last
    // page and the cellar's first.
    for (f = 6400; f <= 6800; f += 200) put(f, "Escape");
    put(7000, "Return");
    put(7200, "Return");
    // The cellar: Right held (pressed again every frame) until the encounter.
    for (f = 7450; f < 7650; ++f) put(f, "Right");
    // The automatic battle: Up past the top-most member to its buttons,
    // Return on the automatic battle, Return on the question's yes.
    put(8050, "Up");
    put(8110, "Return");
    put(8170, "Return");
    // Its result balloon and the page after it; the camp: the equipment
    // command, the weapon slot, Down to the staff and Return; a click beside
    // the panels takes the pointer off the screens that follow; Escape leaves
    // the equipment, Escape closes the camp. (The command buttons are
    // 128 x 40, centred 130 below the picture's middle; the weapon's name is
    // at the top of the enlarged panel.)
    put(9200, "Return");
    put(9400, "Return");
    keys.push_back(Click(9700, 364, 418));
    keys.push_back(Click(9800, 422, 218));
    put(9900, "Down");
    put(9950, "Return");
    keys.push_back(Click(10010, 1015, 550));
    put(10050, "Escape");
    put(10150, "Escape");
    // The rest page (the game was loaded in the town: the rest is its save
    // point all the same); a click on slot 001 of the save screen and Return
    // on the notice, after which the script opens the load screen. Then,
    // twice, Return (slot 001's question) and a click on its はい: the first
    // round loads the game (on a busy machine the second does). The two pages
    // after the load end the story; the credits roll.
    put(10300, "Return");
    keys.push_back(Click(10450, 380, 113));
    put(10600, "Return");
    for (int round : {10800, 11100}) put(round, "Return"), keys.push_back(Click(round + 150, 512, 298));
    put(11500, "Return");
    put(11700, "Return");
    // The title again: GALLERY (Down three times: the first lights START,
    // as the pointer left there by the load question has not moved since),
    // a click on the gate's picture (its tile, 256 x 144 at (384, 200)), and
    // Return on its page.
    put(12900, "Down");
    put(12930, "Down");
    put(12960, "Down");
    put(12990, "Return");
    keys.push_back(Click(13300, 512, 272));
    put(13700, "Return");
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
    {"command", 4630, 4690, 10},   {"status", 4780, 4920, 20},   {"town save", 5100, 5190, 10},
    {"town load", 5460, 5590, 10}, {"town question", 5620, 5690, 10}, {"loaded", 5780, 5940, 20},
    {"system", 6030, 6190, 20},    {"menus", 6220, 6990, 20},     {"dungeon", 7240, 7840, 20},
    {"encounter", 7850, 8040, 20}, {"question", 8115, 8165, 10},  {"auto", 8180, 9190, 20},
    {"camp", 9500, 9690, 20},      {"equipment", 9730, 9790, 10}, {"save", 10360, 10440, 10},
    {"load", 10620, 10790, 10},    {"credits", 11800, 12700, 50}, {"title2", 12750, 12890, 20},
    {"gallery", 13050, 13290, 20}, {"picture", 13400, 13690, 20},
};
constexpr int kLastFrame = 13850;

// The road as the text of an ORVEN4_INPUT file, ordered by frame.
inline std::string RoadInputText() {
    std::vector<Key> keys = RoadInput();
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
    std::string input;
    for (const Key& k : keys) input += std::to_string(k.frame) + " " + k.line + "\n";
    return input;
}

}  // namespace sampleroad
