// animtool_render: the drawing half of animtool, which runs it for
// "animtool render" after it has checked the arguments, the game folder and
// the project's cell maps:
//   animtool_render GAME_DIR PROJECT PROJECT_ARG PACK ANIMATION FRAME OUT.png WIDTH HEIGHT
// (PROJECT the project's engine path inside the native folder GAME_DIR,
// PROJECT_ARG as the user gave it) draws the frame through the game's part
// player and Direct3D device layer (OpenGL, offscreen) and writes it as PNG.
// Exit status as animtool's.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/files.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/render_preprocess.h"
#include "sprite/spritestudio/ss_model.h"
#include "tools/animtool/shown_path.h"

namespace {

using animtooltext::Shown;
using animtooltext::Utf8;

// The device's first render target as 0xAARRGGBB pixels, opaque.
bool ReadFrame(win::IDirect3DDevice9* dev, unsigned w, unsigned h, std::vector<uint32_t>& px) {
    win::IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    bool ok = win::SUCCEEDED(dev->CreateOffscreenPlainSurface(w, h, win::D3DFMT_X8R8G8B8, win::D3DPOOL_SYSTEMMEM,
                                                              &copy, nullptr)) &&
              win::SUCCEEDED(dev->GetRenderTarget(0, &target)) &&
              win::SUCCEEDED(dev->GetRenderTargetData(target, copy));
    win::D3DLOCKED_RECT lr;
    if (ok && win::SUCCEEDED(copy->LockRect(&lr, nullptr, win::D3DLOCK_READONLY))) {
        px.resize(size_t(w) * h);
        for (unsigned y = 0; y < h; ++y)
            std::memcpy(&px[size_t(y) * w], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, w * 4);
        for (uint32_t& p : px) p |= 0xFF000000u;
        copy->UnlockRect();
    } else {
        ok = false;
    }
    if (target) target->Release();
    if (copy) copy->Release();
    return ok;
}

int Draw(const std::string& relative, const std::string& project_arg, const std::string& pack,
         const std::string& animation, int frame, unsigned w, unsigned h, std::vector<uint32_t>& px) {
    using articulated::CArticulated;
    D3DApplication* app = D3DApplication::Get();
    win::D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = win::D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = win::D3DSWAPEFFECT_DISCARD;
    pp.Windowed = win::TRUE;
    pp.EnableAutoDepthStencil = win::TRUE;
    pp.AutoDepthStencilFormat = win::D3DFMT_D24S8;
    if (win::FAILED(app->SetDevice(nullptr, &pp, 0, win::D3DDEVTYPE_HAL, 0x46)) || !app->device) {
        std::fprintf(stderr, "animtool: no OpenGL device (an OpenGL 4.5 driver such as Mesa's is needed)\n");
        return 1;
    }
    auto player = CArticulated::Create((program_folder_path() + relative).c_str(), 1);
    if (!player) {
        std::fprintf(stderr, "animtool: %s: not a readable part-animation project\n", project_arg.c_str());
        return 1;
    }
    for (const auto& map : player->project()->cellMaps)
        if (!map->texture)
            std::fprintf(stderr, "animtool: cell map \"%s\": image %s not loaded; its parts are drawn untextured\n",
                         Utf8(map->name).c_str(), Shown(map->imagePath).c_str());
    auto found = player->FindAnimation((pack + ":" + animation).c_str());
    if (!found.first) {
        std::fprintf(stderr, "animtool: no anime pack \"%s\" in %s\n", pack.c_str(), project_arg.c_str());
        return 1;
    }
    if (!found.second) {
        std::fprintf(stderr, "animtool: no animation \"%s\" in anime pack \"%s\"\n", animation.c_str(), pack.c_str());
        return 1;
    }
    // A pack whose cell map is not in the project would draw nothing there.
    for (size_t i = 0; i < found.first->cellmapNames.size(); ++i)
        if (i >= found.first->packCellMaps.size() || !found.first->packCellMaps[i]) {
            std::fprintf(stderr, "animtool: anime pack \"%s\" names cell map %s, which the project does not hold\n",
                         pack.c_str(), Shown(found.first->cellmapNames[i]).c_str());
            return 1;
        }
    const SsAnimationSettings& settings = found.second->settings;
    if (settings.frameCount <= 0) {  // a damaged pack, not a wrong argument
        std::fprintf(stderr, "animtool: animation \"%s\" in anime pack \"%s\": frame count %d is not a positive number\n",
                     animation.c_str(), pack.c_str(), settings.frameCount);
        return 1;
    }
    const int frames = settings.frameCount;
    if (frame >= frames) {
        std::fprintf(stderr, "animtool: frame %d is past the animation's last frame %d\n", frame, frames - 1);
        return 2;
    }
    // The middle of the frame's time span, so that the time gives this frame.
    const double start = settings.fps > 0 ? (frame + 0.5) / settings.fps : 0.0;
    player->SetAnimation(found, false, start);

    win::IDirect3DDevice9* dev = app->device;
    dev->SetRenderState(win::D3DRS_LIGHTING, win::FALSE);
    dev->SetRenderState(win::D3DRS_ZENABLE, win::FALSE);

    // Fitted by its bounds: made smaller when it is larger than the picture,
    // then centred.
    player->SetPosition(0, 0, 0.5f);
    articulated::BoundsF b;
    player->GetBounds(b, nullptr);
    const float bw = b.right - b.left, bh = b.bottom - b.top;
    const float fit = std::min(bw > float(w) ? float(w) / bw : 1.0f, bh > float(h) ? float(h) / bh : 1.0f);
    if (fit < 1.0f) {
        player->SetScale(fit, fit);
        player->GetBounds(b, nullptr);
    }
    player->SetPosition(std::floor(float(w) / 2 - (b.left + b.right) / 2),
                        std::floor(float(h) / 2 - (b.top + b.bottom) / 2), 0.5f);

    dev->BeginScene();
    dev->Clear(0, nullptr, win::D3DCLEAR_TARGET | win::D3DCLEAR_ZBUFFER | win::D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    {
        articulated::CExternalTransformRenderPreprocess2D preprocess(nullptr, false, 0, false);
        player->Draw(preprocess);
    }
    dev->EndScene();
    if (!ReadFrame(dev, w, h, px)) {
        std::fprintf(stderr, "animtool: the frame could not be read back from the device\n");
        return 1;
    }
    return 0;
}

// Draws the frame and writes it as PNG to `out`.
int Render(const std::string& relative, const std::string& project_arg, const std::string& pack,
           const std::string& animation, int frame, const std::string& out, unsigned w, unsigned h) {
    // No display is needed: SDL draws offscreen unless told otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!D3DApplication::Create()) {
        std::fprintf(stderr, "animtool: Direct3D could not be started\n");
        return 1;
    }
    std::vector<uint32_t> px;
    int status = Draw(relative, project_arg, pack, animation, frame, w, h, px);
    // Players, projects and textures are gone before the device goes.
    D3DApplication::Delete();
    if (status) return status;
    std::vector<uint8_t> png;
    if (!win::dximage::EncodeImage(win::dximage::kFilePng, w, h, px.data(), w, false, &png)) {
        std::fprintf(stderr, "animtool: the picture could not be encoded\n");
        return 1;
    }
    std::FILE* file = std::fopen(out.c_str(), "wb");
    bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    int reason = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (!written) {
        std::fprintf(stderr, "animtool: cannot write %s: %s\n", out.c_str(), std::strerror(reason));
        return 1;
    }
    return 0;
}

// A whole number in [low, high] (the drawing half's arguments come from animtool).
bool Number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    set_logging_enabled(0);  // the tool reports on stderr; the game's own log stays untouched
    long frame = 0, w = 0, h = 0;
    if (argc != 10 || !*argv[1] || !Number(argv[6], 0, INT_MAX, &frame) || !Number(argv[8], 1, 4096, &w) ||
        !Number(argv[9], 1, 4096, &h)) {
        std::fputs("Usage: animtool_render GAME_DIR PROJECT PROJECT_ARG PACK ANIMATION FRAME OUT.png WIDTH HEIGHT "
                   "(run by animtool render)\n", stderr);
        return 2;
    }
    win::backend::SetProgramFolderNative(argv[1]);
    return Render(argv[2], argv[3], argv[4], argv[5], int(frame), argv[7], unsigned(w), unsigned(h));
}
