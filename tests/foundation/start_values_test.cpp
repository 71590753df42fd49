// Values that exist before the entry point for the sprite subsystem.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/system/start_values.h"

namespace {

TEST(StartValues, CornerNamesMirrorsAndCacheLock) {
    const char* expected[4] = {"RB", "LB", "RT", "LT"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(corner_element_names[i], expected[i]);
    // Mirror in x, then mirror in y: scaling matrices with -1 on one axis.
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float want = r != c ? 0.0f : (r == m ? -1.0f : 1.0f);
                EXPECT_EQ(mirror_matrices[m][r][c], want) << m << r << c;
            }
    // One lock, re-entrant.
    std::recursive_mutex& lock = articulated_cache_lock();
    EXPECT_EQ(&lock, &articulated_cache_lock());
    std::lock_guard<std::recursive_mutex> outer(lock);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(StartValues, WalkableLimitIsTheFloatCosineOfNinetyDegrees) {
    // The float pi/2 lies just above pi/2, so its cosine is a little below 0:
    // a face whose normal has y = 0 still counts as walkable.
    EXPECT_FLOAT_EQ(walkable_cos_limit, -4.371139e-08f);
    EXPECT_LT(walkable_cos_limit, 0.0f);
    EXPECT_GT(0.0f, walkable_cos_limit);
    EXPECT_FALSE(-1e-7f > walkable_cos_limit);
}

}  // namespace

// Values of the save slots and the shell that exist before the entry point.
#include "battle/data/master_tables.h"
#include "battle/system/calc/records.h"
#include "battle/presentation/command_input.h"
#include "foundation/files/save_slots.h"
#include "media/d3d/presentation_parameters.h"
#include "shell/game_settings.h"
#include "ui/menu_defaults.h"

namespace {

TEST(StartValues, SaveSlotRecordsAndCommandMaps) {
    reset_save_slots_for_tests();
    for (int slot : {0, 57, 109}) {
        const save_slot_info_t* s = get_slot_info(slot);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->header.size, 208u);
        EXPECT_EQ(s->header.version, 5u);
        EXPECT_EQ(s->header.program_version, 0u);
        EXPECT_EQ(s->header.description[0], 0);
        EXPECT_FALSE(s->used);
    }
    EXPECT_EQ(slot_of_load_command(40257), 57);
    EXPECT_EQ(slot_of_save_command(40457), 57);
}

TEST(StartValues, ShellDefaults) {
    shell::reset_game_settings();
    const shell::GameSettings& g = shell::game_settings();
    // With nothing stored the window colour is white with alpha 200.
    EXPECT_EQ(g.WndColorHSV, (shell::WndColorHsv{0, 0, 255, 200}));
    EXPECT_EQ(g.WndColor, 0xC8FFFFFFu);
    EXPECT_EQ(shell::hsv_to_argb(g.WndColorHSV), 0xC8FFFFFFu);
    EXPECT_EQ(g.CursorImage, 2);
    EXPECT_EQ(shell::default_enable_image_cache(0x40000000ull), 1);
    EXPECT_EQ(shell::default_enable_image_cache(0x40000000ull - 1), 0);
    reset_presentation_parameters();
    EXPECT_EQ(presentation_parameters().BackBufferWidth, 1024u);
    EXPECT_EQ(presentation_parameters().BackBufferHeight, 576u);
    EXPECT_EQ(menu_colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(menu_colours[1], 0xFFFFFFFFu);
    EXPECT_EQ(menu_colours[2], 0xFF7F7F7Fu);
    EXPECT_EQ(cursor_appearance_defaults.colour, 0xFF0000A0u);
}

TEST(StartValues, BattleIndentIsTwoBlanks) { EXPECT_STREQ(ronsel::battle::phase::battle_indent_text, "  "); }

TEST(StartValues, BattleTableLockIsReentrant) {
    std::recursive_mutex& lock = ronsel::battle_table_lock();
    std::lock_guard<std::recursive_mutex> outer(lock);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

}  // namespace
