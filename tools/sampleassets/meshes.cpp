// The meshes of art/meshes.json: text meshes (".x") of axis-aligned boxes,
// each of one colour. An entry lists its "boxes" ([x0, y0, z0, x1, y1, z1,
// colour]) or lays a "chequer": slabs of `tile` units in a grid of
// `columns` x `rows` from `origin`, in two alternating colours, over a dark
// base. "files" makes the same mesh under several names. With
// "vertex_colours" every corner carries its box's colour too: a field draws
// a model's materials in their vertex colours and white where it has none,
// so a field piece that must show its own colours (a wall's bricks and its
// dark top beside the pale floor) asks for them.
#include "tools/common/box_mesh.h"
#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {

using boxmesh::Box;
using boxmesh::BoxMesh;

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t c) {
    return Box{x0, y0, z0, x1, y1, z1, c & 0xFFFFFFu};
}

std::vector<Box> BoxesOf(const json& d, const Output& o) {
    std::vector<Box> boxes;
    if (d.contains("chequer")) {
        const json& c = d.at("chequer");
        const float tile = float(RealOf(c, "tile", 1.5)), gap = float(RealOf(c, "gap", 0.02));
        const float height = float(RealOf(c, "height", 0.1));
        const int columns = IntOf(c, "columns", 2), rows = IntOf(c, "rows", 2);
        const float ox = c.at("origin").at(0).get<float>(), oz = c.at("origin").at(1).get<float>();
        const uint32_t a = ColourOf(c, "light", o), b = ColourOf(c, "dark", o);
        for (int i = 0; i < columns; ++i)
            for (int k = 0; k < rows; ++k) {
                const float x0 = ox + tile * float(i), z0 = oz + tile * float(k);
                boxes.push_back(MakeBox(x0 + gap, -height, z0 + gap, x0 + tile - gap, 0.0f, z0 + tile - gap,
                                        (i + k) % 2 ? b : a));
            }
        boxes.push_back(MakeBox(ox, -2 * height, oz, ox + tile * float(columns), -height, oz + tile * float(rows),
                                ColourOf(c, "base", o)));
    }
    if (d.contains("boxes"))
        for (const json& b : d.at("boxes")) {
            uint32_t colour = 0;
            if (!ParseColour(b.at(6), o.colours, &colour)) throw std::runtime_error("no colour in box " + b.dump());
            boxes.push_back(MakeBox(b.at(0).get<float>(), b.at(1).get<float>(), b.at(2).get<float>(), b.at(3).get<float>(),
                                    b.at(4).get<float>(), b.at(5).get<float>(), colour));
        }
    return boxes;
}

}  // namespace

bool WriteMeshes(Output& o) {
    return ForEachEntry(o, "art/meshes.json", "meshes", [&o](const json& m) {
        const bool vertex_colours = m.contains("vertex_colours") && m.at("vertex_colours").get<bool>();
        const std::string mesh = BoxMesh(BoxesOf(m, o), vertex_colours);
        std::vector<std::string> names;
        if (m.contains("file")) names.push_back(m.at("file").get<std::string>());
        if (m.contains("files"))
            for (const json& n : m.at("files")) names.push_back(n.get<std::string>());
        bool ok = true;
        for (const std::string& n : names) ok = o.Write(n, mesh) && ok;
        return ok;
    });
}

}  // namespace sampleart
