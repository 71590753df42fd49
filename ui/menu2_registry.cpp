/*
 * Keeps the widgets and advancables in two registries behind one recursive lock, and decides which
 * widget is in front, which are active and which has focus. Constructors insert an object and
 * destructors take it out. Raising a widget or changing its layer only marks a sort as due; the
 * next Sort calls OnSorted, which hands out activation and focus through virtual calls. Those
 * calls may re-enter the registry, which is why the lock is recursive.
 */
#include "ui/menu2_registry.h"

#include "ui/balloon.h"

namespace menu2 {

namespace {

uint32_t g_instance_counter = 0;
int g_live_instances = 0;

// The lock exists before the entry point.
[[maybe_unused]] const bool g_lock_made = (widget_dispatch_lock(), true);

}  // namespace

std::recursive_mutex& widget_dispatch_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_dispatch_lock_at_start = widget_dispatch_lock();
}  // namespace

std::recursive_mutex& GetMenuLock() { return widget_dispatch_lock(); }

uint32_t CountInstanceIn() {
    ++g_live_instances;
    return ++g_instance_counter;
}

void CountInstanceOut() {
    // With three counted objects holding ids 1 to 3, the next id is 1 again only after all three
    // are gone. The clamp keeps a surplus call from leaving a negative count.
    if (--g_live_instances <= 0) {
        g_live_instances = 0;
        g_instance_counter = 0;
    }
}

int LiveInstanceCount() { return g_live_instances; }

CWidgets& GetWidgetRegistry() {
    // The balloon list is made first so that it outlives the registry, whose
    // balloon unlinks itself from it at exit.
    static const bool list_first = (CBalloon::GetListBegin(), true);
    (void)list_first;
    static CWidgets registry;
    return registry;
}

void SetModalRoot(const CWidget* widget) { GetWidgetRegistry().SetModalRoot(widget); }
void ClearModalRoot() { GetWidgetRegistry().ClearModalRoot(); }

CAdvancables& GetAdvancableRegistry() {
    static CAdvancables registry;
    return registry;
}

// ---------------------------------------------------------------- CWidget

CWidget::CWidget(float x_, float y_) : id(CountInstanceIn()), x(x_), y(y_) {
    CWidgets& r = GetWidgetRegistry();
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    // Read before Insert, so the new widget joins the layer now in front instead of being compared
    // with its own unset layer.
    layer = r.TopLayer();
    r.Insert(this);
    r.activation_countdown = 2;
}

CWidget::~CWidget() {
    // By the time the removal hook notifies other widgets, this one has left the entries, so no
    // virtual call reaches the half-destroyed object.
    GetWidgetRegistry().Remove(this);
    CountInstanceOut();
}

bool CWidget::MovePointerToCursor(bool, bool) { return false; }
void CWidget::SetActive(bool) {}
void CWidget::SetFocus(bool) {}

void CWidget::BringToFront() {
    if (enabled) GetWidgetRegistry().BringToFront(this, false);
}

void CWidget::RaiseToNewLayer() { GetWidgetRegistry().RaiseToNewLayer(this); }

bool CWidget::MoveToLayerOf(CWidget* other, bool bring_to_front) {
    if (!other) return false;
    GetWidgetRegistry().MoveToLayerOf(this, other, bring_to_front);
    return true;
}

void CWidget::SetEnabled(bool on) {
    if (enabled == uint8_t(on)) return;
    enabled = on;
    // Enabling runs the activation and focus hook at once; disabling leaves order, activation and
    // focus as they are.
    if (on) GetWidgetRegistry().RefreshOrder();
}

void CWidget::RequestActivation(bool jump, bool force) {
    activation_mode = jump ? 2 : 1;
    activation_force = force;
    GetWidgetRegistry().activation_countdown = 2;
}

// ---------------------------------------------------------------- CAdvancable

CAdvancable::CAdvancable() { GetAdvancableRegistry().Insert(this); }
CAdvancable::~CAdvancable() { GetAdvancableRegistry().Remove(this); }

// ---------------------------------------------------------------- registry hooks

void CWidgets::OnRemoved(CWidget* widget) {
    // Cleared before the hook runs: a later widget could get the same address, and a stale pointer
    // would make OnSorted skip its SetFocus.
    if (focus_widget == widget) focus_widget = nullptr;
    if (modal_root == widget) modal_root = nullptr;
    // Sort ends in OnSorted itself, so the hook runs once either way.
    if (sort_needed_) Sort();
    else OnSorted();
}

void CWidgets::OnSorted() {
    if (entries_.empty()) {
        focus_widget = nullptr;
        return;
    }
    CWidget* front = entries_.front().element;
    const int front_layer = front->layer;
    // SetActive may change the registry: walk a snapshot and re-check membership.
    std::deque<Entry> snapshot = entries_;
    for (const Entry& e : snapshot) {
        CWidget* w = e.element;
        if (!w || !Contains(w)) continue;
        // Every widget sharing the front layer is active: with layers 3, 3, 1 the first two are
        // and the last is not.
        const uint8_t want = w->layer == front_layer;
        if (w->active != want) {
            // Stored before the call, so a nested run started by SetActive does not notify this
            // widget twice.
            w->active = want;
            w->SetActive(want);
        }
    }
    // The callbacks above may have removed the front widget, so it is looked up again before use.
    if (!Contains(front) || front == focus_widget) return;
    CWidget* old = focus_widget;
    focus_widget = front;
    if (old && Contains(old)) old->SetFocus(false);
    front->SetFocus(true);
}

void CWidgets::RefreshOrder() {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    if (sort_needed_) Sort();
    else OnSorted();
}

// ---------------------------------------------------------------- layers

int CWidgets::TopLayer() {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    // The first entry holds the highest layer only once sorted. The result can drop: when the sole
    // widget of layer 4 goes and the next is in layer 2, it becomes 2.
    if (sort_needed_) Sort();
    top_layer = entries_.empty() ? 1 : entries_.front().element->layer;
    return top_layer;
}

// False only for a disabled widget without force; an unregistered one gives true and changes
// nothing but the balloons.
bool CWidgets::BringToFront(CWidget* widget, bool force) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    DropBalloons();
    if (widget && !widget->enabled && !force) return false;
    auto it = Find(widget);
    if (it == entries_.end()) return true;
    Entry e = *it;
    entries_.erase(it);
    // The stable sort still ranks by layer, so this leads only within its own layer: A(2), B(1),
    // C(1) with C raised becomes A, C, B.
    entries_.push_front(e);
    Changed();
    return true;
}

void CWidgets::RaiseToNewLayer(CWidget* widget) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    ++top_layer;
    widget->layer = top_layer;
    DropBalloons();
    Changed();
}

void CWidgets::RaiseLayer(CWidget* widget, bool move_to_front, bool force) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    ++top_layer;
    // Copied first, because the loop overwrites this widget's own layer too. Members keep their
    // relative order, as they all get the same number.
    const int old_layer = widget->layer;
    for (Entry& e : entries_)
        if (e.element && e.element->layer == old_layer) e.element->layer = top_layer;
    widget->layer = top_layer;
    auto it = Find(widget);
    if (move_to_front && it != entries_.end() && it != entries_.begin() && (widget->enabled || force)) {
        Entry e = *it;
        entries_.erase(it);
        entries_.push_front(e);
    }
    DropBalloons();
    Changed();
}

void CWidgets::MoveToLayerOf(CWidget* widget, CWidget* other, bool bring_to_front) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    if (!widget || !other || widget->layer == other->layer) return;
    widget->layer = other->layer;
    // The layer is already set, so a disabled widget still changes layer even though this call
    // refuses to raise it.
    if (bring_to_front) BringToFront(widget, false);
    DropBalloons();
    Changed();
}

bool CWidgets::IsFrontOfLayer(const CWidget* widget) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    if (sort_needed_) Sort();
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (entries_[k].element != widget) continue;
        // Sorting makes each layer contiguous, so checking the entry just before is enough.
        return k == 0 || !entries_[k - 1].element || entries_[k - 1].element->layer != widget->layer;
    }
    return false;
}

// Steps by id, not by screen order, within the reference's layer. With ids 3, 5 and 9, next from 5
// gives 9, and next from 9 finds nothing beyond and wraps to 3. With no other candidate the
// reference itself is returned.
CWidget* CWidgets::PickFocus(CWidget* reference, WidgetClassTest of_class, bool next) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    if (entries_.empty()) return nullptr;
    if (sort_needed_) Sort();
    if (!reference || !Contains(reference)) reference = entries_.front().element;
    CWidget* beyond = nullptr;  // nearest id past the reference in the asked direction
    CWidget* wrap = nullptr;    // smallest (next) or largest (previous) id overall
    for (const Entry& e : entries_) {
        CWidget* w = e.element;
        if (!w || w == reference || !w->enabled || w->layer != reference->layer) continue;
        if (of_class && !of_class(*w)) continue;
        if (next) {
            if (w->id > reference->id && (!beyond || w->id < beyond->id)) beyond = w;
            if (!wrap || w->id < wrap->id) wrap = w;
        } else {
            if (w->id < reference->id && (!beyond || w->id > beyond->id)) beyond = w;
            if (!wrap || w->id > wrap->id) wrap = w;
        }
    }
    CWidget* chosen = beyond ? beyond : wrap ? wrap : reference;
    BringToFront(chosen, false);
    return chosen;
}

CWidget* CWidgets::FocusNext(CWidget* reference, WidgetClassTest of_class) {
    return PickFocus(reference, of_class, true);
}

CWidget* CWidgets::FocusPrevious(CWidget* reference, WidgetClassTest of_class) {
    return PickFocus(reference, of_class, false);
}

}  // namespace menu2
