// The dungeon progress state: box and door flags by absolute value, the mover
// list, the global reset, and its save record (versions 1 to 3, cut-short
// and hostile records refused without a change).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dungeon/dungeon_progress.h"
#include "field/model.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

// Appends v as four bytes, low byte first. The cast to uint32_t makes the shift well defined for
// negative values too: 0x10000 goes in as 00 00 01 00.
void Word(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// Copies the eight bytes in the host's own order, so it agrees with Word's low-byte-first layout
// only on a little-endian machine.
void Double(std::vector<uint8_t>& b, double v) {
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    b.insert(b.end(), bytes, bytes + 8);
}

// A record by hand: cell (3, 4), facing 2, boxes {5, 7}, doors {9}, then the
// scale (version 3) and one mover 12 at (1, 2) (version 2 and up).
std::vector<uint8_t> Record(int32_t version) {
    std::vector<uint8_t> b;
    Word(b, version);
    Word(b, 3), Word(b, 4), Word(b, 2);
    // Each list is led by its count: 2, then the boxes 5 and 7. The doors and movers follow the
    // same pattern.
    Word(b, 2), Word(b, 5), Word(b, 7);
    Word(b, 1), Word(b, 9);
    if (version > 2) Double(b, 0.5);
    // The commas make one statement of all four words, so the if governs them together. The sizes
    // come to 36 bytes for version 1, 52 for version 2 (16 for the mover part) and 60 for version
    // 3 (8 more for the scale).
    if (version >= 2) Word(b, 1), Word(b, 12), Word(b, 1), Word(b, 2);
    return b;
}

class DungeonProgressTest : public testsupport::FakeApplicationTest {
protected:
    // Progress() and the model time scale are global and outlive a test, so both are put back to
    // their defaults before and after each one.
    void SetUp() override {
        FakeApplicationTest::SetUp();
        Progress() = DungeonProgress{};
        field::SetModelTimeScale(1.0);
    }
    void TearDown() override {
        Progress() = DungeonProgress{};
        field::SetModelTimeScale(1.0);
        FakeApplicationTest::TearDown();
    }
};

TEST_F(DungeonProgressTest, FlagsKeepAbsoluteValuesOnce) {
    // The negative value goes in first: the list must hold 5, not -5, and the second call must
    // then find it already there.
    AddFlag(Progress().boxFlags, -5);
    AddFlag(Progress().boxFlags, 5);
    EXPECT_EQ(Progress().boxFlags, std::vector<int32_t>{5});
    EXPECT_TRUE(HasFlag(Progress().boxFlags, 5));
    EXPECT_TRUE(HasFlag(Progress().boxFlags, -5));
    EXPECT_FALSE(HasFlag(Progress().boxFlags, 6));
    RecordMover(12, 1, 1);
    RecordMover(13, 2, 2);
    // Mover 12 is known already, so its entry is overwritten in place: the size stays 2 and index
    // 0 now holds (4, 5).
    RecordMover(12, 4, 5);
    ASSERT_EQ(Progress().movers.size(), 2u);
    EXPECT_EQ(Progress().movers[0].x, 4);
    EXPECT_EQ(Progress().movers[0].y, 5);
}

TEST_F(DungeonProgressTest, TheGlobalResetKeepsBoxesUnlessAskedAndForgetsTheRest) {
    DungeonProgress& p = Progress();
    // Each pass fills the fields again, because the reset of the pass before has emptied them.
    for (bool clear : {false, true}) {
        p.boxFlags = {1};
        p.doorFlags = {2};
        p.movers = {{3, 4, 5}};
        p.savedX = 7, p.savedY = 8, p.savedFacing = 2;
        p.dropArrival = p.liftArrival = true;
        p.userParams[0] = 9;
        ResetDungeonGlobals(clear);
        EXPECT_EQ(p.boxFlags.empty(), clear);
        EXPECT_TRUE(p.doorFlags.empty());
        EXPECT_TRUE(p.movers.empty());
        EXPECT_EQ(p.savedX, 0);
        EXPECT_EQ(p.savedY, 0);
        // The facing goes back to -1 and not to 0, since 0 is a direction that units can face.
        EXPECT_EQ(p.savedFacing, -1);
        EXPECT_FALSE(p.dropArrival || p.liftArrival);
        EXPECT_EQ(p.userParams[0], 9);  // user parameters are not reset
    }
}

TEST_F(DungeonProgressTest, RecordsOfEachVersionRead) {
    struct Case {
        int32_t version;
        size_t movers;
        double scale;
    };
    for (const Case& c : {Case{1, 0, 1.0}, Case{2, 1, 1.0}, Case{3, 1, 0.5}}) {
        // A stale mover is planted so that version 1, which carries no movers, has to empty the
        // list and not just leave it alone.
        Progress().movers = {{99, 0, 0}};
        field::SetModelTimeScale(1.0);
        const std::vector<uint8_t> r = Record(c.version);
        // Success is reported as the address just past the last byte read, so equality with the
        // end shows that the whole record was used.
        EXPECT_EQ(ReadDungeonProgress(r.data(), r.data() + r.size()), r.data() + r.size()) << c.version;
        EXPECT_EQ(Progress().savedX, 3);
        EXPECT_EQ(Progress().savedY, 4);
        EXPECT_EQ(Progress().savedFacing, 2);
        EXPECT_EQ(Progress().boxFlags, (std::vector<int32_t>{5, 7}));
        EXPECT_EQ(Progress().doorFlags, std::vector<int32_t>{9});
        EXPECT_EQ(Progress().movers.size(), c.movers) << c.version;
        EXPECT_EQ(field::GetModelTimeScale(), c.scale) << c.version;
    }
}

TEST_F(DungeonProgressTest, WrittenRecordsReadBack) {
    Progress().boxFlags = {4};
    Progress().doorFlags = {6, 8};
    Progress().movers = {{12, 3, 1}};
    Progress().savedX = 2, Progress().savedY = 5, Progress().savedFacing = 6;
    field::SetModelTimeScale(0.25);
    std::vector<uint8_t> out;
    ASSERT_TRUE(WriteDungeonProgress(out));
    // In order: version, x, y and facing (16), box count and one box (8), door count and two doors
    // (12), scale (8), mover count (4), one mover of three words (12): 60 bytes.
    ASSERT_EQ(out.size(), 4u * 4 + 8 + 12 + 8 + 4 + 12);
    // State and scale are wiped first, so the values checked below can only come from the bytes.
    Progress() = DungeonProgress{};
    field::SetModelTimeScale(1.0);
    EXPECT_EQ(ReadDungeonProgress(out.data(), out.data() + out.size()), out.data() + out.size());
    EXPECT_EQ(Progress().boxFlags, std::vector<int32_t>{4});
    EXPECT_EQ(Progress().doorFlags, (std::vector<int32_t>{6, 8}));
    ASSERT_EQ(Progress().movers.size(), 1u);
    EXPECT_EQ(Progress().movers[0].number, 12);
    EXPECT_EQ(Progress().savedFacing, 6);
    EXPECT_EQ(field::GetModelTimeScale(), 0.25);
}

TEST_F(DungeonProgressTest, CutShortOrHostileRecordsChangeNothing) {
    const std::vector<uint8_t> whole = Record(3);
    // Cuts of 0 to 59 bytes. From 28 bytes on the box list is complete, yet 42 must stay: nothing
    // may be stored until the whole record has been read.
    for (size_t n = 0; n < whole.size(); ++n) {
        Progress().boxFlags = {42};
        EXPECT_EQ(ReadDungeonProgress(whole.data(), whole.data() + n), nullptr) << n;
        EXPECT_EQ(Progress().boxFlags, std::vector<int32_t>{42}) << n;
    }
    std::vector<uint8_t> huge;
    Word(huge, 3), Word(huge, 0), Word(huge, 0), Word(huge, 0);
    // At four bytes each, this many boxes would overflow a 32-bit byte count, while the record
    // ends right here at 20 bytes.
    Word(huge, 0x7FFFFFFF);  // a box count far past the end
    EXPECT_EQ(ReadDungeonProgress(huge.data(), huge.data() + huge.size()), nullptr);
    // The nearest values on either side of the accepted versions 1 to 3, written over the first
    // word of a record that is otherwise whole.
    for (int32_t version : {0, 4}) {
        std::vector<uint8_t> r = Record(3);
        std::memcpy(r.data(), &version, 4);
        EXPECT_EQ(ReadDungeonProgress(r.data(), r.data() + r.size()), nullptr) << version;
    }
}

TEST_F(DungeonProgressTest, TheCheckAnswersAsTheReadingWouldAndChangesNothing) {
    // Whole records of each version, every cut of one, a mover count past the end.
    std::vector<std::vector<uint8_t>> records = {Record(1), Record(2), Record(3)};
    const std::vector<uint8_t> whole = Record(3);
    for (size_t n = 0; n < whole.size(); ++n) records.emplace_back(whole.begin(), whole.begin() + long(n));
    std::vector<uint8_t> movers = Record(3);
    // The last 16 bytes are the mover count and the one mover. Without them 44 bytes remain, and
    // the new count ends the record at 48.
    movers.resize(movers.size() - 16);
    Word(movers, 0x10000);  // 65,536 movers, none of them there
    records.push_back(movers);
    for (const std::vector<uint8_t>& r : records) {
        Progress() = DungeonProgress{};
        Progress().boxFlags = {42};
        Progress().movers = {{99, 1, 1}};
        field::SetModelTimeScale(1.0);
        // The check has to run before the reading, which would replace the planted values. Both
        // must give the same pointer: the end for a whole record, null for a refused one.
        const uint8_t* checked = CheckDungeonProgress(r.data(), r.data() + r.size());
        EXPECT_EQ(Progress().boxFlags, std::vector<int32_t>{42}) << r.size();
        EXPECT_EQ(Progress().movers.size(), 1u) << r.size();
        EXPECT_EQ(field::GetModelTimeScale(), 1.0) << r.size();
        EXPECT_EQ(checked, ReadDungeonProgress(r.data(), r.data() + r.size())) << r.size();
    }
}

}  // namespace
