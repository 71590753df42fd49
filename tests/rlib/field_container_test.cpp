// The field container over a recording stand-in of the field code: loading
// (environment path, aspect correction, failures), camera easing and yaw
// wrap, environment modifiers, the bands and passes interleaved by the field
// render's callback, the debug camera behind the debug overlay, its text.
#include <cmath>
#include <string>
#include <vector>

#include "media/input/di_application.h"
#include "rlib/debug_overlay.h"
#include "rlib/field_container.h"
#include "tests/rlib/renderer_fixture.h"

namespace {

using namespace ronsel;
using namespace renderertest;
using field::camera_t;
using field::view_t;

// What the next environment read does: false fails, else its perspective angle.
bool g_env_ok = true;
// What LoadFieldMap returns. Like g_env_ok it outlives a test, so SetUp puts both back to true.
bool g_create_ok = true;
// The arguments of the latest calls, kept by the fakes. They outlive a test too and are cleared in
// SetUp, so a leftover path cannot satisfy the next test.
std::string g_env_path, g_mesh_path, g_text_name;

// Scene settings held entirely in one view_t. Cloning copies that view, so a change made to a
// clone stays out of the settings it came from; ModifiersChangeOnlyTheFrameCopy relies on this.
class fake_settings_t final : public field::settings_t {
public:
    fake_settings_t() { reset(); }
    std::unique_ptr<field::settings_t> clone() const override { return std::make_unique<fake_settings_t>(*this); }
    void assign(const field::settings_t& from) override { v = from.view(); }
    // The defaults that the tests count on: look-at point at the origin, pitch 0.34906584 (20
    // degrees), distance 80, fov 0.5. A speed of 1 makes a camera component jump to its target, so
    // easing shows only where a test raises the speed.
    void reset() override {
        v = view_t{};
        v.camera = {0, 0, 0, 0, 0.34906584f, 80.0f};
        v.fov = 0.5f;
        v.speed = {1, 1, 1, 1, 1, 1};
    }
    view_t view() const override { return v; }
    void set_view(const view_t& view) override { v = view; }
    // On failure the view is left as it was, so the default fov of 0.5 survives and can be told
    // from the 20 of a successful read.
    bool read_environment(const resource_path_t& path) override {
        g_env_path = path.str();
        if (g_env_ok) v.fov = 20.0f;
        return g_env_ok;
    }
    // Records the at x and yaw of the object it is called on, which shows whether the modified
    // copy or the kept settings were applied. %g prints a whole number without decimals, hence
    // "apply at x 0 yaw 0".
    void apply() override {
        char line[64];
        std::snprintf(line, sizeof line, "apply at x %g yaw %g", double(v.camera[field::kAtX]),
                      double(v.camera[field::kYaw]));
        Event(line);
    }
    // Only handed on to the test's modifiers, which turn it back.
    SFieldMapInfo* info() override { return reinterpret_cast<SFieldMapInfo*>(this); }

    // Public so that shove_t can write to it directly.
    view_t v;
};

// A map with a working reference count. It is born with one reference, owned by whoever called
// MakeFieldMap, and logs its own end so that tests can count releases.
class fake_map_t final : public ::CFieldMap {
public:
    LONG AddRef() override { return ++refs; }
    LONG Release() override {
        // The count is copied first because the member is gone after delete this, yet the result
        // still has to be returned.
        const LONG left = --refs;
        if (left == 0) {
            Event("map released");
            delete this;
        }
        return left;
    }
    CModel* model() override { return nullptr; }
    LONG refs = 1;
};

// The field's part for the container, recorded.
class fake_field_t final : public contracts::FieldStandIn {
public:
    std::unique_ptr<field::settings_t> MakeSceneSettings() override { return std::make_unique<fake_settings_t>(); }
    ::CFieldMap* MakeFieldMap() override { return new fake_map_t; }
    // The map already exists when this runs, so a false result leaves its reference with the
    // caller. LoadFailuresAndTheEmptyName checks that it is given back.
    bool LoadFieldMap(::CFieldMap*, const resource_path_t& mesh, const char* text, field::settings_t&) override {
        g_mesh_path = mesh.str();
        g_text_name = text;
        return g_create_ok;
    }
    bool FieldMapHasAnimations(::CFieldMap*) override { return true; }
    void SelectFieldMapAnimation(::CFieldMap*, int set) override { Event("select " + std::to_string(set)); }
    // Plays one frame as the real field code would drive it: logs "render", then calls back with a
    // fixed series of phases. What the container draws from the callback therefore lands after
    // "render" in the event list.
    void RenderFieldFrame(field::settings_t&, ::CFieldMap*, field::render_callback_t callback, void* user) override {
        Event("render");
        // Each pair is a phase and a flag. Phase 9 comes once with flag 1 and once with flag 0, so
        // work done regardless of the flag would appear in the events twice.
        const int calls[][2] = {{32, 0}, {1, 0}, {14, 0}, {9, 1}, {9, 0}, {10, 0}, {11, 0}};
        for (auto& c : calls) EXPECT_EQ(callback(c[0], c[1], user), 1);
    }
    // std::to_string prints six decimals, so a step of 0.5 reads "animate 0.500000".
    void AdvanceFieldMapAnimation(double dt, ::CFieldMap*) override { Event("animate " + std::to_string(dt)); }
};

// A 3-D node that notes its passes.
class passes_t : public renderer::node_t {
public:
    void prepare(renderer::prepare_context_t*) override {}
    void draw_pass(renderer::pass_context_t* c) override { Event("pass " + std::to_string(c->pass)); }
};

// Moves the frame copy's at x by 1.
class shove_t : public environment_modifier::node_t {
public:
    void modify_environment(SFieldMapInfo* info) override {
        // Valid only because fake_settings_t::info made this pointer from its own address. With
        // any other settings class behind it the cast would reach into foreign memory.
        auto* s = reinterpret_cast<fake_settings_t*>(info);
        s->v.camera[field::kAtX] += 1.0f;
    }
};

using field_mode_t = renderertest::mode_t<field::container_t>;

class FieldContainer : public RendererTest {
protected:
    // The base fixture comes first, then input and the field part, so that they are in place
    // before a test builds a mode. The 1024x576 screen is 16:9, the ratio at which a loaded fov
    // stays unchanged.
    void SetUp() override {
        RendererTest::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on to use the
        // key array without an input object.
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        contracts::install_field(&fake_field_);
        g_env_ok = g_create_ok = true;
        g_env_path.clear();
        g_mesh_path.clear();
        g_text_name.clear();
        SetScreen(1024, 576);
    }
    // Undoes SetUp in reverse. The field part is a member of the fixture, so its pointer has to be
    // withdrawn before the fixture is destroyed.
    void TearDown() override {
        contracts::install_field(nullptr);
        DIApplication::Destroy();
        RendererTest::TearDown();
    }
    static void SetScreen(unsigned w, unsigned h) {
        D3DApplication::Get()->params.BackBufferWidth = w;
        D3DApplication::Get()->params.BackBufferHeight = h;
    }
    // Builds a fresh mode with its container. With camera_keys false, the debug camera keys count
    // only while the Applications key is held as well.
    std::shared_ptr<field_mode_t> Mode(bool camera_keys = false) {
        return pre_shared_make<field_mode_t>(camera_keys, field::container_t::kBattleDrawerPriority,
                                             field::container_t::kBattleEffectPriority);
    }
    // The settings being eased, returned by value. Editing the result changes nothing until it is
    // handed back through set_view.
    static view_t View(field::container_t& c) { return c.current.info->view(); }
    // Sets the complete keyboard: keys not listed are released. The numbers are DirectInput scan
    // codes, and the high bit 0x80 marks a key as down. The state holds until the next call, so
    // several input calls can share it.
    static void Keys(std::initializer_list<unsigned> keys) {
        for (auto& k : g_DIApplication->keys) k = 0;
        for (unsigned k : keys) g_DIApplication->keys[k] = 0x80;
    }
    static inputter::state_t State(double elapsed, bool on_top = true) {
        inputter::state_t s;
        s.elapsed = s.frame_elapsed = elapsed;
        s.running = s.window_active = true;
        s.on_top = on_top;
        return s;
    }

    fake_field_t fake_field_;
};

TEST_F(FieldContainer, EnvironmentPathReplacesTheExtension) {
    auto mode = Mode();
    EXPECT_EQ(mode->container.environment_path("mesh\\map\\forest.x"), "mesh\\map\\forest_env.txt");
    // The dot belongs to the directory, so the file has no extension and the suffix is simply
    // appended. Cutting at the last dot of the whole path would give "mesh\\map_env.txt".
    EXPECT_EQ(mode->container.environment_path("mesh\\map.d\\cave"), "mesh\\map.d\\cave_env.txt");
    EXPECT_EQ(mode->container.mesh_path("mesh\\map\\forest.x"), "mesh\\map\\forest.x");
}

// Follows one load through both fakes: the environment read, the map made from the mesh, the fov
// kept in current and base, and animation set 0 selected. Paths are compared by their tails, so
// the folders in front of them may change.
TEST_F(FieldContainer, LoadReadsTheEnvironmentBesideTheMeshAndMakesTheMap) {
    auto mode = Mode();
    EXPECT_TRUE(mode->container.load("forest"));
    const std::string env_tail = "forest_env.txt", mesh_tail = "forest.x";
    // Without this check a shorter path would make the subtraction wrap around, and substr would
    // throw instead of reporting a plain failure.
    ASSERT_GE(g_env_path.size(), env_tail.size());
    EXPECT_EQ(g_env_path.substr(g_env_path.size() - env_tail.size()), env_tail);
    EXPECT_NE(g_env_path.find("map"), std::string::npos);
    ASSERT_GE(g_mesh_path.size(), mesh_tail.size());
    EXPECT_EQ(g_mesh_path.substr(g_mesh_path.size() - mesh_tail.size()), mesh_tail);
    EXPECT_EQ(g_text_name, "*");
    EXPECT_NE(mode->container.field_map, nullptr);
    EXPECT_FLOAT_EQ(View(mode->container).fov, 20.0f);  // 16:9: unchanged
    EXPECT_FLOAT_EQ(mode->container.base->view().fov, 20.0f);
    EXPECT_NE(std::find(events.begin(), events.end(), "select 0"), events.end());
    // A second load replaces the map; the container's end releases the last.
    events.clear();
    EXPECT_TRUE(mode->container.load("cave"));
    // Exactly one release: the forest map goes, while the cave map stays held until the mode is
    // destroyed.
    EXPECT_EQ(std::count(events.begin(), events.end(), "map released"), 1);
    events.clear();
    mode.reset();
    EXPECT_EQ(std::count(events.begin(), events.end(), "map released"), 1);
}

// Below 16:9 the angle grows by the ratio of the two aspects: 1024x768 is 4:3, so 20 * (16/9) /
// (4/3) = 26.666667. At 16:9, and on the wider 1920x800 (2.4), it stays 20.
TEST_F(FieldContainer, AspectCorrectionWidensNarrowScreensOnly) {
    struct case_t {
        unsigned w, h;
        float fov;
    } cases[] = {{1024, 768, 26.666667f}, {1024, 576, 20.0f}, {1920, 800, 20.0f}};
    for (const case_t& c : cases) {
        SetScreen(c.w, c.h);
        auto mode = Mode();
        mode->container.load("forest");
        EXPECT_NEAR(View(mode->container).fov, c.fov, 1e-4) << c.w << "x" << c.h;
    }
}

TEST_F(FieldContainer, LoadFailuresAndTheEmptyName) {
    auto mode = Mode();
    g_env_ok = false;  // unreadable environment: defaults, and the field still loads
    EXPECT_TRUE(mode->container.load("forest"));
    EXPECT_FLOAT_EQ(View(mode->container).fov, 0.5f);

    g_env_ok = true;
    // The environment read succeeds again here, so the fov moves from 0.5 to 20 although the load
    // as a whole returns false.
    g_create_ok = false;  // no map: false, none held, the settings read stay
    events.clear();
    EXPECT_FALSE(mode->container.load("forest"));
    EXPECT_EQ(mode->container.field_map, nullptr);
    EXPECT_EQ(std::count(events.begin(), events.end(), "map released"), 2);  // the old and the new one
    EXPECT_FLOAT_EQ(View(mode->container).fov, 20.0f);

    // A good load first, so that the empty name has a held map to drop and a fov of 20 to put back
    // to the default.
    g_create_ok = true;
    mode->container.load("forest");
    events.clear();
    EXPECT_FALSE(mode->container.load(""));
    EXPECT_EQ(mode->container.field_map, nullptr);
    EXPECT_FLOAT_EQ(View(mode->container).fov, 0.5f);
    // The target is reset together with the camera. If it kept the old field's values, the camera
    // would start to drift toward them.
    EXPECT_EQ(mode->container.current.target, View(mode->container).camera);
    EXPECT_FALSE(mode->container.load(nullptr));
    EXPECT_FALSE(mode->container.load("..\\..\\outside"));  // refused by the path builder
    EXPECT_EQ(mode->container.field_map, nullptr);
}

// The hook works on the settings after the environment read and before they are copied, so its
// distance of 123 turns up in both the base settings and the camera target.
TEST_F(FieldContainer, SettingsHookRunsBeforeTheSettingsAreKept) {
    auto mode = Mode();
    mode->container.load("forest", [](field::settings_t& s) {
        view_t v = s.view();
        v.camera[field::kDistance] = 123.0f;
        s.set_view(v);
    });
    EXPECT_FLOAT_EQ(mode->container.base->view().camera[field::kDistance], 123.0f);
    EXPECT_FLOAT_EQ(mode->container.current.target[field::kDistance], 123.0f);
}

TEST_F(FieldContainer, CameraEasesByItsSpeedAndJumpsAtOneOrLess) {
    auto mode = Mode();
    field::container_t& c = mode->container;
    view_t v = View(c);
    // One speed for each case in the position: x eases at 3, y sits at the limit of 1, z lies
    // below it.
    v.speed = {3, 1, 0.5f, 3, 3, 3};
    c.current.info->set_view(v);
    // Yaw, pitch and distance repeat the defaults, so only the look-at point has a way to go.
    c.current.target = {4, 8, 12, 0, 0.34906584f, 80.0f};
    inputter::state_t s = State(1.0 / 60.0);
    c.advance(s);  // one frame of camera time
    EXPECT_DOUBLE_EQ(c.camera_time, 1.0 / 60.0);
    // Easing spends the time that advance gathered and sets it back to 0, so the same time cannot
    // move the camera twice.
    c.prepare_scene();
    EXPECT_EQ(c.camera_time, 0.0);
    v = View(c);
    EXPECT_NEAR(v.camera[field::kAtX], 1.0f, 1e-5);  // a quarter: 4 / (3 / 1 + 1)
    EXPECT_FLOAT_EQ(v.camera[field::kAtY], 8.0f);    // speed 1 jumps
    EXPECT_FLOAT_EQ(v.camera[field::kAtZ], 12.0f);   // speed below 1 jumps
    c.prepare_scene();  // no camera time: the eased components stay
    EXPECT_NEAR(View(c).camera[field::kAtX], 1.0f, 1e-5);
}

// Once yaw is within a small distance of its target, both are brought back into range together. 7
// becomes 7 - 4 pi = -5.5663706, two full turns less and so the same direction. Wrapping only one
// of them would leave the camera to ease through whole turns.
TEST_F(FieldContainer, YawCloseToItsTargetWrapsBoth) {
    struct case_t {
        float target, current, both;
    } cases[] = {{7.0f, 6.9995f, -5.5663706f}, {1.0f, 0.9995f, 1.0f}, {-7.0f, -6.9995f, 5.5663706f}};
    for (const case_t& k : cases) {
        auto mode = Mode();
        field::container_t& c = mode->container;
        view_t v = View(c);
        // A high speed and no call to advance mean that easing cannot close the gap of 0.0005, so
        // reaching the target has to come from the snap.
        v.speed[field::kYaw] = 10.0f;
        v.camera[field::kYaw] = k.current;
        c.current.info->set_view(v);
        c.current.target = v.camera;
        c.current.target[field::kYaw] = k.target;
        c.prepare_scene();
        EXPECT_NEAR(c.current.target[field::kYaw], k.both, 1e-5) << k.target;
        EXPECT_NEAR(View(c).camera[field::kYaw], k.both, 1e-5) << k.target;
    }
}

// The frame copy is applied with the modifier's change while the kept settings stay at x 0. If the
// change reached the kept settings, it would add up by 1 with each frame.
TEST_F(FieldContainer, ModifiersChangeOnlyTheFrameCopy) {
    auto mode = Mode();
    field::container_t& c = mode->container;
    events.clear();
    c.prepare_scene();
    EXPECT_EQ(events, std::vector<std::string>{"apply at x 0 yaw 0"});
    auto shove = std::make_shared<shove_t>();
    c.modifiers.add_weak(shove);
    events.clear();
    c.prepare_scene();
    EXPECT_EQ(events, std::vector<std::string>{"apply at x 1 yaw 0"});
    EXPECT_FLOAT_EQ(View(c).camera[field::kAtX], 0.0f);
}

TEST_F(FieldContainer, FieldRenderInterleavesBandsAndPasses) {
    auto mode = Mode();
    field::container_t& c = mode->container;
    ASSERT_TRUE(c.load("forest"));
    auto passes = std::make_shared<passes_t>();
    c.add_3d(passes);
    // Added out of priority order on purpose: the expected order runs from the lowest priority,
    // INT32_MIN, to 2147483633, so it cannot come from the order of adding.
    std::vector<std::shared_ptr<mark_t>> marks = {
        std::make_shared<mark_t>(0, "scene"), std::make_shared<mark_t>(-40000, "stage 1"),
        std::make_shared<mark_t>(INT32_MIN, "stage 3"), std::make_shared<mark_t>(2147483633, "top"),
    };
    for (auto& m : marks) c.add(m);
    events.clear();
    c.draw();
    std::vector<std::string> seen;
    // rfind with position 0 is a prefix test. It drops the apply, update and fx events, which do
    // not bear on the order checked here.
    for (auto& e : events)
        if (e.rfind("apply", 0) != 0 && e.rfind("update", 0) != 0 && e.rfind("fx", 0) != 0) seen.push_back(e);
    // The 3-D passes fall between stage 3 and stage 1, inside the field's render, and the list has
    // no pass 3.
    const std::vector<std::string> want = {"begin",  "render", "stage 3", "pass 1", "pass 2", "pass 4",
                                           "pass 5", "stage 1", "scene",  "top",    "end"};
    EXPECT_EQ(seen, want);
}

TEST_F(FieldContainer, WithoutAFieldThePassesRunFromTheDrawerNode) {
    auto mode = Mode();
    field::container_t& c = mode->container;
    auto passes = std::make_shared<passes_t>();
    c.add_3d(passes);
    // The two priorities are 2 apart, so only 0x80007FFF lies between them. This pins the passes
    // to that narrow place in the drawing order.
    auto before = std::make_shared<mark_t>(int32_t(0x80007FFEu), "before");
    auto after = std::make_shared<mark_t>(int32_t(0x80008000u), "after");
    c.add(before);
    c.add(after);
    // The second frame shows that the passes run again, once per frame, and that nothing left from
    // the first one suppresses them. "render" is let through the filter so that an unexpected
    // field render would fail the test.
    for (int frame = 0; frame < 2; ++frame) {
        events.clear();
        c.draw();
        std::vector<std::string> seen;
        for (auto& e : events)
            if (e == "before" || e == "after" || e.rfind("pass", 0) == 0 || e == "render") seen.push_back(e);
        EXPECT_EQ(seen, (std::vector<std::string>{"before", "pass 1", "pass 2", "pass 4", "pass 5", "after"}));
    }
}

TEST_F(FieldContainer, AdvanceStepsTheModelAnimation) {
    auto mode = Mode();
    field::container_t& c = mode->container;
    inputter::state_t s = State(0.5);
    // Camera time is gathered even without a field; only the animation step needs a map.
    c.advance(s);
    EXPECT_EQ(std::count(events.begin(), events.end(), "animate 0.500000"), 0);  // no field yet
    c.load("forest");
    c.advance(s);
    EXPECT_EQ(std::count(events.begin(), events.end(), "animate 0.500000"), 1);
    EXPECT_DOUBLE_EQ(c.camera_time, 0.5);  // the load's own camera refresh took the first half
}

TEST_F(FieldContainer, DebugCameraAnswersOnlyThroughTheOverlay) {
    auto mode = Mode(true);
    field::container_t& c = mode->container;
    inputter::state_t s = State(0.5);
    // The same two keys stay down through the next three input calls, so the results differ only
    // by the overlay's lock and by on_top.
    Keys({0x12, 0xCB});  // E with Left
    c.input(s);
    EXPECT_EQ(c.debug_camera, nullptr);  // the overlay is locked
    mode->debug->inner().enabled = true;
    inputter::state_t off_top = State(0.5, false);
    c.input(off_top);
    EXPECT_EQ(c.debug_camera, nullptr);
    c.input(s);
    ASSERT_NE(c.debug_camera, nullptr);
    // Half a second at 2 radians per second.
    EXPECT_FLOAT_EQ(c.debug_camera->offset[field::kYaw], 1.0f);

    // Without the camera keys flag the Applications key must be held too.
    auto plain = Mode(false);
    plain->debug->inner().enabled = true;
    plain->container.input(s);
    EXPECT_EQ(plain->container.debug_camera, nullptr);
    Keys({0x12, 0xCB, 0xDD});
    plain->container.input(s);
    EXPECT_NE(plain->container.debug_camera, nullptr);
}

// One debug camera is carried through the whole test, so each block starts from the offsets left
// by the one before it. With an elapsed time of 1 second, the changes equal the speeds.
TEST_F(FieldContainer, DebugCameraTurnsClampsAndResets) {
    auto mode = Mode(true);
    mode->debug->inner().enabled = true;
    field::container_t& c = mode->container;
    inputter::state_t s = State(1.0);
    Keys({0x12, 0xCB});  // 2 radians left
    c.input(s);
    c.input(s);  // 4 radians: wrapped into [-pi, pi)
    EXPECT_NEAR(c.debug_camera->offset[field::kYaw], 4.0f - 6.2831855f, 1e-5);
    Keys({0x12, 0xC8});  // Up: pitch clamped to the limit
    c.input(s);
    // The limit applies to the sum of the field's pitch and the offset, not to the offset alone.
    // It lies just under pi / 2, and with a field pitch of 0.349 the offset stops near 1.2217.
    EXPECT_NEAR(View(c).camera[field::kPitch] + c.debug_camera->offset[field::kPitch], 1.5707946f, 1e-6);
    Keys({0x12, 0xD1});  // Page Down lengthens by sqrt(80) * 10
    c.input(s);
    // The step grows with the square root of the field's distance of 80, about 89.44 for one
    // second.
    EXPECT_NEAR(c.debug_camera->offset[field::kDistance], std::sqrt(80.0f) * 10.0f, 1e-3);
    Keys({0x12, 0xC8, 0xD0});  // opposite keys cancel: nothing changes
    const camera_t before = c.debug_camera->offset;
    c.input(s);
    EXPECT_EQ(c.debug_camera->offset, before);

    Keys({0x1E, 0xC9});  // A with Page Up raises the position by 15 t
    c.input(s);
    EXPECT_FLOAT_EQ(c.debug_camera->offset[field::kAtY], 15.0f);
    Keys({0x1E, 0xC7});  // Home with A: the turns are not zero, so only the position clears
    c.input(s);
    ASSERT_NE(c.debug_camera, nullptr);
    EXPECT_EQ(c.debug_camera->offset[field::kAtY], 0.0f);
    // Preparing a scene while a debug camera exists creates the scratch settings. The check makes
    // sure there is something to free before the last step expects it gone.
    c.prepare_scene();
    EXPECT_NE(c.scratch, nullptr);
    Keys({0x1E, 0x12, 0xC7});  // Home with A and E deletes it
    c.input(s);
    EXPECT_EQ(c.debug_camera, nullptr);
    EXPECT_EQ(c.scratch, nullptr);
}

TEST_F(FieldContainer, DebugCameraMovesOnTheGround) {
    SetCamera({0, 10, -10}, {0, 0, 0});
    auto mode = Mode(true);
    mode->debug->inner().enabled = true;
    field::container_t& c = mode->container;
    // Brings the camera up to date without a draw, before the keys are read.
    c.update_camera_alone();
    inputter::state_t s = State(0.1);
    Keys({0x1E, 0xCD});  // A with Right: along +x on the ground
    c.input(s);
    ASSERT_NE(c.debug_camera, nullptr);
    EXPECT_GT(c.debug_camera->offset[field::kAtX], 0.0f);
    // The direction comes from the camera's own axes, so a little rounding is allowed on the axis
    // that should not move.
    EXPECT_NEAR(c.debug_camera->offset[field::kAtZ], 0.0f, 1e-4);
    Keys({0x1E, 0xC8});  // Up: away from the camera (+z)
    // The x offset from the first move is still there, so only z is checked.
    c.input(s);
    EXPECT_GT(c.debug_camera->offset[field::kAtZ], 0.0f);
}

// The eye part lists yaw, pitch and distance with the angles in degrees, so the default pitch of
// 0.349 reads 20. An environment offset or a debug camera makes the text show the sum along with
// its parts.
TEST_F(FieldContainer, CameraText) {
    auto mode = Mode(true);
    field::container_t& c = mode->container;
    EXPECT_EQ(c.camera_text(), "eye(0,20,80) at(0,0,0)");
    view_t v = View(c);
    v.offset[0] = 1;
    v.offset[1] = 2;
    v.offset[2] = 3;
    c.current.info->set_view(v);
    EXPECT_EQ(c.camera_text(), "eye(0,20,80) at((1,2,3)=(0,0,0)+(1,2,3))");
    c.debug_camera = std::make_unique<field::debug_camera_t>();
    // Adds 1 to at x and 5 to the distance. The totals become 0 + 1 + 1 = 2 for at x, with the
    // environment offset counted, and 80 + 5 = 85 for the distance.
    c.debug_camera->offset = {1, 0, 0, 0, 0, 5};
    EXPECT_EQ(c.camera_text(),
              "eye(0,20,85) at(2,2,3) = org(eye(0,20,80) at((1,2,3)=(0,0,0)+(1,2,3))) + dbg(eye(0,0,5) at(1,0,0))");
    // The overlay shows the same line while the mode lives.
    mode->debug->inner().collect_lines();
    // Must be an ASSERT, since calling back() on an empty vector is undefined.
    ASSERT_FALSE(mode->debug->inner().lines.empty());
    EXPECT_EQ(std::string(mode->debug->inner().lines.back()), c.camera_text());
}

TEST_F(FieldContainer, TheCallbackIgnoresOtherPhasesAndFlags) {
    auto mode = Mode();
    auto stage = std::make_shared<mark_t>(INT32_MIN, "stage 3");
    mode->container.add(stage);
    // Set by hand because the callback is called directly here, outside a draw.
    mode->container.band_start = INT32_MIN;
    EXPECT_EQ(field::container_t::render_callback(14, 1, &mode->container), 1);
    EXPECT_EQ(field::container_t::render_callback(5, 0, &mode->container), 1);
    EXPECT_TRUE(events.empty());
    // The same phase as the first call with only the flag changed, which proves that the flag
    // alone held the band back.
    EXPECT_EQ(field::container_t::render_callback(14, 0, &mode->container), 1);
    EXPECT_EQ(events, std::vector<std::string>{"stage 3"});
}

}  // namespace
