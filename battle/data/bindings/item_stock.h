// One item's counts as scripts see them: how many the party owns in all, how
// many are in stock and how many are lent out.
#pragma once
#include <cstdint>

struct ITEMSTOCK {
    int32_t total = 0;
    int32_t stock = 0;
    int32_t rental = 0;

    // The counts agree: stock and rental make up the total, and neither the
    // total nor the rental is negative (the stock itself is not tested).
    bool check_item_count() const;
    // Field-wise sum and difference (left minus right), wrapping like the
    // 32-bit counts of the party data.
    ITEMSTOCK operator+(const ITEMSTOCK& other) const;
    ITEMSTOCK operator-(const ITEMSTOCK& other) const;
    // "<total>=<stock>+<rental>", e.g. "5=3+2". The text stays valid until the
    // same thread asks for this text again, a few more times over.
    const char* __tostring() const;
};
