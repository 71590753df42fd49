// Fuzz target: the title data files from hostile bytes. The input is the
// gallery names, the balloon texts, the page counts and the scramble code at
// once, and the seen-names flag file; then names are marked and looked up,
// and modes and pages are set from the input's words. The tables stay within
// their bounds: one flag per entry, page tables of at most kMaxTitleModes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/files/path_keys.h"
#include "menus/title_data.h"
#include "platform/win32/fake/memory_files.h"
#include "fuzz/game_data_support.h"

namespace {

int32_t WordAt(const uint8_t* data, size_t size, size_t index) {
    int32_t v = 0;
    if (size >= 4) std::memcpy(&v, data + (index * 4) % (size - 3), 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    fuzzgame::WriteDataFile("title", data, size);
    const char* built = make_path(6, menus::kTitleFlagFileNumber);
    if (built) platform::fake::Files().WriteFile(built, std::string(reinterpret_cast<const char*>(data), size));

    menus::STitleData d;
    d.LoadName("title");
    d.LoadBalloon("title");
    d.LoadPage("title");
    d.LoadScrambleCode("title");
    if (d.LoadFlag(99) && d.flags.size() != d.names.size()) __builtin_trap();
    for (size_t i = 0; i < d.names.size() && i < 64; ++i) {
        (void)d.EntryState(int(i));
        for (const std::string& name : d.EntryNames(int(i))) {
            d.SetMeFlag(name.c_str(), false);
            (void)d.FindFlag(name.c_str());
        }
    }
    (void)d.GetSave99Flag(WordAt(data, size, 0));
    for (size_t k = 0; k < 8; ++k) {
        d.mode = WordAt(data, size, k);
        d.SetPageMax(WordAt(data, size, k + 1));
        d.SetPage(WordAt(data, size, k + 2));
        d.StepPage(k % 2 ? 1 : -1);
        (void)d.GetPage();
    }
    if (d.pages.size() > size_t(menus::kMaxTitleModes) || d.pageMax.size() > size_t(menus::kMaxTitleModes))
        __builtin_trap();
    d.SaveFlags();
    return 0;
}
