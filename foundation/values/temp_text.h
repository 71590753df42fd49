// Short-lived texts handed out as plain character pointers: 32 rotating
// slots shared by the whole process.
#pragma once
#include <string>

// Moves the text into the next slot and returns its characters, valid until
// that slot is reused 32 calls later (from any thread). An empty text gives "".
const char* temp_text_ring(std::string text);
