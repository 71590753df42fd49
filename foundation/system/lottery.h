// Weighted choices and percentage rolls dealt from decks: a deck of about 200
// cards follows the weights or the probability exactly, its cards are spread
// with a little jitter, it is cut once at a random place, and every draw takes
// the top card. A used-up deck is built again.
//
// The generator type defaults to the process's xorshift128_t; any type with
// next() -> uint32_t and next_uint53() -> double serves.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/system/random.h"

namespace lottery_detail {

// A spread card lands 0, 1 or 2 places after its even spacing: a random step
// taken modulo this.
inline constexpr uint32_t kJitterChoices = 3;

// The free places 0..n-1 of a deck being filled: take(k) gives the k-th free
// place (counting from 0) and marks it taken, in O(log n).
class free_places_t {
public:
    explicit free_places_t(size_t n) : tree_(n + 1, 0) {
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & (~i + 1));
            if (parent <= n) tree_[parent] += tree_[i];
        }
        step_ = 1;
        while (step_ * 2 <= n) step_ *= 2;
    }
    size_t take(uint32_t k) {
        size_t at = 0;
        uint32_t left = k;  // free places still to pass
        for (size_t step = step_; step > 0; step /= 2) {
            const size_t next = at + step;
            if (next < tree_.size() && tree_[next] <= left) {
                at = next;
                left -= tree_[next];
            }
        }
        for (size_t i = at + 1; i < tree_.size(); i += i & (~i + 1)) --tree_[i];
        return at;  // the place at + 1 in the tree's counting from 1
    }

private:
    std::vector<uint32_t> tree_;
    size_t step_ = 1;
};

// One cut: the card at index k becomes the first unless k is 0 or the deck size.
template <class Deck>
void cut(Deck& deck, size_t k) {
    if (k != 0 && k < deck.size()) std::rotate(deck.begin(), deck.begin() + long(k), deck.end());
}

}  // namespace lottery_detail

template <class Item, class Rng = xorshift128_t>
struct lottery_t {
    std::vector<std::pair<Item, uint32_t>> entries;  // positive weights only
    uint32_t total_weight = 0;                       // sum of the weights, kept by the user (not read: see build)
    Item default_item{};
    std::vector<Item> deck;  // cards still to be dealt; the user empties it when it changes the entries
    Rng rng;

    // The most cards a deck is built with: a deck of one card per unit of
    // weight (at least 200 cards) is held up to this size, a few megabytes,
    // and built in tens of milliseconds. Weights whose deck would be larger
    // (weights of 2^31 would ask for gigabytes) are dealt from their counts
    // instead: the same proportions, each full round dealing every item
    // exactly its weight, without a card per unit.
    static constexpr uint64_t kMaxDeckCards = uint64_t(1) << 20;

    Item draw() {
        if (deck.empty()) {
            if (entries.size() == 1) return entries[0].first;
            if (entries.empty()) return default_item;
            // The sum in 64 bits: three weights near 2^31 would wrap a 32-bit total.
            uint64_t total = 0;
            for (const auto& e : entries) total += e.second;
            const uint64_t sum = std::max<uint64_t>(total, 1);
            if (sum * ((200 + sum - 1) / sum) > kMaxDeckCards) return deal_by_counts();
            round_left_ = 0;
            build(total);
        }
        Item item = deck.back();
        deck.pop_back();
        return item;
    }

private:
    // The deck: the heaviest entry's cards, then each lighter entry's cards
    // inserted one by one, evenly spread with a jitter, then one cut. Where a
    // card goes depends only on how many cards the deck holds then, so the
    // places are worked out first and the cards put in at the end, the last
    // inserted first: each takes the free place its insertion index names
    // among those the later cards left (a Fenwick tree of the free places
    // finds it), which is where the insertions one by one would leave it.
    void build(uint64_t total_weights) {
        uint64_t total = total_weights ? total_weights : 1;
        uint64_t c = std::max<uint64_t>((200 + total - 1) / total, 1);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        // Every entry gets at least one card, the first one too, so that the
        // insertions below always have a deck to go into.
        const uint64_t first = std::max<uint64_t>(c * entries[0].second, 1);
        uint64_t size = first;
        std::vector<uint32_t> places;   // insertion index of each spread card, in insertion order
        std::vector<uint32_t> owners;   // its entry
        places.reserve(size_t(std::min<uint64_t>(total * c, kMaxDeckCards)));
        owners.reserve(places.capacity());
        for (size_t e = 1; e < entries.size(); ++e) {
            uint64_t h = std::max<uint64_t>(c * entries[e].second, 1);
            uint64_t L = h + size;
            uint64_t o = rng.next() % std::max<uint64_t>(L / h, 2);
            for (uint64_t j = 0; j < h; ++j) {
                uint64_t r = rng.next();
                uint64_t position = (j * L) / h + (r % lottery_detail::kJitterChoices) + o;
                places.push_back(uint32_t(position % size));
                owners.push_back(uint32_t(e));
                ++size;
            }
        }
        deck.assign(size_t(size), entries[0].first);
        lottery_detail::free_places_t open_places{size_t(size)};
        for (size_t k = places.size(); k-- > 0;) {
            const size_t place = open_places.take(places[k]);
            deck[place] = entries[owners[k]].first;
        }
        double x = rng.next_uint53() * (1.0 / 9007199254740992.0);
        lottery_detail::cut(deck, size_t(std::floor(double(deck.size()) * x + 0.5)));
    }

    // One card of a round that holds every item as often as its weight: a
    // card is picked at random among those the round has left (64-bit
    // counts). A round starts again when it is used up or the weights changed.
    Item deal_by_counts() {
        bool same = round_weights_.size() == entries.size();
        for (size_t e = 0; same && e < entries.size(); ++e) same = round_weights_[e] == entries[e].second;
        if (!same || round_left_ == 0) {
            round_weights_.clear();
            round_counts_.clear();
            round_left_ = 0;
            for (const auto& e : entries) {
                round_weights_.push_back(e.second);
                round_counts_.push_back(std::max<uint64_t>(e.second, 1));
                round_left_ += round_counts_.back();
            }
        }
        const uint64_t high = rng.next(), low = rng.next();
        uint64_t r = ((high << 32) | low) % round_left_;
        size_t e = 0;
        while (r >= round_counts_[e]) r -= round_counts_[e++];
        --round_counts_[e];
        --round_left_;
        return entries[e].first;
    }

    std::vector<uint32_t> round_weights_;  // the weights the round was made for
    std::vector<uint64_t> round_counts_;   // cards of each entry still to come in the round
    uint64_t round_left_ = 0;
};

template <class Rng = xorshift128_t>
struct basic_chance_deck_t {
    double probability = 0.0;
    std::vector<bool> deck;
    Rng rng;

    basic_chance_deck_t() = default;
    explicit basic_chance_deck_t(double p) : probability(p) {}

    bool draw() {
        if (deck.empty()) {
            if (probability >= 1.0) return true;
            if (probability <= 0.0) return false;
            build();
        }
        bool card = deck.back();
        deck.pop_back();
        return card;
    }

private:
    void build() {
        bool majority = probability > 0.5;
        int t = std::clamp(int(std::floor(probability * 200.0 + 0.5)), 1, 199);
        int m = probability > 0.5 ? 200 - t : t;
        deck.assign(size_t(200 - m), majority);
        for (int i = 0; i < m; ++i) {
            uint32_t r = rng.next();
            size_t jitter = r % lottery_detail::kJitterChoices;
            size_t position = std::min(size_t((i * 200) / m) + jitter, deck.size());
            deck.insert(deck.begin() + long(position), !majority);
        }
        double x = rng.next_uint53() * (1.0 / 9007199254740992.0);
        lottery_detail::cut(deck, size_t(std::floor(x * 200.0 / m + 0.5)));
    }
};
using chance_deck_t = basic_chance_deck_t<>;

// One chance deck per probability quantised to 1 / resolution.
template <class Rng = xorshift128_t>
struct basic_chance_cache_t {
    uint32_t resolution = 1000;
    std::map<int64_t, basic_chance_deck_t<Rng>> decks;
};
using chance_cache_t = basic_chance_cache_t<>;

template <class Rng>
bool roll_chance(basic_chance_cache_t<Rng>& cache, double p) {
    if (p >= 1.0) return true;
    if (!(p > 0.0)) return false;  // not above 0, NaN included: never succeeds
    int64_t key = int64_t(std::floor(double(cache.resolution) * p + 0.5));
    auto it = cache.decks.find(key);
    if (it == cache.decks.end())
        it = cache.decks.emplace(key, basic_chance_deck_t<Rng>(double(key) / double(cache.resolution))).first;
    return it->second.draw();
}
