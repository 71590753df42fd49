// Self-removing nodes: a node kept alive by exactly one owner list, which it
// can leave by itself.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace ronsel {

class suicidable_t;

// A list of shared pointers to self-removing nodes. It releases its nodes when
// it goes, so no node keeps a pointer to a list that no longer exists.
class owner_list_t {
public:
    using entries_t = std::vector<std::shared_ptr<suicidable_t>>;

    owner_list_t() = default;
    owner_list_t(const owner_list_t&) = delete;
    owner_list_t& operator=(const owner_list_t&) = delete;
    ~owner_list_t();

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const std::shared_ptr<suicidable_t>& operator[](std::size_t i) const { return entries_[i]; }
    entries_t::const_iterator begin() const noexcept { return entries_.begin(); }
    entries_t::const_iterator end() const noexcept { return entries_.end(); }

private:
    friend class suicidable_t;
    entries_t entries_;
};

class suicidable_t {
public:
    virtual ~suicidable_t() = default;

    // Puts the node into `list`, taking it out of its previous list first.
    // Nothing for a null node or a node already in `list`.
    static void attach(owner_list_t& list, const std::shared_ptr<suicidable_t>& node);
    static void attach_to(owner_list_t& list, std::shared_ptr<suicidable_t> node) { attach(list, node); }
    // Releases every node, newest first, including nodes that the destroyed
    // ones attach to the same list meanwhile; the list ends empty.
    static void release_all(owner_list_t& list);

    // Leaves the owner list. The list's reference goes, so the node may be
    // destroyed before this returns: a caller on itself must not touch itself
    // afterwards. Nothing without an owner.
    void suicide();

    owner_list_t* owner() const noexcept { return owner_; }

protected:
    suicidable_t() = default;
    suicidable_t(const suicidable_t&) noexcept {}  // a copy belongs to no list
    suicidable_t& operator=(const suicidable_t&) noexcept { return *this; }

private:
    owner_list_t* owner_ = nullptr;
};

}  // namespace ronsel
