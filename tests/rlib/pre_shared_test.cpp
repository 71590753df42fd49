/*
 * Checks a factory that hands an object a shared pointer to itself while its constructor is still
 * running. The main case lets the constructor give such a reference away and then finish or throw,
 * and counts destructor runs to see what was taken down. The smaller tests cover a subclass, the
 * self-reference during destruction, and types that have no such base or need wide alignment. In
 * every type here the constructor takes the self pointer first, followed by the arguments given to
 * the factory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "rlib/pre_shared.h"

namespace {

using ronsel::pre_shared_make;
using ronsel::pre_shared::enable_pre_shared_from_this;

struct counts_t {
    int constructed = 0, destroyed = 0, member_destroyed = 0;
};

// Counts apart from the object itself, because a throwing constructor destroys the members already
// built but does not run the object's destructor.
struct member_t {
    counts_t* counts;
    ~member_t() { ++counts->member_destroyed; }
};

// What the constructor does with its own object before it (maybe) throws.
enum class escape_t { none, weak_into_list, shared_copy, locked_self };

// The base is initialised from self before the body runs, which is what lets weak_from_this() and
// shared_from_this() work inside the constructor.
struct object_t : enable_pre_shared_from_this<object_t> {
    object_t(const std::shared_ptr<object_t>& self, counts_t* c, escape_t escape, bool fail,
             std::vector<std::weak_ptr<object_t>>* weak_list, std::shared_ptr<object_t>* copy_out)
        : enable_pre_shared_from_this(self), counts(c), member{c} {
        switch (escape) {
        case escape_t::none: break;
        case escape_t::weak_into_list: weak_list->push_back(weak_from_this()); break;
        case escape_t::shared_copy: *copy_out = self; break;
        case escape_t::locked_self: *copy_out = shared_from_this(); break;
        }
        // The throw comes after the reference has been handed out, so the failing cases leave a
        // pointer to an object that was not finished.
        if (fail) throw std::runtime_error("constructor failed");
        ++counts->constructed;
    }
    virtual ~object_t() { ++counts->destroyed; }
    counts_t* counts;
    member_t member;
};

struct case_t {
    escape_t escape;
    bool fail;
};

class PreShared : public ::testing::TestWithParam<case_t> {};

TEST_P(PreShared, TheDestructorRunsOnlyForAFinishedObjectAndTheBlockGoesWithTheLastReference) {
    const case_t c = GetParam();
    counts_t counts;
    std::vector<std::weak_ptr<object_t>> weak_list;
    std::shared_ptr<object_t> copy;
    std::shared_ptr<object_t> made;
    if (c.fail) {
        EXPECT_THROW(made = pre_shared_make<object_t>(&counts, c.escape, true, &weak_list, &copy), std::runtime_error);
        // The members that were built were taken down by the constructor; the object's destructor never runs.
        EXPECT_EQ(counts.member_destroyed, 1);
        EXPECT_EQ(counts.destroyed, 0);
        if (c.escape == escape_t::weak_into_list) {
            ASSERT_EQ(weak_list.size(), 1u);
            // With no strong copy given away, nothing is left to keep the block once the
            // constructor has thrown.
            EXPECT_TRUE(weak_list[0].expired());
        }
        if (copy) {
            // The handed-out copy keeps the block; dropping it frees it without a destructor.
            std::weak_ptr<object_t> watch = copy;
            copy.reset();
            EXPECT_TRUE(watch.expired());
        }
        // Counted again after the copy is gone: releasing the block must not destroy the object or
        // its member a second time.
        EXPECT_EQ(counts.destroyed, 0);
        EXPECT_EQ(counts.member_destroyed, 1);
        return;
    }
    made = pre_shared_make<object_t>(&counts, c.escape, false, &weak_list, &copy);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->shared_from_this(), made);
    // The factory keeps no hidden reference: one for made, plus one where the constructor gave
    // away a strong copy.
    EXPECT_EQ(made.use_count(), copy ? 2 : 1);
    std::weak_ptr<object_t> watch = made;
    made.reset();
    copy.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.member_destroyed, 1);
}

// All four ways of handing out a reference, each with a constructor that finishes and with one
// that throws.
INSTANTIATE_TEST_SUITE_P(Cases, PreShared,
                         ::testing::Values(case_t{escape_t::none, false}, case_t{escape_t::weak_into_list, false},
                                           case_t{escape_t::shared_copy, false}, case_t{escape_t::locked_self, false},
                                           case_t{escape_t::none, true}, case_t{escape_t::weak_into_list, true},
                                           case_t{escape_t::shared_copy, true}, case_t{escape_t::locked_self, true}));

// A subclass reaches its typed self through the base's self-reference.
struct base_t : enable_pre_shared_from_this<base_t> {
    explicit base_t(const std::shared_ptr<base_t>& self) : enable_pre_shared_from_this(self) {}
    virtual ~base_t() = default;
};
struct derived_t : base_t {
    explicit derived_t(const std::shared_ptr<derived_t>& self) : base_t(self) {
        // The base stores only a pointer to base_t, so the subclass casts it down. The address is
        // already final here, as the test confirms by comparing it with the finished pointer.
        seen_in_constructor = std::static_pointer_cast<derived_t>(shared_from_this()).get();
    }
    derived_t* seen_in_constructor = nullptr;
};

TEST(PreSharedMake, ASubclassSeesItsOwnPointerDuringConstruction) {
    auto d = pre_shared_make<derived_t>();
    EXPECT_EQ(d->seen_in_constructor, d.get());
    std::shared_ptr<base_t> b = d;
    EXPECT_EQ(b->shared_from_this().get(), static_cast<base_t*>(d.get()));
}

TEST(PreSharedMake, TheSelfReferenceIsEmptyWhileTheObjectIsDestroyed) {
    struct watcher_t : enable_pre_shared_from_this<watcher_t> {
        explicit watcher_t(const std::shared_ptr<watcher_t>& self, bool* empty_at_end)
            : enable_pre_shared_from_this(self), empty(empty_at_end) {}
        // This must return an empty pointer. The standard library's shared_from_this() would throw
        // at this point, and a throw out of a destructor ends the program.
        ~watcher_t() { *empty = !shared_from_this(); }
        bool* empty;
    };
    bool empty = false;
    // The only reference is dropped at once, so the destructor has written the flag before the
    // next line reads it.
    pre_shared_make<watcher_t>(&empty).reset();
    EXPECT_TRUE(empty);
}

// Types without a self-reference and over-aligned types come from the same factory.
struct alignas(64) wide_t {
    // There is no self-reference base, yet the constructor is still given the self pointer as its
    // first argument.
    wide_t(const std::shared_ptr<wide_t>& self, int v) : value(v), self_seen(self.get()) {}
    int value;
    wide_t* self_seen;
};

TEST(PreSharedMake, PlainAndOverAlignedTypes) {
    auto w = pre_shared_make<wide_t>(7);
    EXPECT_EQ(w->value, 7);
    EXPECT_EQ(w->self_seen, w.get());
    // 64 is more than ordinary allocations commonly guarantee, so the factory has to honour the
    // type's own alignment.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.get()) % 64, 0u);
}

}  // namespace
