// Edge tests on the input object's key and pad-button states, shared by the
// framework's input nodes and the modes built on it.
#pragma once

class DIApplication;

namespace ronsel {

// Down in this poll and up in the one before; false for codes above 255.
bool key_pressed(const DIApplication& input, unsigned key);
// The same for pad buttons; false above 127.
bool pad_button_pressed(const DIApplication& input, unsigned button);

}  // namespace ronsel
