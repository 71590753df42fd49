// The meshes of art/meshes.json: text meshes (".x") of axis-aligned boxes,
// each of one colour. An entry lists its "boxes" ([x0, y0, z0, x1, y1, z1,
// colour]) or lays a "chequer": slabs of `tile` units in a grid of
// `columns` x `rows` from `origin`, in two alternating colours, over a dark
// base. "files" makes the same mesh under several names.
#include <cstdio>

#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {

struct Box {
    float x0, y0, z0, x1, y1, z1;
    float r, g, b;
};

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t c) {
    return Box{x0, y0, z0, x1, y1, z1, Red(c) / 255.0f, Green(c) / 255.0f, Blue(c) / 255.0f};
}

// Every face its own four corners, wound clockwise seen from outside, with
// its normal; each box a material with a little glow of its own, so the
// sides facing away from the light keep their colour.
std::string BoxMesh(const std::vector<Box>& boxes) {
    std::string vertices, faces, normals, normal_faces, attributes, materials;
    int corners = 0, quads = 0;
    char line[160];
    for (size_t m = 0; m < boxes.size(); ++m) {
        const Box& b = boxes[m];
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
            normal_faces += line;
            std::snprintf(line, sizeof line, "%s%zu,\n   %zu", quads ? ",\n   " : "   ", m, m);
            attributes += line;
            ++quads;
        }
        std::snprintf(line, sizeof line,
                      "  Material {\n   %.3f;%.3f;%.3f;1.0;;\n   10.0;\n   0.0;0.0;0.0;;\n   %.3f;%.3f;%.3f;;\n  }\n", b.r,
                      b.g, b.b, b.r * 0.3, b.g * 0.3, b.b * 0.3);
        materials += line;
    }
    const int triangles = quads * 2;
    std::string x = "xof 0303txt 0032\nFrame Root {\n Mesh Boxes {\n  ";
    x += std::to_string(corners) + ";\n" + vertices + ";\n  " + std::to_string(triangles) + ";\n" + faces + ";\n";
    x += "  MeshNormals {\n  " + std::to_string(quads) + ";\n" + normals + ";\n  " + std::to_string(triangles) + ";\n" +
         normal_faces + ";\n  }\n";
    x += "  MeshMaterialList {\n  " + std::to_string(boxes.size()) + ";\n  " + std::to_string(triangles) + ";\n" +
         attributes + ";\n" + materials + "  }\n";
    x += " }\n}\n";
    return x;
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
        const std::string mesh = BoxMesh(BoxesOf(m, o));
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
