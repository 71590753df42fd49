// Values the widget menus and the menus built on them read at construction.
#pragma once
#include <cstdint>

// Three colours: white, white and grey.
extern const uint32_t menu_colours[3];

// What a cursor appearance starts with: its colour, then two values (0xA0 and 160).
struct cursor_appearance_defaults_t {
    uint32_t colour;
    uint32_t first;
    int32_t second;
};
extern const cursor_appearance_defaults_t cursor_appearance_defaults;
