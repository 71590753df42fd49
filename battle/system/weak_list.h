// Weak lists of the battle model: a roster or an observer list that never
// keeps its entries alive. Adding drops dead entries from the end first. A
// broadcast calls every live entry in order and, when it is not nested in
// another walk of the same list, afterwards compacts the list (keeping the
// order) once more than a quarter of the entries were found dead. A nested
// broadcast, or a plain walk, never compacts, so entries do not move under an
// outer walk.
//
// destruct_callback_t is the token the battle hands out for things that last
// as long as some caller holds them: its function runs once when it is made
// and once more when the last holder lets go, each time only while its owner
// lives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

namespace ronsel::battle {

template <class T>
class weak_list_t {
public:
    void add(const std::shared_ptr<T>& entry) {
        while (!entries_.empty() && entries_.back().expired()) entries_.pop_back();
        entries_.push_back(entry);
    }

    // Calls visit(T&) for every live entry, compacting afterwards as above.
    template <class F>
    void broadcast(F&& visit) {
        if (depth_ > 0) {
            walk(visit);
            return;
        }
        depth_guard_t guard(depth_);
        std::size_t dead = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (std::shared_ptr<T> held = entries_[i].lock())
                visit(*held);
            else
                ++dead;
        }
        if (dead > entries_.size() / 4) compact();
    }

    // Calls visit(const std::shared_ptr<T>&) for every live entry, never compacting.
    template <class F>
    void walk(F&& visit) {
        depth_guard_t guard(depth_);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (std::shared_ptr<T> held = entries_[i].lock()) call(visit, held);
    }

    std::size_t size() const noexcept { return entries_.size(); }
    int32_t depth() const noexcept { return depth_; }
    void clear() { entries_.clear(); }

private:
    struct depth_guard_t {
        explicit depth_guard_t(int32_t& d) : d_(d), saved_(d) { d_ = saved_ + 1; }
        ~depth_guard_t() { d_ = saved_; }
        int32_t& d_;
        int32_t saved_;
    };
    template <class F>
    static void call(F& visit, const std::shared_ptr<T>& held) {
        if constexpr (std::is_invocable_v<F&, const std::shared_ptr<T>&>)
            visit(held);
        else
            visit(*held);
    }
    void compact() {
        std::vector<std::weak_ptr<T>> kept;
        kept.reserve(entries_.size());
        for (auto& e : entries_)
            if (!e.expired()) kept.push_back(std::move(e));
        entries_ = std::move(kept);
    }

    std::vector<std::weak_ptr<T>> entries_;
    int32_t depth_ = 0;
};

class destruct_callback_t {
public:
    // Runs fn once now when the owner lives. The payload lives as long as the
    // token and is let go before fn runs the second time.
    static std::shared_ptr<destruct_callback_t> make(std::weak_ptr<void> owner, std::function<void()> fn,
                                                     std::shared_ptr<void> payload = {});
    ~destruct_callback_t();
    destruct_callback_t(const destruct_callback_t&) = delete;
    destruct_callback_t& operator=(const destruct_callback_t&) = delete;

    const std::shared_ptr<void>& payload() const noexcept { return payload_; }

private:
    destruct_callback_t(std::weak_ptr<void> owner, std::function<void()> fn, std::shared_ptr<void> payload)
        : owner_(std::move(owner)), fn_(std::move(fn)), payload_(std::move(payload)) {}
    void run_if_owned();

    std::weak_ptr<void> owner_;
    std::function<void()> fn_;
    std::shared_ptr<void> payload_;
};

// What operations that hand out a handle return when there is nothing to
// hold: a shared integer.
inline std::shared_ptr<void> dummy_handle(int32_t value = 0) { return std::make_shared<int32_t>(value); }

}  // namespace ronsel::battle
