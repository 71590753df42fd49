// The one OpenGL 4.5 compatibility context of the process, made on a hidden
// SDL window the first time the Direct3D object is created, kept to the end.
// (After PrepareGraphics a second one warms the driver's compiler on a thread
// of its own during the start-up and goes once the device has compiled.)
#pragma once
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;

namespace win::d3d9gl {

struct RehearsedDraw;  // gl_rehearsal.h

struct GLContext {
    SDL_Window* hidden = nullptr;
    void* context = nullptr;  // SDL_GLContext
    std::thread::id thread;
    SDL_Window* current_window = nullptr;
    std::string renderer, vendor, version;
    int max_texture_size = 0, max_anisotropy = 1, max_clip_distances = 0, max_texture_units = 0;
    int ubo_alignment = 256;
    int max_samples = 0;  // of multisampled renderbuffers
    bool ok = false;
};

// Null when no context can be made (no display, no GL 4.5).
GLContext* AcquireContext();
// Makes the context current on the given window (or the hidden one).
bool MakeCurrent(SDL_Window* window);

// The compiler warm-up (PrepareGraphics) keeps its context, and with it the
// driver's compiler state the process shares, until the device has compiled
// a program of its own: then the device lets it go here, on its own thread.
// While the warm-up still runs this returns at once, unless `wait`; nothing
// when there is no warm-up or it has ended.
void EndCompilerWarmUp(bool wait);

// The driver's compiler state (its built-in function library, shared by the
// process) is freed by the last context that compiled to let it go, a long
// run of small frees. The device lets it go through a second context on a
// thread of its own, so that no frame waits for the freeing:
// After the device compiled, on its thread: the second context (made the
// first time) takes its own hold on the compiler state.
void ShareCompilerAside();
// With the device's context current on this thread: when the second context
// holds the compiler state, lets the device's hold go (nothing is freed
// here), asks the second context to let go and trim the heap on its own
// thread, and returns true; false, with nothing done, while it does not hold
// it yet (or no second context can be made).
bool LetCompilerGoAside();
// How many times the second context let the compiler go and trimmed the heap.
unsigned CompilerTrimCount();
// Whether the second context holds the compiler state now: it takes its hold
// on its own thread, some time after ShareCompilerAside asked for it.
bool CompilerHeldAside();
// On the device's thread: the second context's thread (made the first
// time) draws `draws` once (DrawRehearsed) on a context made for them and
// deleted afterwards, and trims the heap. False when there is nothing to
// draw or no context can be made for them.
bool RehearseAside(std::vector<RehearsedDraw> draws);
// Rehearsed draws the second context has drawn, and rehearsals it has ended
// (each RehearseAside that returned true is one), since the process began.
unsigned RehearsedDrawCount();
unsigned RehearsalsDone();
// Ends the second context and its thread (the device's end), on the
// device's thread; a later ShareCompilerAside makes them again.
void EndCompilerKeeper();

}  // namespace win::d3d9gl
