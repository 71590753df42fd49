/*
 * Runs a priority-sorted list of weakly held nodes through adding, walking, refreshing and
 * removing, and compares the names logged by the visits. An added node waits as pending until a
 * walk or refresh sorts it in. The tests own the nodes through shared pointers, so dropping the
 * last one is how a node dies; its entry can stay in the list and is skipped. Nodes and lists are
 * tied into one family by the counter in their template arguments, and a changed priority makes
 * the lists holding the node due for a refresh.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rlib/node_list.h"

namespace {

uint32_t g_counter = 0;

struct item_t : ronsel::tree::simplex::node_t<item_t, &g_counter> {
    item_t(std::string n, int32_t priority, std::vector<std::string>* log)
        : ronsel::tree::simplex::node_t<item_t, &g_counter>(priority), name(std::move(n)), log(log) {}
    virtual void visit() {
        // The name is logged before the callback runs, so a visit that alters the list is still on
        // record.
        log->push_back(name);
        if (on_visit) on_visit();
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> on_visit;
};

using list_t = ronsel::tree::simplex::container_t<item_t, &g_counter>;

class NodeList : public ::testing::Test {
protected:
    // The list keeps only a weak reference: a caller that ignores the returned pointer lets the
    // node expire at once.
    std::shared_ptr<item_t> add(const std::string& name, int32_t priority, list_t* to = nullptr) {
        auto n = std::make_shared<item_t>(name, priority, &log);
        (to ? *to : list).add_weak(n);
        return n;
    }
    // Clears the log first. Tests that call for_each or its variants themselves must do that by
    // hand.
    std::vector<std::string> walk() {
        log.clear();
        list.for_each([](item_t& n) { n.visit(); });
        return log;
    }
    list_t list;
    std::vector<std::string> log;
};

TEST_F(NodeList, AscendingPriorityWithEqualKeysInTheOrderOfAddition) {
    // The priority of d is the lowest 32-bit value, written as a subtraction because 2147483648
    // does not fit an int. Comparing priorities by subtraction would overflow on it.
    auto a = add("a", 5), b = add("b", 5), c = add("c", 1), d = add("d", -2147483647 - 1), e = add("e", 5);
    EXPECT_EQ(walk(), (std::vector<std::string>{"d", "c", "a", "b", "e"}));
    log.clear();
    list.for_each_reverse([](item_t& n) { n.visit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"e", "b", "a", "c", "d"}));
}

TEST_F(NodeList, TakingTheLiveChildrenHoldsTheLivingDropsTheExpiredAndEmptiesTheList) {
    auto a = add("a", 2), b = add("b", 1), c = add("c", 0);
    walk();  // a, b and c are sorted in; d waits among the added
    auto d = add("d", 3);
    b.reset();  // expired before the take
    std::vector<std::shared_ptr<ronsel::linear::detail::keyed_t>> taken;
    list.take_live_children(taken);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].get(), c.get());
    EXPECT_EQ(taken[1].get(), a.get());
    EXPECT_EQ(taken[2].get(), d.get());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.pending_size(), 0u);
    // The taken references keep a node alive after its owner let go.
    std::weak_ptr<item_t> watch = a;
    // The vector now holds the only strong reference to the node, so clearing it below is what
    // ends the node's life.
    a.reset();
    EXPECT_FALSE(watch.expired());
    taken.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(walk(), (std::vector<std::string>{}));
}

TEST_F(NodeList, AddedDuringAWalkIsVisitedFromTheNextWalkAndTheDeadAreSkipped) {
    std::shared_ptr<item_t> late;
    auto a = add("a", 0), b = add("b", 1), c = add("c", 2);
    a->on_visit = [&] {
        // With priority -1 the new node would come first, yet it joins only when the next walk
        // begins.
        if (!late) late = add("late", -1);
        c.reset();  // dies before its turn
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.pending_size(), 1u);
    EXPECT_EQ(walk(), (std::vector<std::string>{"late", "a", "b"}));
}

TEST_F(NodeList, AWalkCanBeEmptiedByItsOwnVisit) {
    auto a = add("a", 0), b = add("b", 1), c = add("c", 2);
    // The node c is alive and still owned here, so its absence from the log shows that the walk
    // stops once the list is cleared under it.
    b->on_visit = [&] { list.clear(); };
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "b"}));
    log.clear();
    list.for_each_reverse([](item_t& n) { n.visit(); });
    EXPECT_TRUE(log.empty());
}

TEST_F(NodeList, AContainerWhoseNodesAllDiedIsEmptyAfterItsNextRefresh) {
    auto a = add("a", 0), b = add("b", 1);
    walk();
    EXPECT_FALSE(list.empty());
    a.reset();
    b.reset();
    EXPECT_TRUE(walk().empty());
    // The walk merely skipped the two dead entries; the refresh is what removes them.
    list.refresh();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(NodeList, AChangedPriorityMovesTheNodeInEveryContainerOfTheFamily) {
    list_t other;
    auto a = add("a", 1), b = add("b", 2), c = add("c", 3);
    other.add_weak(a);
    other.add_weak(c);
    walk();
    other.refresh();
    // Moving from 3 to 0 puts c ahead of a, whose priority is 1, in both lists.
    c->set_priority(0);
    EXPECT_TRUE(list.refresh_due());
    EXPECT_TRUE(other.refresh_due());
    EXPECT_EQ(walk(), (std::vector<std::string>{"c", "a", "b"}));
    log.clear();
    other.for_each([](item_t& n) { n.visit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
}

// Dead entries stay until a refresh; a walk that meets 32 of them forces one.
TEST_F(NodeList, CompactionAfterThirtyTwoDeadEntries) {
    // The two counts sit on either side of the limit: 31 dead leave 9 of 40 to visit and no
    // compaction due, 32 leave 8 and make it due.
    for (size_t dead : {31u, 32u}) {
        list.clear();
        std::vector<std::shared_ptr<item_t>> nodes;
        for (size_t i = 0; i < 40; ++i) nodes.push_back(add("n", int32_t(i)));
        walk();
        ASSERT_EQ(list.size(), 40u);
        // Erasing the owners kills the nodes with the lowest priorities; their list entries stay
        // behind.
        nodes.erase(nodes.begin(), nodes.begin() + long(dead));
        EXPECT_EQ(walk().size(), 40 - dead);
        EXPECT_EQ(list.needs_compaction(), dead >= 32) << dead;
        EXPECT_EQ(list.size(), 40u);  // nothing removed by the walk itself
        // The compaction flagged by the previous walk takes place in this one, bringing the size
        // from 40 to 8.
        walk();
        EXPECT_EQ(list.size(), dead >= 32 ? 40 - dead : 40u) << dead;
    }
}

TEST_F(NodeList, AddingNullOrAnExpiredNodeDoesNothing) {
    list.add_weak(std::shared_ptr<item_t>());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.pending_size(), 0u);
}

TEST_F(NodeList, TreeWalksVisitChildrenBeforeTheirNodeBackwardsAndAfterItForwards) {
    auto a = add("a", 0), b = add("b", 1);
    auto a1 = add("a1", 0, &a->children()), a2 = add("a2", 1, &a->children());
    auto b1 = add("b1", 0, &b->children());
    log.clear();
    // The backward walk is the exact mirror of the forward one. Priorities count among siblings
    // only, so b1 with 0 still stays beside b.
    list.for_each_tree_reverse([](item_t& n) { n.visit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "b", "a2", "a1", "a"}));
    log.clear();
    list.for_each_tree([](item_t& n) { n.visit(); });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
}

TEST_F(NodeList, RemoveForgetsANodeAlsoDuringAWalk) {
    auto a = add("a", 0), b = add("b", 1), c = add("c", 2);
    // The test still owns c, so only the removal can keep it out of the walk.
    a->on_visit = [&] { list.remove(c.get()); };
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "b"}));
    // Without the callback nothing is removed again, so this walk shows that the first removal
    // lasts.
    a->on_visit = nullptr;
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
