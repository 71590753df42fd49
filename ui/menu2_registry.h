// The widget library's object model: the widget and advancable bases, the
// walk-safe container both registries are made of, and the widget registry
// with its layers, focus, per-frame input pump and draw pass.
//
// Widgets and advancables add themselves to their registry in their
// constructors and remove themselves in their destructors; owners hold them by
// shared pointer. A walk tolerates callbacks that create or destroy elements,
// change layers or start other walks: it restarts when the container changed
// and skips the elements it has already called.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CBalloon;

namespace menu2 {

// The one re-entrant lock of both registries, made on first use.
std::recursive_mutex& GetMenuLock();
// The same lock under the name the rest of the program knows it by; it exists
// before the entry point.
std::recursive_mutex& widget_dispatch_lock();

// The instance counter shared by widgets and appearances: ids start at 1 and
// start again at 1 once no counted object is left.
uint32_t CountInstanceIn();
void CountInstanceOut();
int LiveInstanceCount();

// The logical menu inputs.
enum Input_ID : int {
    INPUT_NONE = 0,
    INPUT_UP = 1,
    INPUT_DOWN = 2,
    INPUT_LEFT = 3,
    INPUT_RIGHT = 4,
    INPUT_PAGE_UP = 5,
    INPUT_PAGE_DOWN = 6,
    INPUT_PAGE_LEFT = 7,
    INPUT_PAGE_RIGHT = 8,
    INPUT_HOME = 9,
    INPUT_END = 10,
    INPUT_GROUP_FIRST = 11,
    INPUT_GROUP_LAST = 12,
    INPUT_NEXT_MENU = 13,
    INPUT_PREV_MENU = 14,
    INPUT_DECIDE = 15,
    INPUT_CANCEL = 16,
    INPUT_MOUSE_LEFT = 17,
    INPUT_MOUSE_RIGHT = 18,
    INPUT_WHEEL_UP = 19,
    INPUT_WHEEL_DOWN = 20,
    INPUT_MOUSE_MOVE = 21,
};
inline constexpr int kHeldInputCount = 20;  // inputs 1..20 have a held state

// Event flags: the low 16 bits are the modifier state of the frame.
inline constexpr uint32_t MOD_SHIFT = 0x01, MOD_CTRL = 0x02, MOD_ALT = 0x04;
inline constexpr uint32_t MOD_MOUSE_LEFT = 0x08, MOD_MOUSE_RIGHT = 0x10, MOD_MOUSE_MIDDLE = 0x20;
inline constexpr uint32_t EVENT_DOWN = 0x10000, EVENT_REPEAT = 0x20000, EVENT_RESENT = 0x40000;

// Result flags of CWidget::Input, passed from widget to widget.
inline constexpr uint32_t INPUT_CONSUMED = 1, INPUT_CAPTURED = 2, INPUT_SEEN = 4, INPUT_HOVER = 8;

// The pointer position when the main window is not the active window.
inline constexpr int kNoPointer = INT32_MIN;

// One queued input. x, y: the pointer in client pixels of the main window,
// or kNoPointer twice.
struct SInputEvent {
    int id = -1;
    uint32_t flags = 0;
    int x = kNoPointer, y = kNoPointer;
};

class CWidgets;

class CWidget : public std::enable_shared_from_this<CWidget> {
public:
    CWidget(float x, float y);
    virtual ~CWidget();
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    // Asked once after activation to move the pointer onto its cursor; true
    // when it did (or took the request).
    virtual bool MovePointerToCursor(bool jump, bool force);
    virtual void Draw() = 0;
    // Returns the result flags (see INPUT_*), given the flags so far.
    virtual uint32_t Input(const SInputEvent& event, uint32_t flags) = 0;
    virtual void SetActive(bool active);
    virtual void SetFocus(bool focus);

    // Front of its layer (enabled widgets only).
    void BringToFront();
    // A fresh top layer of its own (modal windows).
    void RaiseToNewLayer();
    // Into the other widget's layer; false for a null other widget.
    bool MoveToLayerOf(CWidget* other, bool bring_to_front);
    void SetEnabled(bool enabled);
    void RequestActivation(bool jump, bool force);
    void CancelActivation() { activation_mode = 0; }

    // Higher layers first.
    struct GroupSortFunc {
        bool operator()(const CWidget* a, const CWidget* b) const { return a->layer > b->layer; }
    };

    // ---- fields
    uint32_t id;
    uint32_t dirty = 0xFFFFFFFFu;  // owned by the subclass
    uint8_t visible = 1;
    uint8_t enabled = 1;
    int activation_mode = 1;  // 0 none, 1 pending, 2 pending with jump
    uint8_t activation_force = 0;
    float x, y;
    int layer;
    uint8_t active = 0;  // last value given to SetActive
    int drawn_stamp = 0;
};

// A class test for FocusNext/FocusPrevious; null accepts every widget.
using WidgetClassTest = bool (*)(const CWidget&);
template <class T>
bool IsWidgetOf(const CWidget& w) {
    return dynamic_cast<const T*>(&w) != nullptr;
}

class CAdvancable {
public:
    CAdvancable();
    virtual void Advance(double seconds) = 0;
    virtual ~CAdvancable();
    CAdvancable(const CAdvancable&) = delete;
    CAdvancable& operator=(const CAdvancable&) = delete;
};

// The policy of the advancable registry: keeps the order as it is.
struct no_operate_t {};

// Next value of a counter that must never be 0 (after -1 comes 1).
inline int NextNonZero(int n) {
    int next = int(uint32_t(n) + 1u);
    return next == 0 ? 1 : next;
}

template <class T, class Policy>
class CBaseContainer {
public:
    struct Entry {
        T* element;
        int stamp;
    };

    virtual ~CBaseContainer() = default;

    bool Insert(T* element) {
        if (!element) return false;
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        if (Find(element) != entries_.end()) return false;
        entries_.push_front(Entry{element, 0});
        Changed();
        OnInserted(element);
        return true;
    }

    bool Remove(T* element) {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        auto it = Find(element);
        if (it == entries_.end()) return false;
        entries_.erase(it);
        modification_ = NextNonZero(modification_);
        OnRemoved(element);
        return true;
    }

    void Sort() {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        SortEntries(policy_);
        modification_ = NextNonZero(modification_);
        sort_needed_ = 0;
        OnSorted();
    }

    bool Contains(const T* element) const {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.element == element; });
    }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    int modification_number() const { return modification_; }
    bool sort_needed() const { return sort_needed_ != 0; }

    // Calls fn(element) -> bool (true stops) for each element not yet called
    // in this walk; front to back, or back to front with `backward`.
    template <class Fn>
    void ForEach(Fn&& fn, bool backward = false) {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        visit_ = NextNonZero(visit_);
        const int visit = visit_;
        if (sort_needed_) Sort();
        for (;;) {
            const int seen = modification_;
            bool restart = false;
            for (size_t k = 0; k < entries_.size(); ++k) {
                Entry& e = entries_[backward ? entries_.size() - 1 - k : k];
                if (!e.element || e.stamp == visit) continue;
                e.stamp = visit;
                const bool stop = fn(e.element);
                if (sort_needed_) Sort();
                if (stop) return;
                if (modification_ != seen) {
                    restart = true;
                    break;
                }
            }
            if (!restart) return;
        }
    }

protected:
    virtual void OnInserted(T*) {}
    virtual void OnRemoved(T*) {}
    virtual void OnSorted() {}

    // The modification number advances and a sort is due.
    void Changed() {
        modification_ = NextNonZero(modification_);
        sort_needed_ = 1;
    }
    typename std::deque<Entry>::iterator Find(const T* element) {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.element == element; });
    }

    Policy policy_;
    std::deque<Entry> entries_;
    int visit_ = 0;
    int modification_ = 1;
    uint8_t sort_needed_ = 0;

private:
    void SortEntries(const no_operate_t&) {}
    template <class Less>
    void SortEntries(const Less& less) {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [&](const Entry& a, const Entry& b) { return less(a.element, b.element); });
    }
};

// Menu help balloons: owned by the widget registry, made by a factory after
// the balloon delay.
struct CBalloonDeleter {
    void operator()(CBalloon* balloon) const;
};
using BalloonPtr = std::unique_ptr<CBalloon, CBalloonDeleter>;
// Makes a balloon at a point of the virtual screen; none on failure.
using BalloonFactory = std::function<BalloonPtr(long x, long y)>;

struct BalloonRequest {
    uint32_t owner_id = 0;
    BalloonFactory factory;
    float x = 0, y = 0;
    double remaining = 0;  // seconds until the balloon is made
};

// A text balloon; tail style 0 none, 1 and 2 the two tails.
struct TextBalloonFactory {
    std::string text;
    int style = 0;
    BalloonPtr operator()(long x, long y) const;
};

class CAdvancables final : public CBaseContainer<CAdvancable, no_operate_t> {};
CAdvancables& GetAdvancableRegistry();

class CWidgets final : public CBaseContainer<CWidget, CWidget::GroupSortFunc> {
public:
    // ---- layers and focus
    int TopLayer();
    CWidget* FrontWidget() const { return entries_.empty() ? nullptr : entries_.front().element; }
    bool BringToFront(CWidget* widget, bool force);
    void RaiseToNewLayer(CWidget* widget);
    // Moves the widget's whole layer to a new top layer.
    void RaiseLayer(CWidget* widget, bool move_to_front, bool force);
    void MoveToLayerOf(CWidget* widget, CWidget* other, bool bring_to_front);
    void SetLayerFloor(const CWidget* widget) { layer_floor = widget ? widget->layer : 0; }
    void ClearLayerFloor() { layer_floor = 0; }
    // While a modal root is set, widgets made before it take no input.
    void SetModalRoot(const CWidget* widget) { modal_root = widget; }
    void ClearModalRoot() { modal_root = nullptr; }
    bool TakesInput(const CWidget* widget) const { return !modal_root || widget->id >= modal_root->id; }
    // The layer of the frontmost widget that takes input (0 when none does).
    int FrontInputLayer() const;
    bool IsFrontOfLayer(const CWidget* widget);
    CWidget* FocusNext(CWidget* reference, WidgetClassTest of_class);
    CWidget* FocusPrevious(CWidget* reference, WidgetClassTest of_class);
    // Runs the sort hook again (front order, activation and focus).
    void RefreshOrder();

    // ---- per frame
    void UpdateAll(double seconds);
    void ResetInput(bool refresh_devices);
    // The pointer is sent again next frame (after a scroll, or a raise by hover).
    void RequestPointerResend() { resend_pointer = 1; }
    void DrawFrame();
    void DrawAll();
    bool DetectStencil();

    // ---- menu balloons (dropped on every change of the widget set)
    // Replaces the pending request and the shown balloon; the id to close it
    // with, 0 when balloons are off or there is no factory.
    uint32_t RequestBalloon(BalloonFactory factory, float x, float y);
    uint32_t RequestBalloon(const char* text, float x, float y, int style);
    // Id 0 or the shown balloon's id: request and balloon go; another id:
    // only a pending request of that id goes.
    void CloseBalloon(uint32_t id);
    void DropBalloons();
    void DrawBalloon();
    void RunBalloonTimer(double seconds);

    // ---- fields
    int top_layer = 1;
    CWidget* focus_widget = nullptr;
    int layer_floor = 0;
    const CWidget* modal_root = nullptr;
    std::deque<SInputEvent> events;
    uint8_t input_active = 1;
    int wheel_accumulator = 0;
    int input_states[kHeldInputCount + 1] = {};  // 0 not yet seen, 1 released, 2 held
    double repeat_deadlines[kHeldInputCount] = {};
    int last_pointer_x = 0, last_pointer_y = 0;
    uint8_t hover = 0;
    uint8_t resend_pointer = 0;
    int activation_countdown = 0;
    int stencil_mode = 0;  // 0 not yet known, 1 on, -1 off
    int stencil_max = 0;
    int current_frame = 2;
    int previous_frame = 1;
    std::unique_ptr<BalloonRequest> balloon_request;
    BalloonPtr balloon;
    uint32_t balloon_owner = 0;
    int balloon_modification = 0;  // the modification number when request or balloon was made
    uint32_t balloon_counter = 0;

private:
    friend class CWidget;
    void OnRemoved(CWidget* widget) override;
    void OnSorted() override;
    void RunActivationPass();
    void DispatchEvents();
    CWidget* PickFocus(CWidget* reference, WidgetClassTest of_class, bool next);
};

CWidgets& GetWidgetRegistry();
// Closes the balloon a holder opened and forgets its id; an id of 0 (no
// balloon) closes nothing (CloseBalloon would take 0 for "any balloon").
void close_item_balloon(uint32_t& balloon_id);
// The registry's modal root: the widgets made before it take no part in input.
void SetModalRoot(const CWidget* widget);
void ClearModalRoot();

}  // namespace menu2
