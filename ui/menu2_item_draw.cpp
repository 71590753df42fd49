// The default item drawer (the item's text aligned in its cell, measured once
// per change of text, font or cell size) and the default item balloon (the
// item's help text).
#include <algorithm>
#include <cmath>

#include "media/text/d3d_font.h"
#include "ui/menu2_menu.h"

namespace menu2 {

void DrawItemText(const CMenu2Item::SDrawParam& param, uint32_t colour, const Float2* extra) {
    D3DFont* font = param.font;
    const CMenu2Item* item = param.item;
    if (!font || !item) return;
    font->color = colour;
    font->pending_color = 0;
    const Float2 add = extra ? *extra : Float2{};
    const uint32_t align = item->flags & CMenu2Item::kAlignMask;
    if (align == 0x100000u) {
        // Left and top: drawn where the cell starts, never measured.
        font->DrawString(int(std::trunc(param.x + 0.5f) + add.x), int(std::trunc(param.y + 0.5f) + add.y),
                         item->text.c_str(), nullptr);
        return;
    }
    // The measurement is the item's own cache; drawing does not change what
    // the item shows, so the cache is kept beside the constant item.
    auto& cache_slot = const_cast<CMenu2Item*>(item)->measure;
    if (!cache_slot) cache_slot = std::make_unique<CMenu2Item::SMeasureCache>();
    CMenu2Item::SMeasureCache& cache = *cache_slot;
    if (cache.text_version != item->text_version || cache.font != font || cache.cell_width != param.width ||
        cache.cell_height != param.height) {
        cache.text_version = item->text_version;
        cache.font = font;
        cache.cell_width = param.width;
        cache.cell_height = param.height;
        int w = 0, h = 0;
        font->MeasureString(item->text.c_str(), &w, &h);
        const float tw = float(w), th = float(h);
        if (item->flags & 0x10000u) cache.offset_x = (param.width - tw) / 2;
        else if (item->flags & 0x20000u) cache.offset_x = param.width - tw;
        else cache.offset_x = 0;
        switch ((item->flags >> 20) & 3) {
            case 1: cache.offset_y = 0; break;
            case 2: cache.offset_y = param.height - th; break;
            default: cache.offset_y = (param.height - th) / 2; break;
        }
    }
    font->DrawString(int(param.x + cache.offset_x + add.x), int(param.y + cache.offset_y + add.y), item->text.c_str(),
                     nullptr);
}

void CMenu2Item::CDefaultDraw(const CMenu2&, const SDrawParam& param) {
    if (!param.item) return;
    DrawItemText(param, param.item->colors[std::clamp(param.state, 0, 2)], nullptr);
}

unsigned CMenu2Item::CDefaultBalloon(const CMenu2&, const SBalloonParam& param) {
    if (!param.item || param.item->help.empty()) return 0;
    const float ax = param.x + param.width / 2;
    const float ay = param.y + std::min(param.height / 2, 16.0f);
    return GetWidgetRegistry().RequestBalloon(param.item->help.c_str(), ax, ay, 0);
}

}  // namespace menu2
