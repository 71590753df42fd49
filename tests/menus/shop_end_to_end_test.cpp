// The built program runs a script that opens the shop; the keys from the
// test input script open the consumables list, leave it and leave the shop.
// The captured frames hold the shop's command window, then the list beside
// it, then neither; leaving the shop gives the script "Result" 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"

namespace shop_end_to_end_test {

// Pixels of the rectangle that are not the background's dark blue.
int ShopNotBackground(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    return f.Differing(x0, y0, x1, y1, 0x000040u);
}

TEST(ShopEndToEnd, TheShopOpensItsListAndLeaves) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "local last = ''\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 0, 64) end\n"
                  "  if step == 10 then\n"
                  "    GM_ClearItemList() GM_AddItemList(5) SetVar('Result', 7)\n"
                  "    print('menu', 'shop', tostring(GM_Store('', false)))\n"
                  "  end\n"
                  "  local now = tostring(GetVar('Result'))\n"
                  "  if now ~= last then print('menu', 'result', now) last = now end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    // "買う" (the cursor starts there): the consumables; Escape leaves the
    // list, Escape leaves the shop.
    const std::string shop = scratch.path() + "/shop.png", list = scratch.path() + "/list.png",
                      after = scratch.path() + "/after.png";
    int status = 0;
    const bool ended = testsupport::RunWithInputUntilCaptured(scratch, "50 Return\n100 Escape\n110 Escape\n",
                                                              "40:" + shop + ",80:" + list + ",140:" + after, &status);
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"menu\tresult\t0", "menu\tshop\ttrue"});
    EXPECT_TRUE(testsupport::UnlistedStandIns(log).empty()) << log;

    testsupport::CapturedFrame a, b, c;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "shop.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "list.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &c)) << log;
    ASSERT_EQ(a.image.width, 1024u);
    // The shop: column 4, row 5 (x 80, y 120).
    EXPECT_GT(ShopNotBackground(a, 80, 120, 180, 220), 300);
    // No list yet right of it.
    EXPECT_EQ(ShopNotBackground(a, 300, 0, 1024, 90), 0);
    EXPECT_EQ(ShopNotBackground(a, 600, 96, 1024, 400), 0);
    // The consumables list: column 10, row 4, 18 characters wide (x 200 to 560, from y 96).
    EXPECT_GT(ShopNotBackground(b, 220, 96, 560, 200), 1000);
    // Both gone after leaving.
    EXPECT_EQ(ShopNotBackground(c, 60, 60, 600, 400), 0);
}

}  // namespace shop_end_to_end_test
