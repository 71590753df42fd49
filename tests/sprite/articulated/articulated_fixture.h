// Part-animation projects written by the test into the fake program folder
// ("articulated\t\t.sspj" with one pack and one cell map over a 64 x 64
// image), and a fake device to draw them on.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/articulated/articulated.h"
#include "sprite/articulated/project_cache.h"
#include "tests/media/d3d/texture_support.h"

namespace articulatedtest {

struct KeyDef {
    int time;
    std::string value;  // the XML inside <value>
    const char* ip = "linear";
};
struct TrackDef {
    const char* tag;
    std::vector<KeyDef> keys;
};
struct PartDef {
    std::string name;
    int parent = -1;
    const char* type = "normal";
    const char* blend = "mix";
    std::string extra{};  // more XML inside the part (inheritType, ineheritRates, show)
};
struct PartAnimeDef {
    std::string part;
    std::vector<TrackDef> tracks;
};
struct AnimDef {
    std::string name;
    int fps = 30;
    int frames = 30;
    std::vector<PartAnimeDef> parts{};
    std::string sort{"prio"};
};
struct CellDef {
    std::string name;
    float x, y, w, h;
    float px = 0, py = 0;
    bool rotated = false;
};

std::string PackXml(const std::string& name, const std::vector<PartDef>& parts, const std::vector<AnimDef>& anims);
std::string CellMapXml(const std::vector<CellDef>& cells, const std::string& extra = "");
// Tracks that show a part with a cell: CELL and HIDE false at frame 0.
std::vector<TrackDef> Shown(const std::string& cell, std::vector<TrackDef> more = {});
// A number track with a single key at frame 0.
TrackDef At0(const char* tag, const std::string& value);

class ArticulatedTest : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the project, its pack, the cell map and a solid image.
    void WriteProject(const std::vector<PartDef>& parts, const std::vector<AnimDef>& anims,
                      const std::vector<CellDef>& cells = {{"c", 0, 0, 10, 10}}, const std::string& map_extra = "",
                      const std::string& pack_name = "pack");
    articulated::CArticulated::Ptr Make();
    // A player whose first animation started, placed at (0, 0, 0.5) and refreshed.
    articulated::CArticulated::Ptr Started(const char* animation = nullptr);
    // Vertex k of the slot of the part named `part`.
    const articulated::PartVertex& Vertex(const articulated::CArticulated& p, const std::string& part, int k);
    const articulated::PartSlot* Slot(const articulated::CArticulated& p, const std::string& part);
    bool Drawn(const articulated::CArticulated& p, const std::string& part);
};

}  // namespace articulatedtest
