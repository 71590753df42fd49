// The choice menu's widget over the toolkit's grid menu: the one adapter
// between the scene framework's phases and the widget library.
#pragma once
#include <memory>

namespace ronsel::common::phase {

class menu_widget_t;

// A new widget over a new toolkit menu: default appearances, no help
// balloons, hidden until it is opened.
std::shared_ptr<menu_widget_t> new_toolkit_menu();

}  // namespace ronsel::common::phase
