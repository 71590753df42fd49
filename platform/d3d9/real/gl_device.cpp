// The OpenGL device: creation, tear-down, garbage of released resources and
// what the device supports. States, uploads, framebuffers, programs, drawing,
// clearing, presenting and the cursor have files of their own.
#include "platform/d3d9/real/gl_device.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/real/gl_context.h"
#include "platform/dialogs/real/menu_strip.h"
#include "platform/d3d9/real/gl_translate.h"
#include "platform/d3d9/shader_tokens.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/sdl_window.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

GLDevice::GLDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                   const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps, SDL_Window* window)
    : CoreDevice(d3d, adapter, type, focus, behavior, params, caps), window_(window),
      thread_(std::this_thread::get_id()) {}

HRESULT GLDevice::Init() {
    if (!MakeCurrent(nullptr)) return D3DERR_NOTAVAILABLE;
    link_->device_thread = thread_;
    if (const char* every = std::getenv("ORVEN4_DRAW_EVERY_FRAME")) hold_frames_ = std::strcmp(every, "1") != 0;
    if (window_) {
        // Whatever the window system does to the window (shows, exposes,
        // resizes it) may have spoilt the picture it shows.
        const Uint32 id = SDL_GetWindowID(window_);
        window_listener_ = backend::sdl::AddEventListener([this, id](const SDL_Event& e) {
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) window_current_ = false;
        });
    }
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    // Stream buffers start small (the driver may clear what it allocates)
    // and double at each wrap up to their full size.
    auto make = [](StreamBuffer& b, size_t full) {
        glCreateBuffers(1, &b.name);
        b.capacity = std::min<size_t>(full, kFirstStreamCapacity);
        b.full = full;
        glNamedBufferData(b.name, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        b.offset = 0;
        NewLap(b);
    };
    make(vbo_, 8u << 20);
    make(ibo_, 2u << 20);
    make(ubo_, 4u << 20);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    // Row 0 at the top flips the winding GL sees: D3D's clockwise is GL's front.
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (window_) {
        // The strip's font is made while the first frame is prepared.
        dialogs_real::PrepareMenuStrip(backend::sdl::HandleOf(SDL_GetWindowID(window_)));
        // A click on the window's menu strip runs the menu over the last picture.
        GLDevice* self = this;
        backend::SetMenuTracker([self](HWND hwnd, HMENU, POINT point, const std::function<void(int)>& opening) {
            return dialogs_real::TrackMenuStrip(self->window_, hwnd, point, opening,
                                                [self] { self->RepaintWindow(); });
        });
        backend::SetPopupTracker([self](HWND hwnd, HMENU popup, POINT point, UINT flags) {
            return dialogs_real::TrackPopupMenu(self->window_, hwnd, popup, point, flags,
                                                [self] { self->RepaintWindow(); });
        });
        // A menu bar changed while the program presents nothing (a disguise
        // has stopped its frames) shows at once all the same.
        backend::SetMenuBarPainter([self](HWND hwnd) { self->RepaintMenuStrip(hwnd); });
    }
    return CreateImplicitSurfaces();
}

GLDevice::~GLDevice() {
    if (window_) {
        backend::SetMenuTracker(nullptr);
        backend::SetPopupTracker(nullptr);
        backend::SetMenuBarPainter(nullptr);
    }
    if (window_listener_ >= 0) backend::sdl::RemoveEventListener(window_listener_);
    if (frames_presented_)
        log_printf("OpenGL: %u of %u frames presented drew nothing new", frames_kept_, frames_presented_);
    MakeCurrent(nullptr);
    DropHeldOperations();  // nothing is drawn any more
    DropFrameStart();
    batch_ = Batch{};  // draws into targets that go with the device
    EndCompilerWarmUp(true);
    EndCompilerKeeper();
    ReleaseBindings();
    if (back_buffer_) back_buffer_->Release();
    if (auto_depth_) auto_depth_->Release();
    back_buffer_ = auto_depth_ = nullptr;
    if (deferred_depth_) deferred_depth_->Release();
    deferred_depth_ = nullptr;
    DropHeldColourClear();
    ReleaseGarbage();
    for (auto& [h, list] : programs_)
        for (auto& p : list) glDeleteProgram(p.program);
    vertex_uniforms_.clear();
    current_vertex_ = nullptr;
    for (auto& [id, e] : effects_) DeleteEffect(e);
    for (auto& [k, s] : samplers_) glDeleteSamplers(1, &s);
    for (auto& [k, f] : fbos_) glDeleteFramebuffers(1, &f.fbo);
    for (StreamBuffer* b : {&vbo_, &ibo_, &ubo_}) {
        ClearFences(*b);
        glDeleteBuffers(1, &b->name);
    }
    glDeleteVertexArrays(1, &vao_);
    if (present_program_) glDeleteProgram(present_program_);
    if (present_vao_) glDeleteVertexArrays(1, &present_vao_);
    if (present_sampler_) glDeleteSamplers(1, &present_sampler_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (sdl_cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(sdl_cursor_));
}

bool GLDevice::OnDeviceThread() const { return std::this_thread::get_id() == thread_; }

void GLDevice::ReleaseGarbage() {
    std::vector<uint32_t> tex, buf, fbo, rb;
    DrainDeadObjects(&tex, &buf, &fbo, &rb);
    if (tex.empty() && buf.empty() && rb.empty()) return;
    // Kept-back draws may read what goes now.
    FlushBatch();
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        bool dead = std::find(tex.begin(), tex.end(), it->second.color) != tex.end() ||
                    (it->second.depth && std::find(rb.begin(), rb.end(), it->second.depth) != rb.end());
        if (dead) {
            if (bound_fbo_ == it->second.fbo) {
                bound_fbo_ = 0;
                dirty |= kDirtyTargets;
            }
            glDeleteFramebuffers(1, &it->second.fbo);
            it = fbos_.erase(it);
        } else {
            ++it;
        }
    }
    for (GLuint t : tex)
        for (GLuint& b : bound_tex_)
            if (b == t) b = 0;
    if (!tex.empty()) glDeleteTextures(GLsizei(tex.size()), tex.data());
    if (!buf.empty()) glDeleteBuffers(GLsizei(buf.size()), buf.data());
    if (!rb.empty()) glDeleteRenderbuffers(GLsizei(rb.size()), rb.data());
    attrib_layout_id_ = 0;
}

bool GLDevice::AcceptsPixelShader(const std::vector<DWORD>& tokens) {
    return tokens.size() == kGreyScalePixelShaderTokenCount &&
           std::equal(tokens.begin(), tokens.end(), std::begin(kGreyScalePixelShaderTokens));
}

bool GLDevice::SupportsFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE) {
    if (usage & D3DUSAGE_DEPTHSTENCIL) return GLDepthFormatFor(format) != 0;
    GLFormat f;
    if (!GLFormatFor(format, &f)) return false;
    if (usage & D3DUSAGE_RENDERTARGET) return f.renderable;
    return true;
}

UINT GLDevice::DoAvailableTextureMem() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    uint64_t quarter = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) / 4 : (256ull << 20);
    return UINT(std::min<uint64_t>(quarter, 0xFFF00000ull));
}

}  // namespace win::d3d9gl
