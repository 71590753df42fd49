// Unchanged frames: the signatures of a frame's operations, the operations
// held back while a frame repeats the one before, and the present that keeps
// the window's picture when the frame draws nothing new (see gl_device.h).
#include <SDL2/SDL.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_shaders.h"
#include "platform/d3d9/real/kept_frames.h"
#include "platform/d3d9/real/window_link.h"
#include "platform/dialogs/real/menu_strip.h"
#include "platform/win32/real/sdl_window.h"

namespace win::d3d9gl {

using namespace win::d3d9core;

namespace {

std::atomic<unsigned> g_kept_frames{0};
std::atomic<unsigned> g_compiler_releases{0};
std::atomic<unsigned> g_frame_start_restores{0};
std::atomic<unsigned> g_partial_presents{0};

// Whether the window's framebuffer keeps what was drawn into it from one
// present to the next: SDL's offscreen windows are pbuffers, which a swap
// leaves as they are. Elsewhere the buffer a swap brings may hold anything.
bool WindowKeepsItsPicture() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") == 0;
}

// The words of one signature, hashed together when complete (the first
// word carries the hash of the words before, when there were many).
class Signature {
public:
    explicit Signature(uint64_t kind) { words_[0] = kind; }
    void Add(uint64_t word) {
        if (n_ == std::size(words_)) Fold();
        words_[n_++] = word;
    }
    void AddBytes(const void* data, size_t bytes) {
        Add(bytes);
        Add(XXH3_64bits(data, bytes));
    }
    uint64_t Done() {
        Fold();
        return words_[0];
    }

private:
    void Fold() {
        words_[0] = XXH3_64bits(words_, n_ * sizeof words_[0]);
        n_ = 1;
    }
    uint64_t words_[32] = {};
    size_t n_ = 1;
};

enum OperationKind : uint64_t { kSignClear = 1, kSignDraw, kSignStretch, kSignFill, kSignPresent, kSignBatch, kSignHeldState };

uint64_t RectWord(const RECT& r) {
    return XXH3_64bits(&r, sizeof r);
}

}  // namespace

unsigned KeptFrameCount() { return g_kept_frames.load(std::memory_order_relaxed); }
unsigned CompilerReleaseCount() { return g_compiler_releases.load(std::memory_order_relaxed); }
unsigned FrameStartRestoreCount() { return g_frame_start_restores.load(std::memory_order_relaxed); }
unsigned PartialPresentCount() { return g_partial_presents.load(std::memory_order_relaxed); }

uint64_t GLDevice::SerialOf(GpuObject& g) {
    if (!g.serial) g.serial = ++next_serial_;
    return g.serial;
}

GpuObject& GLDevice::OwnerOf(Surface* s) { return s->container() ? s->container()->gpu : s->gpu; }

uint64_t GLDevice::ContentToken(GpuObject& g, uint32_t cpu_gen, int plane) {
    const uint64_t key = SerialOf(g) * 2 + uint64_t(plane);
    for (const auto& [written, place] : written_)
        if (written == key) return XXH3_64bits_withSeed(&place, sizeof place, 1);
    const uint64_t words[3] = {key, plane ? g.stencil_drawn : g.drawn, cpu_gen};
    return XXH3_64bits_withSeed(words, sizeof words, 2);
}

uint64_t GLDevice::SurfaceToken(Surface* s, int plane) {
    return ContentToken(OwnerOf(s), s->container() ? s->container()->any_gen.load() : s->level().cpu_gen, plane);
}

uint64_t GLDevice::BufferToken(Buffer& b) {
    if (b.bytes.size() > kHashedBufferMax) {
        const uint64_t words[2] = {SerialOf(b.gpu), b.cpu_gen};
        return XXH3_64bits_withSeed(words, sizeof words, 3);
    }
    if (b.gpu.hashed_gen != b.cpu_gen) {
        b.gpu.content_hash = XXH3_64bits(b.bytes.data(), b.bytes.size());
        b.gpu.hashed_gen = b.cpu_gen;
    }
    const uint64_t words[2] = {b.bytes.size(), b.gpu.content_hash};
    return XXH3_64bits_withSeed(words, sizeof words, 4);
}

void GLDevice::NoteWrite(Surface* s, int plane) {
    if (s == depth_stencil_ && (!op_depth_ || op_depth_ == s)) op_depth_ = s;
    else if (plane != 0 || !back_buffer_ || &OwnerOf(s) != &OwnerOf(back_buffer_)) op_elsewhere_ = true;
    if (frame_too_long_) return;
    const uint64_t key = SerialOf(OwnerOf(s)) * 2 + uint64_t(plane);
    const uint32_t place = uint32_t(frame_.size());
    for (auto& [written, at] : written_)
        if (written == key) {
            at = place;
            return;
        }
    written_.emplace_back(key, place);
}

GLDevice::DepthWork GLDevice::DrawDepthWork() const {
    DepthWork w;
    if (Surface* d = depth_stencil_) {
        w.test = rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
        w.write = w.test && rs_[D3DRS_ZWRITEENABLE];
        w.stencil = HasStencil(d->desc().Format) && rs_[D3DRS_STENCILENABLE];
    }
    return w;
}

uint64_t GLDevice::StateHash() {
    if (!changed) return state_hash_;
    if (changed & kStateRender) state_hashes_[0] = XXH3_64bits(rs_.data(), sizeof rs_);
    if (changed & kStateStages) state_hashes_[1] = XXH3_64bits(tss_, sizeof tss_);
    if (changed & kStateSamplers) state_hashes_[2] = XXH3_64bits(ss_, sizeof ss_);
    if (changed & kStateTransforms) {
        D3DMATRIX read[std::size(kReadTransforms)];
        for (size_t i = 0; i < std::size(kReadTransforms); ++i) read[i] = transforms_[kReadTransforms[i]];
        state_hashes_[3] = XXH3_64bits(read, sizeof read);
    }
    // Bindings alone (textures, targets, buffers, indices) are not in this
    // part: the objects bound are signed where they matter.
    if (changed & kStateValues) {
        Signature v(0);
        v.AddBytes(&viewport_, sizeof viewport_);
        v.Add(RectWord(scissor_));
        v.AddBytes(&material_, sizeof material_);
        for (const auto& [index, slot] : lights_)
            if (slot.enabled) {
                v.Add(index);
                v.AddBytes(&slot.light, sizeof slot.light);
            }
        v.AddBytes(clip_planes_, sizeof clip_planes_);
        v.AddBytes(ps_constants_, sizeof ps_constants_);
        v.Add(pixel_shader_ ? XXH3_64bits(pixel_shader_->tokens().data(), pixel_shader_->tokens().size() * 4) : 0);
        v.Add(decl_ ? decl_->id() : 0);
        v.Add(uint64_t(fvf_) << 1 | (fvf_valid_ ? 1 : 0));
        for (const StreamSource& st : streams_) v.Add(uint64_t(st.offset) << 32 | st.stride);
        v.Add(effect_program_);
        for (const D3DEffectUniform& u : effect_uniforms_) {
            v.AddBytes(u.name.data(), u.name.size());
            v.Add(uint64_t(u.kind) << 32 | u.unit);
            v.AddBytes(u.floats.data(), u.floats.size() * sizeof(float));
            v.AddBytes(u.ints.data(), u.ints.size() * sizeof(int32_t));
        }
        state_hashes_[4] = v.Done();
    }
    changed = 0;
    state_hash_ = XXH3_64bits(state_hashes_, sizeof state_hashes_);
    return state_hash_;
}

uint64_t GLDevice::BatchStateWord() {
    StateHash();
    Signature w(kSignBatch);
    for (int i : {0, 1, 2, 4}) w.Add(state_hashes_[i]);
    for (DWORD i = 0; i < 8; ++i) w.Add(textures_[i] ? SerialOf(textures_[i]->gpu) : 0);
    for (Surface* s : render_targets_) w.Add(s ? SerialOf(OwnerOf(s)) : 0);
    w.Add(depth_stencil_ ? SerialOf(OwnerOf(depth_stencil_)) : 0);
    return w.Done();
}

uint64_t GLDevice::SignDraw(const DrawCall& c) {
    Signature g(kSignDraw);
    g.Add(StateHash());
    g.Add(uint64_t(c.type) << 32 | c.primitive_count);
    g.Add(uint64_t(c.vertex_count) << 32 | c.index_format);
    g.Add(uint64_t(c.min_index) << 32 | c.num_vertices);
    g.Add(uint64_t(uint32_t(c.base_vertex)) << 32 | c.start_vertex);
    g.Add(uint64_t(c.start_index) << 32 | (c.indexed ? 1 : 0));
    if (c.up_vertices) {
        g.AddBytes(c.up_vertices, c.up_vertex_bytes);
        g.Add(c.up_stride);
        if (c.up_indices)
            g.AddBytes(c.up_indices, size_t(c.vertex_count) * (c.index_format == D3DFMT_INDEX32 ? 4 : 2));
    } else {
        for (UINT s = 0; s < 8; ++s)
            if (streams_[s].buffer) g.Add(BufferToken(*streams_[s].buffer));
        if (c.indexed && indices_) g.Add(BufferToken(*indices_));
    }
    for (DWORD i = 0; i < 8; ++i)
        if (TextureBase* t = textures_[i]) g.Add(ContentToken(t->gpu, t->any_gen.load()) ^ i);
    Surface* rt = render_targets_[0];
    for (int i = 1; i < 4; ++i)
        if (render_targets_[i]) op_elsewhere_ = true;
    // A still picture copied onto the whole target does not read it.
    g.Add(CoversTargetOpaquely(c, *current_layout()) ? 0 : SurfaceToken(rt));
    const DepthWork depth = DrawDepthWork();
    if (depth.test) g.Add(SurfaceToken(depth_stencil_));
    if (depth.stencil) g.Add(SurfaceToken(depth_stencil_, 1));
    NoteWrite(rt);
    if (depth.write) NoteWrite(depth_stencil_);
    if (depth.stencil) NoteWrite(depth_stencil_, 1);
    return g.Done();
}

uint64_t GLDevice::SignClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                             DWORD stencil) {
    // A clear reads the viewport and the targets of the state.
    Signature g(kSignClear);
    g.AddBytes(&viewport_, sizeof viewport_);
    g.Add(uint64_t(flags) << 32 | color);
    uint32_t zbits;
    std::memcpy(&zbits, &z, 4);
    g.Add(uint64_t(zbits) << 32 | stencil);
    if (count) g.AddBytes(rects, size_t(count) * sizeof(D3DRECT));
    Surface* rt = render_targets_[0];
    if ((flags & D3DCLEAR_TARGET) && rt) {
        // A clear of part of the target keeps the rest.
        g.Add(CoversTarget(count, rects, rt) ? 0 : SurfaceToken(rt));
        NoteWrite(rt);
    }
    if (Surface* depth = depth_stencil_) {
        const bool whole = CoversTarget(count, rects, depth);
        if (flags & D3DCLEAR_ZBUFFER) {
            g.Add(whole ? 0 : SurfaceToken(depth));
            NoteWrite(depth);
        }
        if (flags & D3DCLEAR_STENCIL) {
            g.Add(whole ? 0 : SurfaceToken(depth, 1));
            NoteWrite(depth, 1);
        }
    }
    return g.Done();
}

uint64_t GLDevice::SignStretch(Surface* src, const RECT& sr, Surface* dst, const RECT& dr,
                               D3DTEXTUREFILTERTYPE filter) {
    Signature g(kSignStretch);
    g.Add(RectWord(sr));
    g.Add(RectWord(dr));
    g.Add(filter);
    g.Add(SurfaceToken(src));
    const bool whole = dr.left == 0 && dr.top == 0 && UINT(dr.right) == dst->desc().Width &&
                       UINT(dr.bottom) == dst->desc().Height;
    g.Add(SerialOf(OwnerOf(dst)) ^ (uint64_t(dst->face()) << 48) ^ (uint64_t(dst->level_index()) << 56));
    g.Add(whole ? 0 : SurfaceToken(dst));
    NoteWrite(dst);
    return g.Done();
}

uint64_t GLDevice::SignFill(Surface* s, const RECT& r, D3DCOLOR color) {
    Signature g(kSignFill);
    g.Add(RectWord(r));
    g.Add(color);
    const bool whole = r.left == 0 && r.top == 0 && UINT(r.right) == s->desc().Width && UINT(r.bottom) == s->desc().Height;
    g.Add(SerialOf(OwnerOf(s)) ^ (uint64_t(s->face()) << 48) ^ (uint64_t(s->level_index()) << 56));
    g.Add(whole ? 0 : SurfaceToken(s));
    NoteWrite(s);
    return g.Done();
}

uint64_t GLDevice::SignPresent(SDL_Window* target) {
    Signature g(kSignPresent);
    g.Add(reinterpret_cast<uintptr_t>(target));
    g.Add(SurfaceToken(back_buffer_));
    g.Add(uint64_t(params_.PresentationInterval));
    if (target) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(target, &dw, &dh);
        g.Add(uint64_t(uint32_t(dw)) << 32 | uint32_t(dh));
        const HWND menu_window = backend::sdl::HandleOf(SDL_GetWindowID(target));
        // A strip that would be drawn anew makes the present one of its own.
        if (menu_window && !dialogs_real::MenuStripUnchanged(menu_window, dw, dh)) g.Add(++next_serial_);
    }
    return g.Done();
}

bool GLDevice::Hold(uint64_t signature, HRESULT* result, size_t* index) {
    const bool elsewhere = op_elsewhere_;
    Surface* const depth = op_depth_;
    op_elsewhere_ = false;
    op_depth_ = nullptr;
    if (frame_too_long_ || frame_.size() >= kMaxSignedOperations) {
        frame_too_long_ = true;
        FinishHeldOperations();
        *index = SIZE_MAX;
        return false;
    }
    const size_t k = frame_.size();
    frame_.push_back(Signed{signature, D3D_OK, elsewhere, depth});
    *index = k;
    if (!holding_) return false;
    // An operation the last frame left to the CPU copies is not held.
    if (k < last_frame_.size() && last_frame_[k].signature == signature && last_frame_[k].result != E_NOTIMPL) {
        *result = frame_[k].result = last_frame_[k].result;
        return true;
    }
    FinishHeldOperationsAt(k);
    return false;
}

HRESULT GLDevice::Done(size_t index, HRESULT result) {
    if (index < frame_.size()) frame_[index].result = result;
    return result;
}

std::shared_ptr<CoreDevice::StateSnapshot> GLDevice::HeldState() {
    if (!held_state_ || held_state_serial_ != state_serial) {
        // The same key: equal hashes of the states and the same objects
        // bound, the same state as far as any operation reads it (what the
        // signatures rely on).
        const uint64_t hash = HeldStateKey();
        const size_t at = held_.size();
        if (at < last_states_.size() && last_states_[at].state && last_states_[at].hash == hash)
            held_state_ = last_states_[at].state;
        else
            held_state_ = CaptureState();
        held_state_hash_ = hash;
        held_state_serial_ = state_serial;
    }
    return held_state_;
}

uint64_t GLDevice::HeldStateKey() {
    Signature g(kSignHeldState);
    g.Add(StateHash());
    for (TextureBase* t : textures_) g.Add(reinterpret_cast<uintptr_t>(t));
    for (Surface* s : render_targets_) g.Add(reinterpret_cast<uintptr_t>(s));
    for (const StreamSource& st : streams_) g.Add(reinterpret_cast<uintptr_t>(st.buffer));
    g.Add(reinterpret_cast<uintptr_t>(depth_stencil_));
    g.Add(reinterpret_cast<uintptr_t>(decl_));
    g.Add(reinterpret_cast<uintptr_t>(indices_));
    g.Add(reinterpret_cast<uintptr_t>(pixel_shader_));
    g.Add(uint64_t(fvf_) << 1 | (fvf_valid_ ? 1 : 0));
    return g.Done();
}

void GLDevice::MarkHeld(GpuObject& g) { g.held_by = link_->holding; }

void GLDevice::MarkHeldBindings() {
    for (TextureBase* t : textures_)
        if (t) MarkHeld(t->gpu);
    for (Surface* s : {render_targets_[0], depth_stencil_})
        if (s) MarkHeld(OwnerOf(s));
    for (const StreamSource& st : streams_)
        if (st.buffer) MarkHeld(st.buffer->gpu);
    if (indices_) MarkHeld(indices_->gpu);
}

void GLDevice::FinishHeldOperations() { FinishHeldOperationsAt(SIZE_MAX); }

void GLDevice::FinishHeldOperationsAt(size_t changed_at) {
    if (!holding_) return;
    holding_ = false;
    link_->holding = 0;
    std::vector<HeldOperation> ops;
    ops.swap(held_);
    std::vector<uint8_t> bytes;
    bytes.swap(held_bytes_);
    held_state_.reset();
    // The emptied buffers go back for the next frame's held operations.
    auto give_back = [&] {
        ops.clear();
        bytes.clear();
        held_.swap(ops);
        held_bytes_.swap(bytes);
        ClearHeld();
    };
    if (ops.empty()) {
        give_back();
        return;
    }
    // At the first change, every held operation is one of the frame's first
    // ones, in order.
    const bool at_change = changed_at == ops.size() && changed_at < frame_.size();
    const size_t first = at_change && RestoreFrameStart(changed_at) ? frame_start_signatures_.size() : 0;
    // Each operation runs with the states it was asked with; the current
    // ones come back afterwards.
    replaying_ = true;
    StateSnapshot* in = nullptr;
    for (size_t i = first; i < ops.size(); ++i) {
        HeldOperation& op = ops[i];
        if (op.state && op.state.get() != in) {
            if (in) SwapState(*in);
            in = op.state.get();
            SwapState(*in);
        }
        switch (op.kind) {
            case HeldOperation::kClear:
                ClearNow(DWORD(op.rects.size()), op.rects.empty() ? nullptr : op.rects.data(), op.flags, op.color, op.z,
                         op.stencil);
                break;
            case HeldOperation::kDraw: {
                DrawCall c = op.call;
                if (op.vertex_bytes) c.up_vertices = bytes.data() + op.vertices_at;
                if (op.index_bytes) c.up_indices = bytes.data() + op.indices_at;
                DrawNow(c);
                break;
            }
            case HeldOperation::kStretch:
                StretchNow(op.source.get(), op.source_rect, op.dest.get(), op.dest_rect, op.filter);
                break;
            case HeldOperation::kFill:
                FillNow(op.dest.get(), op.dest_rect, op.color);
                break;
        }
    }
    if (in) SwapState(*in);
    replaying_ = false;
    give_back();
    if (at_change && first == 0) KeepFrameStart(changed_at);
    // What the frame draws from here on, over the kept start, is noted so
    // that the next change puts back only that part of the start.
    after_start_.tracking = at_change && !frame_start_signatures_.empty() &&
                            (first == 0 ? frame_start_signatures_.size() == changed_at : first == changed_at);
    after_start_.bounded = true;
    after_start_.area = RECT{};
    if (at_change && !after_start_.tracking) over_start_.known = false;
}

void GLDevice::KeepFrameStart(size_t count) {
    frame_start_signatures_.clear();
    frame_start_depth_.reset();
    // Too short a start is not worth a copy of the whole picture.
    if (count < 4 || !back_buffer_ || back_buffer_->desc().MultiSampleType != D3DMULTISAMPLE_NONE) return;
    Surface* depth = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (frame_[i].elsewhere || frame_[i].result != D3D_OK) return;
        if (frame_[i].depth && depth && frame_[i].depth != depth) return;
        if (frame_[i].depth) depth = frame_[i].depth;
    }
    GLFormat f;
    if (!GLFormatFor(back_buffer_->desc().Format, &f) || !MakeCurrent(window_)) return;
    FlushBatch();
    ApplyHeldColourClear();
    if (!EnsureSurfaceTexture(back_buffer_) || !back_buffer_->gpu.name) return;
    const GLsizei w = GLsizei(back_buffer_->desc().Width), h = GLsizei(back_buffer_->desc().Height);
    const uint64_t of = SerialOf(OwnerOf(back_buffer_));
    if (frame_start_texture_ && (frame_start_of_ != of || frame_start_size_[0] != w || frame_start_size_[1] != h))
        DropFrameStart();
    if (!frame_start_texture_) {
        glCreateTextures(GL_TEXTURE_2D, 1, &frame_start_texture_);
        glTextureStorage2D(frame_start_texture_, 1, f.internal, w, h);
        frame_start_of_ = of;
        frame_start_size_[0] = w;
        frame_start_size_[1] = h;
    }
    glCopyImageSubData(back_buffer_->gpu.name, GL_TEXTURE_2D, 0, 0, 0, 0, frame_start_texture_, GL_TEXTURE_2D, 0, 0, 0,
                       0, w, h, 1);
    frame_start_signatures_.reserve(count);
    for (size_t i = 0; i < count; ++i) frame_start_signatures_.push_back(frame_[i].signature);
    if (depth) {
        depth->AddRef();
        frame_start_depth_.reset(depth);
        frame_start_depth_marks_ = DepthMarks(depth);
    }
}

std::array<uint32_t, 3> GLDevice::DepthMarks(Surface* d) {
    return {OwnerOf(d).drawn, OwnerOf(d).stencil_drawn, d->level().cpu_gen};
}

bool GLDevice::RestoreFrameStart(size_t count) {
    shown_differs_.known = false;
    const size_t n = frame_start_signatures_.size();
    if (!frame_start_texture_ || n == 0 || n > count || !back_buffer_ ||
        SerialOf(OwnerOf(back_buffer_)) != frame_start_of_ || !back_buffer_->gpu.name ||
        frame_start_size_[0] != GLsizei(back_buffer_->desc().Width) ||
        frame_start_size_[1] != GLsizei(back_buffer_->desc().Height))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (frame_[i].signature != frame_start_signatures_[i] ||
            (frame_[i].depth && frame_[i].depth != frame_start_depth_.get()))
            return false;
    // What the start wrote into the depth surface is still there when
    // nothing has written it since.
    if (frame_start_depth_ && DepthMarks(frame_start_depth_.get()) != frame_start_depth_marks_) return false;
    if (!MakeCurrent(window_)) return false;
    FlushBatch();
    if (held_clear_ == back_buffer_) DropHeldColourClear();  // the copy covers the whole picture
    else ApplyHeldColourClear();
    // Where the back buffer still holds the start but for what the last
    // change drew over it, only that part is put back.
    RECT area{0, 0, LONG(back_buffer_->desc().Width), LONG(back_buffer_->desc().Height)};
    if (over_start_.known && over_start_.marks == BackBufferMarks()) {
        area = over_start_.area;
        // The window shows the back buffer as it is before the copy.
        if (shown_.valid && shown_.of == frame_start_of_ && shown_.marks == over_start_.marks)
            shown_differs_ = {true, area, back_buffer_->level().cpu_gen};
    }
    if (area.right > area.left && area.bottom > area.top)
        glCopyImageSubData(frame_start_texture_, GL_TEXTURE_2D, 0, area.left, area.top, 0, back_buffer_->gpu.name,
                           GL_TEXTURE_2D, 0, area.left, area.top, 0, area.right - area.left, area.bottom - area.top, 1);
    MarkDrawn(back_buffer_);
    ++g_frame_start_restores;
    return true;
}

std::array<uint32_t, 2> GLDevice::BackBufferMarks() {
    return {OwnerOf(back_buffer_).drawn, back_buffer_->level().cpu_gen};
}

void GLDevice::NoteAfterStart(const std::optional<RECT>& area) {
    if (!area) {
        after_start_.bounded = false;
        return;
    }
    if (area->right <= area->left || area->bottom <= area->top) return;
    RECT& a = after_start_.area;
    if (a.right <= a.left || a.bottom <= a.top) {
        a = *area;
    } else {
        a.left = std::min(a.left, area->left), a.top = std::min(a.top, area->top);
        a.right = std::max(a.right, area->right), a.bottom = std::max(a.bottom, area->bottom);
    }
}

std::optional<RECT> GLDevice::PresentArea(int width, int height, int strip) {
    const bool known = window_current_ && shown_differs_.known && after_start_.tracking && after_start_.bounded &&
                       back_buffer_ && shown_.valid &&
                       shown_.of == SerialOf(OwnerOf(back_buffer_)) && shown_.width == width &&
                       shown_.height == height && shown_.strip == strip &&
                       back_buffer_->level().cpu_gen == shown_differs_.cpu_gen && WindowKeepsItsPicture();
    shown_differs_.known = false;
    if (!known) return std::nullopt;
    RECT a = ClipToBackBuffer(shown_differs_.area);
    const RECT& b = after_start_.area;
    if (a.right <= a.left || a.bottom <= a.top) a = ClipToBackBuffer(b);
    else if (b.right > b.left && b.bottom > b.top)
        a = ClipToBackBuffer(RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                                  std::max(a.bottom, b.bottom)});
    ++g_partial_presents;
    return a;
}

std::optional<RECT> GLDevice::WrittenBounds(Surface* s, const RECT& r) {
    if (!back_buffer_ || &OwnerOf(s) != &OwnerOf(back_buffer_)) return RECT{};  // the back buffer stays
    return ClipToBackBuffer(r);
}

RECT GLDevice::ClipToBackBuffer(const RECT& r) const {
    const LONG w = LONG(back_buffer_->desc().Width), h = LONG(back_buffer_->desc().Height);
    RECT c{std::clamp(r.left, LONG(0), w), std::clamp(r.top, LONG(0), h), std::clamp(r.right, LONG(0), w),
           std::clamp(r.bottom, LONG(0), h)};
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

std::optional<RECT> GLDevice::ClearBounds(DWORD count, const D3DRECT* rects, DWORD flags) {
    Surface* rt = render_targets_[0];
    if (!(flags & D3DCLEAR_TARGET) || !rt || !back_buffer_ || &OwnerOf(rt) != &OwnerOf(back_buffer_)) return RECT{};
    for (int i = 1; i < 4; ++i)
        if (render_targets_[i]) return std::nullopt;
    const RECT view{LONG(viewport_.X), LONG(viewport_.Y), LONG(viewport_.X + viewport_.Width),
                    LONG(viewport_.Y + viewport_.Height)};
    if (!count || !rects) return ClipToBackBuffer(view);
    RECT area{};
    for (DWORD i = 0; i < count; ++i) {
        const RECT r = ClipToBackBuffer(RECT{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                                             std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)});
        if (r.right <= r.left || r.bottom <= r.top) continue;
        if (area.right <= area.left) area = r;
        else
            area = RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                        std::max(area.bottom, r.bottom)};
    }
    return area;
}

// Where a draw of screen-space vertices from user memory can touch the back
// buffer: the box of its vertices, a pixel wider each way. Unknown for any
// other draw (vertices the GPU transforms, from buffers, points of any size).
std::optional<RECT> GLDevice::DrawBounds(const DrawCall& c) {
    Surface* rt = render_targets_[0];
    if (!rt || !back_buffer_ || &OwnerOf(rt) != &OwnerOf(back_buffer_)) return RECT{};
    for (int i = 1; i < 4; ++i)
        if (render_targets_[i]) return std::nullopt;
    const VertexLayout* layout = current_layout();
    if (!layout || !layout->pretransformed || !c.up_vertices || effect_program() || c.type == D3DPT_POINTLIST)
        return std::nullopt;
    const VertexAttrib* position = nullptr;
    for (const VertexAttrib& a : layout->attribs)
        if (a.stream == 0 && (a.usage == D3DDECLUSAGE_POSITIONT || a.usage == D3DDECLUSAGE_POSITION)) {
            position = &a;
            break;
        }
    if (!position || position->type != D3DDECLTYPE_FLOAT4 || c.up_stride < position->offset + 8u) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(c.up_vertices);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (size_t at = position->offset; at + 8 <= c.up_vertex_bytes; at += c.up_stride) {
        float xy[2];
        std::memcpy(xy, bytes + at, sizeof xy);
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]) || std::fabs(xy[0]) > 1e6f || std::fabs(xy[1]) > 1e6f)
            return std::nullopt;
        x0 = any ? std::min(x0, xy[0]) : xy[0], x1 = any ? std::max(x1, xy[0]) : xy[0];
        y0 = any ? std::min(y0, xy[1]) : xy[1], y1 = any ? std::max(y1, xy[1]) : xy[1];
        any = true;
    }
    if (!any) return RECT{};
    return ClipToBackBuffer(RECT{LONG(std::floor(x0)) - 1, LONG(std::floor(y0)) - 1, LONG(std::ceil(x1)) + 2,
                                 LONG(std::ceil(y1)) + 2});
}

void GLDevice::DropFrameStart() {
    over_start_.known = false;
    after_start_.tracking = false;
    frame_start_signatures_.clear();
    frame_start_depth_.reset();
    if (frame_start_texture_) glDeleteTextures(1, &frame_start_texture_);
    frame_start_texture_ = 0;
    frame_start_of_ = 0;
}

size_t GLDevice::HoldBytes(const void* data, size_t size) {
    const size_t at = held_bytes_.size();
    const auto* b = static_cast<const uint8_t*>(data);
    held_bytes_.insert(held_bytes_.end(), b, b + size);
    return at;
}

void GLDevice::ClearHeld() {
    held_.clear();
    held_bytes_.clear();
    // A frame of unusually many held operations or bytes does not keep its
    // storage for good.
    if (held_.capacity() > kKeptHeldBytes / sizeof(HeldOperation)) std::vector<HeldOperation>().swap(held_);
    if (held_bytes_.capacity() > kKeptHeldBytes) std::vector<uint8_t>().swap(held_bytes_);
}

void GLDevice::DropHeldOperations() {
    ClearHeld();
    held_state_.reset();
    last_states_.clear();
    holding_ = false;
    link_->holding = 0;
}

void GLDevice::EndFrame(uint64_t present_signature) {
    shown_differs_.known = false;
    if (after_start_.tracking) {
        // The back buffer now holds the kept start but for this area.
        over_start_.known = after_start_.bounded && back_buffer_;
        over_start_.area = after_start_.area;
        if (over_start_.known) over_start_.marks = BackBufferMarks();
        after_start_.tracking = false;
    }
    bool repeated = !frame_too_long_ && frame_.size() == last_frame_.size() &&
                    present_signature == last_present_signature_;
    for (size_t i = 0; repeated && i < frame_.size(); ++i) repeated = frame_[i].signature == last_frame_[i].signature;
    // A frame kept whole leaves its states to the next one.
    std::vector<KeptState> states;
    if (holding_ && held_.size() == frame_.size()) {
        states.swap(last_states_);
        states.clear();
        states.reserve(held_.size());
        for (HeldOperation& op : held_) states.push_back({std::move(op.state), op.state_hash});
    }
    DropHeldOperations();
    last_states_.swap(states);
    last_frame_.swap(frame_);
    frame_.clear();
    written_.clear();
    frame_too_long_ = false;
    last_present_signature_ = present_signature;
    // A frame that changes after a frame equal to the one before it (a page
    // whose click-wait mark moves now and then) is mostly shown again as it
    // is: the next frame holds its operations back too, so that it is not
    // drawn a second time only to be found equal. Where every frame changes,
    // none is held, and what is held is drawn as soon as a frame differs.
    holding_ = (repeated || repeated_) && hold_frames_;
    repeated_ = repeated;
    if (holding_) link_->holding = ++hold_number_;
}

HRESULT GLDevice::DoDraw(const DrawCall& c) {
    const uint64_t signature = SignDraw(c);
    HRESULT kept = D3D_OK;
    size_t index = 0;
    if (!Hold(signature, &kept, &index)) {
        if (after_start_.tracking) NoteAfterStart(DrawBounds(c));
        return Done(index, DrawNow(c));
    }
    HeldOperation op;
    op.kind = HeldOperation::kDraw;
    op.state = HeldState();
    op.state_hash = held_state_hash_;
    op.call = c;
    if (c.up_vertices) {
        op.vertex_bytes = c.up_vertex_bytes;
        op.vertices_at = HoldBytes(c.up_vertices, op.vertex_bytes);
        op.call.up_vertices = nullptr;
    }
    if (c.up_indices) {
        op.index_bytes = size_t(c.vertex_count) * (c.index_format == D3DFMT_INDEX32 ? 4 : 2);
        op.indices_at = HoldBytes(c.up_indices, op.index_bytes);
        op.call.up_indices = nullptr;
    }
    MarkHeldBindings();
    held_.push_back(std::move(op));
    return kept;
}

HRESULT GLDevice::DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    const uint64_t signature = SignClear(count, rects, flags, color, z, stencil);
    HRESULT kept = D3D_OK;
    size_t index = 0;
    if (!Hold(signature, &kept, &index)) {
        if (after_start_.tracking) NoteAfterStart(ClearBounds(count, rects, flags));
        return Done(index, ClearNow(count, rects, flags, color, z, stencil));
    }
    HeldOperation op;
    op.kind = HeldOperation::kClear;
    op.state = HeldState();
    op.state_hash = held_state_hash_;
    if (count) op.rects.assign(rects, rects + count);
    op.flags = flags;
    op.color = color;
    op.z = z;
    op.stencil = stencil;
    MarkHeldBindings();
    held_.push_back(std::move(op));
    return kept;
}

HRESULT GLDevice::DoStretchRect(Surface* src, const RECT& sr, Surface* dst, const RECT& dr,
                                D3DTEXTUREFILTERTYPE filter) {
    GLFormat fs, fd;
    if (!GLFormatFor(src->desc().Format, &fs) || !fs.renderable || !GLFormatFor(dst->desc().Format, &fd) ||
        !fd.renderable)
        return E_NOTIMPL;
    const uint64_t signature = SignStretch(src, sr, dst, dr, filter);
    HRESULT kept = D3D_OK;
    size_t index = 0;
    if (!Hold(signature, &kept, &index)) {
        if (after_start_.tracking) NoteAfterStart(WrittenBounds(dst, dr));
        return Done(index, StretchNow(src, sr, dst, dr, filter));
    }
    HeldOperation op;
    op.kind = HeldOperation::kStretch;
    src->AddRef();
    op.source.reset(src);
    dst->AddRef();
    op.dest.reset(dst);
    op.source_rect = sr;
    op.dest_rect = dr;
    op.filter = filter;
    MarkHeld(OwnerOf(src));
    MarkHeld(OwnerOf(dst));
    held_.push_back(std::move(op));
    return kept;
}

HRESULT GLDevice::DoColorFill(Surface* s, const RECT& r, D3DCOLOR color) {
    GLFormat f;
    if (!GLFormatFor(s->desc().Format, &f) || !f.renderable) return E_NOTIMPL;
    const uint64_t signature = SignFill(s, r, color);
    HRESULT kept = D3D_OK;
    size_t index = 0;
    if (!Hold(signature, &kept, &index)) {
        if (after_start_.tracking) NoteAfterStart(WrittenBounds(s, r));
        return Done(index, FillNow(s, r, color));
    }
    HeldOperation op;
    op.kind = HeldOperation::kFill;
    s->AddRef();
    op.dest.reset(s);
    op.dest_rect = r;
    op.color = color;
    MarkHeld(OwnerOf(s));
    held_.push_back(std::move(op));
    return kept;
}

HRESULT GLDevice::DoPresent(const RECT*, const RECT*, HWND override_window) {
    SDL_Window* target = override_window ? backend::ResolveSdlWindow(override_window) : window_;
    const uint64_t signature = SignPresent(target);
    if (const uint64_t compiles = ShaderCompileCount(); compiles != compiles_seen_) {
        compiles_seen_ = compiles;
        frames_without_compile_ = 0;
        ShareCompilerAside();
    } else {
        ++frames_without_compile_;
    }
    const bool repeats = holding_ && frame_.size() == last_frame_.size() && !frame_too_long_ &&
                         signature == last_present_signature_ && window_current_;
    if (repeats) {
        // The window shows this very picture: nothing is drawn, the frame
        // waits for its refresh as a swap would.
        ++g_kept_frames;
        ++frames_kept_;
        ++frames_presented_;
        if (frames_without_compile_ >= kFramesBeforeCompilerRelease && compiles_at_release_ != compiles_seen_)
            ReleaseCompilerWhileIdle();
        if (const HWND menu_window = target ? backend::sdl::HandleOf(SDL_GetWindowID(target)) : nullptr)
            backend::MenuBarPainted(menu_window);
        if (swap_interval_ == 1)
            if (int64_t until = pacer_.Next(MonotonicNow())) SleepUntilMonotonic(until);
        EndFrame(signature);
        return D3D_OK;
    }
    FinishHeldOperations();
    const HRESULT hr = PresentNow(target);
    ++frames_presented_;
    window_current_ = SUCCEEDED(hr) && target == window_;
    EndFrame(signature);
    return hr;
}

// The driver's compiler makes its built-in function library (about 6 MiB)
// at a context's first compile and keeps it while the context lives; the
// programs linked with it do not need it. After some seconds without a
// compile, on a frame that keeps its picture (a page being read), the
// library goes and the heap is trimmed (the library is many small blocks
// inside it), both on the second context's thread (gl_context.h): the
// freeing takes 100 ms and more, which no frame waits for. The next compile
// makes the library again, 20 to 45 ms once on llvmpipe (a compile the
// driver's shader cache skips needs it too), so the first draw of a state
// never drawn before after such a pause costs that.
void GLDevice::ReleaseCompilerWhileIdle() {
    if (!MakeCurrent(window_) || !LetCompilerGoAside()) return;  // again on a later kept frame
    compiles_at_release_ = compiles_seen_;
    ++g_compiler_releases;
}

void GLDevice::RepaintWindow() {
    FinishHeldOperations();
    PresentNow(window_);
    // What the window shows now is not a frame's present.
    window_current_ = false;
}

void GLDevice::DoEndScene() {
    if (holding_) return;
    if (batch_.vertices && MakeCurrent(window_)) FlushBatch();
}

}  // namespace win::d3d9gl
