// The mission catalogue: the "LOCAL:missions" tree is run when the chain
// opens, so each test writes its tree into the fixture's working directory
// first and then opens the chain.
#include "level/mission.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_data.h"
#include "foundation/pc_appcontext.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A mission definition with the given id, game-mode letters and name.
std::string Define(int id, const char* mode, const std::string& name) {
    // Appends one quoted one-letter argument per character of mode, so Define(7, "MULT", "Yard")
    // yields DefineMission(7,"M","U","L","T","Yard","desc",...) followed by seven more fixed
    // texts.
    std::string letters;
    for (const char* c = mode; *c; ++c) letters += std::string(",\"") + *c + "\"";
    return "DefineMission(" + std::to_string(id) + letters + ",\"" + name +
           "\",\"desc\",\"text\",\"missions/x\",\"loc\",\"lev\",\"locpack\",\"levpack\",\"pic\");\n";
}

// Each test gets a fresh temporary directory as its working directory, so the relative
// "missions/..." paths the chain runs resolve inside it.
class MissionTest : public testing::Test {
protected:
    // Writes the files (paths relative to the working directory), then opens the chain.
    void OpenWith(const Files& files) {
        // The trees are written as sources, compiled when first run; an earlier
        // test of the same process may have left bytecode-only mode on.
        AppContext_SetUseQVMOnly(0);
        // Files are written in the order given, and all of them before the chain opens, because
        // opening is what runs the tree.
        for (const auto& [path, text] : files) {
            // Makes every parent directory of the path in order. For "missions/sp/one/mission.qsc"
            // that is "missions", then "missions/sp", then "missions/sp/one". A mkdir on a
            // directory an earlier file already made fails and is ignored, so files can share
            // parents.
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                mkdir(dir_.file(path.substr(0, slash)).c_str(), 0700);
            vaq2test::WriteFile(dir_.file(path), text);
        }
        // Opening reads every mission file at this point, so a test that writes files after this
        // call would not see them defined.
        vaq2test::OpenChain();
        // Lets TearDown close only a chain that is open. The close-and-reopen test clears it after
        // closing by hand so the chain is not closed twice.
        isOpen_ = true;
    }
    void TearDown() override {
        if (isOpen_) vaq2test::CloseChain();
    }

    // Walks the campaign from index 0 along the next links until null, collecting each entry's
    // mission id in list order.
    static std::vector<int32_t> CampaignIds() {
        std::vector<int32_t> ids;
        for (MissionListItem* i = Mission_GetMissionListItemFromIndex(0); i; i = Mission_GetNextMissionList(i))
            ids.push_back(i->nMissionID);
        return ids;
    }

    // Declared before cwd_, so the directory exists before the working directory moves into it.
    // Members are destroyed in reverse order, so the old working directory is restored before the
    // directory goes away.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    bool isOpen_ = false;
};

// Global because the enumerator takes a plain function pointer with no context; each test clears
// it before enumerating.
std::vector<Mission*> g_found;
void Collect(Mission* m) { g_found.push_back(m); }

TEST_F(MissionTest, TheTreeDefinesMissionsAndTheCampaignListsThemInCallOrder) {
    OpenWith({
        {"missions/mp/mission.qsc", Define(7, "MULT", "Yard")},
        {"missions/sp/one/mission.qsc", Define(1, "SING", "First") + Define(2, "SING", "Second")},
        // Several characters give their first only.
        {"missions/sp/two/mission.qsc", Define(3, "Sxyz", "Third")},
        {"missions/campaign.qsc",
         "DefineMissionListItem(2);\nDefineMissionListItem(99);\nDefineMissionListItem(1);\n"
         "DefineMissionListItem(2);\n"},
        // Not a mission file, and not directly in missions/: never run.
        {"missions/sp/notes.qsc", Define(50, "SING", "Stray")},
    });
    // Ids 7, 1, 2 and 3 count; id 50 lives in notes.qsc, which is not a mission file, so it never
    // runs.
    EXPECT_EQ(Mission_GetNumberOfMissions(), 4);
    Mission* yard = Mission_GetMissionFromID(7);
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->eGameMode, MISSION_GAMEMODE_MULT);
    // The four letters are packed with the first in the most significant byte.
    EXPECT_EQ(static_cast<uint32_t>(yard->eGameMode), 0x4D554C54u);  // "MULT", M highest
    EXPECT_STREQ(yard->zName, "Yard");
    EXPECT_STREQ(yard->zDescription, "desc");
    EXPECT_STREQ(yard->zText, "text");
    EXPECT_STREQ(yard->zMissionDir, "missions/x");
    EXPECT_STREQ(yard->zLocationDir, "loc");
    EXPECT_STREQ(yard->zLevelDir, "lev");
    EXPECT_STREQ(yard->zLocationPackage, "locpack");
    EXPECT_STREQ(yard->zLevelPackage, "levpack");
    EXPECT_STREQ(yard->zPicture, "pic");
    // The stray definition was never run, so its id is unknown.
    EXPECT_EQ(Mission_GetMissionFromID(50), nullptr);

    g_found.clear();
    Mission_EnumerateGameModeMissions(MISSION_GAMEMODE_MULT, Collect);
    ASSERT_EQ(g_found.size(), 1u);
    EXPECT_EQ(g_found[0], yard);
    g_found.clear();
    // Mission_MakeGameMode builds the same packed value from four letters as the MISSION_GAMEMODE_
    // constants.
    Mission_EnumerateGameModeMissions(Mission_MakeGameMode('S', 'I', 'N', 'G'), Collect);
    // Only ids 1 and 2 are SING; id 3 is Sxyz, so it does not match.
    ASSERT_EQ(g_found.size(), 2u);  // definition order
    EXPECT_EQ(g_found[0]->nID, 1);
    EXPECT_EQ(g_found[1]->nID, 2);
    // The mode keeps all four given letters, so it differs from SING.
    EXPECT_EQ(Mission_GetMissionFromID(3)->eGameMode, Mission_MakeGameMode('S', 'x', 'y', 'z'));

    // Call order kept; the undefined 99 left out.
    EXPECT_EQ(CampaignIds(), (std::vector<int32_t>{2, 1, 2}));
    MissionListItem* first = Mission_GetMissionListItemFromIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ptMission, Mission_GetMissionFromID(2));
    // Id 2 is listed twice (indexes 0 and 2); lookup by id returns the entry at index 0.
    EXPECT_EQ(Mission_GetMissionListItemFromID(2), first);  // the first entry of that mission
    EXPECT_EQ(Mission_GetMissionListItemFromID(7), nullptr);
    // Id 99 was dropped, so the entry for id 1 sits at index 1, not 2.
    EXPECT_EQ(Mission_GetIndexFromMissionListItem(Mission_GetMissionListItemFromID(1)), 1);
    EXPECT_EQ(Mission_GetIndexFromMissionListItem(nullptr), -1);
    // The list holds three entries (2, 1, 2), so indexes 3 and -1 are both out of range.
    EXPECT_EQ(Mission_GetMissionListItemFromIndex(3), nullptr);
    EXPECT_EQ(Mission_GetMissionListItemFromIndex(-1), nullptr);
    EXPECT_EQ(Mission_GetNextMissionList(Mission_GetMissionListItemFromIndex(2)), nullptr);
}

// Each argument is on its own line. The test expects each text cut to its field size less one: 40
// becomes 31, 1500 becomes 1023 and 300 becomes 255.
TEST_F(MissionTest, TextsAreCutToTheirFieldLessOne) {
    const std::string name40(40, 'n');
    const std::string long300(300, 'd');
    OpenWith({{"missions/a/mission.qsc",
               "DefineMission(1,\"M\",\"U\",\"L\",\"T\",\n\"" + name40 + "\",\n\"" + std::string(1500, 'x') +
                   "\",\n\"" + name40 + "\",\n\"" + long300 + "\",\n\"" + long300 + "\",\n\"" + long300 + "\",\n\"" +
                   name40 + "\",\n\"" + name40 + "\",\n\"" + name40 + "\");\n"}});
    const Mission* m = Mission_GetMissionFromID(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->zName), name40.substr(0, 31));
    EXPECT_EQ(std::string(m->zDescription), std::string(1023, 'x'));
    EXPECT_EQ(std::string(m->zText), name40.substr(0, 31));
    EXPECT_EQ(std::string(m->zMissionDir), long300.substr(0, 255));
    EXPECT_EQ(std::string(m->zLevelDir), long300.substr(0, 255));
    EXPECT_EQ(std::string(m->zPicture), name40.substr(0, 31));
}

// A mission.qsc directly in missions/ defines its mission only once. Another .qsc there, list.qsc,
// builds the campaign.
TEST_F(MissionTest, AMissionFileDirectlyInTheDirectoryIsDefinedOnce) {
    OpenWith({{"missions/mission.qsc", Define(5, "MULT", "Top")},
              {"missions/list.qsc", "DefineMissionListItem(5);\n"}});
    EXPECT_EQ(Mission_GetNumberOfMissions(), 1);
    EXPECT_EQ(CampaignIds(), (std::vector<int32_t>{5}));
}

// With no missions directory, opening succeeds with an empty catalogue and an empty campaign.
TEST_F(MissionTest, NoMissionDirectoryMeansNoMissions) {
    OpenWith({});
    EXPECT_EQ(Mission_GetNumberOfMissions(), 0);
    EXPECT_EQ(Mission_GetMissionListItemFromIndex(0), nullptr);
}

// The files from the first OpenWith stay on disk. The second, empty OpenWith therefore reopens the
// same tree, and the mission and its campaign entry come back.
TEST_F(MissionTest, CloseForgetsEveryMissionAndTheNextOpenReadsTheTreeAgain) {
    OpenWith({{"missions/a/mission.qsc", Define(4, "MULT", "A")}, {"missions/c.qsc", "DefineMissionListItem(4);"}});
    ASSERT_EQ(Mission_GetNumberOfMissions(), 1);
    vaq2test::CloseChain();
    // The chain is already closed here; clearing the flag keeps TearDown from closing it a second
    // time.
    isOpen_ = false;
    EXPECT_EQ(Mission_GetNumberOfMissions(), 0);
    OpenWith({});
    EXPECT_EQ(Mission_GetNumberOfMissions(), 1);
    EXPECT_EQ(CampaignIds(), (std::vector<int32_t>{4}));
}

TEST_F(MissionTest, TheSampleDataDefinesOneMultiplayerMission) {
    // The sample data is written into the working directory before the chain opens, since opening
    // is what reads it.
    ASSERT_TRUE(vaq2test::InstallSampleData(dir_.path()));
    OpenWith({});
    g_found.clear();
    Mission_EnumerateGameModeMissions(MISSION_GAMEMODE_MULT, Collect);
    ASSERT_EQ(g_found.size(), 1u);
    EXPECT_EQ(g_found[0]->nID, 101);
    EXPECT_STREQ(g_found[0]->zName, "mp01");
    EXPECT_STREQ(g_found[0]->zMissionDir, "missions/mp01");
}

using MissionDeathTest = MissionTest;

// EXPECT_EXIT runs the statement in a child process. Two mission files defining id 7 must make
// that child exit with code 1 and print the message.
TEST_F(MissionDeathTest, ASecondDefinitionOfAnIdIsFatal) {
    EXPECT_EXIT(OpenWith({{"missions/a/mission.qsc", Define(7, "MULT", "A")},
                          {"missions/b/mission.qsc", Define(7, "MULT", "B")}}),
                testing::ExitedWithCode(1), "Mission ID 7 not unique");
}

// The script stops before its closing parenthesis, so it fails to load. The parentheses in the
// expected message are escaped because the third argument is a regular expression.
TEST_F(MissionDeathTest, AMissionScriptThatDoesNotLoadIsFatal) {
    EXPECT_EXIT(OpenWith({{"missions/a/mission.qsc", "DefineMission(1, \"M\""}}), testing::ExitedWithCode(1),
                "Mission_Open\\(\\): Couldn't load script: LOCAL:missions/a/mission.qsc");
}

}  // namespace
