// Title pages for end-to-end tests: solid pictures and item records, written
// into a game folder as the title's data file and pictures.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "menus/title_items.h"
#include "platform/d3dx/image_codec.h"

namespace titlefixture {

// A PNG of one colour.
inline std::string SolidPng(uint32_t width, uint32_t height, uint32_t rgb) {
    std::vector<uint32_t> argb(size_t(width) * height, 0xFF000000u | rgb);
    std::vector<uint8_t> png;
    win::dximage::EncodeImage(3, width, height, argb.data(), width, true, &png);
    return std::string(png.begin(), png.end());
}

// An item of one cell that nothing chooses: its picture, size and place.
inline menus::STitleItemRecord Item(int id, const char* image, int width, int height, int x, int y) {
    menus::STitleItemRecord r{};
    r.id = id;
    std::strcpy(r.image[0], image);
    r.columns = r.rows = r.maxCells = r.layout = 1;
    r.width = width, r.height = height, r.x = x, r.y = y;
    std::strcpy(r.script, "*");
    r.leftBase = r.rightBase = r.flagMode = -1;
    return r;
}

}  // namespace titlefixture
