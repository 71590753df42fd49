// Priority-ordered containers of weak node references. A container never owns
// its nodes: it tolerates nodes being added and dying while it is walked,
// re-sorts lazily (stable, ascending priority) and drops dead entries only
// when it refreshes. Every node family has a global change counter; changing
// a node's priority raises it, so every container of the family re-sorts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ronsel::linear {

namespace detail {

// The part of a node that containers reference: its sort key.
class keyed_t {
public:
    int32_t priority() const noexcept { return priority_; }

protected:
    explicit keyed_t(int32_t priority) noexcept : priority_(priority) {}
    ~keyed_t() = default;
    int32_t priority_;
};

// The list work shared by every family.
class list_core_t {
public:
    // A walk that meets this many dead entries forces the next refresh.
    static constexpr std::size_t kCompactionThreshold = 32;

    explicit list_core_t(const uint32_t* family_counter) noexcept;
    list_core_t(const list_core_t&) = delete;
    list_core_t& operator=(const list_core_t&) = delete;

    // A null node is ignored; the node joins at the next refresh.
    void add_weak(std::weak_ptr<keyed_t> node);
    // Forgets every entry.
    void clear();
    // Moves every entry whose node still lives (sorted ones, then added ones)
    // into out as a shared reference and empties both lists; expired entries
    // are dropped.
    void take_live_children(std::vector<std::shared_ptr<keyed_t>>& out);
    // Forgets the entries of this node (its live references).
    void remove(const keyed_t* node);
    bool refresh_due() const noexcept;
    // Drops dead entries, takes in the added ones and sorts when needed.
    void refresh();

    bool empty() const noexcept { return empty_; }
    int32_t depth() const noexcept { return depth_; }
    bool needs_compaction() const noexcept { return needs_compaction_; }
    uint32_t seen_counter() const noexcept { return seen_counter_; }
    // Entries of the sorted list (dead ones included until a refresh) and of the added list.
    std::size_t size() const noexcept { return nodes_.size(); }
    std::size_t pending_size() const noexcept { return pending_.size(); }

protected:
    // Raises the depth for a walk; lowers it and notes the dead entries it met.
    class walk_t {
    public:
        explicit walk_t(list_core_t& list) noexcept : list_(list) { ++list_.depth_; }
        ~walk_t() {
            if (dead >= kCompactionThreshold) list_.needs_compaction_ = true;
            --list_.depth_;
        }
        walk_t(const walk_t&) = delete;
        walk_t& operator=(const walk_t&) = delete;
        std::size_t dead = 0;

    private:
        list_core_t& list_;
    };

    // Refreshes when due and allowed; false when there is nothing to walk.
    bool prepare_walk();
    std::shared_ptr<keyed_t> lock_at(std::size_t i) const { return nodes_[i].lock(); }

private:
    std::vector<std::weak_ptr<keyed_t>> nodes_;
    std::vector<std::weak_ptr<keyed_t>> pending_;
    int32_t depth_ = 0;
    bool empty_ = true;
    uint32_t seen_counter_;
    bool needs_compaction_ = false;
    const uint32_t* counter_;
};

}  // namespace detail

template <class T, uint32_t* Counter>
struct traits_t {
    using node_type = T;
    static uint32_t* counter() noexcept { return Counter; }
};

namespace base {

// The priority part of every node of family T.
template <class T, class Traits>
class node_t : public detail::keyed_t {
public:
    // Stores the key and raises the family's counter, so containers re-sort.
    void set_priority(int32_t priority) noexcept {
        priority_ = priority;
        ++*Traits::counter();
    }

protected:
    explicit node_t(int32_t priority = 0) noexcept : keyed_t(priority) {}
};

}  // namespace base

namespace simplex {

template <class T, uint32_t* Counter>
class node_t : public base::node_t<T, traits_t<T, Counter>> {
protected:
    explicit node_t(int32_t priority = 0) noexcept : base::node_t<T, traits_t<T, Counter>>(priority) {}
};

// A flat list of nodes of family T. A walk's visitor takes T& or
// const std::shared_ptr<T>& (the walk holds the node during its visit).
template <class T, uint32_t* Counter>
class container_t : public detail::list_core_t {
private:
    template <class F>
    bool visit_at(std::size_t i, F& visit) {
        std::shared_ptr<detail::keyed_t> held = lock_at(i);
        if (!held) return false;
        T* node = static_cast<T*>(held.get());
        if constexpr (std::is_invocable_v<F&, const std::shared_ptr<T>&>)
            visit(std::shared_ptr<T>(std::move(held), node));
        else
            visit(*node);
        return true;
    }

public:
    container_t() noexcept : list_core_t(Counter) {}

    template <class U>
    void add_weak(const std::shared_ptr<U>& node) {
        std::shared_ptr<T> typed = node;
        if (typed) list_core_t::add_weak(std::weak_ptr<detail::keyed_t>(typed));
    }

    // Visits every live node, first to last. Nodes added meanwhile are visited
    // from the next walk on; nodes that die meanwhile are skipped.
    template <class F>
    void for_each(F&& visit) {
        if (!prepare_walk()) return;
        walk_t walk(*this);
        for (std::size_t i = 0; i < size(); ++i) {
            if (!visit_at(i, visit)) ++walk.dead;
        }
    }

    // The same, last to first.
    template <class F>
    void for_each_reverse(F&& visit) {
        if (!prepare_walk()) return;
        walk_t walk(*this);
        for (std::size_t i = size(); i > 0;) {
            if (--i >= size()) {  // emptied by a visit
                i = size();
                continue;
            }
            if (!visit_at(i, visit)) ++walk.dead;
        }
    }
};

}  // namespace simplex
}  // namespace ronsel::linear

namespace ronsel::tree {

namespace base {

// A node that may own a child container of its own family.
template <class Base, class Container>
class add_children_t : public Base {
public:
    // Made on first use.
    Container& children() {
        if (!children_) children_ = std::make_unique<Container>();
        return *children_;
    }
    Container* existing_children() const noexcept { return children_.get(); }

protected:
    using Base::Base;

private:
    std::unique_ptr<Container> children_;
};

}  // namespace base

namespace simplex {

// A list of nodes, each of which may hold a list of children.
template <class T, uint32_t* Counter>
class container_t : public linear::simplex::container_t<T, Counter> {
public:
    // Last to first; each node's children before the node itself.
    template <class F>
    void for_each_tree_reverse(F&& visit) {
        this->for_each_reverse([&](const std::shared_ptr<T>& node) {
            if (auto* kids = node->existing_children()) kids->for_each_tree_reverse(visit);
            call(visit, node);
        });
    }
    // First to last; each node before its children.
    template <class F>
    void for_each_tree(F&& visit) {
        this->for_each([&](const std::shared_ptr<T>& node) {
            call(visit, node);
            if (auto* kids = node->existing_children()) kids->for_each_tree(visit);
        });
    }

private:
    template <class F>
    static void call(F& visit, const std::shared_ptr<T>& node) {
        if constexpr (std::is_invocable_v<F&, const std::shared_ptr<T>&>)
            visit(node);
        else
            visit(*node);
    }
};

template <class T, uint32_t* Counter>
class node_t : public base::add_children_t<linear::simplex::node_t<T, Counter>, container_t<T, Counter>> {
protected:
    explicit node_t(int32_t priority = 0) noexcept
        : base::add_children_t<linear::simplex::node_t<T, Counter>, container_t<T, Counter>>(priority) {}
};

}  // namespace simplex
}  // namespace ronsel::tree
