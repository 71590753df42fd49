// The message page of the settings dialog (page 166): the message window's
// colour (its transparency on this page), text speed with a running sample,
// the message font's face and vertical position, the fast-forward and auto
// modes; and the text position dialog (258) it opens.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialogs/dialog.h"
#include "platform/gdiplus/gdiplus.h"

namespace shell {

inline constexpr int kMessagePageSampleTimer = 3;

// One row of the auto-mode speeds.
struct AutoSpeedRow {
    int32_t unit, interval_ms;
    const char* label_utf8;
};
const AutoSpeedRow& auto_speed_row(int position);  // position clamped to 0..4
// The slider position of a stored MsgAutoUnit: the first row whose unit is
// at most it, else 2.
int auto_speed_position(int32_t unit);

// Moves slider and number box of a colour component to `value` (held to
// 0..maximum) and takes it; false when the component already had it.
bool set_colour_component(win::Dialog& page, int slider, int box, int32_t* component, int value, int maximum);
// The message page's working colour: the alpha setter (publishes the colour
// to the game when it changed).
void set_window_alpha(win::Dialog& page, int value);

// The text-speed sample: how many characters show and the time carried over.
struct TextSpeedSample {
    int shown = -1;
    double carried = 0.0;
    bool clock_started = false;
    win::DWORD last_tick = 0;
};
// One step: `elapsed` seconds passed, `seconds_per_character` from the
// scenario engine; returns the shown count (of `characters`).
int advance_text_speed_sample(TextSpeedSample& s, int characters, double seconds_per_character, double elapsed);
// One step of the page's sample (the clock and box 1053).
void text_speed_sample(win::Dialog& page);

// "\-?\d*" as a whole: the text position box accepts it while typing.
bool text_position_text_valid(const std::string& text);
// A signed number with nothing after it; false for none ("", "-").
bool parse_text_position(const std::string& text, int* out);

class MessagePageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    void OnScroll(win::Dialog& page, int id, int code, int pos) override;
    void OnTimer(win::Dialog& page, win::UINT_PTR timer) override;
    void OnDestroy(win::Dialog& page) override;
};

// The text position preview's sample line "Aaあぁアァ亜宇＿" in `logfont`'s
// face at 1.1 times the message text size, centred on `centre_x`, its top at
// `top_y` lowered by the face's baseline offset and by `offset` times its
// height.
void draw_sample_text(win::Gdiplus::Graphics& graphics, const win::Gdiplus::Brush& brush, int centre_x, int top_y,
                      const win::LOGFONTA& logfont, float offset);

class TextPositionController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
    // The preview (1171): the default face at its own offset on the right,
    // the message face at the edited offset on the left, and red lines at
    // the text's top and at its lower line.
    void OnDrawItem(win::Dialog& d, int id, win::Gdiplus::Graphics& graphics, const win::RECT& item) override;
    void OnClose(win::Dialog& d) override;
    void OnDestroy(win::Dialog& d) override;

private:
    std::string last_valid_;
    bool handling_ = false;
};

}  // namespace shell
