#include "platform/d3d9/real/gl_context.h"

#include <SDL2/SDL.h>
#include "platform/d3d9/real/gl_calls.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/ff_program.h"
#include "platform/d3d9/real/gl_rehearsal.h"
#include "platform/d3d9/real/gl_shaders.h"
#include "platform/d3d9/real/window_link.h"
#include "platform/win32/background_task.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/sdl_window.h"

namespace win::backend {
namespace {
std::atomic<SdlWindowResolver> g_resolver{nullptr};
}
void SetSdlWindowResolver(SdlWindowResolver r) { g_resolver.store(r); }
SDL_Window* ResolveSdlWindow(HWND window) {
    if (!window) return nullptr;
    SdlWindowResolver r = g_resolver.load();
    return r ? r(window) : sdl::WindowOf(window);
}
}  // namespace win::backend

namespace win::d3d9gl {

namespace {

GLContext g_context;

// ---- the compiler warmed ahead of the first frame (PrepareGraphics)

struct WarmUp {
    std::atomic<bool> wanted{false};
    BackgroundTask compiler;  // compiles and draws once on a second context
    SDL_Window* window = nullptr;        // the second context's hidden window
    void* context = nullptr;             // the second context: written by its thread, deleted on the device's
    std::atomic<bool> finished{false};   // the second context's thread has let go of it
    bool ended = false;
};

WarmUp& Warm() {
    static WarmUp w;
    return w;
}

// On the warm-up thread: a context of its own, one fixed-function program of
// the kind the first frames draw with (transformed vertices, a colour and one
// texture) compiled and drawn once into a small picture. The driver's first
// compile and first draw set up state the whole process shares, which the
// device's own first draw then finds made.
void WarmCompiler(SDL_Window* window, SDL_GLContext made) {
    WarmUp& w = Warm();
    SDL_GLContext c = made ? made : SDL_GL_CreateContext(window);
    if (!c || (made && SDL_GL_MakeCurrent(window, made) != 0)) {
        w.context = c;
        // SDL keeps its per-thread state (the current context, the last
        // error) in storage it frees itself only on threads it started.
        SDL_TLSCleanup();
        w.finished.store(true);
        return;
    }
    w.context = c;
    ProgramKey k;
    std::memset(&k, 0, sizeof k);
    k.pretransformed = 1;
    k.position_size = 4;
    k.has_diffuse = 1;
    k.texcoord_sizes[0] = 2;
    StageKey& st = k.stages[0];
    st.color_op = st.alpha_op = D3DTOP_MODULATE;
    st.color_arg1 = st.alpha_arg1 = D3DTA_TEXTURE;
    st.color_arg2 = st.alpha_arg2 = D3DTA_DIFFUSE;
    st.texture_kind = 1;
    GLuint v = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(k), "vertex", nullptr);
    GLuint f = v ? CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(k), "fragment", nullptr) : 0;
    GLuint program = v && f ? LinkProgram(v, f, nullptr) : 0;
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (program) {
        GLuint picture = 0, texture = 0, fbo = 0, vao = 0, ubo = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &picture);
        glTextureStorage2D(picture, 1, GL_RGBA8, 4, 4);
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, picture, 0);
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(1, &ubo);
        glNamedBufferData(ubo, sizeof(UniformBlock), nullptr, GL_STATIC_DRAW);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 4, 4);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindBufferRange(GL_UNIFORM_BUFFER, 1, ubo, 0, sizeof(PixelUniforms));
        glBindTextureUnit(0, texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &picture);
        glDeleteTextures(1, &texture);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &ubo);
        glDeleteProgram(program);
    }
    // The context stays (its compiler state with it) until the device's first
    // program is made; this thread lets go of it.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_TLSCleanup();
    w.finished.store(true);
}

// A context for another thread's hidden window. Under X11 it is made here,
// on the device's thread (making one sets the display's error handler for
// the process for a moment), and the device's context is made current again;
// elsewhere (EGL) *made stays null and the other thread makes its own. False
// when X11 could make none.
bool MakeContextForAnotherThread(SDL_Window* window, SDL_GLContext* made) {
    *made = nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;
    *made = SDL_GL_CreateContext(window);
    const GLContext& c = g_context;
    SDL_GL_MakeCurrent(c.current_window ? c.current_window : c.hidden, c.context);
    return *made != nullptr;
}

// Made on the thread of the first context, right after it.
void StartCompilerWarmUp() {
    WarmUp& w = Warm();
    if (!w.wanted.load()) return;
    w.window = SDL_CreateWindow("orven4-gl-warm", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w.window) return;
    SDL_Window* window = w.window;
    SDL_GLContext made = nullptr;
    if (!MakeContextForAnotherThread(window, &made)) return;
    w.compiler.StartOnce([window, made] { WarmCompiler(window, made); });
}

// ---- the compiler let go off the frame path

// The driver makes its compiler's built-in function library at the first
// compile and keeps it while any context that compiled since has not let it
// go; the last context to let go frees it, a long run of small frees (100 ms
// and more on llvmpipe), and the heap's trim after it takes more. A second
// context on a thread of its own compiles a line while the device's context
// still holds the library, so that the device's own letting go frees
// nothing, and then lets go itself on its thread: the freeing and the trim
// happen there while the frames go on.
struct Keeper {
    enum class Job { kHold, kRelease, kRehearse, kStop };
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;      // under lock
    // Under lock: one for each kRehearse, with the context its draws are made
    // on (made on the device's thread under X11, else null: the keeper's
    // thread makes it).
    struct Rehearsal {
        std::vector<RehearsedDraw> draws;
        void* context = nullptr;
    };
    std::deque<Rehearsal> rehearsals;
    std::thread thread;
    SDL_Window* window = nullptr;  // the keeper's hidden window, made and destroyed on the device's thread
    void* context = nullptr;       // made on the keeper's thread (under X11 on the device's), deleted there
    bool started = false;          // device's thread only
    bool hold_asked = false;       // device's thread only: a hold is asked and not yet let go
    std::atomic<bool> holds{false};   // the keeper's context holds the library
    std::atomic<bool> broken{false};  // no context could be made for it
    std::atomic<unsigned> trims{0};   // releases done on its thread
    std::atomic<unsigned> rehearsed{0};  // draws rehearsed on its thread
    std::atomic<unsigned> rehearsals_done{0};
};

// Never destroyed: a program that ends without ending its device leaves the
// thread waiting, and a thread object destroyed while it runs ends the
// process.
Keeper& Keep() {
    static Keeper* const k = new Keeper;
    return *k;
}

void KeeperLoop(SDL_GLContext made) {
    // Its freeing runs while the frames go on: a frame waking on its core
    // goes first.
    RunAsBackgroundWork();
    Keeper& k = Keep();
    SDL_GLContext c = made ? made : SDL_GL_CreateContext(k.window);
    if (!c || (made && SDL_GL_MakeCurrent(k.window, made) != 0)) {
        k.context = c;
        k.broken.store(true);
        SDL_TLSCleanup();
        return;
    }
    k.context = c;
    for (;;) {
        Keeper::Job job;
        Keeper::Rehearsal rehearsal;
        {
            std::unique_lock<std::mutex> g(k.lock);
            k.wake.wait(g, [&] { return !k.jobs.empty(); });
            job = k.jobs.front();
            k.jobs.pop_front();
            if (job == Keeper::Job::kRehearse) {
                rehearsal = std::move(k.rehearsals.front());
                k.rehearsals.pop_front();
            }
        }
        if (job == Keeper::Job::kStop) break;
        if (job == Keeper::Job::kRehearse) {
            // On a context of their own, deleted afterwards: what the driver
            // made for them (its compiler's library, the code's intermediate
            // forms) goes with it, and the heap gives it back.
            SDL_GLContext r = rehearsal.context ? rehearsal.context : SDL_GL_CreateContext(k.window);
            if (r && SDL_GL_MakeCurrent(k.window, r) == 0) k.rehearsed.fetch_add(DrawRehearsed(rehearsal.draws));
            SDL_GL_MakeCurrent(k.window, c);
            if (r) SDL_GL_DeleteContext(r);
            malloc_trim(0);
            k.rehearsals_done.fetch_add(1);
        } else if (job == Keeper::Job::kHold) {
            // Compiling anything takes a hold on the library; the device's
            // context holds it already, so none is made here.
            static const char* const kLine = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
            const GLuint sh = glCreateShader(GL_VERTEX_SHADER);
            glShaderSource(sh, 1, &kLine, nullptr);
            glCompileShader(sh);
            glDeleteShader(sh);
            k.holds.store(true);
        } else {
            // The last hold on the library: it goes here, and the heap it
            // was made of (many small blocks) goes back to the system.
            glReleaseShaderCompiler();
            malloc_trim(0);
            k.trims.fetch_add(1);
        }
    }
    SDL_GL_MakeCurrent(k.window, nullptr);
    SDL_TLSCleanup();
}

void Ask(Keeper& k, Keeper::Job job) {
    {
        std::lock_guard<std::mutex> g(k.lock);
        k.jobs.push_back(job);
    }
    k.wake.notify_one();
}

// ---- the context

// Makes the context once; false when none can be made.
bool CreateContext() {
    GLContext& ctx = g_context;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log_printf("OpenGL: SDL video: %s", SDL_GetError());
        return false;
    }
    win::backend::sdl::UseProgramGLAttributes();
    ctx.hidden = SDL_CreateWindow("orven4-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!ctx.hidden) {
        log_printf("OpenGL: window: %s", SDL_GetError());
        return false;
    }
    ctx.context = SDL_GL_CreateContext(ctx.hidden);
    if (!ctx.context) {
        log_printf("OpenGL: context: %s", SDL_GetError());
        SDL_DestroyWindow(ctx.hidden);
        ctx.hidden = nullptr;
        return false;
    }
    if (epoxy_gl_version() < 45) {
        log_printf("OpenGL: version 4.5 is needed, found %d.%d", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        SDL_GL_DeleteContext(ctx.context);
        SDL_DestroyWindow(ctx.hidden);
        ctx.context = nullptr;
        ctx.hidden = nullptr;
        return false;
    }
    ctx.current_window = ctx.hidden;
    ctx.thread = std::this_thread::get_id();
    win::backend::sdl::KeepGraphicsDriverLoaded();
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    ctx.renderer = str(GL_RENDERER);
    ctx.vendor = str(GL_VENDOR);
    ctx.version = str(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &ctx.max_texture_size);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &ctx.max_clip_distances);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &ctx.max_texture_units);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ctx.ubo_alignment);
    glGetIntegerv(GL_MAX_SAMPLES, &ctx.max_samples);
    if (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat a = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &a);
        ctx.max_anisotropy = int(a);
    }
    if (ctx.ubo_alignment <= 0) ctx.ubo_alignment = 256;
    ctx.ok = true;
    StartCompilerWarmUp();
    return true;
}

}  // namespace

GLContext* AcquireContext() {
    // Made on the first call; every later call (each draw makes the context
    // current through here) is one load of an atomic, no lock.
    static std::once_flag once;
    static std::atomic<GLContext*> made{nullptr};
    std::call_once(once, [] { made.store(CreateContext() ? &g_context : nullptr, std::memory_order_release); });
    return made.load(std::memory_order_acquire);
}

void EndCompilerWarmUp(bool wait) {
    WarmUp& w = Warm();
    if (w.ended || !w.window) return;
    if (!wait && !w.finished.load()) return;
    w.ended = true;
    w.compiler.Wait();
    if (w.context) SDL_GL_DeleteContext(w.context);
    w.context = nullptr;
    // Windows go on the thread that made them.
    if (std::this_thread::get_id() == g_context.thread) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
}

// Starts the second context's thread the first time; false when it cannot run.
bool StartKeeper(Keeper& k, GLContext* c) {
    if (!c || k.broken.load()) return false;
    if (k.started) return true;
    k.started = true;
    k.window = SDL_CreateWindow("orven4-gl-keep", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!k.window) {
        k.broken.store(true);
        return false;
    }
    SDL_GLContext made = nullptr;
    if (!MakeContextForAnotherThread(k.window, &made)) {
        k.broken.store(true);
        return false;
    }
    k.thread = std::thread([made] { KeeperLoop(made); });
    return true;
}

void ShareCompilerAside() {
    Keeper& k = Keep();
    if (k.hold_asked || !StartKeeper(k, AcquireContext())) return;
    k.hold_asked = true;
    Ask(k, Keeper::Job::kHold);
}

bool RehearseAside(std::vector<RehearsedDraw> draws) {
    Keeper& k = Keep();
    if (draws.empty() || !StartKeeper(k, AcquireContext())) return false;
    SDL_GLContext made = nullptr;
    if (!MakeContextForAnotherThread(k.window, &made)) return false;
    Keeper::Rehearsal rehearsal{std::move(draws), made};
    {
        std::lock_guard<std::mutex> g(k.lock);
        k.rehearsals.push_back(std::move(rehearsal));
        k.jobs.push_back(Keeper::Job::kRehearse);
    }
    k.wake.notify_one();
    return true;
}

unsigned RehearsedDrawCount() { return Keep().rehearsed.load(); }
unsigned RehearsalsDone() { return Keep().rehearsals_done.load(); }

bool LetCompilerGoAside() {
    Keeper& k = Keep();
    if (!k.hold_asked || !k.holds.load()) return false;
    // The keeper holds the library too: nothing is freed here.
    glReleaseShaderCompiler();
    k.holds.store(false);
    k.hold_asked = false;
    Ask(k, Keeper::Job::kRelease);
    return true;
}

unsigned CompilerTrimCount() { return Keep().trims.load(); }

bool CompilerHeldAside() { return Keep().holds.load(); }

void EndCompilerKeeper() {
    Keeper& k = Keep();
    if (!k.started) return;
    if (k.thread.joinable()) {
        Ask(k, Keeper::Job::kStop);
        k.thread.join();
    }
    // Its hold, if any, goes with its context.
    if (k.context) SDL_GL_DeleteContext(k.context);
    if (k.window) SDL_DestroyWindow(k.window);
    k.context = nullptr;
    k.window = nullptr;
    k.jobs.clear();
    for (Keeper::Rehearsal& r : k.rehearsals)
        if (r.context) SDL_GL_DeleteContext(r.context);
    k.rehearsals.clear();
    k.started = k.hold_asked = false;
    k.holds.store(false);
    k.broken.store(false);
}

bool MakeCurrent(SDL_Window* window) {
    GLContext* c = AcquireContext();
    if (!c) return false;
    SDL_Window* w = window ? window : c->hidden;
    if (c->current_window == w) return true;
    if (drivertime::Call(SDL_GL_MakeCurrent, w, c->context) != 0) return false;
    c->current_window = w;
    return true;
}

}  // namespace win::d3d9gl

namespace win::backend {

void PrepareGraphics() {
    d3d9gl::Warm().wanted.store(true);
}

}  // namespace win::backend
