// Value-tree decoding of a 10 MB tree, and the search by id in a record table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "foundation/values/fld_table.h"
#include "foundation/values/value_tree.h"

namespace {

// About 10 MB: records shaped like party data (objects with a few members
// and a short array each), through the engine's writer with a dictionary.
const std::vector<uint8_t>& ten_megabytes() {
    static const std::vector<uint8_t> bytes = [] {
        xorshift128_t rng(1, 2, 3, 4);
        ronsel::packed_writer_t root(true);
        root.begin_array();
        std::vector<uint8_t> out;
        for (int i = 0;; ++i) {
            {
                ronsel::packed_writer_t unit = root.begin_element_object();
                unit.write_string("id");
                unit.write_int32(i);
                unit.write_string("name");
                char name[24];
                std::snprintf(name, sizeof name, "unit%07u", rng.next() % 1000000);
                unit.write_string(name);
                unit.write_string("hp");
                unit.write_int32(int32_t(rng.next() % 9999));
                unit.write_string("rate");
                unit.write_double(double(rng.next()) / 4294967296.0);
                ronsel::packed_writer_t items = unit.begin_member_array("items");
                for (int k = 0; k < 8; ++k) items.write_uint32(rng.next() % 70000);
            }
            if (i % 1024 == 0) {
                // Rough size check without finishing: about 70 bytes per unit.
                if (size_t(i) * 70 > 10u * 1024 * 1024) break;
            }
        }
        root.finish(out, true);
        return out;
    }();
    return bytes;
}

// Measured (median of 5 runs of 5 repetitions, shared machine): 166 ms and
// 3.58 bytes of heap per byte of input, against 227 ms and 5.53 with 16-byte
// nodes and one heap block per container. Per record of about 69 input
// bytes the tree holds an 8-byte slot in the root array, an object block
// (24-byte header, 5 members of 16 bytes), an array block (16-byte header, 8
// nodes of 8 bytes), a 16-byte view for the dictionary string and, in the
// dictionary, most of one entry (about 40 bytes).
void DecodeTenMegabytes(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = ten_megabytes();
    size_t nodes = 0;
    for (auto _ : state) {
        const uint8_t* cursor = bytes.data();
        ronsel::packed_value_t root = ronsel::deserialize(cursor, bytes.data() + bytes.size(), false);
        nodes = root.size();
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["MB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["units"] = double(nodes);
    // Heap held by one decoded tree per byte of input (the dictionary
    // included), counting blocks malloc serves by mmap as well.
    auto heap_in_use = [] {
        struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    size_t before = heap_in_use();
    {
        const uint8_t* cursor = bytes.data();
        ronsel::packed_value_t root = ronsel::deserialize(cursor, bytes.data() + bytes.size(), false);
        state.counters["heap_per_byte"] = double(heap_in_use() - before) / double(bytes.size());
    }
}
BENCHMARK(DecodeTenMegabytes)->Unit(benchmark::kMillisecond);

void ReadEveryScalar(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = ten_megabytes();
    const uint8_t* cursor = bytes.data();
    ronsel::packed_value_t root = ronsel::deserialize(cursor, bytes.data() + bytes.size(), false);
    const ronsel::basic_string_t<char> id("id"), hp("hp"), items("items");
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& unit : *root.elements()) {
            sum += unit[id].as_int32().first + unit[hp].as_int32().first;
            for (const auto& it : *unit[items].elements()) sum += it.as_uint32().first;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(root.size()));
}
BENCHMARK(ReadEveryScalar)->Unit(benchmark::kMillisecond);

void TableSearch(benchmark::State& state) {
    set_logging_enabled(0);
    const size_t count = size_t(state.range(0));
    const size_t record = 16;
    size_t size = 8 + count * record;
    auto* file = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(file, "FLD0", 4);
    uint32_t total = uint32_t(size);
    std::memcpy(file + 4, &total, 4);
    for (size_t i = 0; i < count; ++i) {
        int32_t id = int32_t(i * 3);  // sorted, with gaps
        std::memcpy(file + 8 + i * record, &id, 4);
        std::memset(file + 8 + i * record + 4, 0, record - 4);
    }
    ronsel::fld_table_t table;
    table.attach(file, size, std::free, "bench", true, record);
    xorshift128_t rng(5, 6, 7, 8);
    size_t found = 0;
    for (auto _ : state) {
        int32_t id = int32_t(rng.next() % uint32_t(count * 3));
        found += table.find(id) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(TableSearch)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
