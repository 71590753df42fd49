/*
 * Holds constant-initialised values, readable even by constructors running during static
 * initialisation.
 */
#include "ui/menu_defaults.h"

const uint32_t menu_colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF7F7F7Fu};

const cursor_appearance_defaults_t cursor_appearance_defaults = {0xFF0000A0u, 0xA0u, 160};
