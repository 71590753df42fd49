/*
 * Moves nodes between owner lists, changing a node's owner_ together with its list entry so that
 * it never sits in two lists.
 */
#include "rlib/suicidable.h"

#include <algorithm>

namespace ronsel {

owner_list_t::~owner_list_t() { suicidable_t::release_all(*this); }

void suicidable_t::attach(owner_list_t& list, const std::shared_ptr<suicidable_t>& node) {
    if (!node || node->owner_ == &list) return;
    // Keeps the node alive through suicide, which may drop its last other reference; `node` itself
    // may refer to the old list's entry.
    std::shared_ptr<suicidable_t> keep = node;
    keep->suicide();
    keep->owner_ = &list;
    list.entries_.push_back(std::move(keep));
}

void suicidable_t::suicide() {
    owner_list_t* list = owner_;
    if (!list) return;
    owner_ = nullptr;
    auto& entries = list->entries_;
    auto it = std::find_if(entries.rbegin(), entries.rend(), [this](const auto& p) { return p.get() == this; });
    if (it == entries.rend()) return;
    // Keeps the others in order: removing B from A B C gives A C B, then B is popped.
    std::rotate(std::prev(it.base()), it.base(), entries.end());
    // Moved out before the entry goes: the node's destructor may add to the list.
    std::shared_ptr<suicidable_t> last = std::move(entries.back());
    entries.pop_back();
}

void suicidable_t::release_all(owner_list_t& list) {
    auto& entries = list.entries_;
    while (!entries.empty()) {
        std::shared_ptr<suicidable_t> last = std::move(entries.back());
        entries.pop_back();
        // Cleared first, so a suicide call from the node's destructor does nothing.
        last->owner_ = nullptr;
        last.reset();
    }
}

}  // namespace ronsel
