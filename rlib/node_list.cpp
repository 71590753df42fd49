#include "rlib/node_list.h"

#include <algorithm>

namespace ronsel::linear::detail {

namespace {

void drop_expired(std::vector<std::weak_ptr<keyed_t>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
}

}  // namespace

list_core_t::list_core_t(const uint32_t* family_counter) noexcept
    : seen_counter_(*family_counter), counter_(family_counter) {}

void list_core_t::add_weak(std::weak_ptr<keyed_t> node) {
    if (node.expired()) return;
    pending_.push_back(std::move(node));
    empty_ = false;
}

void list_core_t::clear() {
    // The live nodes are held until both lists are empty: a node whose last
    // owner lets go meanwhile goes only afterwards, and nothing its
    // destruction does can see half-emptied lists.
    std::vector<std::shared_ptr<keyed_t>> held;
    take_live_children(held);
}

void list_core_t::take_live_children(std::vector<std::shared_ptr<keyed_t>>& out) {
    std::vector<std::weak_ptr<keyed_t>> nodes, pending;
    nodes.swap(nodes_);
    pending.swap(pending_);
    for (std::vector<std::weak_ptr<keyed_t>>* list : {&nodes, &pending})
        for (std::weak_ptr<keyed_t>& w : *list) {
            if (std::shared_ptr<keyed_t> p = w.lock()) out.push_back(std::move(p));
            w.reset();
        }
}

void list_core_t::remove(const keyed_t* node) {
    if (!node) return;
    auto same = [node](const std::weak_ptr<keyed_t>& w) {
        std::shared_ptr<keyed_t> p = w.lock();
        return p && p.get() == node;
    };
    // During a walk the entry stays in place (indices of the walk stay valid) and is only forgotten.
    if (depth_ > 0) {
        for (auto& w : nodes_)
            if (same(w)) w.reset();
    } else {
        nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), same), nodes_.end());
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), same), pending_.end());
}

bool list_core_t::refresh_due() const noexcept {
    return needs_compaction_ || seen_counter_ != *counter_ || !pending_.empty();
}

void list_core_t::refresh() {
    drop_expired(nodes_);
    bool added = false;
    if (!pending_.empty()) {
        if (nodes_.empty()) {
            nodes_.swap(pending_);
            drop_expired(nodes_);
            added = !nodes_.empty();
        } else {
            std::size_t before = nodes_.size();
            nodes_.reserve(nodes_.size() + pending_.size());
            for (auto& w : pending_) nodes_.push_back(std::move(w));
            pending_.clear();
            added = nodes_.size() > before;
        }
    }
    empty_ = nodes_.empty();
    if (!empty_ && (added || seen_counter_ != *counter_)) {
        // Keys are read once; entries that died since the first pass are dropped.
        struct keyed_entry {
            int32_t key;
            std::weak_ptr<keyed_t> node;
        };
        std::vector<keyed_entry> keyed;
        keyed.reserve(nodes_.size());
        for (auto& w : nodes_)
            if (std::shared_ptr<keyed_t> p = w.lock()) keyed.push_back({p->priority(), std::move(w)});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const keyed_entry& a, const keyed_entry& b) { return a.key < b.key; });
        nodes_.clear();
        for (auto& e : keyed) nodes_.push_back(std::move(e.node));
        empty_ = nodes_.empty();
    }
    needs_compaction_ = false;
    seen_counter_ = *counter_;
}

bool list_core_t::prepare_walk() {
    if (depth_ == 0 && refresh_due()) refresh();
    return !empty_;
}

}  // namespace ronsel::linear::detail
