// Projects, anime packs and cell maps from the fake program folder, the joins
// of their folders, and the project cache with its shared textures.
#include <gtest/gtest.h>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_texture.h"
#include "sprite/articulated/project_cache.h"
#include "sprite/spritestudio/ss_path.h"
#include "tests/media/d3d/texture_support.h"

namespace {

using texturetest::FakeDeviceTest;

// Writes small XML projects into a fake program folder and checks what the loader and the project
// cache make of them. Project, Pack and CellMap build the texts, and Text stores them under
// \game\. Some tests call SsProject::Load directly and look at the parsed data; others go through
// CanonicalPath and GetProject, which also bring in textures and the links between packs, parts
// and cell maps. The cache outlives a single test, so the fixture resets it each time.
std::string Project(const std::string& settings, const std::string& packs, const std::string& maps) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SpriteStudioProject><settings>" + settings +
           "</settings><cellmapNames>" + maps + "</cellmapNames><animepackNames>" + packs +
           "</animepackNames></SpriteStudioProject>";
}

// A pack with parts root(0) <- body(1) <- arm(2) <- hand(3); "walk" animates
// root, arm and hand (body has no part animation), with a CELL track last.
std::string Pack(const std::string& name, const std::string& cellmaps) {
    // Several details are there to be told apart later. The pack runs at 30 fps and its animation
    // at 24, "Walk" has a capital that lookups must fold, POSX stands before CELL although CELL
    // must come first after loading, and "ghost" animates a part that the model lacks.
    return "<SpriteStudioAnimePack><settings><fps>30</fps><frameCount>10</frameCount><canvasSize>320 240"
           "</canvasSize><sortMode>prio</sortMode></settings><name>" + name + "</name><Model><partList>"
           "<value><name>root</name><arrayIndex>0</arrayIndex><parentIndex>-1</parentIndex><type>null</type></value>"
           "<value><name>body</name><arrayIndex>1</arrayIndex><parentIndex>0</parentIndex></value>"
           "<value><name>arm</name><arrayIndex>2</arrayIndex><parentIndex>1</parentIndex></value>"
           "<value><name>hand</name><arrayIndex>3</arrayIndex><parentIndex>2</parentIndex></value>"
           "</partList></Model><cellmapNames>" + cellmaps + "</cellmapNames><animeList><anime><name>Walk</name>"
           "<settings><fps>24</fps></settings><partAnimes>"
           "<partAnime><partName>root</partName></partAnime>"
           "<partAnime><partName>arm</partName><attributes><attribute tag=\"POSX\"><key time=\"0\"><value>1</value>"
           "</key></attribute><attribute tag=\"CELL\"><key time=\"0\"><value><mapId>0</mapId><name>c1</name></value>"
           "</key></attribute></attributes></partAnime>"
           "<partAnime><partName>hand</partName></partAnime>"
           "<partAnime><partName>ghost</partName></partAnime>"
           "</partAnimes></anime></animeList></SpriteStudioAnimePack>";
}

// pixelSize is a single number where a pair is expected, and the second cell sits in an element
// called "other"; both feed checks on how the reader copes with them. The image is only a name
// here, and no picture need exist.
std::string CellMap(const std::string& name, const std::string& image) {
    return "<SpriteStudioCellMap><name>" + name + "</name><imagePath>" + image +
           "</imagePath><pixelSize>64</pixelSize><wrapMode>clamp</wrapMode><filterMode>linear</filterMode><cells>"
           "<cell><name>c1</name><pos>64 32</pos><size>16 16</size><pivot>0.5 -0.5</pivot><rotated>1</rotated></cell>"
           "<other><name>c2</name></other></cells></SpriteStudioCellMap>";
}

// A device is made because completing a cell map creates its texture. The cache is reset before
// the base TearDown, so that cached entries neither outlast the device nor shift the entry counts
// of the next test.
class SsProjectTest : public FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
    }
    void TearDown() override {
        foundation::reset_state("sprite.articulated_cache");
        FakeDeviceTest::TearDown();
    }
    // Names are relative to the program folder. Writing an existing name again replaces its text,
    // which the cache test uses to notice a reload.
    void Text(const std::string& name, const std::string& text) {
        platform::fake::Files().WriteFile("\\game\\" + name, text);
    }
};

TEST_F(SsProjectTest, FolderJoins) {
    // Joined folders end in a backslash and have slashes turned into backslashes. An empty result
    // has two meanings: a refused join, or nothing joined to nothing. "articulated\" with
    // "..\..\x" is refused because the second ".." has no folder left to remove; it does not
    // become "x\".
    struct Case {
        const char* folder;
        const char* sub;
        const char* expect;
    } cases[] = {
        {"articulated\\hero\\", "", "articulated\\hero\\"},
        {"articulated\\hero\\", "..\\cells", "articulated\\cells\\"},
        {"a/b/", "./c/", "a\\b\\c\\"},
        {"", "", ""},
        {"", "x", "x\\"},
        {"\\game\\articulated\\", "..\\..\\..", ""},  // above the program folder
        {"\\game\\articulated\\", "..", "\\game\\"},
        {"articulated\\", "..\\..\\x", ""},
        {"articulated\\", "\\etc", ""},
        {"articulated\\", "c:\\x", ""},
        {"articulated\\", "a\x01", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CombineFolderPath(c.folder, c.sub), c.expect) << c.folder << " + " << c.sub;
    EXPECT_EQ(GetDirectoryPart("hero.sspj"), "");
    // Unlike the join, this keeps the separators as they were written and cuts after the last one
    // of either kind.
    EXPECT_EQ(GetDirectoryPart("a/b/c.sspj"), "a/b/");
    EXPECT_EQ(GetDirectoryPart("a\\b/c"), "a\\b/");
    // A trail byte equal to '\' belongs to its character (CP932 "表" is 95 5C).
    EXPECT_EQ(GetDirectoryPart("\x95\\x"), "");
    EXPECT_TRUE(Logged("CombineFolderPath: error: an absolute path is refused \"\\etc\""));
}

TEST_F(SsProjectTest, ProjectLoadsPacksAndCellMapsSkippingMissingFiles) {
    // The cell map folder is joined to the project's own, giving articulated\cells\. The missing
    // pack stands between two good ones, so the test also shows that loading goes on after a gap.
    Text("articulated\\hero\\hero.sspj",
         Project("<cellMapBaseDirectory>..\\cells</cellMapBaseDirectory><queryExportBaseDirectory>1"
                 "</queryExportBaseDirectory><wrapMode>repeat</wrapMode>",
                 "<value>a.ssae</value><value>missing.ssae</value><value>b.ssae</value>",
                 "<value>m.ssce</value>"));
    Text("articulated\\hero\\a.ssae", Pack("A", ""));
    Text("articulated\\hero\\b.ssae", Pack("B", ""));
    Text("articulated\\cells\\m.ssce", CellMap("m", "m.png"));
    auto p = SsProject::Load("articulated\\hero\\hero.sspj");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->projectDirectory, "articulated\\hero\\");
    EXPECT_TRUE(p->settings.queryExportBaseDirectory);
    EXPECT_EQ(p->settings.wrapMode, SsWrapMode_repeat);
    EXPECT_EQ(p->GetCellMapPath(0), "articulated\\cells\\m.ssce");
    // There are three names, 0 to 2; an index past them gives an empty path, not a failure.
    EXPECT_EQ(p->GetAnimePackPath(3), "");
    // Only loaded packs are listed, so positions shift: b.ssae is name 2 but pack 1. An index into
    // the names must not be used on this list.
    ASSERT_EQ(p->animePacks.size(), 2u);
    EXPECT_EQ(p->animePacks[0]->name, "A");
    EXPECT_EQ(p->animePacks[1]->name, "B");
    EXPECT_TRUE(Logged("\\game\\articulated\\hero\\missing.ssae is not found.") ||
                Log().find("missing.ssae is not found.") != std::string::npos)
        << Log();

    const SsAnimePack& a = *p->animePacks[0];
    EXPECT_EQ(a.settings.fps, 30);
    EXPECT_EQ(a.settings.canvasSize.y, 240.0f);
    EXPECT_EQ(a.settings.sortMode, SsSortMode_prio);
    ASSERT_EQ(a.model.partList.size(), 4u);
    EXPECT_EQ(a.model.partList[0]->type, SsPartType_null);
    ASSERT_EQ(a.animeList.size(), 1u);
    // The animation keeps its own 24 while the pack's settings stay at 30.
    EXPECT_EQ(a.animeList[0]->settings.fps, 24);
    // The entry for "ghost" is counted as well; an unmatched part animation is kept, not dropped.
    EXPECT_EQ(a.animeList[0]->partAnimes.size(), 4u);

    ASSERT_EQ(p->cellMaps.size(), 1u);
    const SsCellMap& m = *p->cellMaps[0];
    EXPECT_EQ(m.pixelSize.x, 0.0f);  // a single number reads as 0, 0
    EXPECT_EQ(m.filterMode, SsFilterMode_linear);
    ASSERT_EQ(m.cells.size(), 2u);  // the element after the first "cell" counts too
    EXPECT_EQ(m.cells[0]->pos.x, 64.0f);
    EXPECT_EQ(m.cells[0]->size.y, 16.0f);
    EXPECT_TRUE(m.cells[0]->rotated);
    EXPECT_EQ(m.cells[1]->name, "c2");
}

TEST_F(SsProjectTest, PathsWithoutFoldersAndBrokenFiles) {
    // The project lies directly in the program folder, so its directory is empty and its files
    // resolve to bare names.
    Text("p.sspj", Project("", "<value>x.ssae</value>", ""));
    Text("x.ssae", "<SpriteStudioAnimePack><name>X</name>");  // malformed
    auto p = SsProject::Load("p.sspj");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->projectDirectory, "");
    EXPECT_EQ(p->GetAnimePackPath(0), "x.ssae");
    // A malformed pack is left out and the project survives, whereas a malformed project file
    // gives null.
    EXPECT_TRUE(p->animePacks.empty());
    EXPECT_EQ(SsProject::Load("nothing.sspj"), nullptr);
    Text("bad.sspj", "not xml <");
    EXPECT_EQ(SsProject::Load("bad.sspj"), nullptr);
    Text("other.sspj", "<Other/>");
    auto other = SsProject::Load("other.sspj");
    // Well-formed XML with another root element is still accepted here and gives a project with
    // empty lists, so a result that is not null does not prove the file was a project.
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->animepackNames.empty());
    EXPECT_EQ(other->settings.wrapMode, SsWrapMode_invalid);
}

TEST_F(SsProjectTest, RepeatedFilesAreReadOnceAndListsHaveACap) {
    Text("a.ssae", "<SpriteStudioAnimePack><name>A</name></SpriteStudioAnimePack>");
    Text("m.ssce", "<SpriteStudioCellMap><name>m</name></SpriteStudioCellMap>");
    std::string packs, maps;
    // Even entries are in capitals and odd ones in small letters; both spellings must count as the
    // same file.
    for (int i = 0; i < 3000; ++i) packs += i % 2 ? "<value>a.ssae</value>" : "<value>A.SSAE</value>";
    for (int i = 0; i < 5; ++i) maps += "<value>m.ssce</value>";
    Text("p.sspj", Project("", packs, maps));
    auto p = SsProject::Load("p.sspj");
    ASSERT_NE(p, nullptr);
    // One pack is loaded although 1024 names are kept: the name list holds repeats up to the cap,
    // while files are read once each.
    EXPECT_EQ(p->animePacks.size(), 1u);
    EXPECT_EQ(p->cellMaps.size(), 1u);
    EXPECT_EQ(p->animepackNames.size(), 1024u);
    EXPECT_NE(testsupport::LogText().find("names 3000 anime packs; only the first 1024 are read"), std::string::npos)
        << testsupport::LogText();
}

TEST_F(SsProjectTest, NamesThatLeaveTheProgramFolderAreRefused) {
    Text("articulated\\p.sspj",
         Project("<animeBaseDirectory>..\\..\\..\\..</animeBaseDirectory>", "<value>x.ssae</value>",
                 "<value>\\etc\\passwd</value>"));
    auto p = SsProject::Load("articulated\\p.sspj");
    // Refusal touches only the offending names: the project loads, and the paths come back empty
    // instead of falling back to the project's folder.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAnimePackPath(0), "");
    EXPECT_EQ(p->GetCellMapPath(0), "");
    EXPECT_TRUE(p->animePacks.empty());
    EXPECT_TRUE(p->cellMaps.empty());
    // The same rule holds for the project's own path, both for climbing out and for an absolute
    // path elsewhere.
    EXPECT_EQ(articulated::shared::CanonicalPath("..\\..\\x"), "");
    EXPECT_EQ(articulated::shared::CanonicalPath("/etc/x.sspj"), "");
}

TEST_F(SsProjectTest, CacheKeysIgnoreCaseDotsAndTheArticulatedFolder) {
    using namespace articulated::shared;
    // This file must exist for "Hero\HERO" to be given ".sspj"; without it the name would end in
    // ".bpj", as "nothing" does below.
    Text("articulated\\hero\\hero.sspj", Project("", "", ""));
    // The path keeps its letter case (the file is loaded from it as given);
    // only the cache key is folded.
    std::string a = CanonicalPath("Hero\\HERO");
    EXPECT_EQ(a, "\\game\\articulated\\Hero\\HERO.sspj");
    EXPECT_EQ(MakeCacheKey(a), "hero\\hero.sspj");
    EXPECT_EQ(MakeCacheKey(CanonicalPath("\\GAME\\Articulated\\X\\Case\\car.sspj")), "x\\case\\car.sspj");
    // x\.. cancels out and the single dot vanishes, so the key equals the one for the plain path
    // and both share one cache entry.
    EXPECT_EQ(MakeCacheKey(CanonicalPath("\\game\\articulated\\x\\..\\hero\\.\\hero.sspj")), "hero\\hero.sspj");
    EXPECT_EQ(MakeCacheKey(CanonicalPath("\\game\\other\\p.sspj")), "other\\p.sspj");
    // A missing ".sspj" falls back to ".bpj".
    EXPECT_EQ(CanonicalPath("nothing"), "\\game\\articulated\\nothing.bpj");
}

TEST_F(SsProjectTest, CacheSharesProjectsAndTexturesAndCompletesTheModel) {
    using namespace articulated::shared;
    Text("articulated\\hero\\hero.sspj",
         Project("<imageBaseDirectory>img</imageBaseDirectory>", "<value>a.ssae</value>",
                 "<value>m.ssce</value><value>n.ssce</value>"));
    // The first name differs from the project's only in letter case; the second matches no cell
    // map of the project.
    Text("articulated\\hero\\a.ssae", Pack("Pack", "<value>M.SSCE</value><value>none.ssce</value>"));
    Text("articulated\\hero\\m.ssce", CellMap("m", "sub\\face.png"));
    Text("articulated\\hero\\n.ssce", CellMap("n", "sub\\face.png"));
    PutPng("articulated\\hero\\img\\face.png", 48, 20);

    std::string path = CanonicalPath("hero\\hero");
    std::shared_ptr<SsProject> p = GetProject(path, 3);
    ASSERT_NE(p, nullptr);
    // Another spelling of the path gives the very same object, not an equal copy.
    EXPECT_EQ(GetProject(CanonicalPath("HERO\\hero.sspj"), 3), p);

    // Both cell maps use the one image: the bare file name is found beside it.
    ASSERT_EQ(p->cellMaps.size(), 2u);
    ASSERT_NE(p->cellMaps[0]->texture, nullptr);
    EXPECT_EQ(p->cellMaps[0]->texture, p->cellMaps[1]->texture);
    EXPECT_EQ(TextureEntryCount(), 1u);
    const D3DTexture& t = *p->cellMaps[0]->texture;
    // uvScale turns pixels of the source picture into texture coordinates, allowing for a picture
    // resized on loading and for a texture larger than it. If 48 pixels stayed 48 in a texture 64
    // wide, the scale would be 1/64 and the right edge of the picture would lie at 0.75.
    EXPECT_FLOAT_EQ(p->cellMaps[0]->uvScale.x, (float(t.image_width) / 48.0f) / float(t.texture_width));
    EXPECT_FLOAT_EQ(p->cellMaps[0]->uvScale.y, (float(t.image_height) / 20.0f) / float(t.texture_height));
    // The map points into the cells list, so these pointers last only as long as the cell map.
    EXPECT_EQ(p->cellMaps[0]->cellByName.at("c2"), p->cellMaps[0]->cells[1].get());

    // The pack is called "Pack" in its file; the lookup keys are in small letters, so callers must
    // fold names first.
    SsAnimePack* pack = p->animePackByName.at("pack");
    ASSERT_EQ(pack->packCellMaps.size(), 2u);
    EXPECT_EQ(pack->packCellMaps[0], p->cellMaps[0].get());
    // An unmatched name leaves a null in its place, so later entries keep their numbers; users of
    // the list must check for it.
    EXPECT_EQ(pack->packCellMaps[1], nullptr);
    SsAnimation* walk = pack->animationByName.at("walk");
    // parentAnime is the nearest ancestor part that has an animation: arm's parent is body, which
    // has none, so the search goes on to root.
    auto& pa = walk->partAnimes;
    EXPECT_EQ(pa[0]->parentAnime, nullptr);                         // root
    EXPECT_EQ(pa[1]->parentAnime, pa[0].get());                     // arm skips body
    EXPECT_EQ(pa[2]->parentAnime, pa[1].get());                     // hand
    EXPECT_EQ(pa[3]->part, nullptr);                                // no part named ghost
    EXPECT_EQ(pa[1]->attributes[0]->tag, SsTag_CELL);               // CELL tracks first
    EXPECT_EQ(pa[1]->attributes[1]->tag, SsTag_POSX);

    // Released by every holder: the next request loads the file again.
    SsProject* first = p.get();
    // p is the last holder, since the cache itself does not keep a project alive. The pointers
    // taken from it above (pack, walk, pa, t) are invalid from here on.
    p.reset();
    // The new text has no cell maps, so a stale project, which had two, would be noticed.
    Text("articulated\\hero\\hero.sspj", Project("", "", ""));
    std::shared_ptr<SsProject> again = GetProject(path, 3);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->cellMaps.empty());
    (void)first;
}

TEST_F(SsProjectTest, MissingProjectsAndImagesAndThePurge) {
    using namespace articulated::shared;
    // No file called "none" exists, so the path falls back to ".bpj" and that is the name the
    // error shows.
    EXPECT_EQ(GetProject(CanonicalPath("none"), 1), nullptr);
    EXPECT_TRUE(Logged("articulated::shared::GetProject: error: Articulated project load error. "
                       "\"\\game\\articulated\\none.bpj\""))
        << Log();

    Text("articulated\\q.sspj", Project("", "", "<value>m.ssce</value>"));
    Text("articulated\\m.ssce", CellMap("m", "gone.png"));
    auto q = GetProject(CanonicalPath("q"), 1);
    ASSERT_NE(q, nullptr);
    // A missing image does not fail the project: the texture stays null and the scale zero, which
    // drawing code has to expect.
    EXPECT_EQ(q->cellMaps[0]->texture, nullptr);
    EXPECT_EQ(q->cellMaps[0]->uvScale.x, 0.0f);

    // Sixteen more entries than at the last purge (two so far): the dead ones
    // go when the fourteenth is loaded, which is alive then, like q.
    for (int i = 0; i < 14; ++i) {
        Text("articulated\\p" + std::to_string(i) + ".sspj", Project("", "", ""));
        // The count starts at 2 because the failed "none" has an entry as well as q, and it grows
        // by one with each load.
        EXPECT_EQ(ProjectEntryCount(), size_t(2 + i));
        // The result is dropped at once, so each project dies here while its entry stays behind
        // until a purge.
        GetProject(CanonicalPath("p" + std::to_string(i)), 1);
    }
    // The last load brings the count to 2 + 14 = 16 and starts the purge, which removes "none" and
    // p0 to p12. The two left are q and p13; p13 has died since, but its entry waits for the next
    // purge.
    EXPECT_EQ(ProjectEntryCount(), 2u);
    // The image that could not be found leaves no texture entry behind.
    EXPECT_EQ(TextureEntryCount(), 0u);
}

}  // namespace
