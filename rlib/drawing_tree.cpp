/*
 * Draws two trees of nodes on a Direct3D 9 device, with the attribute arithmetic and the
 * save-and-restore scopes this needs. The container's draw builds a root context, runs the
 * pre-draw tree, sets up the 2-D device state and then walks the main tree, parent before child.
 * On the way down a visited node gets a frame pointing at its parent's frame, and offsets, scales
 * and colour factors are combined only when attributes are first asked for. Frames link upwards by
 * raw pointer, so a parent context must outlive the visits to its children.
 */
#include "rlib/drawing_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_application.h"
#include "media/d3d/graphic_objects.h"
#include "rlib/screen.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace ronsel::drawer {

// ---- attributes -------------------------------------------------------------

bool attributes_t::neutral() const noexcept {
    // The blend indices and the absolute flag are not looked at, so a record that only chooses a
    // blend still counts as neutral and shares its parent's resolved record.
    return x == 0.0 && y == 0.0 && scale_x == 1.0 && scale_y == 1.0 && alpha == 1.0 && brightness == 1.0 &&
           third_factor == 1.0;
}

// Nests the child's record inside this one. The scales multiply first, and the child's offset is
// then multiplied by the combined scale, its own included: x 100 with scale 2 here and a child at
// 10 with scale 3 give scale 6 and x 6 * 10 + 100 = 160.
void attributes_t::combine_position(const attributes_t& o) noexcept {
    scale_x = scale_x * o.scale_x;
    scale_y = o.scale_y * scale_y;
    auto near_one = [](double v) { return v > 0.9999 && v < 1.0001; };
    // When both scales land within 0.0001 of 1 they become exactly 1, because transform_point and
    // preferred_filter compare with == and rounding would otherwise hide the unscaled case.
    if ((scale_x == 1.0 && scale_y == 1.0) || (near_one(scale_x) && near_one(scale_y))) {
        scale_x = scale_y = 1.0;
        x = o.x + x;
        y = o.y + y;
    } else {
        x = scale_x * o.x + x;
        y = scale_y * o.y + y;
    }
}

void attributes_t::combine(const attributes_t& o) noexcept {
    combine_position(o);
    // The blend indices and the absolute flag keep this record's values; draw_node takes a node's
    // blend from its own attributes, not from a combined record.
    alpha *= o.alpha;
    brightness *= o.brightness;
    third_factor *= o.third_factor;
}

void attributes_t::transform_point(float* out, const float* in) const noexcept {
    if (x == 0.0 && y == 0.0 && scale_x == 1.0 && scale_y == 1.0) {
        out[0] = in[0];
        out[1] = in[1];
        return;
    }
    out[0] = float(scale_x * double(in[0]) + x);
    out[1] = float(scale_y * double(in[1]) + y);
}

void attributes_t::transform_points(float* out, const float* in, std::size_t count, std::size_t out_stride,
                                    std::size_t in_stride) const noexcept {
    auto* o = reinterpret_cast<unsigned char*>(out);
    auto* i = reinterpret_cast<const unsigned char*>(in);
    // Strides are in bytes. Both coordinates are copied out before the result is written, so a
    // buffer can be transformed in place with equal strides, and the rest of each vertex is left
    // alone.
    for (std::size_t n = 0; n < count; ++n, o += out_stride, i += in_stride) {
        float src[2], dst[2];
        std::memcpy(src, i, sizeof src);
        transform_point(dst, src);
        std::memcpy(o, dst, sizeof dst);
    }
}

void attributes_t::scale_color(float rgba[4]) const noexcept {
    for (int c = 0; c < 3; ++c) rgba[c] = float(rgba[c] * brightness);
    rgba[3] = float(rgba[3] * alpha);
}

// Each channel is rounded to the nearest integer and clamped to 0..255. For example, 0x80FF8040
// with alpha 0.5 and brightness 0.5 becomes 0x40804020.
uint32_t attributes_t::scale_argb(uint32_t argb, double alpha, double brightness) noexcept {
    auto scale = [](uint32_t c, double f) -> uint32_t {
        double v = std::trunc(double(c) * f + 0.5);
        return uint32_t(std::clamp(v, 0.0, 255.0));
    };
    uint32_t out = (scale(argb >> 24, alpha) << 24) | (argb & 0x00FFFFFFu);
    // Only a brightness below 1 changes the colour bytes; at 1 or above they pass through as they
    // are.
    if (brightness < 1.0) {
        out &= 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) out |= scale((argb >> shift) & 0xFF, brightness) << shift;
    }
    return out;
}

void attributes_t::write_colors(void* vertices, const float rgba[4], std::size_t count,
                                std::size_t stride) const noexcept {
    // Scaling works on a copy, so the caller's colour can be reused for the next call.
    float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    scale_color(c);
    write_argb(vertices, count, stride, c);
}

// One fractional offset, such as x 10.5, is enough to choose linear filtering, because texels then
// no longer fall on whole pixels.
int attributes_t::preferred_filter() const noexcept {
    return shell::shell_state().view_scale == 1.0 && scale_x == 1.0 && scale_y == 1.0 && x == std::floor(x) &&
                   y == std::floor(y)
               ? 1
               : 2;
}

void write_argb(void* vertices, std::size_t count, std::size_t stride, const float rgba[4]) noexcept {
    // The range checks come before the conversion, so out-of-range colours saturate instead of
    // wrapping into a neighbouring channel. An input of 0.5 gives 127.5 + 0.5 = 128.
    auto byte = [](float c) -> uint32_t {
        if (c >= 1.0f) return 255;
        if (c <= 0.0f) return 0;
        return uint32_t(std::trunc(double(c) * 255.0 + 0.5));
    };
    uint32_t packed = byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
    auto* p = static_cast<unsigned char*>(vertices);
    for (std::size_t n = 0; n < count; ++n, p += stride) std::memcpy(p, &packed, sizeof packed);
}

namespace {

// Applies f to the first two floats of each element; going through memcpy lets the points sit
// inside vertices of any layout.
template <class F>
void each_point(float* points, std::size_t count, std::size_t stride, F f) {
    auto* p = reinterpret_cast<unsigned char*>(points);
    for (std::size_t n = 0; n < count; ++n, p += stride) {
        float xy[2];
        std::memcpy(xy, p, sizeof xy);
        xy[0] = f(xy[0]);
        xy[1] = f(xy[1]);
        std::memcpy(p, xy, sizeof xy);
    }
}

}  // namespace

// Halves round upwards, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
void snap_points(float* points, std::size_t count, std::size_t stride) noexcept {
    each_point(points, count, stride, [](float v) { return std::floor(v + 0.5f); });
}

// Direct3D 9 puts pixel centres on whole coordinates, so this shift makes texels line up with
// pixels.
void half_pixel_points(float* points, std::size_t count, std::size_t stride) noexcept {
    each_point(points, count, stride, [](float v) { return v - 0.5f; });
}

// ---- frames -----------------------------------------------------------------

void base_node_t::resolve(attribute_frame_t& frame) {
    attribute_frame_t* parent = frame.parent;
    // No parent means there is nothing to inherit: the frame is a root, belongs to an absolute
    // node, or has been resolved already.
    if (!parent) return;
    if (parent->parent) resolve(*parent);
    const attributes_t& own = *frame.effective;
    // A neutral node borrows the parent's record instead of copying it, so effective may point
    // into an ancestor's frame.
    if (own.neutral()) {
        frame.effective = parent->effective;
    } else {
        if (own.absolute) {
            frame.own_copy = own;
        } else {
            frame.own_copy = *parent->effective;
            frame.own_copy.combine(own);
        }
        frame.effective = &frame.own_copy;
    }
    // Clearing the link marks the frame as resolved, so later calls do not combine the ancestors a
    // second time.
    frame.parent = nullptr;
}

draw_context_t base_node_t::make_frame(const draw_context_t& parent) const {
    draw_context_t context;
    context.frame_number = parent.frame_number;
    context.frame = std::make_unique<attribute_frame_t>();
    context.frame->parent = attributes.absolute ? nullptr : parent.frame.get();
    // This points at the node's live record, so changes made before the first resolve still count.
    // An absolute node has no parent link and keeps using this record directly.
    context.frame->effective = &attributes;
    context.frame->own_copy = attributes;
    // These zeros are placeholders: resolve overwrites the whole copy before it makes effective
    // point there.
    context.frame->own_copy.x = context.frame->own_copy.y = 0.0;
    context.frame->own_copy.scale_x = context.frame->own_copy.scale_y = 0.0;
    context.frame->own_copy.absolute = false;
    return context;
}

const attributes_t& draw_context_t::attributes() {
    static const attributes_t neutral;
    if (!frame || !frame->effective) return neutral;
    if (frame->parent) base_node_t::resolve(*frame);
    return *frame->effective;
}

// ---- device scopes ----------------------------------------------------------

render_state_scope_t::render_state_scope_t(D3DRENDERSTATETYPE state, DWORD value) : state_(state) {
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) {
        // A state that cannot be read is not changed either, since its old value could not be put
        // back.
        read_ = SUCCEEDED(d->GetRenderState(state, &saved_));
        if (read_) d->SetRenderState(state, value);
    }
}
render_state_scope_t::~render_state_scope_t() {
    if (IDirect3DDevice9* d = D3D_CurrentDevice(); d && read_) d->SetRenderState(state_, saved_);
}

sampler_state_scope_t::sampler_state_scope_t(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value)
    : sampler_(sampler), state_(state) {
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) {
        read_ = SUCCEEDED(d->GetSamplerState(sampler, state, &saved_));
        if (read_) d->SetSamplerState(sampler, state, value);
    }
}
sampler_state_scope_t::~sampler_state_scope_t() {
    if (IDirect3DDevice9* d = D3D_CurrentDevice(); d && read_) d->SetSamplerState(sampler_, state_, saved_);
}

texture_scope_t::texture_scope_t(DWORD stage) : stage_(stage) {
    // GetTexture adds a reference to the texture it returns, which keeps it alive for the scope;
    // the destructor gives it back.
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) read_ = SUCCEEDED(d->GetTexture(stage, &saved_));
}
texture_scope_t::~texture_scope_t() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // Rebinding comes before Release, while the saved reference still guarantees a live texture. A
    // null saved_ after a successful read restores an empty stage.
    if (d && read_) d->SetTexture(stage_, saved_);
    if (saved_) saved_->Release();
}

fvf_scope_t::fvf_scope_t(DWORD set_to, bool set) {
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) {
        read_ = SUCCEEDED(d->GetFVF(&saved_));
        if (set) d->SetFVF(set_to);
    }
}
fvf_scope_t::~fvf_scope_t() {
    if (IDirect3DDevice9* d = D3D_CurrentDevice(); d && read_) d->SetFVF(saved_);
}

blend_ex_scope_t::blend_ex_scope_t(int preset) {
    if (!D3D_CurrentDevice()) return;
    if (graphic::get_blend_ex(saved_)) {
        // A negative preset only saves the current blend, so the scope can also guard changes made
        // by others.
        if (preset >= 0) graphic::set_blend_ex(*graphic::blend_ex_preset(preset));
    } else {
        saved_.reset();
    }
}
blend_ex_scope_t::~blend_ex_scope_t() {
    if (saved_) graphic::set_blend_ex(*saved_);
}

namespace {
constexpr D3DRENDERSTATETYPE kBlendStates[3] = {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP};
}

blend_scope_t::blend_scope_t(int preset) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    read_ = true;
    // Reading stops at the first failure, and read_ then stays false, so a partly filled saved_ is
    // never written back.
    for (int i = 0; i < 3; ++i) read_ = read_ && SUCCEEDED(d->GetRenderState(kBlendStates[i], &saved_[i]));
    if (read_ && preset >= 0) {
        graphic::blend_ptr b = graphic::blend_preset(preset);
        d->SetRenderState(D3DRS_SRCBLEND, b->src);
        d->SetRenderState(D3DRS_DESTBLEND, b->dest);
        d->SetRenderState(D3DRS_BLENDOP, b->op);
    }
}
blend_scope_t::~blend_scope_t() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d || !read_) return;
    for (int i = 0; i < 3; ++i) d->SetRenderState(kBlendStates[i], saved_[i]);
}

// Depth, lighting and fog are off because the order of drawing alone decides what covers what.
// Each state is saved before it is changed, and one that cannot be read is skipped here and in the
// destructor.
render_states_2d_t::render_states_2d_t() {
    struct {
        bool sampler;
        DWORD type, value;
    } const wanted[13] = {
        {false, D3DRS_CULLMODE, D3DCULL_CCW},  {false, D3DRS_LIGHTING, 0},
        {false, D3DRS_SPECULARENABLE, 0},       {false, D3DRS_FOGENABLE, 0},
        {false, D3DRS_ZENABLE, 0},              {false, D3DRS_ZWRITEENABLE, 0},
        {false, D3DRS_DEPTHBIAS, 0},            {false, D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {false, D3DRS_ALPHAREF, 1},             {false, D3DRS_ALPHATESTENABLE, 0},
        {false, D3DRS_ALPHABLENDENABLE, 1},     {true, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {true, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    };
    IDirect3DDevice9* d = D3D_CurrentDevice();
    for (int i = 0; i < 13; ++i) {
        entry_t& e = entries_[i];
        e.sampler = wanted[i].sampler;
        e.type = wanted[i].type;
        if (!d) continue;
        e.read = e.sampler ? SUCCEEDED(d->GetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), &e.saved))
                           : SUCCEEDED(d->GetRenderState(D3DRENDERSTATETYPE(e.type), &e.saved));
        if (!e.read) continue;
        if (e.sampler)
            d->SetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), wanted[i].value);
        else
            d->SetRenderState(D3DRENDERSTATETYPE(e.type), wanted[i].value);
    }
    if (d) {
        if (graphic::get_blend_ex(saved_blend_ex_))
            graphic::set_blend_ex(*graphic::default_blend_ex());
        else
            saved_blend_ex_.reset();
        apply_texture_filter_settings(0);
    }
}

// Undoes the constructor's steps backwards: the extended blend first, then the entries from last
// to first.
render_states_2d_t::~render_states_2d_t() {
    if (saved_blend_ex_) graphic::set_blend_ex(*saved_blend_ex_);
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    for (int i = 12; i >= 0; --i) {
        const entry_t& e = entries_[i];
        if (!e.read) continue;
        if (e.sampler)
            d->SetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), e.saved);
        else
            d->SetRenderState(D3DRENDERSTATETYPE(e.type), e.saved);
    }
}

void apply_texture_filter_settings(DWORD sampler) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    const shell::GameSettings& s = shell::game_settings();
    auto filter = [](int32_t v) -> DWORD { return v <= 0 ? D3DTEXF_POINT : v == 1 ? D3DTEXF_LINEAR : D3DTEXF_ANISOTROPIC; };
    // Settings 2, 3, 4 and 5 give 2, 4, 8 and 16; higher ones stay at 16 and lower ones give 1.
    auto level = [](int32_t v) -> DWORD { return v >= 2 ? DWORD(1) << std::min(v - 1, 4) : 1; };
    d->SetSamplerState(sampler, D3DSAMP_MINFILTER, filter(s.TextureFilterMin));
    d->SetSamplerState(sampler, D3DSAMP_MAGFILTER, filter(s.TextureFilterMag));
    // A sampler has a single anisotropy limit for both filters, so the larger request wins: min 4
    // with mag 1 gives 8.
    d->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, std::max(level(s.TextureFilterMin), level(s.TextureFilterMag)));
}

void bind_texture(DWORD stage, const std::shared_ptr<graphic::texture_t>& texture) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    if (!texture) {
        d->SetTexture(stage, nullptr);
        return;
    }
    // Preparation has to come before d3d_texture is asked for, so that the bound pointer is the
    // prepared one.
    if (texture->state() == 0) texture->prepare();
    d->SetTexture(stage, texture->d3d_texture());
}

// ---- the container ----------------------------------------------------------

void container_t::clear() {
    pre_tree.clear();
    main_tree.clear();
}

void container_t::remove(const base_node_t* node) {
    if (!node) return;
    // Both casts are tried because one object can belong to both families. They must be dynamic,
    // as base_node_t is a virtual base and static_cast cannot go down from it.
    if (auto* p = dynamic_cast<const pre::node_t*>(node)) pre_tree.remove(p);
    if (auto* d = dynamic_cast<const node_t*>(node)) main_tree.remove(d);
}

void container_t::add(const std::shared_ptr<base_node_t>& node) {
    if (!node) return;
    if (auto p = std::dynamic_pointer_cast<pre::node_t>(node)) pre_tree.add_weak(p);
    if (auto d = std::dynamic_pointer_cast<node_t>(node)) main_tree.add_weak(d);
}

draw_context_t container_t::root_context() const {
    draw_context_t root;
    root.frame_number = frame_number;
    root.frame = std::make_unique<attribute_frame_t>();
    const win::RECT v = current_screen_layout().viewport;
    attributes_t& a = root.frame->own_copy;
    // The origin of node coordinates is the viewport's centre: a viewport from 0,0 to 1280,720
    // gives 640,360.
    a.x = double(v.left + (v.right - v.left) / 2);
    a.y = double(v.top + (v.bottom - v.top) / 2);
    a.scale_x = a.scale_y = shell::shell_state().view_scale;
    // The frame lives on the heap, so this pointer into it stays valid when the context is moved
    // to the caller.
    root.frame->effective = &a;
    return root;
}

namespace {

template <class Tree>
void pre_draw_tree(Tree& tree, const draw_context_t& parent) {
    tree.for_each([&](pre::node_t& node) {
        // The context stays on the stack until the children are done, because their frames point
        // into it.
        draw_context_t context = node.make_frame(parent);
        node.pre_draw(context);
        if (auto* kids = node.existing_children()) pre_draw_tree(*kids, context);
    });
}

struct band_walk_t {
    int32_t low, high;
    bool stopped = false;

    template <class Tree>
    void walk(Tree& tree, const draw_context_t& parent) {
        tree.for_each([&](node_t& node) {
            if (stopped) return;
            // Relies on ascending priorities. The flag is shared by all levels, so a child above
            // the band also ends the walk of its ancestors' lists. With a band of 10 to 20,
            // siblings 5, 12 and 25 mean: 5 is only searched for children, 12 is drawn, 25 stops.
            if (node.priority() > high) {
                stopped = true;
                return;
            }
            auto* kids = node.existing_children();
            // A node below the band is walked only for its children: without
            // any, its frame would be made for nothing.
            if (node.priority() < low && (!kids || kids->empty())) return;
            draw_context_t context = node.make_frame(parent);
            if (node.priority() >= low) container_t::draw_node(node, context);
            if (kids) walk(*kids, context);
        });
    }
};

}  // namespace

// The key is recorded even when the cache is disabled; only the node is left empty. The entry
// refers to the cache by plain pointer and does not own it.
std::unique_ptr<cache_node_t> make_cache_node(cache_t& cache, const std::pair<int32_t, std::weak_ptr<node_t>>& entry) {
    auto made = std::make_unique<cache_node_t>();
    made->key = entry.first;
    if (!cache.disabled) made->node = entry.second;
    made->cache = &cache;
    return made;
}

void container_t::pre_draw_all(const draw_context_t& context) { pre_draw_tree(pre_tree, context); }

bool container_t::draw_range(const draw_context_t& context, int32_t low, int32_t high) {
    // The scopes cover the whole walk, so nodes start from point filtering, no texture on stage 0
    // and extended preset 1, and the previous state returns afterwards.
    filter_scope_t filters(D3DTEXF_POINT);
    texture_scope_t texture(0);
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetTexture(0, nullptr);
    blend_ex_scope_t blend(1);
    band_walk_t walk{low, high};
    walk.walk(main_tree, context);
    return walk.stopped;
}

// The scope ends with the node's own draw, before band_walk_t goes on to the children, so a blend
// is not passed down.
void container_t::draw_node(node_t& node, draw_context_t& context) {
    const attributes_t& own = node.attributes;
    if (own.blend_ex_index != -1) {
        // The unsigned cast lets one comparison catch both ends: -5 becomes a huge number and
        // falls back to preset 1, as does an index past the table.
        uint32_t i = uint32_t(own.blend_ex_index);
        blend_ex_scope_t blend(i < uint32_t(graphic::kBlendExPresetCount) ? int(i) : 1);
        node.draw(context);
    } else {
        uint32_t i = uint32_t(own.blend_index);
        blend_scope_t blend(own.blend_index == -1 ? -1 : i < uint32_t(graphic::kBlendPresetCount) ? int(i) : 1);
        node.draw(context);
    }
}

void container_t::draw() {
    // The number is raised first because root_context copies it, and make_frame hands it down to
    // the nodes.
    ++frame_number;
    draw_context_t root = root_context();
    // Pre-drawing happens before the 2-D scopes are opened, so it runs under the caller's device
    // state.
    pre_draw_all(root);
    render_states_2d_t states;
    texture_scope_t texture(0);
    fvf_scope_t format;
    draw_range(root, kLowest, kHighest);
}

}  // namespace ronsel::drawer
