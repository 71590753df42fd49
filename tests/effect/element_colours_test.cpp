// Element colour tables: rows by element type, the "other" row for 0, 7 and
// negative types, and slots left out.
#include <gtest/gtest.h>

#include "effect/builders/element_colours.h"
#include "effect/builders/flash_builders.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

// Checks the element colour tables row by row. Three small helpers ask a table for its four slots
// and pack them into one value, so that a whole row is compared at once. Tests that leave slots
// out, or use the two-colour angled slash, call the functions directly.
struct Row {
    // A slot the function failed to write would stay 0 and break the comparison.
    D3DCOLOR a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Row&) const = default;
};

Row Hit(uint32_t e) {
    Row r;
    ElementHitColours(e, &r.a, &r.b, &r.c, &r.d);
    return r;
}
Row Bright(uint32_t e) {
    Row r;
    ElementHitColoursBright(e, &r.a, &r.b, &r.c, &r.d);
    return r;
}
Row Slash(uint32_t e) {
    Row r;
    ElementSlashColours(e, &r.a, &r.b, &r.c, &r.d);
    return r;
}

TEST(ElementColours, Rows) {
    // Colours are ARGB: 0xB4C83232 is alpha 180 over red 200, green 50, blue 50.
    EXPECT_EQ(Hit(1), (Row{0xB4C83232u, 0x78C83232u, 0xDCC85032u, 0xF0C83232u}));
    EXPECT_EQ(Hit(4), (Row{0x64969632u, 0x5A969632u, 0xC8C86432u, 0xF0969632u}));
    EXPECT_EQ(Hit(6), (Row{0x6EC86432u, 0x64C86432u, 0xDC502814u, 0xF0502814u}));
    EXPECT_EQ(Bright(3), (Row{0x7864F064u, 0xC864F064u, 0xC832C832u, 0xF064F064u}));
    EXPECT_EQ(Bright(6).c, 0x8C502814u);
    EXPECT_EQ(Slash(5), (Row{0xA0643296u, 0xF0643296u, 0x8CC86496u, 0xF0643296u}));
    EXPECT_EQ(Slash(2), (Row{0xB43232C8u, 0xFF3232C8u, 0xA06464C8u, 0xF03232C8u}));
}

TEST(ElementColours, EveryOtherTypeTakesTheOtherRow) {
    const Row hit_other{0x8CC86432u, 0x506464C8u, 0xDCC85032u, 0xF0C85032u};
    // Differs from the hit row only in its second slot.
    const Row bright_other{0x8CC86432u, 0xC8C86432u, 0xDCC85032u, 0xF0C85032u};
    const Row slash_other{0x8C6464C8u, 0xC86464C8u, 0xB43232C8u, 0xC86464C8u};
    // Types are unsigned, so negative values pass through ElementTypeOf first.
    for (uint32_t e : {0u, 7u, 200u, ElementTypeOf(-1.0f), ElementTypeOf(-6.0f)}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(Hit(e), hit_other);
        EXPECT_EQ(Bright(e), bright_other);
        EXPECT_EQ(Slash(e), slash_other);
    }
}

TEST(ElementColours, OnlyTheSlotsAskedForAreWritten) {
    // The start values match neither expected colour, so the checks pass only if the slots are
    // written.
    D3DCOLOR ring = 1, streak = 2;
    ElementHitColours(2, nullptr, &ring, nullptr, nullptr);
    EXPECT_EQ(ring, 0x783232C8u);
    ElementSlashColours(2, nullptr, nullptr, nullptr, &streak);
    EXPECT_EQ(streak, 0xF03232C8u);
    ElementHitColours(2, nullptr, nullptr, nullptr, nullptr);  // writes nothing, touches nothing
    ElementHitColoursBright(9, nullptr, nullptr, nullptr, nullptr);
    ElementSlashColours(9, nullptr, nullptr, nullptr, nullptr);
}

TEST(ElementColours, TheAngledSlashKeepsItsOwnDefault) {
    D3DCOLOR glow = 0, core = 0;
    ElementSlashFlashColours(0, &glow, &core);
    // Same blue as the slash table's other row, but with alpha 120 instead of 140.
    EXPECT_EQ(glow, 0x786464C8u);
    EXPECT_EQ(core, 0xC86464C8u);
    for (uint32_t e = 1; e <= 6; ++e) {
        ElementSlashFlashColours(e, &glow, &core);
        // For types 1 to 6 the pair must equal the slash table's first two slots, so change them
        // together.
        EXPECT_EQ(glow, Slash(e).a);
        EXPECT_EQ(core, Slash(e).b);
    }
}

}  // namespace
