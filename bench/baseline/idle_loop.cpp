// The baseline of the idle program: a bare SDL + OpenGL loop doing the driver
// work of an unchanged frame (a 4.5 context on a 1024x576 window, a clear of
// an off-screen picture, one blit of it to the window, one swap at 60 Hz) for
// the seconds given as its argument (10 when none). Run it under
// /usr/bin/time beside the program on the sample game showing a page, pinned
// to the same cores, to compare their CPU and resident memory.
#include "bare_gl.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const baregl::window_t w = baregl::OpenWindow("bare");
    if (!w.window) return 1;
    SDL_GL_SetSwapInterval(1);
    {
        const baregl::picture_t picture;
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(1000000000 / 60);
        const auto start = clock::now();
        const auto end = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
        auto next = start;
        while (clock::now() < end) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            baregl::DrawFrame(w.window, picture);
            next += period;
            if (clock::now() < next) std::this_thread::sleep_until(next);
            else next = clock::now();
        }
    }
    SDL_GL_DeleteContext(w.context);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return 0;
}
