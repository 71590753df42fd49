/*
 * Builds the fixed table of font descriptions during static initialisation and derives the
 * changeable default and message fonts from it by copy, so later edits to those never reach the
 * table.
 */
#include "media/text/font_presets.h"

#include <cstring>

namespace {

D3DFontDesc Preset(const char* face, win::BYTE charset, win::LONG weight, win::BYTE quality) {
    D3DFontDesc d;
    d.logfont.lfWeight = weight;
    d.logfont.lfCharSet = charset;
    d.logfont.lfQuality = quality;
    std::strncpy(d.logfont.lfFaceName, face, win::LF_FACESIZE - 1);
    return d;
}

// The order of variants matters: index 1 is weight 700 with quality 4, index 2 is weight 400 with
// quality 3, and the functions below pick entries by these positions.
#define ORVEN4_PRESET_GROUP(face, charset)                                                         \
    {                                                                                             \
        Preset(face, charset, 400, 4), Preset(face, charset, 700, 4), Preset(face, charset, 400, 3), \
            Preset(face, charset, 700, 3)                                                         \
    }

}  // namespace

// CP932 face names.
const D3DFontDesc font_presets[kFontPresetGroups][kFontPresetVariants] = {
    ORVEN4_PRESET_GROUP("Arial", 0),
    ORVEN4_PRESET_GROUP("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", 128),
    ORVEN4_PRESET_GROUP("\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9", 128),
    ORVEN4_PRESET_GROUP("\x83\x81\x83\x43\x83\x8A\x83\x49", 128),
};
#undef ORVEN4_PRESET_GROUP

const D3DFontDesc* const default_font_group = font_presets[1];

const D3DFontDesc& default_font_preset() { return default_font_group[0]; }

// Copied after the presets exist (same translation unit: in order of definition).
D3DFontDesc default_font = font_presets[1][0];
D3DFontDesc message_font = default_font;

// Works on a copy of the weight 700, quality 4 entry, so setting the height leaves the preset as
// it was.
win::LOGFONTA default_window_text_style() {
    win::LOGFONTA lf = default_font_group[1].logfont;
    lf.lfHeight = 20;
    return lf;
}

const D3DFontDesc& overlay_font_preset() { return font_presets[0][2]; }
