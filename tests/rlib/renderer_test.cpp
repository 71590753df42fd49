// The 3-D renderer: projection and picking against hand values, the camera
// record and its stamp, screen points, the four passes with their states,
// the priority bands around the scene and the effect stepping.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rlib/renderer.h"
#include "tests/rlib/renderer_fixture.h"

namespace {

using namespace ronsel;
using namespace renderertest;
using win::D3DXVECTOR3;

using render_mode_t = renderertest::mode_t<renderer::container_t>;

class Renderer : public RendererTest {
protected:
    std::shared_ptr<render_mode_t> Mode() { return pre_shared_make<render_mode_t>(2); }
    void Refresh(render_mode_t& mode) { mode.container.update_camera(); }
};

// Camera at (0, 0, -10) looking along +z, fov 90 degrees, aspect 16:9,
// near 1, far 100: a point at view depth z projects to
// x = 512 + 512 * 0.5625 * x / z, y = 288 - 288 * y / z,
// depth = 100/99 * (1 - 1/z).
TEST_F(Renderer, ProjectionAgainstHandValues) {
    auto mode = Mode();
    Refresh(*mode);
    struct case_t {
        D3DXVECTOR3 point;
        float x, y, depth;
    } cases[] = {
        {{0, 0, 0}, 512.0f, 288.0f, 100.0f / 99.0f * 0.9f},
        {{1, 0, 0}, 540.8f, 288.0f, 100.0f / 99.0f * 0.9f},
        {{0, 2, 0}, 512.0f, 230.4f, 100.0f / 99.0f * 0.9f},
        {{0, 0, -9}, 512.0f, 288.0f, 0.0f},
        {{0, 0, 90}, 512.0f, 288.0f, 1.0f},
    };
    for (const case_t& c : cases) {
        const D3DXVECTOR3 s = renderer::project(c.point);
        EXPECT_NEAR(s.x, c.x, 1e-3) << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_NEAR(s.y, c.y, 1e-3);
        EXPECT_NEAR(s.z, c.depth, 1e-5);
    }
    D3DXVECTOR3 in[2] = {{1, 0, 0}, {0, 2, 0}}, out[2];
    renderer::project_array(out, sizeof(D3DXVECTOR3), in, sizeof(D3DXVECTOR3), 2);
    EXPECT_NEAR(out[0].x, 540.8f, 1e-3);
    EXPECT_NEAR(out[1].y, 230.4f, 1e-3);
}

TEST_F(Renderer, PickingOnPlanesAgainstHandValues) {
    auto mode = Mode();
    Refresh(*mode);
    const win::D3DXPLANE facing{0, 0, 1, 0};  // z = 0
    D3DXVECTOR3 p = renderer::pick_on_plane(540.8f, 230.4f, facing);
    EXPECT_NEAR(p.x, 1.0f, 1e-4);
    EXPECT_NEAR(p.y, 2.0f, 1e-4);
    EXPECT_NEAR(p.z, 0.0f, 1e-4);
    // The row through the eye's height runs parallel to the ground y = 0.
    p = renderer::pick_on_plane(700.0f, 288.0f, renderer::ground_plane(0.0f));
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z));
    // Below the centre row, the ground y = -5: the ray through y = 288 + 144
    // falls 0.5 per unit of depth, so it meets y = -5 at view depth 10.
    p = renderer::pick_on_plane(512.0f, 432.0f, renderer::ground_plane(-5.0f));
    EXPECT_NEAR(p.x, 0.0f, 1e-4);
    EXPECT_NEAR(p.y, -5.0f, 1e-4);
    EXPECT_NEAR(p.z, 0.0f, 1e-3);
    const float screen[4] = {540.8f, 230.4f, 512.0f, 288.0f};
    D3DXVECTOR3 hits[2];
    renderer::pick_on_plane_array(hits, sizeof(D3DXVECTOR3), screen, 2 * sizeof(float), facing, 2);
    EXPECT_NEAR(hits[0].y, 2.0f, 1e-4);
    EXPECT_NEAR(hits[1].x, 0.0f, 1e-4);
}

TEST_F(Renderer, GroundPlaneIsCachedForTheLastHeight) {
    const win::D3DXPLANE& a = renderer::ground_plane(5.0f);
    EXPECT_EQ(a.a, 0.0f);
    EXPECT_EQ(a.b, -1.0f);
    EXPECT_EQ(a.c, 0.0f);
    EXPECT_EQ(a.d, 5.0f);
    const win::D3DXPLANE* first = &a;
    EXPECT_EQ(&renderer::ground_plane(5.0f), first);
    EXPECT_EQ(renderer::ground_plane(2.0f).d, 2.0f);
}

TEST_F(Renderer, CameraEyeAndLookAtVariants) {
    renderer::camera_record_t cam;
    cam.at[0] = 1;
    cam.distance = 10;
    cam.pitch = 0.5235988f;  // 30 degrees: the eye 5 above, 8.660254 behind
    cam.yaw = 0;
    D3DXVECTOR3 eye = renderer::camera_eye(cam);
    EXPECT_NEAR(eye.x, 1.0f, 1e-5);
    EXPECT_NEAR(eye.y, 5.0f, 1e-5);
    EXPECT_NEAR(eye.z, -8.660254f, 1e-5);
    cam.yaw = 1.5707964f;  // looking along +x: the eye lies 8.66 toward -x
    eye = renderer::camera_eye(cam);
    EXPECT_NEAR(eye.x, 1.0f - 8.660254f, 1e-4);
    EXPECT_NEAR(eye.z, 0.0f, 1e-4);

    // The camera record (at the origin, distance 10, level) is the fixture's
    // camera, so a look-at view from it projects as the device's camera does.
    auto mode = Mode();
    Refresh(*mode);
    renderer::camera_record_t level;
    level.distance = 10;
    const D3DXVECTOR3 s = renderer::project_with_camera({1, 0, 0}, level, {0, 0, 0});
    EXPECT_NEAR(s.x, 540.8f, 1e-3);
    EXPECT_NEAR(s.y, 288.0f, 1e-3);
    // Looking at (0, 2, 0) instead: that point lies in the screen's centre.
    const D3DXVECTOR3 up = renderer::project_with_camera({0, 2, 0}, level, {0, 2, 0});
    EXPECT_NEAR(up.x, 512.0f, 1e-3);
    EXPECT_NEAR(up.y, 288.0f, 1e-3);
    const D3DXVECTOR3 hit = renderer::pick_with_camera(540.8f, 288.0f, level, {0, 0, 1, 0}, {0, 0, 0});
    EXPECT_NEAR(hit.x, 1.0f, 1e-4);
    EXPECT_NEAR(hit.y, 0.0f, 1e-4);
}

TEST_F(Renderer, CameraRecordAndStamp) {
    auto mode = Mode();
    EXPECT_EQ(renderer::camera_stamp(), 1);
    Refresh(*mode);  // the first refresh always counts as a change
    EXPECT_EQ(renderer::camera_stamp(), 2);
    const renderer::camera_state_t& c = renderer::camera_state();
    EXPECT_FLOAT_EQ(c.distance, 10.0f);
    EXPECT_FLOAT_EQ(c.yaw, 0.0f);
    EXPECT_FLOAT_EQ(c.pitch, 0.0f);
    EXPECT_FLOAT_EQ(c.view_direction.z, 1.0f);
    Refresh(*mode);
    EXPECT_EQ(renderer::camera_stamp(), 2);
    SetCamera({0, 10, -10}, {0, 0, 0});
    renderer::camera_stamp() = -1;
    Refresh(*mode);
    EXPECT_EQ(renderer::camera_stamp(), 1);  // never 0
    EXPECT_NEAR(c.pitch, 0.7853982f, 1e-6);
    EXPECT_NEAR(c.horizontal_direction.z, 1.0f, 1e-6);
    EXPECT_NEAR(c.horizontal_direction.y, 0.0f, 1e-6);
    SetCamera({0, 0, 0}, {0, 0, 0});  // no distance: pitch is a right angle
    Refresh(*mode);
    EXPECT_FLOAT_EQ(c.pitch, 1.5707964f);
}

TEST_F(Renderer, ScreenPointPrioritiesFollowDepth) {
    // Near 1 and far 2: view depth 1 gives 0, 2 gives 1, 4/3 gives 0.5.
    SetCamera({0, 0, -10}, {0, 0, 0}, 1.0f, 2.0f);
    auto mode = Mode();
    Refresh(*mode);
    renderer::priority_range_t range{0, 1000};
    struct case_t {
        float z;
        int32_t priority;
    } cases[] = {{-9.0f, 1000}, {-8.0f, 0}, {-10.0f + 4.0f / 3.0f, 870}, {-9.5f, 1000}, {20.0f, 0}};
    for (const case_t& c : cases) {
        renderer::screen_anchor_t a;
        a.range = &range;
        renderer::screen_point_input(a, {0, 0, c.z});
        EXPECT_EQ(renderer::screen_point(a).priority, c.priority) << c.z;
    }
}

TEST_F(Renderer, ScreenPointPullScaleAndCache) {
    auto mode = Mode();
    Refresh(*mode);
    renderer::priority_range_t range{0, 1000};
    renderer::screen_anchor_t a;
    a.range = &range;
    a.scale_factor = 2.0f;
    renderer::screen_point_input(a, {1, 0, 5});
    EXPECT_TRUE(renderer::screen_point_unchanged(a, {1, 0, 5}));
    EXPECT_FALSE(renderer::screen_point_unchanged(a, {1, 0, 6}));
    renderer::screen_point_result_t plain = renderer::screen_point(a);
    EXPECT_NEAR(plain.x, 531.2f, 1e-3);  // view depth 15
    // One world unit across the view at depth 15 is 512 * 0.5625 / 15 = 19.2 pixels.
    EXPECT_NEAR(plain.scale, 38.4f, 1e-3);
    EXPECT_NEAR(a.cached_scale, 19.2f, 1e-3);

    a.pull_distance = 2.0f;  // toward the camera: view depth 13
    renderer::screen_point_result_t pulled = renderer::screen_point(a);
    EXPECT_NEAR(pulled.x, 512.0f + 288.0f / 13.0f, 1e-3);
    EXPECT_EQ(pulled.priority, plain.priority);
    a.pull_turn = 1.5707964f;  // the pull now points along +x: 2 units to the left
    pulled = renderer::screen_point(a);
    EXPECT_NEAR(pulled.x, 512.0f - 288.0f / 15.0f, 1e-3);

    // A point whose plane square to the view runs through the origin: no
    // axis meets the plane elsewhere, and a unit step across the view within
    // it measures the scale: 512 * 0.5625 / 10 pixels at view depth 10, the
    // same for (3, 2, 0) on the plane z = 0 as for the origin itself.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{3, 2, 0}}) {
        renderer::screen_anchor_t b;
        b.cached_scale = 3.0f;
        renderer::screen_point_input(b, p);
        EXPECT_NEAR(renderer::screen_point(b).scale, 28.8f, 1e-3) << p.x;
        EXPECT_NEAR(b.cached_scale, 28.8f, 1e-3);
    }
    renderer::screen_anchor_t b;
    renderer::screen_point_input(b, {0, 0, 0});
    EXPECT_TRUE(renderer::screen_point_unchanged(b, {0, 0, 0}));
    SetCamera({0, 1, -10}, {0, 0, 0});
    Refresh(*mode);  // a camera change invalidates every anchor
    EXPECT_FALSE(renderer::screen_point_unchanged(b, {0, 0, 0}));
}

// A 3-D node that notes the states in force when each pass reaches it.
class probe_3d_t : public renderer::node_t {
public:
    void prepare(renderer::prepare_context_t* c) override { Event(c->transforms ? "prepare" : "prepare without"); }
    void draw_pass(renderer::pass_context_t* c) override {
        win::IDirect3DDevice9* d = D3D_CurrentDevice();
        win::DWORD write = 0, src = 0, dest = 0, bias = 0, ref = 0, fog = 0;
        d->GetRenderState(win::D3DRS_ZWRITEENABLE, &write);
        d->GetRenderState(win::D3DRS_SRCBLEND, &src);
        d->GetRenderState(win::D3DRS_DESTBLEND, &dest);
        d->GetRenderState(win::D3DRS_SLOPESCALEDEPTHBIAS, &bias);
        d->GetRenderState(win::D3DRS_ALPHAREF, &ref);
        d->GetRenderState(win::D3DRS_FOGENABLE, &fog);
        float b;
        std::memcpy(&b, &bias, sizeof b);
        char line[192];
        std::snprintf(line, sizeof line, "pass %d write %lu blend %lu/%lu bias %g ref %lu fog %lu was %d", c->pass,
                      (unsigned long)write, (unsigned long)src, (unsigned long)dest, double(b), (unsigned long)ref,
                      (unsigned long)fog, int(c->fog_enabled));
        Event(line);
    }
};

TEST_F(Renderer, FourPassesWithTheirStatesThenPutBack) {
    auto mode = Mode();
    auto probe = std::make_shared<probe_3d_t>();
    mode->container.add_3d(probe);
    D3D_CurrentDevice()->SetRenderState(win::D3DRS_FOGENABLE, 1);
    D3D_CurrentDevice()->SetRenderState(win::D3DRS_ZWRITEENABLE, 1);
    mode->container.draw();
    const std::vector<std::string> want = {
        "begin",
        "prepare",
        "update 0.000000 mask 2147483647",
        "pass 1 write 0 blend 1/4 bias 0 ref 8 fog 0 was 1",
        "pass 2 write 1 blend 5/6 bias -0.01 ref 8 fog 0 was 1",
        "pass 4 write 0 blend 5/2 bias -0.02 ref 8 fog 0 was 1",
        "pass 5 write 0 blend 5/6 bias -0.03 ref 8 fog 0 was 1",
        "fx7", "fx1", "fx4", "fx6", "fx0", "fx2", "fx5", "fx8",
        "end",
    };
    EXPECT_EQ(events, want);
    win::DWORD fog = 0, write = 0;
    D3D_CurrentDevice()->GetRenderState(win::D3DRS_FOGENABLE, &fog);
    D3D_CurrentDevice()->GetRenderState(win::D3DRS_ZWRITEENABLE, &write);
    EXPECT_EQ(fog, 1u);
    EXPECT_EQ(write, 1u);
    EXPECT_EQ(g_pause_mask, 5u);
    // The stencil is cleared to 0 once in the frame.
    int stencil_clears = 0;
    for (auto& c : Calls("Clear"))
        if (c.args.find("0x4, 0x00000000, 1, 0") != std::string::npos) ++stencil_clears;
    EXPECT_EQ(stencil_clears, 1);
}

TEST_F(Renderer, BandsAroundTheSceneAndTheOverlay) {
    auto mode = Mode();
    std::vector<std::shared_ptr<mark_t>> marks = {
        std::make_shared<mark_t>(2147483633, "top"),    std::make_shared<mark_t>(2147483632, "scene top"),
        std::make_shared<mark_t>(-40000, "stage 1"),     std::make_shared<mark_t>(INT32_MIN, "stage 3"),
        std::make_shared<mark_t>(0, "middle"),
    };
    for (auto& m : marks) mode->container.add(m);
    mode->container.draw();
    const std::vector<std::string> want = {
        "begin", "update 0.000000 mask 2147483647", "stage 3", "stage 1", "middle", "scene top",
        "fx7", "fx1", "fx4", "fx6", "fx0", "fx2", "fx5", "fx8",
        "top", "end",
    };
    EXPECT_EQ(events, want);
}

// A renderer whose scene interleaves the bands itself, as a field does.
class interleaving_t : public renderer::container_t {
public:
    using renderer::container_t::container_t;
    void draw_passes(drawer::draw_context_t& context) override {
        Event("field");
        interleave(context, 3);
        interleave(context, 1);
        interleave(context, 1);
    }
};

TEST_F(Renderer, InterleavedBandsRunThePassesOnce) {
    auto mode = pre_shared_make<renderertest::mode_t<interleaving_t>>(2);
    auto probe = std::make_shared<probe_3d_t>();
    mode->container.add_3d(probe);
    std::vector<std::shared_ptr<mark_t>> marks = {
        std::make_shared<mark_t>(-40000, "stage 1"), std::make_shared<mark_t>(INT32_MIN, "stage 3"),
        std::make_shared<mark_t>(-32766, "scene"),
    };
    for (auto& m : marks) mode->container.add(m);
    mode->container.draw();
    int passes = 0;
    std::vector<std::string> bands;
    for (auto& e : events) {
        if (e.rfind("pass ", 0) == 0) ++passes;
        if (e == "field" || e == "stage 1" || e == "stage 3" || e == "scene") bands.push_back(e);
    }
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(bands, (std::vector<std::string>{"field", "stage 3", "stage 1", "scene"}));
    EXPECT_EQ(mode->container.band_start, renderer::container_t::kSceneLow);
}

TEST_F(Renderer, TheFirstSecondsOverlaysWarmTheEffectKinds) {
    // Each of the first 60 frames draws the eight kinds with warm-ups on,
    // and turns them off again after its overlay; later frames do not warm.
    auto mode = Mode();
    for (int frame = 1; frame <= 60; ++frame) {
        mode->container.draw();
        EXPECT_FALSE(effects_.warming());
    }
    EXPECT_EQ(effects_.warm_draws, 60 * 8);
    mode->container.draw();
    EXPECT_EQ(effects_.warm_draws, 60 * 8);
    EXPECT_FALSE(effects_.warming());
}

TEST_F(Renderer, EffectTimeAccumulatesWhileRunningAndReleaseStopsIt) {
    auto mode = Mode();
    inputter::state_t s;
    s.elapsed = 0.25;
    s.running = true;
    mode->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    s.running = false;
    mode->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    s.running = true;
    s.elapsed = 0.5;
    mode->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    mode->container.draw();
    EXPECT_EQ(events[1], "update 0.750000 mask 2147483647");
    events.clear();
    mode->container.release_effects();
    EXPECT_EQ(events, std::vector<std::string>{"delete all"});
    events.clear();
    mode->container.draw();
    for (auto& e : events) EXPECT_EQ(e.rfind("update", 0), std::string::npos);
}

TEST_F(Renderer, RemoveAndClearReachTheThreeLists) {
    auto mode = Mode();
    auto probe = std::make_shared<probe_3d_t>();
    auto mark = std::make_shared<mark_t>(0, "mark");
    mode->container.add_3d(probe);
    mode->container.add(mark);
    mode->container.add(nullptr);
    mode->container.remove(nullptr);
    mode->container.remove_3d(probe.get());
    mode->container.draw();
    EXPECT_EQ(std::count(events.begin(), events.end(), "prepare"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark"), 1);
    events.clear();
    mode->container.clear();
    mode->container.draw();
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark"), 0);
}

}  // namespace

namespace {

using namespace ronsel;
using namespace renderertest;

// Notes the 3-D state in force when the nodes are prepared.
class state_probe_t : public renderer::node_t {
public:
    void prepare(renderer::prepare_context_t*) override {
        win::IDirect3DDevice9* d = D3D_CurrentDevice();
        d->GetRenderState(win::D3DRS_CULLMODE, &cull);
        d->GetRenderState(win::D3DRS_LIGHTING, &lighting);
        d->GetRenderState(win::D3DRS_ZWRITEENABLE, &write);
        d->GetRenderState(win::D3DRS_FOGCOLOR, &fog_color);
    }
    void draw_pass(renderer::pass_context_t*) override {}
    win::DWORD cull = 0, lighting = 0, write = 0, fog_color = 0;
};

TEST_F(RendererTest, TheSceneStateIsSetAndPutBackWithLightZero) {
    auto mode = pre_shared_make<renderertest::mode_t<renderer::container_t>>(2);
    auto probe = std::make_shared<state_probe_t>();
    mode->container.add_3d(probe);
    win::IDirect3DDevice9* d = D3D_CurrentDevice();
    d->SetRenderState(win::D3DRS_CULLMODE, 1);
    d->SetRenderState(win::D3DRS_LIGHTING, 0);
    d->SetRenderState(win::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(win::D3DRS_FOGCOLOR, 0x123456);
    win::D3DLIGHT9 light{};
    light.Type = win::D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, -1, 0};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    platform::fake::D3D9().ClearCalls();
    mode->container.draw();
    EXPECT_EQ(probe->cull, 3u);
    EXPECT_EQ(probe->lighting, 1u);
    EXPECT_EQ(probe->write, 1u);
    EXPECT_EQ(probe->fog_color, 0x123456u);  // kept, and put back
    win::DWORD cull = 0, lighting = 1, write = 1;
    d->GetRenderState(win::D3DRS_CULLMODE, &cull);
    d->GetRenderState(win::D3DRS_LIGHTING, &lighting);
    d->GetRenderState(win::D3DRS_ZWRITEENABLE, &write);
    EXPECT_EQ(cull, 1u);
    EXPECT_EQ(lighting, 0u);
    EXPECT_EQ(write, 0u);
    // Light 0 is put back last: its enable flag, then its parameters.
    std::vector<std::string> names;
    for (auto& c : platform::fake::D3D9().calls())
        if (c.name == "LightEnable" || c.name == "SetLight") names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LightEnable", "SetLight"}));
    // The world transform of the draw is the device's.
    EXPECT_EQ(renderer::captured_transforms().world._11, 1.0f);
}

TEST_F(RendererTest, UnreadableStatesAreNotPutBack) {
    auto mode = pre_shared_make<renderertest::mode_t<renderer::container_t>>(2);
    win::D3DLIGHT9 light{};
    light.Type = win::D3DLIGHT_DIRECTIONAL;
    D3D_CurrentDevice()->SetLight(0, &light);
    platform::fake::D3D9().FailAlways("GetLight", win::D3DERR_INVALIDCALL);
    platform::fake::D3D9().ClearCalls();
    mode->container.draw();
    EXPECT_TRUE(Calls("SetLight").empty());
    EXPECT_EQ(Calls("LightEnable").size(), 1u);  // its enable flag could be read
    platform::fake::D3D9().FailAlways("GetLight", win::S_OK);
}

}  // namespace
