// A value worked out from a source that counts its changes: it is worked out
// again only when the source's counter moved since the last time.
#pragma once
#include <cstdint>
#include <utility>

namespace ronsel {

template <class T>
struct cached_value_t {
    int32_t last_seen = 0;  // the source counter the value was made for
    T value{};
};

// When the source counter differs from the one last seen, notes it and
// stores what refresh() answers; returns the cached value.
template <class T, class Refresh>
const T& refresh_cached_value(cached_value_t<T>& cache, int32_t source_counter, Refresh&& refresh) {
    if (cache.last_seen != source_counter) {
        cache.last_seen = source_counter;
        cache.value = std::forward<Refresh>(refresh)();
    }
    return cache.value;
}

}  // namespace ronsel
