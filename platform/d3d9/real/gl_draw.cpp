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

HRESULT GLDevice::DoDraw(const DrawCall& c) {
    if (!MakeCurrent(window_)) return D3DERR_INVALIDCALL;
    ReleaseGarbage();
    const VertexLayout* layout = current_layout();
    if (!BindTargets(DepthUse::kDraw)) return D3DERR_INVALIDCALL;
    if (dirty & kDirtyBlend) { ApplyBlend(); dirty &= ~kDirtyBlend; }
    if (dirty & kDirtyDepthStencil) { ApplyDepthStencil(); dirty &= ~kDirtyDepthStencil; }
    bool raster = dirty & kDirtyRaster;
    ApplyViewport(layout->pretransformed);
    if (raster) { ApplyRaster(); dirty &= ~kDirtyRaster; }
    if (!ApplyProgram(*layout)) return D3DERR_INVALIDCALL;
    ApplyUniforms();
    if (current_effect_) ApplyEffectUniforms();
    ApplyTextures();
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
            glDrawElements(mode, GLsizei(c.vertex_count), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(ioff));
        } else {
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
            glDrawElementsBaseVertex(mode, GLsizei(c.vertex_count), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(at + uintptr_t(c.start_index) * isize), c.base_vertex);
        } else {
            glDrawArrays(mode, GLint(c.start_vertex), GLsizei(c.vertex_count));
        }
    }
    MarkTargetDrawn();
    return D3D_OK;
}

}  // namespace win::d3d9gl
