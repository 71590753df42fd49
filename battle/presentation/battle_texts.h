// Texts and numbers of the battle screen and the camp: font descriptions with
// the battle's defaults, plain, bordered and shadowed text drawers, rows of
// digit pictures from the btImage table, and the signed value display. They
// are the scene framework's drawers with the battle's defaults (fit (0, 3))
// and setters that count a change only when the value differs.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/values/shared_string.h"
#include "rlib/number_drawer.h"
#include "rlib/text_drawer.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::drawer {
class container_t;
}

namespace ronsel::battle::shapes {

// A font description: nominal size, face (2 unless given), inline-icon image
// under the system-image path key with its cell size (24), style flags
// merged into every font made (0x10400).
class font_t : public shape::font_t {
public:
    static constexpr int32_t kDefaultFace = 2;
    static constexpr int32_t kDefaultIconSize = 24;
    static constexpr int32_t kDefaultStyle = 0x10400;

    explicit font_t(uint32_t size, int32_t face = kDefaultFace, basic_string_t<char> icon_image = {},
                    int32_t icon_size = kDefaultIconSize, int32_t style = kDefaultStyle);
};

// The vertical fit that puts the position one line height below the top.
inline constexpr int32_t kTextFitY = 3;

// A framework text drawer with the battle's vertical fit, whose text is
// taken (sharing its buffer) only when its characters differ.
template <class Base>
class battle_text_drawer_t : public Base {
public:
    explicit battle_text_drawer_t(std::shared_ptr<shape::font_t> font, float center_x = 0.0f,
                                  float center_y = 0.0f)
        : Base(std::move(font), {}, center_x, center_y) {
        this->fit_y = kTextFitY;
    }
    battle_text_drawer_t& set_value(const basic_string_t<char>& text) {
        if (basic_string_t<char>::differs(this->text, text)) Base::set_value(text);
        return *this;
    }
};

// Plain text.
using text_drawer_t = battle_text_drawer_t<shape::text_drawer_t>;
// Text drawn first in the supplement colour (opaque black) at eight border
// offsets of one and two units, then itself.
using bordering_text_drawer_t = battle_text_drawer_t<shape::bordering_text_drawer_t>;
// Text drawn first in the supplement colour (opaque black) at three shadow
// offsets below and to the right, then itself.
using shadowing_text_drawer_t = battle_text_drawer_t<shape::shadowing_text_drawer_t>;

// An unsigned number as digit pictures: digit k is btImage record base + k.
class image_number_drawer_t : public shape::image_number_node_t {
public:
    explicit image_number_drawer_t(int32_t base, float center_x = 0.0f, float center_y = 0.0f);
    // Counts the value's change only when n differs.
    image_number_drawer_t& set_value(uint32_t n);
};

// Digit bases, prefixes and suffixes of signed value displays.
inline constexpr int32_t kNegativeDigits = 200, kNegativePrefix = 212, kNegativeSuffix = 210;
inline constexpr int32_t kPositiveDigits = 180, kPositivePrefix = 191, kPositiveSuffix = 190;

// A signed value display: for 0 an empty group added nowhere; otherwise a
// number row of the absolute value in the negative or positive pictures,
// added to the drawing container (which holds it weakly).
std::shared_ptr<drawer::node_t> make_signed_number(drawer::container_t& container, int32_t value);
// The same, on the core's drawing container.
std::shared_ptr<drawer::node_t> make_signed_number(core::core_t& core, int32_t value);

}  // namespace ronsel::battle::shapes
