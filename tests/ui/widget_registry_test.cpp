#include <memory>

#include "tests/ui/widget_fixture.h"
#include "ui/menu2_appearance.h"

using namespace widgettest;
using menu2::CWidget;

namespace {

std::vector<std::string> Names(menu2::CWidgets& r) {
    std::vector<std::string> out;
    r.ForEach([&](CWidget* w) {
        out.push_back(static_cast<TestWidget*>(w)->name);
        return false;
    });
    return out;
}

using RegistryTest = WidgetTest;

TEST_F(RegistryTest, LaterWidgetsOfALayerComeFirstAndHigherLayersBeforeLower) {
    std::vector<std::string> journal;
    auto a = std::make_unique<TestWidget>("a", &journal);
    auto b = std::make_unique<TestWidget>("b", &journal);
    EXPECT_EQ(registry().FrontWidget(), b.get());
    EXPECT_EQ(registry().TopLayer(), 1);
    EXPECT_EQ(Names(registry()), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(registry().IsFrontOfLayer(b.get()));
    EXPECT_FALSE(registry().IsFrontOfLayer(a.get()));

    // A modal window rises above both; new widgets join its layer.
    a->RaiseToNewLayer();
    EXPECT_EQ(Names(registry()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(registry().TopLayer(), 2);
    auto c = std::make_unique<TestWidget>("c", &journal);
    EXPECT_EQ(c->layer, 2);
    EXPECT_EQ(Names(registry()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(registry().IsFrontOfLayer(b.get()));

    // Activation follows the front layer, focus the front widget.
    EXPECT_TRUE(c->active && a->active);
    EXPECT_FALSE(b->active);
    EXPECT_EQ(registry().focus_widget, c.get());

    // A disabled widget is not brought forward unless forced.
    a->SetEnabled(false);
    EXPECT_FALSE(registry().BringToFront(a.get(), false));
    EXPECT_EQ(registry().FrontWidget(), c.get());
    EXPECT_TRUE(registry().BringToFront(a.get(), true));
    registry().Sort();
    EXPECT_EQ(registry().FrontWidget(), a.get());

    // Raising b's layer takes its layer mates with it; c leaves for b's layer.
    c->MoveToLayerOf(b.get(), false);
    registry().RaiseLayer(b.get(), true, false);
    EXPECT_EQ(Names(registry()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(b->layer, c->layer);
    EXPECT_GT(b->layer, a->layer);

    // Removing the focus widget moves the focus to the new front.
    journal.clear();
    b.reset();
    EXPECT_EQ(registry().focus_widget, c.get());
    EXPECT_EQ(journal, (std::vector<std::string>{"c focus"}));
}

TEST_F(RegistryTest, WalksSurviveWidgetsDestroyedAndCreatedByTheirCallbacks) {
    std::vector<std::string> journal;
    std::unique_ptr<TestWidget> a = std::make_unique<TestWidget>("a");
    std::unique_ptr<TestWidget> b = std::make_unique<TestWidget>("b");
    std::unique_ptr<TestWidget> c = std::make_unique<TestWidget>("c");
    std::unique_ptr<TestWidget> made;
    // Order: c, b, a. Calling c destroys a (not yet called) and creates d;
    // calling b destroys itself.
    std::vector<std::string> called;
    int modification = registry().modification_number();
    registry().ForEach([&](CWidget* w) {
        auto* t = static_cast<TestWidget*>(w);
        called.push_back(t->name);
        if (t == c.get()) {
            a.reset();
            made = std::make_unique<TestWidget>("d");
        } else if (t == b.get()) {
            b.reset();
        }
        return false;
    });
    // d is new to the walk, so it is called once; each element at most once.
    EXPECT_EQ(called, (std::vector<std::string>{"c", "d", "b"}));
    EXPECT_NE(registry().modification_number(), modification);

    // Backward walks (drawing) go from the back; a stop ends the walk.
    called.clear();
    registry().ForEach(
        [&](CWidget* w) {
            called.push_back(static_cast<TestWidget*>(w)->name);
            return true;
        },
        true);
    EXPECT_EQ(called, (std::vector<std::string>{"c"}));
}

TEST_F(RegistryTest, ModificationNumberSkipsZero) {
    EXPECT_EQ(menu2::NextNonZero(-1), 1);
    EXPECT_EQ(menu2::NextNonZero(INT32_MAX), INT32_MIN);
    EXPECT_EQ(menu2::NextNonZero(5), 6);
}

TEST_F(RegistryTest, IdsStartAgainOnceEveryWidgetAndAppearanceIsGone) {
    auto a = std::make_unique<TestWidget>("a");
    auto look = menu2::MakeStandardCursor();
    auto b = std::make_unique<TestWidget>("b");
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(look->id, 2u);
    EXPECT_EQ(b->id, 3u);
    a.reset();
    b.reset();
    auto c = std::make_unique<TestWidget>("c");
    EXPECT_EQ(c->id, 4u);  // the appearance still lives
    c.reset();
    look.reset();
    auto d = std::make_unique<TestWidget>("d");
    EXPECT_EQ(d->id, 1u);
}

TEST_F(RegistryTest, FocusNextAndPreviousGoByIdWithinTheLayerAndWrap) {
    auto w1 = std::make_unique<TestWidget>("1");
    auto w2 = std::make_unique<OtherWidget>("2");
    auto w3 = std::make_unique<TestWidget>("3");
    auto w4 = std::make_unique<TestWidget>("4");
    w3->SetEnabled(false);
    auto modal = std::make_unique<TestWidget>("modal");
    modal->RaiseToNewLayer();
    registry().Sort();

    struct Case {
        const char* what;
        CWidget* reference;
        bool next;
        menu2::WidgetClassTest of_class;
        CWidget* expected;
    } cases[] = {
        {"next skips the disabled one", w2.get(), true, nullptr, w4.get()},
        {"next from the highest id wraps", w4.get(), true, nullptr, w1.get()},
        {"previous from the lowest id wraps", w1.get(), false, nullptr, w4.get()},
        {"previous", w4.get(), false, nullptr, w2.get()},
        {"only the asked class", w1.get(), true, menu2::IsWidgetOf<OtherWidget>, w2.get()},
        {"no candidate keeps the reference", w2.get(), true, menu2::IsWidgetOf<OtherWidget>, w2.get()},
        {"without a reference the front widget is used", nullptr, true, nullptr, modal.get()},
    };
    for (const Case& c : cases) {
        CWidget* got = c.next ? registry().FocusNext(c.reference, c.of_class)
                              : registry().FocusPrevious(c.reference, c.of_class);
        EXPECT_EQ(got, c.expected) << c.what;
        // The choice comes to the front of its layer.
        EXPECT_TRUE(registry().IsFrontOfLayer(got)) << c.what;
    }
    modal.reset();
    w1.reset();
    w2.reset();
    w3.reset();
    w4.reset();
    EXPECT_EQ(registry().FocusNext(nullptr, nullptr), nullptr);
}

}  // namespace
