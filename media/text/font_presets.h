// The fixed font descriptions: four faces, each regular and bold, antialiased
// and not. Built before the entry point and never changed afterwards.
#pragma once
#include "media/text/font_desc.h"

inline constexpr int kFontPresetGroups = 4;
inline constexpr int kFontPresetVariants = 4;

// [group][variant]: groups Latin sans "Arial" (charset 0), fixed gothic,
// proportional mincho, UI gothic (charset 128); variants weight 400/700 with
// quality 4, then 400/700 with quality 3.
extern const D3DFontDesc font_presets[kFontPresetGroups][kFontPresetVariants];
// The default font group: the fixed gothic.
extern const D3DFontDesc* const default_font_group;
// The default font preset (position 0 of the default group).
const D3DFontDesc& default_font_preset();

// The default font: a copy of the default preset.
extern D3DFontDesc default_font;
// The message font: starts as a copy of the default font; the settings change it.
extern D3DFontDesc message_font;

// Framed windows' default text style: position 1 of the default group with
// height 20 (start-up sets the base font size).
win::LOGFONTA default_window_text_style();
// The frame-rate overlay's font: position 2 of the first group.
const D3DFontDesc& overlay_font_preset();
