/*
 * Tests the global process list, in which the back element of process_stack is the top process.
 * Building a TestProcess pushes it onto that list, so the tests set up a state just by
 * constructing objects in bottom-to-top order. They then look processes up, reorder them or
 * release them, and compare the resulting order or the recorded events.
 */
#include <string>
#include <vector>

#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using ProcessListTest = ShellTest;

// Reads the list from bottom to top, so in the expected vectors below the last name is the top
// process.
std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (CProcess* p : process_stack) out.push_back(p->name());
    return out;
}

TEST_F(ProcessListTest, EmptyListAnswersNothing) {
    EXPECT_EQ(top_process(), nullptr);
    EXPECT_EQ(find_process("Script"), nullptr);
    // Null here because the list is empty; with entries on it a null name yields the top process,
    // as FindByNameTakesTheUpperOfTwo checks.
    EXPECT_EQ(find_process(nullptr), nullptr);
    EXPECT_EQ(process_from_top(0), nullptr);
    EXPECT_EQ(process_count(), 0u);
    EXPECT_FALSE(is_top_process("Script"));
    EXPECT_FALSE(is_top_process_object(nullptr));
    EXPECT_EQ(send_process_to_bottom(nullptr), nullptr);
    EXPECT_EQ(bring_process_to_top(nullptr), nullptr);
}

TEST_F(ProcessListTest, ConstructionPushesWithOneReferenceAndBothSwitches) {
    auto* a = new TestProcess("A");
    EXPECT_EQ(top_process(), a);
    EXPECT_EQ(a->ref_count(), 1);
    EXPECT_EQ(a->update_enabled, 1);
    EXPECT_EQ(a->draw_enabled, 1);
    auto* b = new TestProcess("B");
    // The index counts down from the top: B was pushed last and is 0, A is 1, and 2 lies past the
    // end.
    EXPECT_EQ(process_from_top(0), b);
    EXPECT_EQ(process_from_top(1), a);
    EXPECT_EQ(process_from_top(2), nullptr);
    EXPECT_TRUE(is_top_process("B"));
    EXPECT_FALSE(is_top_process("b"));  // case-sensitive
    EXPECT_TRUE(is_top_process_object(b));
    EXPECT_FALSE(is_top_process_object(a));
}

TEST_F(ProcessListTest, ProcessFromTopBeyondTheCountIsNull) {
    new TestProcess("A");
    EXPECT_EQ(process_from_top(1), nullptr);
}

TEST_F(ProcessListTest, SendToBottomAndBringToTop) {
    auto* a = new TestProcess("A");
    auto* b = new TestProcess("B");
    new TestProcess("C");
    EXPECT_EQ(send_process_to_bottom(b), b);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(bring_process_to_top("B"), b);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(bring_process_object_to_top(a), a);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(bring_process_to_top("Missing"), nullptr);
    TestProcess outside("X");  // joins the list; taken off again below
    // Takes off the object pushed last, which leaves a live process that is not listed; both calls
    // below must then return null and keep the order.
    process_stack.pop_back();
    EXPECT_EQ(send_process_to_bottom(&outside), nullptr);
    EXPECT_EQ(bring_process_object_to_top(&outside), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(ProcessListTest, BringToTopOnABC) {
    new TestProcess("A");
    new TestProcess("B");
    new TestProcess("C");
    bring_process_to_top("A");
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(ProcessListTest, FindByNameTakesTheUpperOfTwo) {
    new TestProcess("Script");
    auto* upper = new TestProcess("Script");
    new TestProcess("Battle");
    EXPECT_EQ(find_process("Script"), upper);
    EXPECT_EQ(find_process(nullptr), top_process());
    EXPECT_EQ(find_process("script"), nullptr);
}

TEST_F(ProcessListTest, ReleaseByLastReferenceLeavesTheList) {
    std::vector<std::string> events;
    auto* a = new TestProcess("A", &events);
    a->AddRef();
    // AddRef took the count from 1 to 2, so this drops it to 1; the process stays listed until the
    // count is 0.
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(process_count(), 1u);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(process_count(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"~A"}));
}

TEST_F(ProcessListTest, DestroyingAProcessNotOnTheListChangesNothing) {
    new TestProcess("A");
    {
        TestProcess loose("Loose");
        // Loose was pushed last, so this removes it and not A; its destructor then runs at the
        // closing brace with nothing to take off.
        process_stack.pop_back();
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
}

TEST_F(ProcessListTest, PopAllTerminatesAndReleasesFromTheTopDown) {
    std::vector<std::string> events;
    new TestProcess("A", &events);
    auto* b = new TestProcess("B", &events);
    b->AddRef();  // held twice: terminated and dropped twice
    new TestProcess("C", &events);
    pop_all_processes();
    EXPECT_EQ(process_count(), 0u);
    // B has two references, so it is still on top after its first release and gets a second
    // terminate before ~B.
    EXPECT_EQ(events, (std::vector<std::string>{"terminate C", "~C", "terminate B", "terminate B", "~B",
                                                "terminate A", "~A"}));
}

}  // namespace
}  // namespace shelltest
