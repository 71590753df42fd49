// Drawing: streamed vertex and index data for UP draws, vertex attributes
// from the declaration, and the draw call.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

void GLDevice::NewLap(StreamBuffer& b) {
    // Stamps are unique across devices, so a buffer drawn on two devices
    // never takes one device's offset for the other's.
    static std::atomic<uint64_t> next_stamp{1};
    b.stamp = next_stamp.fetch_add(1, std::memory_order_relaxed);
}

void GLDevice::ClearFences(StreamBuffer& b) {
    for (GLsync& f : b.fences) {
        if (f) glDeleteSync(f);
        f = nullptr;
    }
    b.segment = 0;
}

size_t GLDevice::StreamWrite(StreamBuffer& b, GLenum, const void* data, size_t bytes, size_t align) {
    size_t off = (b.offset + align - 1) / align * align;
    const bool ring = b.capacity >= b.full && bytes <= b.capacity / kStreamSegments;
    if (ring) {
        const size_t seg = b.capacity / kStreamSegments;
        // A write that would cross a segment's end starts at the next one.
        if (off + bytes > b.capacity) {
            off = 0;
            NewLap(b);
        } else if (bytes > 0 && off / seg != (off + bytes - 1) / seg) off = (off / seg + 1) * seg;
        const size_t target = off / seg;
        if (target != b.segment) {
            // Every draw from the segment left behind has been issued.
            if (b.fences[b.segment]) glDeleteSync(b.fences[b.segment]);
            b.fences[b.segment] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            if (GLsync f = b.fences[target]) {
                while (glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
                }
                glDeleteSync(f);
                b.fences[target] = nullptr;
            }
            b.segment = target;
        }
    } else if (off + bytes > b.capacity || b.capacity >= b.full) {
        // Growing, or a write larger than a segment of the ring: new storage,
        // which leaves the old one to the draws still using it.
        if (b.capacity < b.full) b.capacity = std::min(b.capacity * 2, b.full);
        if (bytes * kStreamSegments > b.capacity && b.capacity >= b.full) b.capacity = bytes * kStreamSegments;
        else if (bytes > b.capacity) b.capacity = bytes * 2;
        b.full = std::max(b.full, b.capacity);
        if (b.capacity >= b.full) {
            MapRing(b);
        } else {
            glNamedBufferData(b.name, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        }
        ClearFences(b);
        NewLap(b);
        off = 0;
    }
    if (b.mapped) {
        if (bytes) std::memcpy(b.mapped + off, data, bytes);
    } else if (void* p = glMapNamedBufferRange(b.name, GLintptr(off), GLsizeiptr(bytes),
                                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                   GL_MAP_INVALIDATE_RANGE_BIT)) {
        std::memcpy(p, data, bytes);
        glUnmapNamedBuffer(b.name);
    }
    b.offset = off + bytes;
    return off;
}

void GLDevice::MapRing(StreamBuffer& b) {
    // A new buffer of immutable storage, mapped once: the old one stays with
    // the draws that still read it until they are done.
    constexpr GLbitfield kFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    GLuint fresh = 0;
    glCreateBuffers(1, &fresh);
    glNamedBufferStorage(fresh, GLsizeiptr(b.capacity), nullptr, kFlags);
    void* p = glMapNamedBufferRange(fresh, 0, GLsizeiptr(b.capacity), kFlags);
    if (!p) {
        // No persistent mapping: mutable storage, mapped at each write.
        glDeleteBuffers(1, &fresh);
        if (b.mapped) {
            glUnmapNamedBuffer(b.name);
            b.mapped = nullptr;
        }
        glNamedBufferData(b.name, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        return;
    }
    glDeleteBuffers(1, &b.name);
    b.name = fresh;
    b.mapped = static_cast<uint8_t*>(p);
}

void GLDevice::PlaceBuffer(Buffer& b, StreamBuffer& stream, size_t align, GLuint* name, size_t* offset) {
    const bool changed = b.uploaded_gen != b.cpu_gen;
    if (changed && b.uploaded_gen != 0 && !b.streamed && b.bytes.size() <= kStreamedBufferMax) {
        // Written again after it was drawn: from now on its contents are
        // copied into the stream buffer, whose storage is never reallocated,
        // instead of new storage for every change.
        b.streamed = true;
        if (b.gpu.name) glDeleteBuffers(1, &b.gpu.name);
        b.gpu.name = 0;
    }
    if (b.streamed) {
        if (changed || b.stream_stamp != stream.stamp || b.stream_stamp == 0) {
            b.stream_offset = StreamWrite(stream, 0, b.bytes.data(), b.bytes.size(), align);
            b.stream_stamp = stream.stamp;
            b.uploaded_gen = b.cpu_gen;
        }
        *name = stream.name;
        *offset = b.stream_offset;
        return;
    }
    if (!b.gpu.name) {
        glCreateBuffers(1, &b.gpu.name);
        b.uploaded_gen = 0;
    }
    if (b.uploaded_gen != b.cpu_gen) {
        glNamedBufferData(b.gpu.name, GLsizeiptr(b.bytes.size()), b.bytes.data(), GL_DYNAMIC_DRAW);
        b.uploaded_gen = b.cpu_gen;
    }
    *name = b.gpu.name;
    *offset = 0;
}

void GLDevice::SetupAttributes(const VertexLayout& layout, GLuint up_buffer, size_t up_offset, UINT up_stride) {
    uint32_t id = up_buffer ? layout_id() : (layout_id() ^ 0x40000000u);
    if (id != attrib_layout_id_) {
        uint32_t mask = 0;
        for (const auto& a : layout.attribs) {
            int loc = Location(a);
            GLint size;
            GLenum type;
            GLboolean norm;
            if (loc < 0 || !AttribFormat(a.type, &size, &type, &norm)) continue;
            glVertexArrayAttribFormat(vao_, GLuint(loc), size, type, norm, a.offset);
            glVertexArrayAttribBinding(vao_, GLuint(loc), up_buffer ? 0 : a.stream);
            mask |= 1u << loc;
        }
        for (GLuint loc = 0; loc < GLuint(kAttrCount); ++loc) {
            bool on = (mask >> loc) & 1, was = (attrib_mask_ >> loc) & 1;
            if (on && !was) glEnableVertexArrayAttrib(vao_, loc);
            if (!on && was) glDisableVertexArrayAttrib(vao_, loc);
        }
        attrib_mask_ = mask;
        attrib_layout_id_ = id;
    }
    if (up_buffer) {
        glVertexArrayVertexBuffer(vao_, 0, up_buffer, GLintptr(up_offset), GLsizei(up_stride));
    }
}

bool GLDevice::PendingUpload(TextureBase* t) { return t->gpu.aux2 != t->any_gen.load(); }

bool GLDevice::PendingUpload(Surface* s) {
    if (s->container()) return PendingUpload(s->container());
    const Level& l = s->level();
    return l.uploaded_gen != l.cpu_gen && !l.gpu_newer;
}

bool GLDevice::BatchSource(const DrawCall& c, const VertexLayout& layout, const uint8_t** vertices,
                           UINT* stride) const {
    if (c.indexed || effect_program_) return false;
    UINT triangles = c.primitive_count;
    switch (c.type) {
        case D3DPT_TRIANGLELIST: break;
        case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: if (c.vertex_count < 3) return false; break;
        default: return false;
    }
    if (c.up_vertices) {
        *vertices = static_cast<const uint8_t*>(c.up_vertices);
        *stride = c.up_stride;
    } else {
        // Every attribute from stream 0, whose vertices are copied.
        for (const auto& a : layout.attribs)
            if (a.stream != 0) return false;
        const StreamSource& s = streams_[0];
        if (!s.buffer) return false;
        *vertices = s.buffer->bytes.data() + s.offset + size_t(c.start_vertex) * s.stride;
        *stride = s.stride;
    }
    const size_t most = c.up_vertices ? kBatchDrawMax : kBatchBufferDrawMax;
    return *stride > 0 && size_t(c.vertex_count) * *stride <= most && triangles > 0;
}

bool GLDevice::JoinsBatch(UINT stride, size_t bytes) {
    if (stride != batch_.stride || layout_id() != batch_.layout_id || batch_.bytes.size() + bytes > kBatchMax)
        return false;
    // The groups a draw without an effect program reads; the layout is the
    // batch's (same id), and setting a stream source again changes nothing else.
    const uint32_t groups = kDirtyBlend | kDirtyDepthStencil | kDirtyRaster | kDirtyProgram | kDirtyUniforms |
                            kDirtyTransforms | kDirtyViewport | kDirtyScissor | kDirtyTextures | kDirtySamplers |
                            kDirtyTargets | kDirtyClipPlanes;
    const uint32_t changed = dirty & groups;
    const uint32_t uniform_groups = kDirtyUniforms | kDirtyTransforms | kDirtyClipPlanes;
    if ((changed & ~uniform_groups) && BatchStateWord() != batch_.state_word) return false;
    if (PendingUpload(render_targets_[0])) return false;
    for (DWORD i = 0; i < 8; ++i)
        if (textures_[i] && PendingUpload(textures_[i])) return false;
    if (changed) {
        // Transforms, material and the like set to what they were.
        UniformBlock u{};
        FillUniforms(u);
        if (std::memcmp(&u, &uniforms_, sizeof u) != 0) return false;
    }
    // What the first draw applied is what the GL state holds.
    dirty &= ~((uniform_groups | kDirtyVertexLayout) | (changed & ~batch_.dirty_at_start));
    return true;
}

void GLDevice::AppendToBatch(const DrawCall& c, const uint8_t* v, UINT stride) {
    const UINT triangles = c.primitive_count;
    const UINT count = c.type == D3DPT_TRIANGLELIST ? triangles * 3 : triangles + 2;
    const size_t at = batch_.bytes.size();
    batch_.bytes.resize(at + size_t(count) * stride);
    std::memcpy(batch_.bytes.data() + at, v, size_t(count) * stride);
    const uint32_t base = batch_.vertices;
    const size_t first = batch_.indices.size();
    batch_.indices.resize(first + size_t(triangles) * 3);
    uint32_t* out = batch_.indices.data() + first;
    if (c.type == D3DPT_TRIANGLELIST) {
        for (UINT i = 0; i < count; ++i) out[i] = base + i;
    } else if (c.type == D3DPT_TRIANGLESTRIP) {
        // As GL splits a strip under the first-vertex convention: each
        // triangle starts at its provoking vertex and keeps its winding.
        for (UINT t = 0; t < triangles; ++t, out += 3) {
            out[0] = base + t;
            out[1] = base + (t & 1 ? t + 2 : t + 1);
            out[2] = base + (t & 1 ? t + 1 : t + 2);
        }
    } else {
        for (UINT t = 0; t < triangles; ++t, out += 3) {
            out[0] = base + t + 1;
            out[1] = base + t + 2;
            out[2] = base;
        }
    }
    batch_.vertices += count;
}

void GLDevice::FlushBatch() {
    ApplyHeldColourClear();
    if (!batch_.vertices) return;
    const size_t off = StreamWrite(vbo_, GL_ARRAY_BUFFER, batch_.bytes.data(), batch_.bytes.size(), 16);
    const size_t ioff = StreamWrite(ibo_, GL_ELEMENT_ARRAY_BUFFER, batch_.indices.data(),
                                    batch_.indices.size() * sizeof(uint32_t), 4);
    glVertexArrayVertexBuffer(vao_, 0, vbo_.name, GLintptr(off), GLsizei(batch_.stride));
    glVertexArrayElementBuffer(vao_, ibo_.name);
    if (!RehearsedInstead(GL_TRIANGLES))
        glDrawElements(GL_TRIANGLES, GLsizei(batch_.indices.size()), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(ioff));
    batch_.bytes.clear();
    batch_.indices.clear();
    batch_.vertices = 0;
}

HRESULT GLDevice::DrawNow(const DrawCall& c) {
    if (!MakeCurrent(window_)) return D3DERR_INVALIDCALL;
    const DepthWork depth = DrawDepthWork();
    if (depth.write && !rehearsing_draws_) ++OwnerOf(depth_stencil_).drawn;
    if (depth.stencil && !rehearsing_draws_) ++OwnerOf(depth_stencil_).stencil_drawn;
    const VertexLayout* layout = current_layout();
    const uint8_t* batch_vertices = nullptr;
    UINT batch_stride = 0;
    const bool batchable = BatchSource(c, *layout, &batch_vertices, &batch_stride);
    // (A rehearsal copies nothing: its draw goes on to be rehearsed.)
    if (batchable && !rehearsing_draws_ && CopyDraw(c, *layout, batch_vertices, batch_stride)) return D3D_OK;
    // Where stage 0 already samples with point filters and clamping, the
    // one-to-one sampler gives the same pixels: the draw keeps stage 0's own
    // sampler, without walking its vertices, and batches no differently.
    const bool one_to_one = batchable && !Stage0SamplerIsOneToOne() &&
                            SamplesTexelsOneToOne(c, *layout, batch_vertices, batch_stride);
    if (batch_.vertices) {
        // A draw that samples texel for pixel shows the same pixels with any
        // sampler, so it may join a batch drawn with stage 0's own.
        if (batchable && (one_to_one || !batch_.texels_one_to_one) &&
            JoinsBatch(batch_stride, size_t(c.vertex_count) * batch_stride)) {
            AppendToBatch(c, batch_vertices, batch_stride);
            return D3D_OK;
        }
        FlushBatch();
    }
    ReleaseGarbage();
    if (!BindTargets(DepthUse::kDraw)) return D3DERR_INVALIDCALL;
    if (dirty & kDirtyBlend) { ApplyBlend(); dirty &= ~kDirtyBlend; }
    if (dirty & kDirtyDepthStencil) { ApplyDepthStencil(); dirty &= ~kDirtyDepthStencil; }
    bool raster = dirty & kDirtyRaster;
    ApplyViewport(layout->pretransformed);
    if (raster) { ApplyRaster(); dirty &= ~kDirtyRaster; }
    if (!ApplyProgram(*layout)) return D3DERR_INVALIDCALL;
    ApplyUniforms();
    if (current_effect_) ApplyEffectUniforms();
    if (one_to_one != texels_one_to_one_) {
        texels_one_to_one_ = one_to_one;
        samplers_to_check_ |= 1;
    }
    ApplyTextures();
    if (batchable) {
        // The states are set: the draw waits for the ones that may join it.
        SetupAttributes(*layout, vbo_.name, 0, batch_stride);
        batch_.stride = batch_stride;
        batch_.layout_id = layout_id();
        batch_.state_word = BatchStateWord();
        batch_.dirty_at_start = dirty;
        batch_.texels_one_to_one = one_to_one;
        AppendToBatch(c, batch_vertices, batch_stride);
        MarkTargetDrawn();
        return D3D_OK;
    }
    GLenum mode;
    switch (c.type) {
        case D3DPT_POINTLIST: mode = GL_POINTS; break;
        case D3DPT_LINELIST: mode = GL_LINES; break;
        case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; break;
        case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; break;
        case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; break;
        case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; break;
        default: return D3DERR_INVALIDCALL;
    }
    if (c.up_vertices) {
        size_t voff = StreamWrite(vbo_, GL_ARRAY_BUFFER, c.up_vertices, c.up_vertex_bytes, 16);
        SetupAttributes(*layout, vbo_.name, voff, c.up_stride);
        if (c.indexed) {
            UINT isize = c.index_format == D3DFMT_INDEX32 ? 4 : 2;
            size_t ioff = StreamWrite(ibo_, GL_ELEMENT_ARRAY_BUFFER, c.up_indices, size_t(c.vertex_count) * isize, 4);
            glVertexArrayElementBuffer(vao_, ibo_.name);
            if (!RehearsedInstead(mode))
                glDrawElements(mode, GLsizei(c.vertex_count), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(ioff));
        } else if (!RehearsedInstead(mode)) {
            glDrawArrays(mode, 0, GLsizei(c.vertex_count));
        }
    } else {
        SetupAttributes(*layout, 0, 0, 0);
        for (UINT s = 0; s < 8; ++s) {
            VertexBuffer* vb = streams_[s].buffer;
            if (!vb) continue;
            GLuint name = 0;
            size_t at = 0;
            PlaceBuffer(*vb, vbo_, 16, &name, &at);
            glVertexArrayVertexBuffer(vao_, s, name, GLintptr(at + streams_[s].offset), GLsizei(streams_[s].stride));
        }
        if (c.indexed) {
            GLuint name = 0;
            size_t at = 0;
            PlaceBuffer(*indices_, ibo_, 4, &name, &at);
            glVertexArrayElementBuffer(vao_, name);
            UINT isize = c.index_format == D3DFMT_INDEX32 ? 4 : 2;
            // With the indices' range the driver shades each vertex of a
            // small draw once instead of looking every index up in a cache.
            if (!RehearsedInstead(mode))
                glDrawRangeElementsBaseVertex(mode, c.least_index, c.greatest_index, GLsizei(c.vertex_count),
                                              isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                              reinterpret_cast<const void*>(at + uintptr_t(c.start_index) * isize),
                                              c.base_vertex);
        } else if (!RehearsedInstead(mode)) {
            glDrawArrays(mode, GLint(c.start_vertex), GLsizei(c.vertex_count));
        }
    }
    MarkTargetDrawn();
    return D3D_OK;
}

bool GLDevice::RehearsedInstead(GLenum mode) {
    if (!rehearsing_draws_) return false;
    // Only the generated programs are rehearsed (an effect's is its own).
    // What GL has bound counts: a batch is drawn after the device's states
    // have moved on to the next draw.
    GLenum targets[8] = {};
    for (int i = 0; i < 8; ++i)
        if (bound_tex_[i]) targets[i] = (bound_cube_ >> i) & 1 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    RehearsedDraw d;
    if (!current_key_valid_ || current_effect_ ||
        !CaptureRehearsedDraw(current_key_, mode, vao_, bound_fbo_, bound_tex_, targets, bound_sampler_, &d))
        return true;
    auto keep = [this](const RehearsedDraw& draw) {
        for (const RehearsedDraw& r : rehearsed_)
            if (std::memcmp(&r, &draw, sizeof draw) == 0) return;
        rehearsed_.push_back(draw);
    };
    keep(d);
    // The depth surface is attached to every target once it has storage (a
    // screen that tests depth made it), and the driver's code for a state
    // depends on it: the same draw is rehearsed both ways.
    if (const GLenum depth = depth_stencil_ ? GLDepthFormatFor(depth_stencil_->desc().Format) : 0) {
        if (d.depth_format || d.stencil_format) {
            d.depth_format = d.stencil_format = d.depth_samples = 0;
        } else {
            d.depth_format = GLint(depth);
            d.stencil_format = HasStencil(depth_stencil_->desc().Format) ? GLint(depth) : 0;
        }
        keep(d);
    }
    return true;
}

HRESULT GLDevice::DoRehearseDraw(const DrawCall& c) { return DrawNow(c); }

void GLDevice::DoBeginRehearsal() {
    // A batch of the frame is drawn now: the rehearsal's draws may not join it.
    if (batch_.vertices && MakeCurrent(window_)) FlushBatch();
    rehearsing_draws_ = true;
    rehearsed_.clear();
}

void GLDevice::DoEndRehearsal() {
    if (batch_.vertices && MakeCurrent(window_)) FlushBatch();
    rehearsing_draws_ = false;
    std::vector<RehearsedDraw> draws;
    draws.swap(rehearsed_);
    RehearseAside(std::move(draws));
}

}  // namespace win::d3d9gl
