// The system information page of the settings dialog (page 167): processor,
// memory, system, the temporary folder's drive, video card and sound device,
// and the log, which the player can copy for a support mail. What it shows
// holds local paths and hardware identifiers; the page says so, and it is
// copied only when the player asks.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialogs/dialog.h"

namespace shell {

// The clock box: c in units of 10 kHz, "%d.%02dGHz" above 99999, else "%d.%02dMHz".
std::string processor_clock_text(uint32_t clock);
// A driver version as "%d.%02d.%02d.%04d" of its four words, high to low.
std::string driver_version_text(uint32_t high, uint32_t low);

// The log box's hook: each paint first invalidates the whole box with its
// background, then the box paints as usual (never takes a message).
bool repaint_subclass_proc(win::HWND control, win::UINT message, win::WPARAM, win::LPARAM, win::LRESULT* result);
// Puts the hook in front of a control; nothing when it is hooked already.
void subclass_for_repaint(win::Dialog& page, int id);

class SystemInfoPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    // Gives the log box's font back.
    void OnDestroy(win::Dialog& page) override;
};

}  // namespace shell
