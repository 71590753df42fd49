#include "battle/bindings/item_stock.h"

#include <cstdio>

namespace {

// Two's-complement wrap of the 32-bit counts, without signed overflow.
int32_t Wrap(uint32_t v) { return int32_t(v); }

}  // namespace

bool ITEMSTOCK::check_item_count() const {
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
    // A small ring of texts, so that a few texts asked for in a row all stay
    // valid (the binding copies the text at once).
    constexpr int kRing = 8;
    thread_local char ring[kRing][40];
    thread_local int next = 0;
    char* text = ring[next];
    next = (next + 1) % kRing;
    std::snprintf(text, sizeof ring[0], "%d=%d+%d", int(total), int(stock), int(rental));
    return text;
}
