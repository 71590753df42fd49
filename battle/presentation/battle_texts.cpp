#include "battle/presentation/battle_texts.h"

#include <utility>

#include "rlib/core.h"
#include "rlib/drawer_group.h"
#include "rlib/drawing_tree.h"

namespace ronsel::battle::shapes {

font_t::font_t(uint32_t size, int32_t face, basic_string_t<char> icon_image, int32_t icon_size, int32_t style)
    : shape::font_t(size, face, std::move(icon_image), icon_size) {
    flags = style;
}

// ---- numbers ----------------------------------------------------------------------

image_number_drawer_t::image_number_drawer_t(int32_t base, float cx, float cy)
    : shape::image_number_node_t(base, base, cx, cy) {
    round = 2;
    fit_y = kTextFitY;
}

image_number_drawer_t& image_number_drawer_t::set_value(uint32_t n) {
    if (n != value) shape::image_number_node_t::set_value(n);
    return *this;
}

namespace {

// The display of a value, added to `container` when there is one (0 gives an
// empty group that is added nowhere).
std::shared_ptr<drawer::node_t> signed_number(drawer::container_t* container, int32_t value) {
    if (value == 0) return std::make_shared<drawer::group_t>();
    const bool negative = value < 0;
    auto number = std::make_shared<image_number_drawer_t>(negative ? kNegativeDigits : kPositiveDigits);
    number->set_prefix(negative ? kNegativePrefix : kPositivePrefix);
    number->set_suffix(negative ? kNegativeSuffix : kPositiveSuffix);
    // Negated as unsigned: the lowest value has no positive counterpart.
    number->set_value(negative ? 0u - uint32_t(value) : uint32_t(value));
    if (container) container->add(number);
    return number;
}

}  // namespace

std::shared_ptr<drawer::node_t> make_signed_number(drawer::container_t& container, int32_t value) {
    return signed_number(&container, value);
}

std::shared_ptr<drawer::node_t> make_signed_number(core::core_t& core, int32_t value) {
    return signed_number(core.drawer_root, value);
}

}  // namespace ronsel::battle::shapes
