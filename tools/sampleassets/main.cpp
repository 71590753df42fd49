// sampleassets OUTDIR SOURCEDIR: writes the sample game's generated files
// into OUTDIR: the scene's background (bmp/visual/gate.png); the title
// page's pictures (bmp/title/title_bg.png,
// bmp/title/title_start.png, drawn here) and its item and animation files
// (data/titleItem.dat, data/titleAnim.dat); the dungeon's floor: its map
// (data/cellar.dat, SOURCEDIR/maps/cellar.txt turned from UTF-8 into the
// game's CP932), its tiles (mesh/map/cellar_NNa.x, text meshes of coloured
// boxes), its title bar (bmp/dungeon/titlebar.png) and its units
// (data/dunUnit.dat with mesh/ilse.x and mesh/lantern.x); the camp's field
// picture and panels (bmp/camp/*.png, named by the tables btField and btImage
// that fldtool writes); the menus' arrow buttons and scroll bar thumb
// (bmp/frame4.png and bmp/frame5.png); the scene's music (music/bgm01a.wav
// and bgm01b.wav, an intro and a loop of a soft two-note tone); the closing credits
// (data/credits.dat, staff-roll records); the battle's pictures: its field
// (mesh/map/arena.x, a chequered stone floor under both sides' grids), the
// two units' sprite animations (sprite/UNIT/CH001.spr for Ilse and
// CH002.spr for the shade, with their sheets), the shadow under a unit
// (bmp/shadow.png) and the faces of the order bar
// (bmp/battle/face/Action_ch001.png and _ch002.png); the battle's panels
// and icons (bmp/battle/*.png, named by btImage): the status panel, its
// gauges and digits, the order bar's element marks, the element guide, the
// icon sheet of the menus' texts, the marks of the field's cells; the
// camp's comment area, gauges, remove-all button and compact status panel.
// The build runs it for the sample game.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

#include "menus/title_items.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/text.h"
#include "tools/common/sprite_file_writer.h"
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

// The closing credits: 265-byte records (type, value, align, text) of a
// twelve-second roll of centred lines in three sizes.
bool WriteCredits(const std::string& out) {
    struct Line {
        int32_t type, value;
        const char* text;
    };
    const Line lines[] = {
        {0, 0, ""},      {1, 12000, ""},         {10, 0, "The Lantern Road"}, {100, 40, ""},
        {12, 0, "Ilse"}, {13, 0, "the lantern bearer"}, {100, 40, ""},    {12, 0, "Thank you for playing"},
        {101, 200, ""},
    };
    std::string bytes;
    for (const Line& l : lines) {
        char r[265] = {};
        for (int i = 0; i < 4; ++i) {
            r[i] = char(uint32_t(l.type) >> (8 * i));
            r[4 + i] = char(uint32_t(l.value) >> (8 * i));
        }
        r[8] = 'C';
        std::snprintf(r + 9, 256, "%s", l.text);
        bytes.append(r, sizeof r);
    }
    std::string error;
    if (toolsfiles::write_file(out + "/data/credits.dat", bytes.data(), bytes.size(), error)) return true;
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

// ---- the dungeon

// A text mesh of axis-aligned boxes, each of one colour: every face its own
// four corners, wound clockwise seen from outside, with its normal.
struct Box {
    float x0, y0, z0, x1, y1, z1;
    float r, g, b;
};

std::string BoxMesh(const std::vector<Box>& boxes) {
    std::string vertices, faces, normals, normalFaces, attributes, materials;
    int corners = 0, quads = 0;
    char line[160];
    for (size_t m = 0; m < boxes.size(); ++m) {
        const Box& b = boxes[m];
        // Each face: its normal and its corners in clockwise order seen along
        // the normal's opposite (from outside).
        const struct {
            float nx, ny, nz;
            float c[4][3];
        } sides[6] = {
            {0, 1, 0, {{b.x0, b.y1, b.z0}, {b.x0, b.y1, b.z1}, {b.x1, b.y1, b.z1}, {b.x1, b.y1, b.z0}}},
            {0, -1, 0, {{b.x0, b.y0, b.z0}, {b.x1, b.y0, b.z0}, {b.x1, b.y0, b.z1}, {b.x0, b.y0, b.z1}}},
            {0, 0, -1, {{b.x0, b.y0, b.z0}, {b.x0, b.y1, b.z0}, {b.x1, b.y1, b.z0}, {b.x1, b.y0, b.z0}}},
            {0, 0, 1, {{b.x1, b.y0, b.z1}, {b.x1, b.y1, b.z1}, {b.x0, b.y1, b.z1}, {b.x0, b.y0, b.z1}}},
            {-1, 0, 0, {{b.x0, b.y0, b.z1}, {b.x0, b.y1, b.z1}, {b.x0, b.y1, b.z0}, {b.x0, b.y0, b.z0}}},
            {1, 0, 0, {{b.x1, b.y0, b.z0}, {b.x1, b.y1, b.z0}, {b.x1, b.y1, b.z1}, {b.x1, b.y0, b.z1}}},
        };
        for (const auto& side : sides) {
            for (const auto& c : side.c) {
                std::snprintf(line, sizeof line, "%s%.3f;%.3f;%.3f;", corners ? ",\n   " : "   ", c[0], c[1], c[2]);
                vertices += line;
                ++corners;
            }
            const int v = corners - 4;
            std::snprintf(line, sizeof line, "%s3;%d,%d,%d;,\n   3;%d,%d,%d;", quads ? ",\n   " : "   ", v, v + 1, v + 2,
                          v, v + 2, v + 3);
            faces += line;
            std::snprintf(line, sizeof line, "%s%.1f;%.1f;%.1f;", quads ? ",\n   " : "   ", side.nx, side.ny, side.nz);
            normals += line;
            std::snprintf(line, sizeof line, "%s3;%d,%d,%d;,\n   3;%d,%d,%d;", quads ? ",\n   " : "   ", quads, quads,
                          quads, quads, quads, quads);
            normalFaces += line;
            std::snprintf(line, sizeof line, "%s%zu,\n   %zu", quads ? ",\n   " : "   ", m, m);
            attributes += line;
            ++quads;
        }
        // A little glow of its own: the sides facing away from the light
        // keep their colour.
        std::snprintf(line, sizeof line,
                      "  Material {\n   %.3f;%.3f;%.3f;1.0;;\n   10.0;\n   0.0;0.0;0.0;;\n   %.3f;%.3f;%.3f;;\n  }\n", b.r,
                      b.g, b.b, b.r * 0.3, b.g * 0.3, b.b * 0.3);
        materials += line;
    }
    const int triangles = quads * 2;
    std::string x = "xof 0303txt 0032\nFrame Root {\n Mesh Boxes {\n  ";
    x += std::to_string(corners) + ";\n" + vertices + ";\n  " + std::to_string(triangles) + ";\n" + faces + ";\n";
    x += "  MeshNormals {\n  " + std::to_string(quads) + ";\n" + normals + ";\n  " + std::to_string(triangles) + ";\n" +
         normalFaces + ";\n  }\n";
    x += "  MeshMaterialList {\n  " + std::to_string(boxes.size()) + ";\n  " + std::to_string(triangles) + ";\n" +
         attributes + ";\n" + materials + "  }\n";
    x += " }\n}\n";
    return x;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::string error;
    if (toolsfiles::write_file(path, text.data(), text.size(), error)) return true;
    std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
    return false;
}

// A cell is 5 units wide, its model centred on the cell. Floor tile 05 is a
// slab of flagstones (two tones in a chequer of four); every other tile is a
// wall piece, a low block of brick with a dark stone top, so that the
// walls nearer the camera hide little of the floor.
constexpr float kHalfCell = 2.5f;

std::string FloorTile() {
    std::vector<Box> stones;
    for (int i = 0; i < 4; ++i) {
        const float x0 = (i % 2) ? 0.05f : -kHalfCell, x1 = (i % 2) ? kHalfCell : -0.05f;
        const float z0 = (i / 2) ? 0.05f : -kHalfCell, z1 = (i / 2) ? kHalfCell : -0.05f;
        const float tone = ((i + i / 2) % 2) ? 0.21f : 0.26f;
        stones.push_back(Box{x0, -0.2f, z0, x1, 0.0f, z1, tone, tone * 0.9f, tone * 0.75f});
    }
    stones.push_back(Box{-kHalfCell, -0.25f, -kHalfCell, kHalfCell, -0.2f, kHalfCell, 0.06f, 0.05f, 0.04f});
    return BoxMesh(stones);
}

std::string WallTile() {
    return BoxMesh({Box{-kHalfCell, 0.0f, -kHalfCell, kHalfCell, 2.2f, kHalfCell, 0.40f, 0.15f, 0.10f},
                    Box{-kHalfCell, 2.2f, -kHalfCell, kHalfCell, 2.6f, kHalfCell, 0.12f, 0.11f, 0.13f}});
}

// Ilse: a figure in a green cloak with a pale head.
std::string IlseMesh() {
    return BoxMesh({Box{-0.8f, 0.0f, -0.6f, 0.8f, 3.2f, 0.6f, 0.08f, 0.40f, 0.18f},
                    Box{-0.5f, 3.2f, -0.5f, 0.5f, 4.2f, 0.5f, 0.50f, 0.42f, 0.34f}});
}

// The lantern: a dark post with a bright yellow light on top.
std::string LanternMesh() {
    return BoxMesh({Box{-0.2f, 0.0f, -0.2f, 0.2f, 4.0f, 0.2f, 0.10f, 0.09f, 0.08f},
                    Box{-0.6f, 4.0f, -0.6f, 0.6f, 5.2f, 0.6f, 0.60f, 0.50f, 0.10f}});
}

// A record of the dungeon-unit table (180 bytes): id, name, model kind 3 (a
// mesh), model name, walking speed (units a second) and model scale.
std::string DungeonUnitRecord(uint32_t id, const char* name, const char* model, double walk) {
    std::string b(180, '\0');
    std::memcpy(&b[0], &id, 4);
    std::memcpy(&b[4], name, std::strlen(name));
    const int32_t mesh = 3;
    std::memcpy(&b[36], &mesh, 4);
    std::memcpy(&b[40], model, std::strlen(model));
    std::memcpy(&b[140], &walk, 8);
    const float one = 1;
    std::memcpy(&b[148], &one, 4);
    return b;
}

// The dungeon's title bar, stretched over the window's width below its top
// while the floor's name shows: a dark band with thin gold lines above and
// below, its ends fading out.
Picture TitleBar() {
    Picture p(512, 32, 0);
    for (int x = 0; x < 512; ++x) {
        const double edge = std::fmin(1.0, std::fmin(x, 511 - x) / 96.0);
        const uint32_t band = uint32_t(std::lround(200 * edge)) << 24 | 0x140E08u;
        const uint32_t line = uint32_t(std::lround(255 * edge)) << 24 | 0xD8B060u;
        for (int y = 0; y < 32; ++y) p.Set(x, y, (y == 2 || y == 29) ? line : band);
    }
    return p;
}

// ---- the camp

// The camp's field picture: a warm dark room lit by a fire low in the middle.
Picture CampBackground() {
    Picture p(1024, 576, 0);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 1024; ++x) {
            const double t = y / 575.0;
            const double dx = x - 512.0, dy = y - 520.0;
            const double glow = std::exp(-(dx * dx + dy * dy) / (2 * 160.0 * 160.0));
            p.Set(x, y, Rgb(40 + 20 * t + 190 * glow, 22 + 8 * t + 90 * glow, 18 + 4 * t + 20 * glow));
        }
    return p;
}

// A panel of the camp: a translucent dark fill inside a two-pixel frame.
Picture Panel(int width, int height, uint32_t fill, uint32_t frame) {
    Picture p(width, height, frame);
    p.Fill(2, 2, width - 2, height - 2, fill);
    return p;
}

// A gauge bar: a bright bar with a lighter top line.
Picture Gauge(int width, int height, uint32_t colour, uint32_t light) {
    Picture p(width, height, colour);
    p.Fill(0, 0, width, 1, light);
    return p;
}

// The equipment's remove-all button (64 x 20): a small panel with a cross
// of the frame's colour in its middle.
Picture RemoveAllButton(uint32_t fill, uint32_t frame) {
    Picture p = Panel(64, 20, fill, frame);
    for (int i = 0; i < 10; ++i) {
        p.Fill(27 + i, 5 + i, 29 + i, 6 + i, frame);
        p.Fill(35 - i, 5 + i, 37 - i, 6 + i, frame);
    }
    return p;
}

bool WriteCamp(const std::string& out) {
    const uint32_t fill = 0xC0201810u, frame = 0xFFD8B060u;
    return WritePicture(out + "/bmp/camp/cellar.png", CampBackground()) &&
           WritePicture(out + "/bmp/camp/equip.png", Panel(240, 150, fill, frame)) &&
           WritePicture(out + "/bmp/camp/gems.png", Panel(240, 170, fill, frame)) &&
           WritePicture(out + "/bmp/camp/status.png", Panel(230, 330, fill, frame)) &&
           WritePicture(out + "/bmp/camp/element.png", Panel(230, 150, fill, frame)) &&
           WritePicture(out + "/bmp/camp/socket_little.png", Panel(18, 18, 0xFF101010u, 0xFF909090u)) &&
           WritePicture(out + "/bmp/camp/socket_big.png", Panel(18, 18, 0xFF101010u, 0xFFD8B060u)) &&
           WritePicture(out + "/bmp/camp/marker.png", Panel(22, 22, 0x00000000u, 0xFFFFF0C0u)) &&
           WritePicture(out + "/bmp/camp/button.png", Panel(128, 40, 0xE0302840u, 0xFFC8B890u)) &&
           WritePicture(out + "/bmp/camp/button_lit.png", Panel(128, 40, 0xE0604020u, 0xFFFFF0C0u)) &&
           WritePicture(out + "/bmp/camp/comment.png", Panel(528, 128, 0xE8E8DCC0u, frame)) &&
           WritePicture(out + "/bmp/camp/gauge.png", Gauge(60, 6, 0xFFD8B060u, 0xFFFFF0C0u)) &&
           WritePicture(out + "/bmp/camp/remove_all.png", RemoveAllButton(0xE0302840u, 0xFFC8B890u)) &&
           WritePicture(out + "/bmp/camp/remove_all_lit.png", RemoveAllButton(0xE0604020u, 0xFFFFF0C0u)) &&
           WritePicture(out + "/bmp/camp/mini_status.png", Panel(96, 70, fill, frame)) &&
           WritePicture(out + "/bmp/camp/mini_gauge_hp.png", Gauge(80, 3, 0xFF40C060u, 0xFFA0F0B0u)) &&
           WritePicture(out + "/bmp/camp/mini_gauge_mp.png", Gauge(80, 3, 0xFF4080E0u, 0xFFA0C8FFu));
}

// ---- the menus' skin

// An arrow button of the menus in a 16-pixel square at (x, y): a dark face
// inside a light line (the menu cuts the square one pixel in on each side)
// and a pale triangle pointing (dx, dy).
void ArrowButton(Picture& p, int x, int y, int dx, int dy) {
    p.Fill(x + 1, y + 1, x + 15, y + 15, 0xFFC8B890u);
    p.Fill(x + 2, y + 2, x + 14, y + 14, 0xE0302840u);
    // The triangle: a tip two pixels wide 4 pixels in from the side it
    // points to, widening by a pixel each way on each of the next 4 lines.
    for (int k = 0; k < 5; ++k) {
        const int line = dx + dy < 0 ? 4 + k : 11 - k;
        for (int across = 7 - k; across < 9 + k; ++across)
            p.Set(x + (dx != 0 ? line : across), y + (dx != 0 ? across : line), 0xFFFFF0C0u);
    }
}

// "frame4" (32 x 32): in its upper half the scroll bar's thumb, its two ends
// in the left half (the top end in the first 8 rows, the bottom end in the
// next 8) and its stretched body in the right half; in its lower half the
// down arrow (left) and the up arrow (right). "frame5" (32 x 16): the left
// arrow and the right arrow side by side.
Picture SkinArrowsAndThumb() {
    Picture p(32, 32, 0);
    const uint32_t edge = 0xFF604818u, gold = 0xFFD8B060u;
    p.Fill(3, 2, 13, 8, edge);  // the top end, its corners cut
    p.Fill(4, 1, 12, 2, edge);
    p.Fill(4, 2, 12, 8, gold);
    p.Set(4, 2, edge), p.Set(11, 2, edge);
    p.Fill(3, 8, 13, 14, edge);  // the bottom end
    p.Fill(4, 14, 12, 15, edge);
    p.Fill(4, 8, 12, 14, gold);
    p.Set(4, 13, edge), p.Set(11, 13, edge);
    p.Fill(19, 0, 29, 16, edge);  // the body
    p.Fill(20, 0, 28, 16, gold);
    ArrowButton(p, 0, 16, 0, 1);
    ArrowButton(p, 16, 16, 0, -1);
    return p;
}

Picture SkinSideArrows() {
    Picture p(32, 16, 0);
    ArrowButton(p, 0, 0, -1, 0);
    ArrowButton(p, 16, 0, 1, 0);
    return p;
}

bool WriteMenuSkin(const std::string& out) {
    return WritePicture(out + "/bmp/frame4.png", SkinArrowsAndThumb()) &&
           WritePicture(out + "/bmp/frame5.png", SkinSideArrows());
}

// ---- the scene

// The scene's background (bmp/visual/gate.png): a flat night sky (0x101C3C)
// over dark ground from row 400, and the town gate in the middle: two grey
// stone pillars under a lintel, with a lantern glowing on the left pillar.
Picture GatePicture() {
    Picture p(1024, 576, 0xFF101C3Cu);
    p.Fill(0, 400, 1024, 576, 0xFF201C18u);
    p.Fill(380, 140, 440, 400, 0xFF58585Cu);
    p.Fill(584, 140, 644, 400, 0xFF58585Cu);
    p.Fill(360, 110, 664, 150, 0xFF68686Cu);
    p.Fill(440, 150, 584, 400, 0xFF08080Cu);  // the dark way through
    for (int y = 200; y < 320; ++y)
        for (int x = 330; x < 450; ++x) {
            const double dx = x - 390.0, dy = y - 260.0;
            const double glow = std::exp(-(dx * dx + dy * dy) / (2 * 20.0 * 20.0));
            const uint32_t under = p.argb[size_t(y) * 1024 + size_t(x)];
            auto mix = [&](int shift, double warm) { return double(under >> shift & 0xFF) * (1 - glow) + warm * glow; };
            p.Set(x, y, Rgb(mix(16, 255), mix(8, 218), mix(0, 122)));
        }
    return p;
}

// ---- the music

// The scene's music, 16-bit mono PCM at 22050 Hz: a soft chord of two sine
// tones (A3 and E4). The intro (music/bgm01a.wav, two seconds) swells from
// silence; the loop that follows it (music/bgm01b.wav, four seconds) swells
// and ebbs once a second, so that it joins itself and the intro without a
// click.
constexpr double kPi = 3.14159265358979323846;

std::string Wave(double seconds, double (*swell)(double)) {
    constexpr uint32_t rate = 22050;
    const uint32_t samples = uint32_t(rate * seconds);
    std::string wav;
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    wav += "data";
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double v = swell(t) * (0.5 * std::sin(2 * kPi * 220.0 * t) + 0.3 * std::sin(2 * kPi * 330.0 * t));
        u16(uint16_t(int16_t(std::lround(v * 8000))));
    }
    return wav;
}

bool WriteMusic(const std::string& out) {
    // The intro rises to the loop's lowest level (0.2) over whole cycles of
    // both tones, so the loop starts where it ends.
    auto intro = [](double t) { return 0.2 * (1.0 - std::cos(kPi * t / 2)) / 2; };
    auto loop = [](double t) { return 0.6 + 0.4 * std::sin(2 * kPi * t - kPi / 2); };
    return WriteText(out + "/music/bgm01a.wav", Wave(2.0, intro)) &&
           WriteText(out + "/music/bgm01b.wav", Wave(4.0, loop));
}

bool WriteDungeon(const std::string& out, const std::string& source) {
    std::string error;
    std::string text;
    if (!toolsfiles::read_file(source + "/maps/cellar.txt", text, error)) {
        std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
        return false;
    }
    // The game reads its maps as CP932 with Windows line ends.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    bool exact = false;
    const std::string map = win::text::Utf8ToCp932(crlf, &exact);
    if (!exact) {
        std::fprintf(stderr, "sampleassets: cellar.txt has characters CP932 cannot hold\n");
        return false;
    }
    bool ok = WriteText(out + "/data/cellar.dat", map) && WritePicture(out + "/bmp/dungeon/titlebar.png", TitleBar());
    ok = ok && WriteText(out + "/mesh/map/cellar_05a.x", FloorTile());
    for (int tile = 1; ok && tile <= 14; ++tile) {
        if (tile == 5) continue;
        char name[64];
        std::snprintf(name, sizeof name, "/mesh/map/cellar_%02da.x", tile);
        ok = WriteText(out + name, WallTile());
    }
    // Ilse (the party's unit 1, walking four cells a second) and the lantern.
    return ok && WriteText(out + "/mesh/ilse.x", IlseMesh()) && WriteText(out + "/mesh/lantern.x", LanternMesh()) &&
           WriteText(out + "/data/dunUnit.dat",
                     DungeonUnitRecord(1, "Ilse", "ilse", 20) + DungeonUnitRecord(150, "Lantern", "lantern", 0));
}

// ---- the battle

// The battle's field: stone slabs 1.5 units square in a chequer of two
// tones, from x -9 to 9 and z -4.5 to 4.5, under the party's grid (x -6 to
// -2) and the enemies' (x 2 to 6).
std::string ArenaMesh() {
    std::vector<Box> slabs;
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 6; ++k) {
            const float x0 = -9.0f + 1.5f * float(i), z0 = -4.5f + 1.5f * float(k);
            const float tone = ((i + k) % 2) ? 0.22f : 0.28f;
            slabs.push_back(Box{x0 + 0.02f, -0.1f, z0 + 0.02f, x0 + 1.48f, 0.0f, z0 + 1.48f, tone, tone * 0.92f,
                                tone * 0.8f});
        }
    slabs.push_back(Box{-9.0f, -0.2f, -4.5f, 9.0f, -0.1f, 4.5f, 0.05f, 0.04f, 0.04f});
    return BoxMesh(slabs);
}

// A filled ellipse of centre (cx, cy) and radii (rx, ry).
void Ellipse(Picture& p, double cx, double cy, double rx, double ry, uint32_t c) {
    for (int y = int(cy - ry); y <= int(cy + ry); ++y)
        for (int x = int(cx - rx); x <= int(cx + rx); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) p.Set(x, y, c);
        }
}

// A unit's sheet: two poses of 64 x 96 side by side, standing (left) and
// fallen (right). Ilse wears a green cloak and has a pale face; the shade is
// a dark violet shape with two pale eyes.
Picture UnitSheet(bool shade) {
    Picture p(128, 96, 0);
    const uint32_t body = shade ? 0xF0302040u : 0xFF1E6A34u, head = shade ? 0xF0402858u : 0xFFD8C0A0u;
    const uint32_t trim = shade ? 0xF0504070u : 0xFF2E8A48u;
    // Standing: a cloak widening to the feet, a head above it.
    for (int y = 34; y < 94; ++y) {
        const int half = 10 + (y - 34) / 4;
        p.Fill(32 - half, y, 32 + half, y + 1, body);
        p.Set(32 - half, y, trim), p.Set(32 + half - 1, y, trim);
    }
    Ellipse(p, 32, 22, 11, 13, head);
    if (shade) {
        Ellipse(p, 27, 22, 2.5, 2, 0xFFE0E0FFu);
        Ellipse(p, 37, 22, 2.5, 2, 0xFFE0E0FFu);
    } else {
        p.Fill(22, 8, 42, 14, 0xFF6A4020u);  // hair
        p.Fill(27, 21, 29, 24, 0xFF302018u), p.Fill(35, 21, 37, 24, 0xFF302018u);
    }
    // Fallen: the cloak lying along the ground, the head at its left end.
    p.Fill(76, 78, 124, 94, body);
    Ellipse(p, 72, 84, 9, 9, head);
    return p;
}

// A unit's sprite animation: one sheet, the standing pose as frame 0 and the
// fallen one as frame 1, each drawn from its feet; STAND and DAMAGE show the
// standing pose, DEAD the fallen one.
std::string UnitSprite(const char* sheet) {
    spritefile::SpriteFileDesc d;
    d.textures = {{sheet, 0}};
    d.cells = {{0, 0, 0, 0, 64, 96, -32, -94}, {0, 1, 64, 0, 64, 96, -32, -94}};
    d.animations = {{"STAND", "p0"}, {"DAMAGE", "p0"}, {"DEAD", "p1"}};
    return spritefile::WriteSpriteFile(d);
}

// The shadow under a unit: a soft pale ellipse on black, opaque. The battle
// subtracts the shadow's colour from the floor under the figure, so the
// ellipse darkens it and the black around it changes nothing.
Picture Shadow() {
    Picture p(64, 24, 0xFF000000u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x) {
            const double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 12) / 12;
            const double r = dx * dx + dy * dy;
            if (r < 1.0) {
                const uint32_t v = uint32_t(std::lround(200 * (1.0 - r)));
                p.Set(x, y, 0xFF000000u | v << 16 | v << 8 | v);
            }
        }
    return p;
}

// A face of the order bar: the unit's head on a framed dark square.
Picture Face(bool shade) {
    Picture p(48, 48, 0xFFD8B060u);
    p.Fill(2, 2, 46, 46, shade ? 0xFF181020u : 0xFF203828u);
    Ellipse(p, 24, 26, 13, 15, shade ? 0xFF402858u : 0xFFD8C0A0u);
    if (shade) {
        Ellipse(p, 19, 25, 2.5, 2, 0xFFE0E0FFu);
        Ellipse(p, 29, 25, 2.5, 2, 0xFFE0E0FFu);
    } else {
        p.Fill(12, 9, 36, 15, 0xFF6A4020u);
    }
    return p;
}

// ---- the battle's panels and icons

// The elements' colours, element 1 to 5.
constexpr uint32_t kElementColours[5] = {0xFFE04030u, 0xFF3070E0u, 0xFF40B050u, 0xFFD0A030u, 0xFFA050D0u};
constexpr uint32_t kPanelFrame = 0xFFD8B060u, kPanelFill = 0xE0201810u;

// A round icon of one colour with a dark rim in a 24-pixel square at (x, y).
void RoundIcon(Picture& p, int x, int y, uint32_t colour) {
    Ellipse(p, x + 12, y + 12, 10, 10, 0xFF101010u);
    Ellipse(p, x + 12, y + 12, 8, 8, colour);
    Ellipse(p, x + 10, y + 9, 3, 2.5, 0xFFFFFFFFu);  // a highlight
}

// The icon sheet of the battle's texts and menus: 16 x 16 icons of 24
// pixels, icon n at column n % 16 and row n / 16. Icon 39 (the neutral
// element) is left clear, icons 40 to 44 are the elements (40 + element % 5),
// 45 and 46 the little (grey) and big (gold) gem sockets; 48 to 52 plain
// discs of the elements 1 to 5 (under the element guide's numbers) and 56 to
// 60 their small dots (its links).
Picture IconSheet() {
    Picture p(384, 384, 0);
    auto at = [](int n) { return std::pair<int, int>{n % 16 * 24, n / 16 * 24}; };
    for (int e = 1; e <= 5; ++e) {
        const auto [x, y] = at(40 + e % 5);
        RoundIcon(p, x, y, kElementColours[e - 1]);
    }
    for (int e = 1; e <= 5; ++e) {
        const auto [x, y] = at(47 + e);
        Ellipse(p, x + 12, y + 12, 11, 11, 0xFF101010u);
        Ellipse(p, x + 12, y + 12, 10, 10, kElementColours[e - 1]);
        const auto [dx, dy] = at(55 + e);
        Ellipse(p, dx + 12, dy + 12, 4, 4, kElementColours[e - 1]);
    }
    for (int n = 45; n <= 46; ++n) {
        const auto [x, y] = at(n);
        Ellipse(p, x + 12, y + 12, 9, 9, n == 45 ? 0xFF909090u : kPanelFrame);
        Ellipse(p, x + 12, y + 12, 5, 5, 0xFF101010u);
    }
    return p;
}

// The digits 0 to 9 and a slash in 3 x 5 letters drawn two pixels a dot, in
// 8 x 12 cells side by side: white (the panels tint them) with a dark shadow.
Picture Digits() {
    static const char* const kDigits[11] = {"#### ## ## ####", "  #  #  #  #  #", "###  #####  ###", "###  ####  ####",
                                            "# ## ####  #  #", "####  ###  ####", "####  #### ####", "###  #  #  #  #",
                                            "#### ##### ####", "#### ####  ####", "  #  # #  # #  "};
    Picture p(88, 12, 0);
    for (int i = 0; i < 11; ++i)
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (kDigits[i][row * 3 + col] == '#') {
                        const int x = i * 8 + 1 + col * 2 + (pass ? 0 : 1), y = 1 + row * 2 + (pass ? 0 : 1);
                        p.Fill(x, y, x + 2, y + 2, pass ? 0xFFFFFFFFu : 0xFF000000u);
                    }
    return p;
}

// The marks of the faces in the order bar, one a row: none for no element
// (row 0; the face has its own frame), else a round badge of the element 1
// to 5 that sits on the face's lower left corner.
Picture OrderMarks() {
    Picture p(24, 24 * 6, 0);
    for (int e = 1; e <= 5; ++e) {
        Ellipse(p, 12, e * 24 + 12, 10, 10, 0xFF101010u);
        Ellipse(p, 12, e * 24 + 12, 8, 8, kElementColours[e - 1]);
    }
    return p;
}

// The marks of the battle's field cells, white for the tint they are drawn
// with and stretched over a cell: a filled square whose outer 3 pixels are
// fainter (so neighbouring cells stay apart), and a frame of 6 pixels.
Picture CellFill() {
    Picture p(64, 64, 0x60FFFFFFu);
    p.Fill(3, 3, 61, 61, 0xFFFFFFFFu);
    return p;
}

Picture CellFrame() {
    Picture p(64, 64, 0xFFFFFFFFu);
    p.Fill(6, 6, 58, 58, 0);
    return p;
}

// The element guide's ground at the top right: a dark disc.
Picture GuideGround() {
    Picture p(128, 128, 0);
    Ellipse(p, 64, 64, 63, 63, 0xA0101018u);
    return p;
}

bool WriteBattlePanels(const std::string& out) {
    Picture gaugeFrame(64, 10, kPanelFrame);
    gaugeFrame.Fill(2, 2, 62, 8, 0x80000000u);
    Picture foot(104, 16, 0xFFC04040u);
    foot.Fill(2, 2, 102, 14, 0xC0100808u);
    return WritePicture(out + "/bmp/battle/icons.png", IconSheet()) &&
           WritePicture(out + "/bmp/battle/digits.png", Digits()) &&
           WritePicture(out + "/bmp/battle/status.png", Panel(200, 90, kPanelFill, kPanelFrame)) &&
           WritePicture(out + "/bmp/battle/status_lit.png", Panel(200, 90, 0xE0403020u, 0xFFFFF0C0u)) &&
           WritePicture(out + "/bmp/battle/status_mark.png", Panel(200, 90, 0xE0302840u, 0xFFC8B890u)) &&
           WritePicture(out + "/bmp/battle/gauge_frame.png", gaugeFrame) &&
           WritePicture(out + "/bmp/battle/gauge_hp.png", Gauge(60, 6, 0xFF40C060u, 0xFFA0F0B0u)) &&
           WritePicture(out + "/bmp/battle/gauge_mp.png", Gauge(60, 6, 0xFF4080E0u, 0xFFA0C8FFu)) &&
           WritePicture(out + "/bmp/battle/foot.png", foot) &&
           WritePicture(out + "/bmp/battle/foot_gauge.png", Gauge(100, 12, 0xFFE04040u, 0xFFFFA0A0u)) &&
           WritePicture(out + "/bmp/battle/order_mark.png", OrderMarks()) &&
           WritePicture(out + "/bmp/battle/guide.png", GuideGround()) &&
           WritePicture(out + "/bmp/battle/cell_fill.png", CellFill()) &&
           WritePicture(out + "/bmp/battle/cell_frame.png", CellFrame()) &&
           WritePicture(out + "/bmp/battle/order_bar.png", Panel(64, 60, 0xA0101018u, 0xA0101018u));
}

bool WriteBattle(const std::string& out) {
    return WriteText(out + "/mesh/map/arena.x", ArenaMesh()) &&
           WritePicture(out + "/sprite/UNIT/ilse.png", UnitSheet(false)) &&
           WritePicture(out + "/sprite/UNIT/shade.png", UnitSheet(true)) &&
           WriteText(out + "/sprite/UNIT/CH001.spr", UnitSprite("ilse.png")) &&
           WriteText(out + "/sprite/UNIT/CH002.spr", UnitSprite("shade.png")) &&
           WritePicture(out + "/bmp/shadow.png", Shadow()) &&
           WritePicture(out + "/bmp/battle/face/Action_ch001.png", Face(false)) &&
           WritePicture(out + "/bmp/battle/face/Action_ch002.png", Face(true)) && WriteBattlePanels(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sampleassets OUTDIR SOURCEDIR\n");
        return 2;
    }
    const std::string out = argv[1], source = argv[2];
    for (const char* dir : {"", "/data", "/bmp", "/bmp/title", "/bmp/dungeon", "/bmp/camp", "/bmp/visual", "/mesh", "/mesh/map", "/music",
                            "/sprite", "/sprite/UNIT", "/bmp/battle", "/bmp/battle/face"}) ::mkdir((out + dir).c_str(), 0755);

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
                    WriteRecords(out + "/data/titleAnim.dat", std::vector<menus::STitleAnimRecord>{fade, rise}) &&
                    WritePicture(out + "/bmp/visual/gate.png", GatePicture()) && WriteDungeon(out, source) &&
                    WriteCamp(out) && WriteMenuSkin(out) && WriteMusic(out) && WriteCredits(out) &&
                    WriteBattle(out);
    return ok ? 0 : 1;
}
