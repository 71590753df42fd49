#include "tests/app/sample_road_screens.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "tests/app/sample_pixel_letters.h"
#include "tests/support/drawn_text.h"
#include "ui/menu2_font.h"

namespace sampleroadscreens {

namespace {

using testsupport::Blue;
using testsupport::DrawnText;
using testsupport::FindDrawnText;
using testsupport::Green;
using testsupport::Red;
using Ink = std::function<bool(uint32_t)>;

bool Near(uint32_t c, uint32_t want) {
    return std::abs(Red(c) - Red(want)) <= 12 && std::abs(Green(c) - Green(want)) <= 12 &&
           std::abs(Blue(c) - Blue(want)) <= 12;
}

// The letters of the sample's words pictures (#F4E6C0), the camp's buttons'
// words (sand #C8B890, pale gold #FFF0C0 while lit), the menus' white rows and
// the slots' pale green titles.
const Ink kLetters = [](uint32_t c) { return Near(c, 0xF4E6C0u); };
const Ink kButtonWords = [](uint32_t c) { return Near(c, 0xC8B890u) || Near(c, 0xFFF0C0u); };
const Ink kMenuWhite = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
const Ink kSlotTitle = [](uint32_t c) { return Green(c) > 0xD0 && Red(c) > 0x90 && Blue(c) > 0x90; };
// An empty slot's words on the load screen, where it cannot be chosen: grey
// (#808080), their antialiased edges darker over the dark outline.
const Ink kDisabledSlotTitle = [](uint32_t c) {
    return std::abs(Red(c) - 0x80) <= 30 && std::abs(Green(c) - 0x80) <= 30 && std::abs(Blue(c) - 0x80) <= 30;
};

// A text in a menu font (face kind 1, antialiased) of the height, drawn once.
const DrawnText& MenuWords(const std::string& text, int height) {
    static std::map<std::pair<std::string, int>, DrawnText> drawn;
    const auto key = std::make_pair(text, height);
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    D3DFontDesc font;
    if (!menu2::MenuFontDesc(&font, height, 1, false, true, 0.0f, 0)) return drawn[key];
    return drawn[key] = testsupport::DrawWithProgramFont(font, text);
}

const DrawnText& PixelWords(const std::string& text, int scale) {
    static std::map<std::pair<std::string, int>, DrawnText> drawn;
    const auto key = std::make_pair(text, scale);
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    return drawn[key] = samplepixel::DrawPixelLetters(text, scale);
}

// Whether the text is read in the box; what was read goes to `why`.
bool Reads(const CapturedFrame& f, int x0, int y0, int x1, int y1, const Ink& ink, const DrawnText& text,
           double allowed_share, std::string* why) {
    const bool read = FindDrawnText(f, x0, y0, x1, y1, ink, text, allowed_share).has_value();
    *why += (read ? " read \"" : " no \"") + text.text + "\"";
    return read;
}

// The save or the load screen: its title in the top-left corner and not the
// other's, and slot 010's empty words.
bool ShowsSlotScreen(const CapturedFrame& f, const char* title, const char* other, const Ink& empty_ink,
                     std::string* why) {
    const bool own = Reads(f, 0, 0, 300, 100, kLetters, PixelWords(title, 6), 0.0, why);
    const bool wrong = Reads(f, 0, 0, 300, 100, kLetters, PixelWords(other, 6), 0.0, why);
    const bool empty_slot = Reads(f, 566, 448, 800, 482, empty_ink, MenuWords("データ無し", 12), 0.05, why);
    return own && !wrong && empty_slot;
}

}  // namespace

bool ShowsSaveScreen(const CapturedFrame& f, std::string* why) {
    return ShowsSlotScreen(f, "SAVE", "LOAD", kSlotTitle, why);
}

bool ShowsLoadScreen(const CapturedFrame& f, std::string* why) {
    return ShowsSlotScreen(f, "LOAD", "SAVE", kDisabledSlotTitle, why);
}

bool ShowsCamp(const CapturedFrame& f, std::string* why) {
    bool all = true;
    for (const char* word : {"EQUIP", "SKILLS", "CLOSE"})
        all = Reads(f, 290, 390, 740, 446, kButtonWords, PixelWords(word, 3), 0.0, why) && all;
    return all;
}

bool ShowsSystemMenu(const CapturedFrame& f, std::string* why) {
    bool all = true;
    for (const char* row : {"セーブ", "タイトルに戻る"})
        all = Reads(f, 300, 150, 724, 420, kMenuWhite, MenuWords(row, 20), 0.05, why) && all;
    return all;
}

bool ShowsCommandMenu(const CapturedFrame& f, std::string* why) {
    bool all = true;
    for (const char* row : {"ステータス", "セーブ", "ロード", "システム"})
        all = Reads(f, 440, 300, 584, 420, kMenuWhite, MenuWords(row, 20), 0.05, why) && all;
    return all;
}

bool ShowsMenuTitle(const CapturedFrame& f, const std::string& title, std::string* why) {
    return Reads(f, 400, 36, 624, 84, kMenuWhite, MenuWords(title, 20), 0.05, why);
}

bool ShowsGallery(const CapturedFrame& f, std::string* why) {
    const bool heading = Reads(f, 300, 0, 724, 120, kLetters, PixelWords("GALLERY", 6), 0.0, why);
    // BACK's word: sand, or lit under the pointer, where it pulses from pale
    // gold to white (#FFF0C0 to #FFF0FF).
    const Ink back_word = [](uint32_t c) {
        return kButtonWords(c) || (Red(c) >= 0xF4 && std::abs(Green(c) - 0xF0) <= 8 && Blue(c) >= 0xB8);
    };
    const bool back = Reads(f, 380, 430, 644, 494, back_word, PixelWords("BACK", 4), 0.0, why);
    return heading && back;
}

bool LoadQuestionNames(const CapturedFrame& f, const std::string& title, std::string* why) {
    const Ink cyan = [](uint32_t c) { return Green(c) > 0xC0 && Blue(c) > 0xC0 && Red(c) < 0xC0; };
    return Reads(f, 300, 200, 724, 300, cyan, MenuWords("『" + title + "』を", 20), 0.05, why);
}

}  // namespace sampleroadscreens
