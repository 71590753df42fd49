// sampleassets OUTDIR: writes the sample game's generated files into OUTDIR:
// the title page's pictures (bmp/title/title_bg.png, bmp/title/title_start.png,
// drawn here) and its item and animation files (data/titleItem.dat,
// data/titleAnim.dat). The build runs it for the sample game.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "menus/title_items.h"
#include "platform/d3dx/image_codec.h"
#include "tools/common/files.h"

namespace {

constexpr uint32_t kPngFormat = 3;  // D3DXIFF_PNG

struct Picture {
    int width, height;
    std::vector<uint32_t> argb;
    Picture(int w, int h, uint32_t fill) : width(w), height(h), argb(size_t(w) * size_t(h), fill) {}
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) argb[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
};

// 5 x 7 letters of the words drawn.
const char* Glyph(char c) {
    switch (c) {
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    case 'E': return "######    #    #### #    #    #####";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case '4': return "   #   ##  # # #  # #####   #    # ";
    case 'S': return " #####    #     ###     #    ##### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'A': return " ### #   ##   #######   ##   ##   #";
    default: return "                                   ";
    }
}

void DrawWord(Picture& p, const char* word, int x, int y, int scale, uint32_t c) {
    for (; *word; ++word, x += 6 * scale) {
        const char* g = Glyph(*word);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row * 5 + col] == '#') p.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
    }
}

uint32_t Rgb(double r, double g, double b) {
    auto byte = [](double v) { return uint32_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The background: a night sky from deep blue to violet with a lantern's glow
// and the game's name.
Picture Background() {
    Picture p(1024, 576, 0);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 1024; ++x) {
            const double t = y / 575.0;
            const double dx = x - 512.0, dy = y - 250.0;
            const double glow = std::exp(-(dx * dx + dy * dy) / (2 * 90.0 * 90.0));
            p.Set(x, y, Rgb(14 + 40 * t + 200 * glow, 22 + 10 * t + 150 * glow, 58 + 40 * t + 60 * glow));
        }
    const int scale = 10, width = 6 * 6 * scale - scale;
    DrawWord(p, "ORVEN4", 512 - width / 2 + 4, 90 + 4, scale, 0xFF101020u);
    DrawWord(p, "ORVEN4", 512 - width / 2, 90, scale, 0xFFF4E6C0u);
    return p;
}

// The start button: normal on the upper half, hovered on the lower half.
Picture StartButton() {
    Picture p(256, 128, 0);
    for (int state = 0; state < 2; ++state) {
        const int top = state * 64;
        const uint32_t frame = state ? 0xFFFFF0C0u : 0xFFC8B890u;
        const uint32_t inner = state ? 0xE0604020u : 0xC0302840u;
        p.Fill(0, top, 256, top + 64, frame);
        p.Fill(4, top + 4, 252, top + 60, inner);
        const int scale = 5, width = 5 * 6 * scale - scale;
        DrawWord(p, "START", 128 - width / 2, top + 32 - 7 * scale / 2, scale, frame);
    }
    return p;
}

bool WritePicture(const std::string& path, const Picture& p) {
    std::vector<uint8_t> png;
    if (!win::dximage::EncodeImage(kPngFormat, uint32_t(p.width), uint32_t(p.height), p.argb.data(), size_t(p.width),
                                   true, &png))
        return false;
    std::string error;
    if (!toolsfiles::write_file(path, png.data(), png.size(), error)) {
        std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
        return false;
    }
    return true;
}

template <class Record>
bool WriteRecords(const std::string& path, const std::vector<Record>& records) {
    std::string error;
    if (toolsfiles::write_file(path, records.data(), records.size() * sizeof(Record), error)) return true;
    std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
    return false;
}

menus::STitleItemRecord Item(int id, const char* image0, const char* image1, int width, int height, int x, int y) {
    menus::STitleItemRecord r{};
    r.id = id;
    std::snprintf(r.image[0], sizeof r.image[0], "%s", image0);
    std::snprintf(r.image[1], sizeof r.image[1], "%s", image1);
    r.columns = r.rows = r.maxCells = r.layout = 1;
    r.width = width, r.height = height, r.x = x, r.y = y;
    std::snprintf(r.script, sizeof r.script, "*");
    r.leftBase = r.rightBase = r.flagMode = -1;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sampleassets OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    for (const char* dir : {"", "/data", "/bmp", "/bmp/title"}) ::mkdir((out + dir).c_str(), 0755);

    // The page: the background (not clickable) and the start button, which
    // starts the script "start" at "scene" and answers "Result" 1.
    menus::STitleItemRecord background = Item(1, "title_bg", "", 1024, 576, 0, 0);
    menus::STitleItemRecord start = Item(2, "title_start", "title_start", 256, 64, 384, 400);
    start.layer = 1;
    start.flags = 1 | 2;  // drop shadow, overlay while hovered
    start.source[1][1] = 64;
    std::snprintf(start.script, sizeof start.script, "start");
    std::snprintf(start.label, sizeof start.label, "scene");
    start.leftBase = 1;
    // The button fades in and rises into place over its first second.
    menus::STitleAnimRecord fade{};
    fade.id = 2, fade.states = 3, fade.duration = 1, fade.kind = 4, fade.curve = 1, fade.reverse = 1;
    fade.values[0] = fade.values[1] = fade.values[2] = 1, fade.values[3] = 0;
    menus::STitleAnimRecord rise = fade;
    rise.kind = 1;
    rise.values[0] = 0, rise.values[1] = 40;

    const bool ok = WritePicture(out + "/bmp/title/title_bg.png", Background()) &&
                    WritePicture(out + "/bmp/title/title_start.png", StartButton()) &&
                    WriteRecords(out + "/data/titleItem.dat", std::vector<menus::STitleItemRecord>{background, start}) &&
                    WriteRecords(out + "/data/titleAnim.dat", std::vector<menus::STitleAnimRecord>{fade, rise});
    return ok ? 0 : 1;
}
