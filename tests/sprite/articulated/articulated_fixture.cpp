/*
 * Turns short lists of parts, animations and cells into the XML of a SpriteStudio project, stores
 * it in the fake file system and starts players on it. A test calls WriteProject first, because
 * Make and Started load the fixed name "t\t" from that folder. Slot, Vertex and Drawn then look up
 * a part by name in a player and read the state that Refresh left there. Tests share one path, so
 * TearDown resets the articulated cache between them.
 */
#include "tests/sprite/articulated/articulated_fixture.h"

#include <cstdio>

#include "foundation/system/state_reset.h"

namespace articulatedtest {

namespace {

// %g drops trailing zeros, so 10.0f becomes "10" and 0.5f "0.5"; it keeps six significant digits.
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

}  // namespace

// Strings are pasted in without XML escaping: names must hold no markup characters, while extra
// and a key's value may hold whole elements. A part's index is its position in the vector, and
// parent refers to that position, with -1 for no parent.
std::string PackXml(const std::string& name, const std::vector<PartDef>& parts, const std::vector<AnimDef>& anims) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SpriteStudioAnimePack><settings><fps>30</fps>"
                    "<frameCount>30</frameCount><sortMode>prio</sortMode></settings><name>" +
                    name + "</name><Model><partList>";
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartDef& p = parts[i];
        // The defaults for inheritType and show are added only when extra lacks that opening tag,
        // so a part never gets the element twice. An extra with only rates still gets both
        // defaults.
        x += "<value><name>" + p.name + "</name><arrayIndex>" + std::to_string(i) + "</arrayIndex><parentIndex>" +
             std::to_string(p.parent) + "</parentIndex><type>" + p.type + "</type><alphaBlendType>" + p.blend +
             "</alphaBlendType>" +
             (p.extra.find("<inheritType>") == std::string::npos ? "<inheritType>self</inheritType>" : "") +
             (p.extra.find("<show>") == std::string::npos ? "<show>1</show>" : "") + p.extra + "</value>";
    }
    x += "</partList></Model><cellmapNames><value>cells.ssce</value></cellmapNames><animeList>";
    for (const AnimDef& a : anims) {
        x += "<anime><name>" + a.name + "</name><settings><fps>" + std::to_string(a.fps) + "</fps><frameCount>" +
             std::to_string(a.frames) + "</frameCount><sortMode>" + a.sort + "</sortMode></settings><partAnimes>";
        for (const PartAnimeDef& pa : a.parts) {
            x += "<partAnime><partName>" + pa.part + "</partName><attributes>";
            for (const TrackDef& t : pa.tracks) {
                // The std::string is needed: a literal and the const char* tag cannot be added
                // together.
                x += std::string("<attribute tag=\"") + t.tag + "\">";
                for (const KeyDef& k : t.keys)
                    x += "<key time=\"" + std::to_string(k.time) + "\" ipType=\"" + k.ip + "\"><value>" + k.value +
                         "</value></key>";
                x += "</attribute>";
            }
            x += "</attributes></partAnime>";
        }
        x += "</partAnimes></anime>";
    }
    return x + "</animeList></SpriteStudioAnimePack>";
}

// The pixel size must agree with the 64 x 64 image from WriteProject, since texture coordinates
// are fractions of it: x 16 gives u 0.25.
std::string CellMapXml(const std::vector<CellDef>& cells, const std::string& extra) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SpriteStudioCellMap><name>cells</name>"
                    "<imagePath>cells.png</imagePath><pixelSize>64 64</pixelSize>" +
                    extra + "<cells>";
    for (const CellDef& c : cells)
        x += "<cell><name>" + c.name + "</name><pos>" + Num(c.x) + " " + Num(c.y) + "</pos><size>" + Num(c.w) + " " +
             Num(c.h) + "</size><pivot>" + Num(c.px) + " " + Num(c.py) + "</pivot><rotated>" +
             (c.rotated ? "1" : "0") + "</rotated></cell>";
    return x + "</cells></SpriteStudioCellMap>";
}

// The extra tracks follow the two defaults and do not replace them. A HIDE track in more is
// therefore a second one, and the hidden parent in decode_test.cpp relies on the later one
// winning.
std::vector<TrackDef> Shown(const std::string& cell, std::vector<TrackDef> more) {
    std::vector<TrackDef> t = {{"CELL", {{0, "<mapId>0</mapId><name>" + cell + "</name>", "none"}}},
                               {"HIDE", {{0, "0", "none"}}}};
    t.insert(t.end(), more.begin(), more.end());
    return t;
}

TrackDef At0(const char* tag, const std::string& value) { return {tag, {{0, value}}}; }

void ArticulatedTest::SetUp() {
    FakeDeviceTest::SetUp();
    MakeDevice();
}

void ArticulatedTest::TearDown() {
    foundation::reset_state("sprite.articulated_cache");
    FakeDeviceTest::TearDown();
}

void ArticulatedTest::WriteProject(const std::vector<PartDef>& parts, const std::vector<AnimDef>& anims,
                                   const std::vector<CellDef>& cells, const std::string& map_extra,
                                   const std::string& pack_name) {
    auto put = [](const std::string& name, const std::string& text) {
        platform::fake::Files().WriteFile("\\game\\articulated\\t\\" + name, text);
    };
    // The file names listed here must match those written below, and cells.ssce also the one in
    // PackXml.
    put("t.sspj",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SpriteStudioProject><settings></settings><cellmapNames>"
        "<value>cells.ssce</value></cellmapNames><animepackNames><value>t.ssae</value></animepackNames>"
        "</SpriteStudioProject>");
    put("t.ssae", PackXml(pack_name, parts, anims));
    put("cells.ssce", CellMapXml(cells, map_extra));
    PutSolid("articulated\\t\\cells.png", 64, 64, 0xFFFFFFFF);
}

articulated::CArticulated::Ptr ArticulatedTest::Make() { return articulated::CArticulated::Create("t\\t", 1); }

articulated::CArticulated::Ptr ArticulatedTest::Started(const char* animation) {
    auto p = Make();
    if (!p) return p;
    if (animation) p->SetAnimation(p->FindAnimation(animation), true, 0);
    else p->Update(0);
    // At the origin, vertex positions equal the corner offsets: a 10 x 10 cell with pivot 0 runs
    // from -5 to 5.
    p->SetPosition(0, 0, 0.5f);
    p->Refresh(nullptr);
    return p;
}

// The pointer leads into the player's slots and must not outlive the player. It is null for a part
// without a slot, such as one in a parent cycle.
const articulated::PartSlot* ArticulatedTest::Slot(const articulated::CArticulated& p, const std::string& part) {
    for (const auto& s : p.slots())
        if (s.part->name == part) return &s;
    return nullptr;
}

// A missing part yields a static default vertex, so the reference stays valid and the test fails
// on a value instead of crashing. k is not checked; 0 to 3 are LT, RT, LB and RB.
const articulated::PartVertex& ArticulatedTest::Vertex(const articulated::CArticulated& p, const std::string& part,
                                                       int k) {
    static articulated::PartVertex none;
    const articulated::PartSlot* s = Slot(p, part);
    return s ? s->vertices[k] : none;
}

// The draw list holds slot indexes, not part indexes. A part without a slot gives false, just like
// a hidden one.
bool ArticulatedTest::Drawn(const articulated::CArticulated& p, const std::string& part) {
    const articulated::PartSlot* s = Slot(p, part);
    if (!s) return false;
    for (int i : p.draw_list())
        if (i == s->index) return true;
    return false;
}

}  // namespace articulatedtest
