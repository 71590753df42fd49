// Edge tests on the input object's key and pad-button states, shared by the
// scene framework's input nodes, the modes built on it and the scenario
// process.
#pragma once

class DIApplication;

// Down in this poll and up in the one before. The code is read as unsigned,
// so a negative one is out of range too; false for key codes above 255.
bool is_key_newly_pressed(const DIApplication& input, unsigned key);
// The same for pad buttons; false above 127.
bool is_pad_button_newly_pressed(const DIApplication& input, unsigned button);
