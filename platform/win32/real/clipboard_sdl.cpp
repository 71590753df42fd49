// The desktop's clipboard through SDL (its video subsystem must be up: the
// main window's).
#include <SDL.h>

#include "platform/win32/clipboard.h"
#include "platform/win32/debug.h"

namespace win::backend {
namespace {

class SdlClipboard final : public Clipboard {
public:
    bool SetText(const std::string& utf8) override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            log_printf("Clipboard: no display");
            return false;
        }
        if (SDL_SetClipboardText(utf8.c_str()) != 0) {
            log_printf("Clipboard: %s", SDL_GetError());
            return false;
        }
        return true;
    }
};

}  // namespace

Clipboard& real_clipboard() {
    static SdlClipboard c;
    return c;
}

}  // namespace win::backend
