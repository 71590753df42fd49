/*
 * Turns a list of coloured boxes into the text of one DirectX .x mesh. Boxes are first grouped by
 * colour, then a single pass over their faces fills separate strings for positions, faces,
 * normals, material indices and vertex colours. Those strings are joined at the end, because the
 * format wants each count ahead of its list. Two running counters, for corners and faces, supply
 * both the indices and the final counts.
 */
#include "tools/common/box_mesh.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace boxmesh {

std::string BoxMesh(const std::vector<Box>& boxes, bool vertex_colours) {
    // One material a colour, in the order the colours first come; the boxes
    // of a colour are written one after another, so each material's faces
    // are one run and the model draws as one piece a colour, however many
    // boxes share it (a floor of tiles in two colours is three draws, not
    // one a tile).
    std::vector<uint32_t> palette;
    std::vector<std::pair<size_t, const Box*>> order;  // (material, box)
    for (const Box& b : boxes) {
        size_t m = 0;
        while (m < palette.size() && palette[m] != b.colour) ++m;
        if (m == palette.size()) palette.push_back(b.colour);
        order.emplace_back(m, &b);
    }
    // Stable, so boxes of one colour keep their given order: colours A, B, A get materials 0, 1, 0
    // and come out as 0, 0, 1.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string vertices, faces, normals, normal_faces, attributes, materials, colours;
    int corners = 0, quads = 0;
    // Shared by every snprintf below, so each piece must be appended before the next is formatted;
    // text over 159 characters would be cut.
    char line[160];
    for (const auto& [m, box] : order) {
        const Box& b = *box;
        // The corner order sets the winding, while the normals are constants; a box with x0 > x1
        // would turn its faces inside out against them.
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
        const float r = float((b.colour >> 16) & 0xFF) / 255.0f, g = float((b.colour >> 8) & 0xFF) / 255.0f,
                    bl = float(b.colour & 0xFF) / 255.0f;
        for (const auto& side : sides) {
            for (const auto& c : side.c) {
                // The separator goes before every entry but the first, so the closing ";" can be
                // added when the lists are joined.
                std::snprintf(line, sizeof line, "%s%.3f;%.3f;%.3f;", corners ? ",\n   " : "   ", c[0], c[1], c[2]);
                vertices += line;
                std::snprintf(line, sizeof line, "%s%d;%.3f;%.3f;%.3f;1.000;;", corners ? ",\n   " : "   ", corners, r,
                              g, bl);
                colours += line;
                ++corners;
            }
            // The four corners are already counted, so the second face has v = 4 and triangles
            // 4,5,6 and 4,6,7.
            const int v = corners - 4;
            std::snprintf(line, sizeof line, "%s3;%d,%d,%d;,\n   3;%d,%d,%d;", quads ? ",\n   " : "   ", v, v + 1, v + 2,
                          v, v + 2, v + 3);
            faces += line;
            std::snprintf(line, sizeof line, "%s%.1f;%.1f;%.1f;", quads ? ",\n   " : "   ", side.nx, side.ny, side.nz);
            normals += line;
            // Normals are stored once a face, so all six indices are the face's number.
            std::snprintf(line, sizeof line, "%s3;%d,%d,%d;,\n   3;%d,%d,%d;", quads ? ",\n   " : "   ", quads, quads,
                          quads, quads, quads, quads);
            normal_faces += line;
            // Written twice, since the material list has one entry a triangle.
            std::snprintf(line, sizeof line, "%s%zu,\n   %zu", quads ? ",\n   " : "   ", m, m);
            attributes += line;
            ++quads;
        }
    }
    // Palette order must match the material indices written above.
    for (uint32_t colour : palette) {
        const float r = float((colour >> 16) & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
                    bl = float(colour & 0xFF) / 255.0f;
        std::snprintf(line, sizeof line,
                      "  Material {\n   %.3f;%.3f;%.3f;1.0;;\n   10.0;\n   0.0;0.0;0.0;;\n   %.3f;%.3f;%.3f;;\n  }\n", r, g,
                      bl, r * 0.3, g * 0.3, bl * 0.3);
        materials += line;
    }
    // One box gives 24 corners, 6 normals and 12 triangles.
    const int triangles = quads * 2;
    std::string x = "xof 0303txt 0032\nFrame Root {\n Mesh Boxes {\n  ";
    x += std::to_string(corners) + ";\n" + vertices + ";\n  " + std::to_string(triangles) + ";\n" + faces + ";\n";
    x += "  MeshNormals {\n  " + std::to_string(quads) + ";\n" + normals + ";\n  " + std::to_string(triangles) + ";\n" +
         normal_faces + ";\n  }\n";
    if (vertex_colours) x += "  MeshVertexColors {\n  " + std::to_string(corners) + ";\n" + colours + ";\n  }\n";
    x += "  MeshMaterialList {\n  " + std::to_string(palette.size()) + ";\n  " + std::to_string(triangles) + ";\n" +
         attributes + ";\n" + materials + "  }\n";
    x += " }\n}\n";
    return x;
}

}  // namespace boxmesh
