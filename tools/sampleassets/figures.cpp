// The figures of art/figures.json, each a sheet of poses and a sprite file
// that plays them, and the sprite files of art/figures.json's "sprites"
// (pictures cut into cells and played by name: the message window's frame
// and buttons).
#include <cmath>

#include "tools/common/sprite_file_writer.h"
#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {

// Poses of a figure sheet, 64 x 96 each from the left, in this order; the
// portrait (the camp's standing picture) follows them on its own sheet.
enum Pose { kStand, kBreathe, kRunA, kRunB, kWindUp, kStrike, kCast, kHurt, kKneel, kFallen, kPoseCount };
constexpr int kCellW = 64, kCellH = 96;

struct Look {
    std::string shape;  // "person", "shade" or "rat"
    uint32_t body = 0, trim = 0, head = 0, hair = 0, eyes = 0, weapon = 0, glow = 0;
    std::string weapon_kind;  // "staff", "knife", "shield" or ""
};

// One pose of a figure facing left, its feet at the cell's bottom middle
// (x 32, y 94 of the cell at (ox, 0)).
void DrawPose(Picture& p, int ox, const Look& f, Pose pose) {
    const double cx = ox + 32;
    if (f.shape == "rat") {
        const double lift = pose == kRunA ? -4 : pose == kRunB ? -1 : 0;
        const double lean = pose == kStrike ? -8 : pose == kWindUp ? 4 : 0;
        if (pose == kFallen) {
            p.Ellipse(cx, 88, 22, 7, f.body);
            p.Ellipse(cx - 18, 86, 7, 5, f.head);
            return;
        }
        p.Ellipse(cx + 4 + lean / 2, 78 + lift, 20, 13, f.body);
        p.Ellipse(cx - 16 + lean, 74 + lift, 10, 8, f.head);
        p.Ellipse(cx - 19 + lean, 72 + lift, 2, 2, f.eyes);
        p.Line(cx + 22, 80 + lift, cx + 34, 70 + lift, 2.5, f.trim);
        for (int leg : {-8, 10}) p.Line(cx + leg, 88 + lift, cx + leg + (pose == kRunA ? 4 : 0), 94, 3, f.trim);
        if (pose == kHurt) p.SoftEllipse(cx, 78, 26, 18, 8, WithAlpha(0xFFFFFFFFu, 90));
        return;
    }
    double lean = 0, drop = 0, arm = 0;  // arm: angle of the weapon arm, 0 down, positive forward
    switch (pose) {
        case kBreathe: drop = 1; break;
        case kRunA: lean = -5, arm = 0.6; break;
        case kRunB: lean = -5, drop = 2, arm = 0.3; break;
        case kWindUp: lean = 3, arm = -1.2; break;
        case kStrike: lean = -8, arm = 1.6; break;
        case kCast: arm = 2.6; break;
        case kHurt: lean = 6, drop = 2, arm = -0.4; break;
        case kKneel: drop = 22, arm = 0.2; break;
        default: break;
    }
    if (pose == kFallen) {
        p.Fill(ox + 12, 78, ox + 60, 94, f.body);
        p.Ellipse(ox + 8, 84, 9, 9, f.head);
        return;
    }
    const double top = 34 + drop, head_y = 22 + drop;
    if (f.glow && pose == kCast) p.SoftEllipse(cx - 10, 20 + drop, 22, 22, 18, WithAlpha(f.glow, 160));
    // The cloak: widening to the feet, leaning with the pose.
    for (int y = int(top); y < 94; ++y) {
        const double t = (y - top) / (94 - top);
        const double half = (f.shape == "shade" ? 8 : 10) + (y - top) / 4;
        const double shift = lean * (1 - t);
        p.Fill(int(cx - half + shift), y, int(cx + half + shift), y + 1, f.body);
        p.Set(int(cx - half + shift), y, f.trim), p.Set(int(cx + half + shift) - 1, y, f.trim);
    }
    if (f.shape == "shade") {
        // A wavering hem instead of feet.
        for (int k = 0; k < 5; ++k) p.Ellipse(cx - 18 + k * 9 + lean * 0.2, 92, 4, 3, f.trim);
    }
    p.Ellipse(cx + lean, head_y, 11, 13, f.head);
    if (f.hair) p.Fill(int(cx + lean - 10), int(head_y - 14), int(cx + lean + 10), int(head_y - 8), f.hair);
    // Eyes on the side it faces (left).
    p.Ellipse(cx + lean - 6, head_y, 2.2, 2, f.eyes);
    if (f.shape == "shade") p.Ellipse(cx + lean + 3, head_y, 2.2, 2, f.eyes);
    // The weapon arm from the shoulder.
    if (!f.weapon_kind.empty()) {
        const double sx = cx + lean - 4, sy = top + 6;
        const double ax = sx - std::sin(arm) * 22, ay = sy + std::cos(arm) * 22;
        p.Line(sx, sy, ax, ay, 5, f.trim);
        if (f.weapon_kind == "staff") {
            p.Line(ax + std::sin(arm) * 14, ay - std::cos(arm) * 14, ax - std::sin(arm) * 30, ay + std::cos(arm) * 30, 3, f.weapon);
            p.SoftEllipse(ax - std::sin(arm) * 30, ay + std::cos(arm) * 30, 5, 5, 3, f.glow ? f.glow : f.weapon);
        } else if (f.weapon_kind == "knife") {
            p.Line(ax, ay, ax - std::sin(arm + 0.4) * 16, ay + std::cos(arm + 0.4) * 16, 3, f.weapon);
        } else if (f.weapon_kind == "shield") {
            p.Fill(int(ax - 10), int(ay - 14), int(ax + 4), int(ay + 14), f.weapon);
            p.Frame(int(ax - 10), int(ay - 14), int(ax + 4), int(ay + 14), 2, f.trim);
        }
    }
    if (pose == kHurt) p.SoftEllipse(cx, 60, 30, 40, 10, WithAlpha(0xFFFFFFFFu, 70));
}

// The standing picture of the camp: the figure at three times its size on
// a sheet of its own (192 x 288), facing the viewer.
Picture Portrait(const Look& f) {
    Picture small(kCellW, kCellH);
    DrawPose(small, 0, f, kStand);
    Picture big(3 * kCellW, 3 * kCellH);
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) big.Set(x, y, small.At(x / 3, y / 3));
    return big;
}

Look LookOf(const json& d, const Output& o) {
    Look f;
    f.shape = TextOf(d, "shape", "person");
    f.body = ColourOf(d, "body", o);
    f.trim = ColourOf(d, "trim", o, f.body);
    f.head = ColourOf(d, "head", o);
    f.hair = ColourOf(d, "hair", o);
    f.eyes = ColourOf(d, "eyes", o, 0xFF302018u);
    f.weapon = ColourOf(d, "weapon_colour", o, 0xFF806040u);
    f.glow = ColourOf(d, "glow", o);
    f.weapon_kind = TextOf(d, "weapon");
    return f;
}

// The motions every figure plays (sprite scripts: s = frame time in ms, p =
// frames); the battle asks for them by name.
struct Motion {
    const char* name;
    const char* script;
};
constexpr Motion kMotions[] = {
    {"STAND", "s500p0,1"},         {"RUN", "s120p2,3"},          {"RUN2", "s120p2,3"},
    {"JUMP", "s100p2"},            {"LAND", "s100p1"},           {"ATTACK", "s100p4,4,5,5,5,0"},
    {"CAST", "s150p6"},            {"CHARGE", "s150p6"},         {"CALL", "s150p6"},
    {"DAMAGE", "s100p7,7,7,0"},    {"DOWN", "s500p8"},           {"DEAD", "s500p9"},
    {"STAND_01", "s500p10"},
    // The scenes' motions by view direction (STAND0 to STAND7, RUN0 to RUN7):
    // the figure is drawn the same way from every side.
    {"STAND0", "s500p0,1"}, {"STAND1", "s500p0,1"}, {"STAND2", "s500p0,1"}, {"STAND3", "s500p0,1"},
    {"STAND4", "s500p0,1"}, {"STAND5", "s500p0,1"}, {"STAND6", "s500p0,1"}, {"STAND7", "s500p0,1"},
    {"RUN0", "s120p2,3"},   {"RUN1", "s120p2,3"},   {"RUN3", "s120p2,3"},  // RUN2 is above
    {"RUN4", "s120p2,3"},   {"RUN5", "s120p2,3"},   {"RUN6", "s120p2,3"},   {"RUN7", "s120p2,3"},
};

bool WriteFigure(Output& o, const json& d) {
    const Look f = LookOf(d, o);
    const std::string sheet = d.at("sheet").get<std::string>(), sprite = d.at("sprite").get<std::string>();
    Picture p(kCellW * kPoseCount, kCellH);
    for (int pose = 0; pose < kPoseCount; ++pose) DrawPose(p, pose * kCellW, f, Pose(pose));
    const std::string folder = sprite.substr(0, sprite.find_last_of('/') + 1);
    const std::string sheet_name = sheet.substr(sheet.find_last_of('/') + 1);
    const std::string portrait_name = sheet_name.substr(0, sheet_name.rfind('.')) + "_stand.png";
    spritefile::SpriteFileDesc desc;
    desc.textures = {{sheet_name, 0}, {portrait_name, 0}};
    for (int pose = 0; pose < kPoseCount; ++pose)
        desc.cells.push_back({0, uint16_t(pose), int16_t(pose * kCellW), 0, kCellW, kCellH, -32, -94});
    desc.cells.push_back({1, uint16_t(kPoseCount), 0, 0, 3 * kCellW, 3 * kCellH, -3 * 32, -3 * 94});
    for (const Motion& m : kMotions) desc.animations.push_back({m.name, m.script});
    return o.WritePicture(sheet, p) && o.WritePicture(folder + portrait_name, Portrait(f)) &&
           o.Write(sprite, spritefile::WriteSpriteFile(desc));
}

// A sprite file cut from one picture that the description paints as panels
// and words: "cells" [{"at": [x, y], "size": [w, h], "offset": [x, y],
// "fill", "frame", "word", "ink", "frame_width", "scale"}] in frame order
// and "animations" [{"name", "script"}].
bool WriteCutSprite(Output& o, const json& d) {
    const std::string sprite = d.at("sprite").get<std::string>(), sheet = d.at("sheet").get<std::string>();
    const json& size = d.at("size");
    Picture p(size.at(0).get<int>(), size.at(1).get<int>());
    spritefile::SpriteFileDesc desc;
    desc.magic = "SPA4";
    desc.textures = {{sheet.substr(sheet.find_last_of('/') + 1), 0}};
    uint16_t frame = 0;
    for (const json& c : d.at("cells")) {
        const int x = c.at("at").at(0).get<int>(), y = c.at("at").at(1).get<int>();
        const int w = c.at("size").at(0).get<int>(), h = c.at("size").at(1).get<int>();
        const int t = IntOf(c, "frame_width", 2);
        p.Fill(x, y, x + w, y + h, ColourOf(c, "fill", o));
        if (t > 0 && c.contains("frame")) p.Frame(x, y, x + w, y + h, t, ColourOf(c, "frame", o));
        if (c.contains("word"))
            DrawTextCentred(p, c.at("word").get<std::string>(), x + w / 2, y + h / 2, IntOf(c, "scale", 2),
                            ColourOf(c, "ink", o, 0xFFFFFFFFu), ColourOf(c, "shadow", o));
        desc.cells.push_back({0, frame, int16_t(x), int16_t(y), int16_t(w), int16_t(h),
                              int16_t(c.at("offset").at(0).get<int>()), int16_t(c.at("offset").at(1).get<int>())});
        std::vector<uint32_t> points;
        if (c.contains("points"))
            for (const json& pt : c.at("points"))
                points.push_back(spritefile::Point(int16_t(pt.at(0).get<int>()), int16_t(pt.at(1).get<int>())));
        desc.points.push_back(points);
        ++frame;
    }
    for (const json& a : d.at("animations"))
        desc.animations.push_back({a.at("name").get<std::string>(), a.at("script").get<std::string>()});
    const std::string folder = sprite.substr(0, sprite.find_last_of('/') + 1);
    return o.WritePicture(folder + desc.textures[0].name, p) && o.Write(sprite, spritefile::WriteSpriteFile(desc));
}

}  // namespace

bool WriteFigures(Output& o) {
    const std::string file = "art/figures.json";
    const bool figures = ForEachEntry(o, file, "figures", [&o](const json& f) { return WriteFigure(o, f); });
    return ForEachEntry(o, file, "sprites", [&o](const json& s) { return WriteCutSprite(o, s); }, true) && figures;
}

}  // namespace sampleart
