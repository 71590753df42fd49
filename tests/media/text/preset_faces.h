// The face names of the two font presets in the game's code page, as the font
// tests ask for them.
#pragma once

namespace fonttest {

inline constexpr char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // the fixed-pitch gothic
inline constexpr char kMincho[] = "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9";          // the proportional mincho

}  // namespace fonttest
