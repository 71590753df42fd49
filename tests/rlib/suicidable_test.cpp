/*
 * Checks the ownership rules of nodes held in shared-pointer lists: a node belongs to at most one
 * list, and that list's reference may be all that keeps it alive. Attaching moves a node between
 * lists, suicide takes it out of its owner, and release_all empties a list even while dying nodes
 * add to it. Test nodes log their names on destruction, so the order of deaths can be compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rlib/suicidable.h"

namespace {

using ronsel::owner_list_t;
using ronsel::suicidable_t;

struct node_t : suicidable_t {
    node_t(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
    // The name is logged before the hook runs, so a node's death is recorded ahead of anything the
    // hook causes.
    ~node_t() override {
        log->push_back("~" + name);
        if (on_destroy) on_destroy();
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> on_destroy;
};

// The unchecked cast holds because these tests put nothing but node_t into their lists.
std::vector<std::string> names(const owner_list_t& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(static_cast<node_t*>(p.get())->name);
    return out;
}

class Suicidable : public ::testing::Test {
protected:
    std::shared_ptr<node_t> make(const std::string& name) { return std::make_shared<node_t>(name, &log); }
    // Nodes keep a raw pointer to this log. It belongs to the fixture, so it outlives the lists
    // and nodes local to a test body.
    std::vector<std::string> log;
};

TEST_F(Suicidable, AttachingToAnotherListLeavesTheFirstAndKeepsItsOrder) {
    owner_list_t a, b;
    auto n1 = make("1"), n2 = make("2"), n3 = make("3");
    for (auto& n : {n1, n2, n3}) suicidable_t::attach(a, n);
    suicidable_t::attach(a, n2);  // already there: nothing
    EXPECT_EQ(names(a), (std::vector<std::string>{"1", "2", "3"}));
    suicidable_t::attach(b, n2);
    EXPECT_EQ(names(a), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(names(b), (std::vector<std::string>{"2"}));
    EXPECT_EQ(n2->owner(), &b);
    suicidable_t::attach(a, nullptr);
    EXPECT_EQ(a.size(), 2u);
}

TEST_F(Suicidable, SuicideDropsTheOwnersReferenceAndMayEndTheNode) {
    owner_list_t list;
    suicidable_t::attach(list, make("a"));
    suicidable_t::attach(list, make("b"));
    suicidable_t::attach(list, make("c"));
    // The list held the only reference: leaving it destroys the node inside suicide.
    list[1]->suicide();
    EXPECT_EQ(log, (std::vector<std::string>{"~b"}));
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "c"}));

    auto kept = make("kept");
    suicidable_t::attach(list, kept);
    kept->suicide();
    kept->suicide();  // no owner any more: nothing
    EXPECT_EQ(kept->owner(), nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "c"}));
}

TEST_F(Suicidable, ReleaseAllTakesNodesThatDyingNodesAttach) {
    owner_list_t list;
    for (int i = 0; i < 3; ++i) {
        auto n = make("n" + std::to_string(i));
        // Each dying node leaves a successor in the same list, for two generations.
        n->on_destroy = [this, &list, i] {
            if (i < 2) suicidable_t::attach(list, make("child of n" + std::to_string(i)));
        };
        suicidable_t::attach(list, n);
    }
    suicidable_t::release_all(list);
    EXPECT_TRUE(list.empty());
    // Release works from the back: n2 leaves no child, n1 dies and its child becomes the new last
    // element, so that child goes before n0.
    EXPECT_EQ(log, (std::vector<std::string>{"~n2", "~n1", "~child of n1", "~n0", "~child of n0"}));
}

// A list that goes away must clear the owner of its surviving nodes, or the later suicide would
// follow a dangling pointer.
TEST_F(Suicidable, ANodeThatOutlivesItsListHasNoOwner) {
    auto survivor = make("survivor");
    {
        owner_list_t list;
        suicidable_t::attach(list, survivor);
        suicidable_t::attach(list, make("other"));
    }
    EXPECT_EQ(survivor->owner(), nullptr);
    survivor->suicide();  // must not reach the list that is gone
    EXPECT_EQ(log, (std::vector<std::string>{"~other"}));
}

}  // namespace
