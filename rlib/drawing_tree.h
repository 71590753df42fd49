// The drawing root of a mode: a pre-draw tree called first, then the main
// tree drawn in ascending priority, inside a fixed 2-D device state.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "media/d3d/raw_render_states.h"
#include "rlib/families.h"

namespace ronsel::graphic {
class texture_t;
}

namespace ronsel::drawer {

class container_t {
public:
    static constexpr int32_t kLowest = INT32_MIN;
    static constexpr int32_t kHighest = INT32_MAX;

    container_t() = default;
    container_t(const container_t&) = delete;
    container_t& operator=(const container_t&) = delete;
    virtual ~container_t() = default;

    // Forgets the nodes of both trees.
    virtual void clear();
    // A null node is ignored; the node leaves the tree (or both) of its kinds.
    virtual void remove(const base_node_t* node);
    // Raises the frame number, visits the pre-draw tree, then draws the main tree.
    virtual void draw();
    // An empty pointer is ignored; the node joins the tree (or both) of its kinds.
    virtual void add(const std::shared_ptr<base_node_t>& node);

    // Each live pre-draw node (then its children) with its own context.
    void pre_draw_all(const draw_context_t& context);
    // Draws the main-tree nodes whose priority lies in [low, high]; true when
    // the walk met a node above high (and stopped there).
    bool draw_range(const draw_context_t& context, int32_t low, int32_t high);
    // Draws one node under its blend preset.
    static void draw_node(node_t& node, draw_context_t& context);

    int32_t frame_number = 0;
    tree::simplex::container_t<pre::node_t, &pre::master_counter> pre_tree;
    tree::simplex::container_t<node_t, &master_counter> main_tree;

protected:
    // The context of the whole draw: the centre of the virtual screen, scaled
    // by the window scale.
    draw_context_t root_context() const;
};

// The cache of a drawing container's cached traversal: entries keyed by a
// node's draw priority, each remembering the node weakly and the layout the
// traversal worked out for it. While `disabled` is set new entries hold no
// node, so a cache that is switched off keeps nothing to draw.
struct cache_t {
    bool disabled = false;
};

struct cache_node_t {
    int32_t key = 0;
    std::weak_ptr<node_t> node;  // empty when made while the cache was disabled
    cache_t* cache = nullptr;    // the cache the entry belongs to
    // The layout: none until the traversal lays the entry out.
    int32_t layout_frame = 0;    // the drawing root's frame number of the layout
    std::optional<attributes_t> layout;
};

// A new entry of `cache` for the (key, node) pair, not laid out yet.
std::unique_ptr<cache_node_t> make_cache_node(cache_t& cache, const std::pair<int32_t, std::weak_ptr<node_t>>& entry);

// One device value saved on entry and written back on exit when it could be read.
class render_state_scope_t {
public:
    render_state_scope_t(D3DRENDERSTATETYPE state, DWORD value);
    ~render_state_scope_t();
    render_state_scope_t(const render_state_scope_t&) = delete;
    render_state_scope_t& operator=(const render_state_scope_t&) = delete;

private:
    D3DRENDERSTATETYPE state_;
    DWORD saved_ = 0;
    bool read_ = false;
};

class sampler_state_scope_t {
public:
    sampler_state_scope_t(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    ~sampler_state_scope_t();
    sampler_state_scope_t(const sampler_state_scope_t&) = delete;
    sampler_state_scope_t& operator=(const sampler_state_scope_t&) = delete;

private:
    DWORD sampler_;
    D3DSAMPLERSTATETYPE state_;
    DWORD saved_ = 0;
    bool read_ = false;
};

// Sampler 0's minification and magnification filters, set to one value.
class filter_scope_t {
public:
    explicit filter_scope_t(DWORD filter)
        : min_(0, D3DSAMP_MINFILTER, filter), mag_(0, D3DSAMP_MAGFILTER, filter) {}

private:
    sampler_state_scope_t min_, mag_;
};

// The texture of a stage, saved (and optionally replaced) and put back.
class texture_scope_t {
public:
    explicit texture_scope_t(DWORD stage);
    ~texture_scope_t();
    texture_scope_t(const texture_scope_t&) = delete;
    texture_scope_t& operator=(const texture_scope_t&) = delete;

private:
    DWORD stage_;
    IDirect3DBaseTexture9* saved_ = nullptr;
    bool read_ = false;
};

class fvf_scope_t {
public:
    explicit fvf_scope_t(DWORD set_to = 0, bool set = false);
    ~fvf_scope_t();
    fvf_scope_t(const fvf_scope_t&) = delete;
    fvf_scope_t& operator=(const fvf_scope_t&) = delete;

private:
    DWORD saved_ = 0;
    bool read_ = false;
};

// The extended blend, saved and (when read) replaced by a preset.
class blend_ex_scope_t {
public:
    explicit blend_ex_scope_t(int preset);
    ~blend_ex_scope_t();
    blend_ex_scope_t(const blend_ex_scope_t&) = delete;
    blend_ex_scope_t& operator=(const blend_ex_scope_t&) = delete;

private:
    graphic::blend_ex_ptr saved_;
};

// Source blend, destination blend and blend operation, saved and (when read
// and a preset is given) replaced by a raw preset.
class blend_scope_t {
public:
    explicit blend_scope_t(int preset = -1);
    ~blend_scope_t();
    blend_scope_t(const blend_scope_t&) = delete;
    blend_scope_t& operator=(const blend_scope_t&) = delete;

private:
    DWORD saved_[3] = {};
    bool read_ = false;
};

// The fixed device state of 2-D drawing, put back when it ends (see the .cpp).
class render_states_2d_t {
public:
    render_states_2d_t();
    ~render_states_2d_t();
    render_states_2d_t(const render_states_2d_t&) = delete;
    render_states_2d_t& operator=(const render_states_2d_t&) = delete;

private:
    struct entry_t {
        bool sampler = false;
        DWORD type = 0;
        DWORD saved = 0;
        bool read = false;
    };
    entry_t entries_[13];
    graphic::blend_ex_ptr saved_blend_ex_;
};

// Sampler filters and maximum anisotropy from the user's texture-filter settings.
void apply_texture_filter_settings(DWORD sampler);

// An empty pointer binds no texture; else the texture is loaded when needed
// and bound.
void bind_texture(DWORD stage, const std::shared_ptr<graphic::texture_t>& texture);

}  // namespace ronsel::drawer
