// What a scenario reset leaves in the shell and answers to the window menu,
// and what the scenario asks of the window toolkit, the media and the menus.
#include <string>
#include <vector>

#include "contracts/menus.h"
#include "scenario/bindings/scenario_commands.h"
#include "scenario/neighbours.h"
#include "scenario/picture_commands.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/scenario/scenario_fixture.h"
#include "ui/list_menu.h"

namespace {

using scenariotest::ScenarioTest;

TEST_F(ScenarioTest, TheLiveResetFlagEndsAQuitUnderWay) {
    shell::shell_state().quitting = 1;
    scenario::Neighbours live;
    live.SetScenarioResetFlag();
    EXPECT_EQ(shell::shell_state().quitting, 0);
}

TEST_F(ScenarioTest, ReturnToTitleIsAllowedExactlyWhileSystemFlagTwoIsOn) {
    scenario::scenario_state().systemFlags[2] = false;
    EXPECT_FALSE(IsReturnToTitleAllowed());
    ResetScenarioState();
    EXPECT_TRUE(scenario::scenario_state().systemFlags[2]);
    EXPECT_TRUE(IsReturnToTitleAllowed());
    scenario::scenario_state().systemFlags[2] = false;
    EXPECT_FALSE(IsReturnToTitleAllowed());
}

TEST_F(ScenarioTest, TheLiveNeighboursCloseEveryListMenu) {
    new CListMenu(nullptr);  // the menu list owns it
    new CListMenu(nullptr);
    ASSERT_EQ(CListMenu::List().size(), 2u);
    scenario::Neighbours live;
    live.CloseAllListMenus();
    EXPECT_TRUE(CListMenu::List().empty());
}

// The gallery marks the menus receive.
class GalleryMarks : public contracts::MenusStandIn {
public:
    std::vector<std::string> seen;
    void SetMeFlag(const char* name, bool save) override { seen.push_back(std::string(name) + (save ? " 1" : " 0")); }
};

TEST_F(ScenarioTest, APatchedPictureIsMarkedSeenInTheMenusGallery) {
    GalleryMarks marks;
    contracts::install_menus(&marks);
    // No layer to patch: the picture is marked all the same; "*" and empty names are not.
    scenario::PatchLayer("ev01", "none", 0, 0);
    scenario::PatchLayer("*ev02", "none", 0, 0);
    scenario::PatchLayer("", "none", 0, 0);
    contracts::install_menus(&fake);
    EXPECT_EQ(marks.seen, (std::vector<std::string>{"ev01 1"}));
}

TEST_F(ScenarioTest, WaitMovieHoldsWhileAMoviePlaysUnlessMoviesAreOffAndStopMovieClosesIt) {
    fake.movie_playing = false;
    EXPECT_FALSE(scenario::commands::WaitMovie());
    fake.movie_playing = true;
    EXPECT_TRUE(scenario::commands::WaitMovie());
    scenario::scenario_state().systemFlags[10] = true;  // movies off
    EXPECT_FALSE(scenario::commands::WaitMovie());
    ClearCalls();
    scenario::commands::StopMovie();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CloseMovie"}));
}

TEST_F(ScenarioTest, IsExistFindsFilesUnderCheckedNamesOnly) {
    AddScript("here", "");
    EXPECT_TRUE(scenario::commands::IsExist("script\\here.scb", 1));
    EXPECT_FALSE(scenario::commands::IsExist("script\\gone.scb", 1));
    ClearLog();
    EXPECT_FALSE(scenario::commands::IsExist("..\\script\\here.scb", 1));
    EXPECT_NE(Log().find("_is_exist: refused name"), std::string::npos) << Log();
}

}  // namespace
