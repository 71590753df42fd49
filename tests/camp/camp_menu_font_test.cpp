// The camp lists' font over the fixed-metric glyphs (a line is the em): a
// row's drawer puts the text at the row's top when the row is one menu line
// (trunc(20 x 1.2 + 0.5) = 24) high, and the font draws its glyph boxes from
// there, 20 high, so they end inside the row.
#include <gtest/gtest.h>

#include <memory>

#include "camp/camp_menu_phase.h"
#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "shell/shell_state.h"
#include "tests/media/text/memory_font_test.h"
#include "tests/support/fake_platform.h"

namespace {

class CampMenuFont : public fonttest::MemoryFontTest {
protected:
    void TearDown() override {
        shell::shell_state().view_scale = 0;
        MemoryFontTest::TearDown();
    }
};

TEST_F(CampMenuFont, TheTextOfARowStaysInsideTheRow) {
    struct Case { double scale; int height; } cases[] = {{1.0, 20}, {1.5, 30}};
    for (const Case& c : cases) {
        shell::shell_state().view_scale = c.scale;
        std::shared_ptr<D3DFont> font = ronsel::camp::make_camp_menu_font();
        ASSERT_TRUE(font && font->shared) << c.scale;
        EXPECT_EQ(font->shared->description.shift, 0.0f) << c.scale;
        device_.draws_.clear();
        const int row_top = 240, row_height = int(c.height * 1.2 + 0.5);
        font->DrawString(300, row_top, "Staff", nullptr);
        ASSERT_FALSE(device_.draws_.empty()) << c.scale;
        for (const fonttest::DrawCall& d : device_.draws_) {
            EXPECT_EQ(d.destination.top, float(row_top)) << c.scale;
            EXPECT_EQ(d.destination.bottom, float(row_top + c.height)) << c.scale;
            EXPECT_LE(d.destination.bottom, float(row_top + row_height)) << c.scale;
        }
    }
}

}  // namespace
