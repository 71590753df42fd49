// The weighted lottery: one deal from weights whose deck would hold one card
// per unit of weight (a battle group's draw with weights in the millions and
// near 2^31), against small weights dealt from a built deck of about 200
// cards, and the largest deck that is built (2^20 cards, a new lottery each time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/system/lottery.h"

namespace {

void DealOnce(benchmark::State& state, const std::vector<uint32_t>& weights) {
    xorshift128_t rng(1, 2, 3, 4);
    for (auto _ : state) {
        lottery_t<size_t> lot;  // a group file's draw makes a new lottery each time
        lot.rng = rng;
        for (size_t i = 0; i < weights.size(); ++i) {
            lot.entries.push_back({i, weights[i]});
            lot.total_weight += weights[i];
        }
        benchmark::DoNotOptimize(lot.draw());
        rng.next();
    }
}

void BM_SmallWeights(benchmark::State& state) { DealOnce(state, {30, 70}); }
void BM_ThreeMillionTwice(benchmark::State& state) { DealOnce(state, {3000000, 3000000}); }
void BM_NearTwoToThe31(benchmark::State& state) { DealOnce(state, {0x7FFFFFFFu, 0x7FFFFFFFu, 2}); }
void BM_LargestBuiltDeck(benchmark::State& state) { DealOnce(state, {600000, 400000, 48576}); }

BENCHMARK(BM_SmallWeights);
BENCHMARK(BM_ThreeMillionTwice);
BENCHMARK(BM_NearTwoToThe31);
BENCHMARK(BM_LargestBuiltDeck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
