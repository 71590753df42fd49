// Text meshes (".x") of axis-aligned boxes, each of one colour: the sample
// game's generator makes its floors, walls and figures with it, and
// meshtool's "box" command makes a game maker's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace boxmesh {

struct Box {
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;  // two opposite corners, x0 < x1 and so on
    uint32_t colour = 0;                                  // 0xRRGGBB
};

// The mesh's text: every face its own four corners, wound clockwise seen
// from outside, with its normal; one material a colour, with a little glow
// of its own, so the sides facing away from the light keep their colour;
// the boxes of a colour one after another, so its faces are one run. With
// `vertex_colours` every corner also carries its box's colour: the field
// draws a model's materials in their vertex colours (white where a model has
// none), so a floor's tiles and a battle's field show their colours by them.
std::string BoxMesh(const std::vector<Box>& boxes, bool vertex_colours = false);

}  // namespace boxmesh
