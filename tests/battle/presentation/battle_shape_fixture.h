// Battle shape drawer tests: the fake device of the shape tests over a btImage
// table written with the battle data's table writer.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "battle/presentation/battle_contract.h"
#include "battle/data/master_tables.h"
#include "rlib/image_cells.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/rlib/shape_fixture.h"

namespace battletest {

// A btImage record of a w x h rectangle at (left, top) of `file`.
inline ronsel::bt_image_t ImageRecord(int32_t id, float w, float h, float origin_x = NAN, float origin_y = NAN,
                                      float advance = NAN, const std::string& file = "", float left = 0,
                                      float top = 0) {
    ronsel::bt_image_t r{};
    r.id = id;
    r.origin_x = origin_x;
    r.origin_y = origin_y;
    r.rect[0] = left;
    r.rect[1] = top;
    r.rect[2] = left + w;
    r.rect[3] = top + h;
    std::memcpy(&r.reserved[0], &advance, 4);
    r.reserved[1] = 0;
    std::memcpy(r.texture, file.data(), std::min(file.size(), sizeof r.texture));
    return r;
}

class BattleShapeTest : public shapetest::ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ForgetBattleData();
        contracts::install_battle(&ronsel::battle::services());
    }
    void TearDown() override {
        contracts::install_battle(nullptr);
        ForgetBattleData();
        ShapeTest::TearDown();
    }
    static void WriteImages(std::vector<ronsel::bt_image_t> rows) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        WriteData("btImage", Table(rows));
    }
    // Draws a node once under `record` with the device's calls cleared first.
    template <class N>
    static void DrawOnce(N& node, const ronsel::drawer::attributes_t& record = {}) {
        platform::fake::D3D9().ClearCalls();
        auto c = Context(record);
        node.draw(c);
    }
};

}  // namespace battletest
