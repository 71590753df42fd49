/*
 * Does arithmetic on item counts field by field and formats them for scripts. Sums and differences
 * are not checked here; check_item_count tells whether a result still agrees.
 */
#include "battle/data/bindings/item_stock.h"

#include <cstdio>

#include "foundation/values/temp_text.h"

namespace {

// Two's-complement wrap of the 32-bit counts, without signed overflow.
int32_t Wrap(uint32_t v) { return int32_t(v); }

}  // namespace

bool ITEMSTOCK::check_item_count() const {
    // Added in 64 bits, so a sum beyond the 32-bit range cannot wrap round and match the total.
    return int64_t(stock) + int64_t(rental) == int64_t(total) && total >= 0 && rental >= 0;
}

ITEMSTOCK ITEMSTOCK::operator+(const ITEMSTOCK& other) const {
    ITEMSTOCK r;
    r.total = Wrap(uint32_t(total) + uint32_t(other.total));
    r.stock = Wrap(uint32_t(stock) + uint32_t(other.stock));
    r.rental = Wrap(uint32_t(rental) + uint32_t(other.rental));
    return r;
}

ITEMSTOCK ITEMSTOCK::operator-(const ITEMSTOCK& other) const {
    ITEMSTOCK r;
    r.total = Wrap(uint32_t(total) - uint32_t(other.total));
    r.stock = Wrap(uint32_t(stock) - uint32_t(other.stock));
    r.rental = Wrap(uint32_t(rental) - uint32_t(other.rental));
    return r;
}

const char* ITEMSTOCK::__tostring() const {
    // Three numbers of up to 11 characters, two separators and the terminator need 36.
    char text[40];
    std::snprintf(text, sizeof text, "%d=%d+%d", int(total), int(stock), int(rental));
    return temp_text_ring(text);
}
