// Drawing of the save and load screens: tabs, operation items, slot cells,
// the overlay (title image, caption, bin) and the dragged slot.
#include <cmath>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"
#include "media/text/d3d_font.h"
#include "menus/save_load_menu.h"
#include "platform/win32/text.h"
#include "shell/game_settings.h"

namespace menus {

namespace {

void ScreenFill(float x, float y, float w, float h, uint32_t colour) {
    const float rect[4] = {x, y, x + w, y + h};
    D3D_ColorFill(rect, colour);
}

// A text with an outline: four faint passes two pixels out, the eight
// neighbours, then the text. Outline 0: the text alone.
void ScreenOutlinedText(D3DFont* font, float x, float y, const std::string& text, uint32_t colour, uint32_t outline) {
    // An empty text or a font that is not there draws nothing, so callers need not check either.
    if (!font || text.empty()) return;
    const int ix = int(x), iy = int(y);
    if (outline) {
        // The wide passes keep the outline's colour at a third of its alpha: 0xFF becomes 0x55,
        // which gives a soft rim around the solid outline drawn next.
        font->color = (((outline >> 24) / 3) << 24) | (outline & 0x00FFFFFFu);
        const int wide[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
        for (const auto& d : wide) font->DrawString(ix + d[0], iy + d[1], text.c_str(), nullptr);
        font->color = outline;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) font->DrawString(ix + dx, iy + dy, text.c_str(), nullptr);
    }
    // The font keeps its colour between calls, so it is set again after the outline passes; the
    // text comes last to lie on top of them.
    font->color = colour;
    font->DrawString(ix, iy, text.c_str(), nullptr);
}

// Both sizes are zero when there is nothing to measure, so callers can subtract them without a
// check.
void ScreenMeasureText(D3DFont* font, const std::string& text, int* width, int* height) {
    *width = *height = 0;
    if (font && !text.empty()) font->MeasureString(text.c_str(), width, height);
}

void ScreenPutImage(const menu2::TexturePtr& texture, float x, float y, float w, float h, uint32_t colour) {
    if (!texture) return;
    const D3DRectF dest{x, y, x + w, y + h};
    D3DTexture::DrawRect(texture.get(), dest, nullptr, colour);
}

// The label of a highlighted item gets a black outline (four one-pixel offsets).
void ScreenHighlightedLabel(const menu2::CMenu2Item::SDrawParam& p, uint32_t colour) {
    // The black copies are drawn before the label itself; in the other order they would cover its
    // edges.
    const menu2::Float2 offsets[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : offsets) menu2::DrawItemText(p, 0xFF000000u, &o);
    menu2::DrawItemText(p, colour, nullptr);
}

// Builds an opaque or translucent grey for tinting an image. Both inputs are clamped to 0 to 1, so
// no channel can spill into its neighbour: brightness 0.4 at opacity 1 gives 0xFF666666.
uint32_t ScreenShade(float brightness, float opacity) {
    const uint32_t c = uint32_t(std::lround(std::clamp(brightness, 0.0f, 1.0f) * 255));
    const uint32_t a = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
    return (a << 24) | (c << 16) | (c << 8) | c;
}

}  // namespace

void save_load_menu_t::DrawTab(const menu2::CMenu2&, const menu2::CMenu2Item::SDrawParam& p) {
    if (!p.item) return;
    const int page = p.item->owner_value;
    // The page that holds the source slot takes the source fill even when it is also the current
    // page. The test for a negative `source_` is needed because integer division rounds towards
    // zero, so -1 would count as page 0.
    if (source_ >= 0 && source_ / kSlotsPerPage == page) ScreenFill(p.x, p.y, p.width, p.height, kSourceFill);
    else if (page == current_page_) ScreenFill(p.x, p.y, p.width, p.height, kCurrentFill);
    // The label depends on the current page alone, so the current tab keeps its outlined label
    // under either fill.
    if (page == current_page_) ScreenHighlightedLabel(p, p.item->colors[0]);
    else menu2::DrawItemText(p, p.item->colors[0], nullptr);
}

void save_load_menu_t::DrawOperationItem(const menu2::CMenu2&, const menu2::CMenu2Item::SDrawParam& p) {
    if (!p.item) return;
    if (HighlightedOperation(mode_) == p.item->owner_value) {
        ScreenFill(p.x, p.y, p.width, p.height, kCurrentFill);
        ScreenHighlightedLabel(p, p.item->colors[0]);
    } else {
        menu2::DrawItemText(p, p.item->colors[0], nullptr);
    }
}

void save_load_menu_t::DrawSlotCell(const menu2::CMenu2Item::SDrawParam& p) {
    if (!p.item) return;
    // The item's owner value is the slot's key in `records_`; an item without a record draws
    // nothing.
    auto it = records_.find(p.item->owner_value);
    if (it == records_.end()) return;
    // The cell's place on screen is stored in its record on each draw, so it follows the item's
    // position.
    it->second.cell = menu2::FloatRect{p.x, p.y, p.x + p.width, p.y + p.height};
    // State 2 is the disabled look, and DrawCell treats every state from 2 up that way.
    DrawCell(it->second, p.x, p.y, it->second.selectable ? 0 : 2, false);
}

void save_load_menu_t::DrawCell(const SlotRecord& r, float x, float y, int state, bool dragged) {
    const SaveLoadLayout& l = layout_;
    const bool disabled = state >= 2;
    // 1. The background.
    uint32_t fill = 0;
    // The dragged copy has its own fill, whatever the selection. Otherwise the pending target is
    // tested before the source and the chosen load slot, so a slot that is both shows as the
    // target. With no match `fill` stays 0 and no background is drawn.
    if (dragged) {
        fill = kDraggedFill;
    } else if (source_ >= 0 || pending_target_ >= 0 || chosen_load_slot_ >= 0) {
        if (r.slot == pending_target_) fill = kTargetFill;
        else if (r.slot == source_ || r.slot == chosen_load_slot_) fill = kSourceFill;
    }
    if (fill) ScreenFill(x, y, l.w, l.h, disabled ? DisabledFill(fill) : fill);

    // 2. The thumbnail.
    if (r.thumbnail) {
        float brightness = 1;
        // A slot that cannot be selected is dimmed to 0.4 if it is used, or during a drag whether
        // used or not. Other disabled cells get 0.5.
        if ((r.used || dragged_slot_ >= 0) && !r.selectable) brightness = 0.4f;
        else if (disabled) brightness = 0.5f;
        // The guards hold the filters for the draw below; point sampling keeps the thumbnail's
        // pixels hard where the record asks for it.
        SamplerStateGuard min(0, D3DSAMP_MINFILTER, r.point_sampling ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        SamplerStateGuard mag(0, D3DSAMP_MAGFILTER, r.point_sampling ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        // The thumbnail sits at the top right, one margin in from both edges: with a cell 300
        // wide, a thumbnail of 100 and a margin of 5, it starts at 195. The dragged copy is drawn
        // at half opacity.
        ScreenPutImage(r.thumbnail, x + l.w - l.tw - l.m, y + l.m, l.tw, l.th, ScreenShade(brightness, dragged ? 0.5f : 1.0f));
    }

    // 3. The five texts.
    const CellTextPlaces t = ComputeCellTextPlaces(l);
    const uint32_t outline = disabled ? 0xFF303030u : 0xFF000000u;
    // Disabled cells replace the text's own colour with one common colour, so the different text
    // colours show only on enabled cells.
    auto colour = [&](uint32_t own) { return disabled ? kDisabledItem : own; };
    ScreenOutlinedText(font_number_.get(), x + t.number_x, y + t.number_y, r.number, colour(0xFFFFFFFFu), outline);
    ScreenOutlinedText(font_title_.get(), x + t.title_x, y + t.title_y, r.title, colour(0xFFC0FFC0u), outline);
    ScreenOutlinedText(font_comment_.get(), x + t.comment_x, y + t.comment_y, r.comment, colour(0xFFFFFFFFu), outline);
    int tw = 0, th = 0;
    ScreenMeasureText(font_time_.get(), r.time, &tw, &th);
    // The time is placed by its right and bottom edges, so its measured size is subtracted: a
    // right edge at 280 and a width of 80 start it at 200. Outline 0 draws it plain.
    ScreenOutlinedText(font_time_.get(), x + t.time_right - float(tw), y + t.time_y_base - float(th), r.time,
                 colour(0xFFFFFF80u), 0);
    ScreenMeasureText(font_label_.get(), r.label, &tw, &th);
    // The label is placed from its left and bottom edges, so only its height is subtracted and a
    // taller text grows upwards.
    ScreenOutlinedText(font_label_.get(), x + t.label_x, y + t.label_y_base - float(th), r.label, colour(0xFFFFFF80u),
                 outline);

    // 4. The label image, its bottom where the thumbnail's lower margin begins.
    if (r.label_image) {
        // The image's own pixel size is scaled by the layout's factor, so it keeps its
        // proportions.
        const float w = float(r.label_image->image_width * l.s), h = float(r.label_image->image_height * l.s);
        ScreenPutImage(r.label_image, x + l.m, y + l.th + (l.h - l.th) / 2 - h, w, h, disabled ? 0xFF808080u : 0xFFFFFFFFu);
    }
}

void save_load_menu_t::DrawOverlay() {
    const SaveLoadLayout& l = layout_;
    if (image_title_)
        ScreenPutImage(image_title_, title_place_.left, title_place_.top, title_place_.right - title_place_.left,
                 title_place_.bottom - title_place_.top, 0xFFFFFFFFu);
    if (!caption_.empty() && font_caption_) {
        const std::string text = win::text::Utf8ToCp932(caption_);
        int w = 0, h = 0;
        ScreenMeasureText(font_caption_.get(), text, &w, &h);
        // Half the measured width is taken off the centre: a centre of 640 and a text 200 wide
        // start at 540. The text must be converted before it is measured, as the same bytes are
        // drawn.
        const float x = CaptionCentreX(shell::game_settings().ScreenWidth) - float(w) / 2;
        D3DFont* f = font_caption_.get();
        f->color = 0xFF000000u;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) f->DrawString(int(x) + dx, int(l.caption_top) + dy, text.c_str(), nullptr);
        // The colour changes only after the eight black neighbours are drawn, which leaves them as
        // a one-pixel outline.
        f->color = kCaptionColour;
        f->DrawString(int(x), int(l.caption_top), text.c_str(), nullptr);
    }
    if (image_bin_)
        ScreenPutImage(image_bin_, bin_rect_[0], bin_rect_[1], bin_rect_[2] - bin_rect_[0], bin_rect_[3] - bin_rect_[1],
                 0xFFFFFFFFu);
}

void save_load_menu_t::DrawDragged() {
    // A negative slot means that nothing is being dragged.
    if (dragged_slot_ < 0) return;
    const SlotRecord* r = record(dragged_slot_);
    // The grab offset is added to the pointer to get the cell's top left corner, so the cell keeps
    // its position relative to the pointer while it moves. State 0 gives the texts their normal
    // colours.
    if (r) DrawCell(*r, float(pointer_x_) + grab_x_, float(pointer_y_) + grab_y_, 0, true);
}

}  // namespace menus
