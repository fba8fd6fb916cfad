// Player profiles and the options file, localised texts and the graphics
// options, on the opened start-up chain (a dedicated server: drawing off).
#include "game/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "foundation/warninglog.h"
#include "game/gfxoptions.h"
#include "level/mission.h"
#include "script/script.h"

namespace {

// Messages gathered by CollectWarning; SetUp empties the list, so Warned only sees what was raised
// since this test began, or since a test clears it again.
std::vector<std::string> g_warnings;
// Hooked in as the warning handler in SetUp; each call appends its own copy of the text, in the
// order raised.
void CollectWarning(const char* text) { g_warnings.emplace_back(text); }

// Every test starts on the chain in bytecode-only mode, with an empty warning list and the
// collector hooked in; the helpers read and write files in the fixture's directory dir_.
class ConfigTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        // The base setup runs first, so the mode and the warning hook below are set on the chain
        // it has just opened.
        ChainFixture::SetUp();
        AppContext_SetUseQVMOnly(1);  // as the server runs
        g_warnings.clear();
        // The hook is set after the list is cleared, so no message from an earlier test remains.
        LDebug_SetWarning(CollectWarning);
    }

    // Both helpers look up the name in dir_, where the SESSION: saves and LOCAL: loads in these
    // tests meet: a file saved through SESSION: is found here and read back through LOCAL:.
    std::string Read(const std::string& name) const { return vaq2test::ReadFile(dir_.file(name)); }
    bool Exists(const std::string& name) const { return vaq2test::FileExists(dir_.file(name)); }
    // Writes an options file as text and compiles it, as a saved one would be.
    void WriteOptions(const std::string& text) {
        // The file is always written as config.qsc, the name Config_Load is given in every test.
        vaq2test::WriteFile(dir_.file("config.qsc"), text);
        // An ASSERT inside a void helper ends only this helper; the calling test goes on to its
        // load even if the compile failed.
        ASSERT_EQ(Script_Compile("config.qsc"), 1);
    }
    // The options file a save writes, read back as text (sources allowed for a moment).
    std::string SavedText() {
        // Sources are allowed only around this save, since in bytecode-only mode a save leaves no
        // config.qsc to read, as the first test shows; EXPECT rather than ASSERT lets the mode be
        // set back even when the save fails.
        AppContext_SetUseQVMOnly(0);
        EXPECT_EQ(Config_Save("SESSION:config.qsc"), 1);
        AppContext_SetUseQVMOnly(1);
        return Read("config.qsc");
    }
    // Matches a substring in any collected message, so tests name only a telling part of each
    // warning.
    bool Warned(const std::string& part) const {
        for (const std::string& w : g_warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ConfigTest, WithoutAFileTheDefaultProfileIsMadeAndSavedInTheFilesForm) {
    // No options file is in the directory yet, so the load builds one default profile; the values
    // below are its defaults.
    Config_Load("LOCAL:config.qsc");
    ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 1);
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    EXPECT_STREQ(p->zName, "David Tolve");
    EXPECT_EQ(p->eDifficulty, 1);
    EXPECT_EQ(p->nRemapButtons, CONFIG_NUM_DEFAULT_REMAP_BUTTONS);
    EXPECT_EQ(p->tGraphics.nDisplayWidth, 640);
    EXPECT_EQ(p->tGraphics.nDisplayHeight, 480);
    EXPECT_EQ(p->tGraphics.nDisplayDepth, 32);
    EXPECT_EQ(p->isBlood, 1);
    EXPECT_FLOAT_EQ(p->tSound.fMusicVolume, 0.8f);
    EXPECT_FLOAT_EQ(p->fMouseSensitivity, 0.4f);
    EXPECT_EQ(p->tGraphics.eTextureFilteringMode, 1);
    EXPECT_EQ(p->tGraphics.eDetailLevel, GFXOPTIONS_DETAIL_HIGH);

    // The saved text is checked both for its header order and for each line's exact spelling.
    const std::string text = SavedText();
    // rfind starting at position 0 can only match at index 0, so a result of 0 means the text
    // begins with exactly this header, in this order, with CRLF endings; if the header appeared
    // only later the result would be npos.
    EXPECT_EQ(text.rfind("GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOContentControlPW(\"\");\r\n"
                         "GOPlayer(\"David Tolve\");\r\nGOActiveMission(0, 0);\r\n",
                         0),
              0u)
        << text.substr(0, 200);
    // For these lines only presence counts, not position; each must match exactly, with reals
    // written to six decimals and a CRLF ending.
    for (const char* line :
         {"GOInRemap(MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W);\r\n", "GOInMouSens(0.400000);\r\n",
          "GOGfxDisp(640, 480, 32);\r\n", "GoGfxCrossHairColour(1.000000, 0.250000, 0.000000);\r\n",
          "GOGfxForceSoftwareVP(FALSE);\r\n", "GfxOptions_SetDetailLevelFromConfigFile(GFXOPTIONS_DETAIL_HIGH);\r\n",
          "GfxOptions_SetModelDetail(1.00);\r\n", "GfxOptions_SetTerrainDetailLevel(0.50);\r\n",
          "GfxOptions_ConfigSetTextureFilteringMode(DIRECT3DRENDER_FILTERINGTYPE_TRILINEAR);\r\n",
          "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();\r\n", "GOGameLang(ENGLISH);\r\n",
          "GOGameDiff(GD_2);\r\n", "GOSoundMusic(1, 0.800000);\r\n", "GOSpeakerSetup(0);\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // 15 is the length of "GOComplete();\r\n" (13 characters plus CR and LF), so the file must end
    // on that line with nothing after it.
    EXPECT_EQ(text.substr(text.size() - 15), "GOComplete();\r\n");
    // The server keeps only the bytecode.
    EXPECT_EQ(Config_Save("SESSION:config.qsc"), 1);
    // In bytecode-only mode the save compiles the text and removes it, leaving config.qvm and no
    // temporary file.
    EXPECT_FALSE(Exists("config.qsc"));
    EXPECT_TRUE(Exists("config.qvm"));
    EXPECT_FALSE(Exists("config.qsc.tmp"));
}

// A key of every profile for comparing two loads.
struct ProfileKey {
    // The name is held as a std::string so that == compares its characters, not a pointer.
    std::string zName;
    int32_t eDifficulty, eLanguage, nRemapButtons, iMouseLookNormal;
    // Floats are compared exactly by the defaulted ==, so each must come back unchanged through
    // the six-decimal text; 0.75 is written as 0.750000 and reads back exactly.
    float fMouseSensitivity, fGamma, fAlpha, fMusic;
    // aiActive holds the three aiActiveMission entries; the display height is not part of the key.
    int32_t aiActive[3], nWidth, nDepth, eDetail, eTexture, eAA;
    uint8_t isBlood, isHide, isMusicOn;
    // One string per mission stats entry, from AddMission; a set, so the order of enumeration does
    // not matter.
    std::set<std::string> missions;
    // Compares the members in order: arrays element by element, the set by its contents.
    bool operator==(const ProfileKey&) const = default;
};

// The default bindings a save and a load give back: the written ones (every
// name found), each dropped when an earlier one has its device and code.
int32_t BindingsAfterReload() {
    // Pairs of device and code already counted; a later binding equal to one of them is not
    // counted again.
    std::vector<std::pair<int32_t, int32_t>> kept;
    for (const RemapButton& b : Config_atDefaultRemapButtonTable) {
        // Device placed above CONFIG_INPUT_DEVICE_SHIFT and code below it, the same form as the
        // iCode of the source table, so a binding finds its named source by exact equality.
        const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(b.eDevice) << CONFIG_INPUT_DEVICE_SHIFT |
                                                  static_cast<uint32_t>(b.iCode));
        const DeviceSource* source = nullptr;
        for (const DeviceSource& s : Config_atDeviceSource)
            if (s.iCode == code) {
                source = &s;
                break;
            }
        // A binding with no entry in the source table has no name to be written under, so it is
        // not counted.
        if (!source) continue;
        // The pair that reads back is the binding's device and the code masked out of its source
        // entry.
        const std::pair<int32_t, int32_t> read{b.eDevice, static_cast<int32_t>(static_cast<uint32_t>(source->iCode) &
                                                                               CONFIG_INPUT_CODE_MASK)};
        bool isTaken = false;
        // A linear scan; with only the default table this stays small.
        for (const auto& k : kept) isTaken = isTaken || k == read;
        if (!isTaken) kept.push_back(read);
    }
    // Used as the expected binding count for every profile, since each profile in that test begins
    // with the default table.
    return static_cast<int32_t>(kept.size());
}

// Dumps a key for failure messages; the leading newline puts each key on its own line, and
// to_string gives reals six decimals, so two floats may print alike yet differ.
std::string Describe(const ProfileKey& k) {
    std::string s = "\n" + k.zName;
    for (int32_t v : {k.eDifficulty, k.eLanguage, k.nRemapButtons, k.iMouseLookNormal, k.aiActive[0], k.aiActive[1],
                      k.aiActive[2], k.nWidth, k.nDepth, k.eDetail, k.eTexture, k.eAA, int32_t(k.isBlood),
                      int32_t(k.isHide), int32_t(k.isMusicOn)})
        s += " " + std::to_string(v);
    for (float v : {k.fMouseSensitivity, k.fGamma, k.fAlpha, k.fMusic}) s += " " + std::to_string(v);
    for (const std::string& m : k.missions) s += " [" + m + "]";
    return s;
}

// Callback for Config_EnumerateMissionStats; user must point to a std::set<std::string>. Only the
// mission ID, time, health and requirements go into the string, so other stats fields are not
// compared.
void AddMission(MissionStatsEntry* e, void* user) {
    std::string s = std::to_string(e->tStats.iMissionID) + ":" + std::to_string(e->tStats.nTime) + ":" +
                    std::to_string(e->tStats.nHealth);
    for (float r : e->tScoreSettings.afRequirement) s += "," + std::to_string(r);
    static_cast<std::set<std::string>*>(user)->insert(s);
}

// Reads each profile by making it active in turn, through the same getters the game uses.
std::vector<ProfileKey> Profiles() {
    std::vector<ProfileKey> keys;
    const int32_t active = Config_GetActivePlayerProfileIndex();
    for (int32_t i = 0; i < Config_GetNumberOfPlayerProfiles(); ++i) {
        Config_SetActivePlayerProfileIndex(i);
        const PlayerProfile* p = Config_GetActivePlayerProfile();
        // Aggregate initialisation follows ProfileKey's member order; missions starts empty and is
        // filled by the next call.
        ProfileKey k{p->zName, p->eDifficulty, p->eLanguage, p->nRemapButtons, p->iMouseLookNormal,
                     p->fMouseSensitivity, p->tGraphics.fGamma, p->tGraphics.fCrossHairAlpha, p->tSound.fMusicVolume,
                     {p->aiActiveMission[0], p->aiActiveMission[1], p->aiActiveMission[2]},
                     p->tGraphics.nDisplayWidth, p->tGraphics.nDisplayDepth, p->tGraphics.eDetailLevel,
                     p->tGraphics.tGfxOptions.eTextureDetail, p->tGraphics.eAntialiasingMode, p->isBlood,
                     p->isHideInventory, p->tSound.isMusicOn, {}};
        Config_EnumerateMissionStats(AddMission, &k.missions);
        keys.push_back(k);
    }
    // The active index is put back, so the caller sees the same active profile, and the test can
    // check the index after a reload.
    Config_SetActivePlayerProfileIndex(active);
    return keys;
}

TEST_F(ConfigTest, SaveThenLoadKeepsTheProfiles) {
    Config_Load("LOCAL:config.qsc");
    // The quotes and backslash in the name check that the save escapes them; the new profile
    // becomes the active one, which the next line reads.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Anna \"the\" \\fox", 2), 1);
    PlayerProfile* anna = Config_GetActivePlayerProfile();
    // Each value below differs from the default, so a field the save leaves out would show as a
    // difference after the reload.
    anna->eLanguage = 3;
    anna->iMouseLookNormal = 0;
    anna->fMouseSensitivity = 0.75f;
    anna->aiActiveMission[0] = 4;
    anna->aiActiveMission[2] = 2;
    anna->tGraphics.fGamma = 0.5f;
    anna->tGraphics.eDetailLevel = GFXOPTIONS_DETAIL_CUSTOM;
    anna->tGraphics.tGfxOptions.eTextureDetail = 2;
    anna->tGraphics.eAntialiasingMode = 2;
    anna->isHideInventory = 1;
    anna->tSound.isMusicOn = 0;
    anna->tSound.fMusicVolume = 0.25f;
    // Aggregate in the member order of MissionStats.
    MissionStats stats{2, 101, 3, 40, 5, 30, 1, 900, 0, 75};
    MissionScoreSettings settings{};
    // Requirements 0, 0.25, 0.5 and so on, each exact in binary, so they compare exactly after the
    // round trip.
    for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_REQUIREMENTS; ++i) settings.afRequirement[i] = 0.25f * i;
    Config_UpdateMissionStats(&stats, &settings);
    // A second mission ID gives a second stats entry rather than replacing the first.
    stats.iMissionID = 102;
    stats.nTime = 60;
    Config_UpdateMissionStats(&stats, &settings);
    ASSERT_EQ(Config_CreateNewPlayerProfile("Ben", 0), 1);
    // Profile 1 is made active before the save, so the reload's active index can be checked.
    Config_SetActivePlayerProfileIndex(1);
    std::vector<ProfileKey> before = Profiles();
    // Bindings that share a source, and those without a source name, do not come back.
    for (ProfileKey& k : before) k.nRemapButtons = BindingsAfterReload();

    ASSERT_EQ(Config_Save("SESSION:config.qsc"), 1);
    // Loads the file the SESSION: save just wrote.
    Config_Load("LOCAL:config.qsc");
    EXPECT_EQ(Config_GetActivePlayerProfileIndex(), 1);
    const std::vector<ProfileKey> after = Profiles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].zName, "Anna \"the\" \\fox");
    EXPECT_EQ(after[1].missions.size(), 2u);
    // Element by element, so a failure prints both keys of the differing profile.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i] == after[i]) << i << Describe(before[i]) << Describe(after[i]);
    // The streamed message is only evaluated when the expectation fails, that is when the list is
    // not empty, so front() is then valid.
    EXPECT_TRUE(g_warnings.empty()) << g_warnings.front();
}

TEST_F(ConfigTest, AnOlderFileOrOneCutShortGivesTheDefaultProfile) {
    const std::string player = "GOStart(0);\nGOPlayer(\"Zed\");\n";
    // Two files that fail differently: one of version 4, and one of version 5 without GOComplete;
    // each gives only the default profile.
    for (const std::string& text : {"GOVersion(4);\r\nBreakScript();\r\n" + player + "GOComplete();\r\n",
                                    "GOVersion(5);\r\n" + player /* no GOComplete */}) {
        // Each loop rewrites and recompiles the file before loading it.
        WriteOptions(text);
        Config_Load("LOCAL:config.qsc");
        ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 1);
        EXPECT_STREQ(Config_GetActivePlayerProfile()->zName, "David Tolve");
    }
    // Without GOVersion the file runs to its end.
    WriteOptions(player + "GOComplete();\n");
    Config_Load("LOCAL:config.qsc");
    EXPECT_STREQ(Config_GetActivePlayerProfile()->zName, "Zed");
    // A loaded profile keeps only the bindings its lines give; with no GOInRemap it has none, and
    // the defaults are not added.
    EXPECT_EQ(Config_GetActivePlayerProfile()->nRemapButtons, 0);
}

TEST_F(ConfigTest, IndexesFromTheFileAreCheckedAgainstTheTables) {
    // GOStart asks for profile 20, which the file never makes.
    std::string text = "GOVersion(5);\nGOStart(20);\n";
    // 17 profiles, each with difficulty 2.
    for (int i = 0; i < 17; ++i) text += "GOPlayer(\"P" + std::to_string(i) + "\");\nGOGameDiff(2);\n";
    // The 17th profile's lines do not reach the 16th.
    text += "GOGameDiff(0);\nGOInRemap(Fire, INPUTPORT_DEVICE_KEYBOARD, KEY_A);\n";
    text += "GOComplete();\n";
    WriteOptions(text);
    Config_Load("LOCAL:config.qsc");
    // Only 16 profiles are kept; the 17th and its lines are dropped.
    ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 16);
    EXPECT_EQ(Config_GetActivePlayerProfileIndex(), 0);  // 20 is not a profile
    const PlayerProfile* last = Config_GetPlayerProfile(15);
    EXPECT_STREQ(last->zName, "P15");
    EXPECT_EQ(last->eDifficulty, 2);
    // The 16th profile has no bindings and keeps difficulty 2, so the GOGameDiff(0) and GOInRemap
    // after the 17th GOPlayer did not reach it.
    EXPECT_EQ(last->nRemapButtons, 0);
    EXPECT_EQ(last->eLanguage, 0);
    for (const char* w : {"more than 16 player profiles", "active profile 20"}) EXPECT_TRUE(Warned(w)) << w;

    // 129 distinct bindings: the last is refused.
    text = "GOStart(0);\nGOPlayer(\"Many\");\n"
           "GOInRemap(53, INPUTPORT_DEVICE_KEYBOARD, KEY_B);\nGOInRemap(-7, INPUTPORT_DEVICE_KEYBOARD, KEY_C);\n"
           "GOInRemap(QuickSave, INPUTPORT_DEVICE_KEYBOARD, KEY_D);\nGOGameLang(6);\nGOGameDiff(3);\n"
           "GOActiveMission(3, 9);\n";
    // 129 joypad bindings with codes 0 to 128, all distinct, so only the count limit can refuse
    // the last.
    for (int k = 0; k < 129; ++k) text += "GOInRemap(Fire, INPUTPORT_DEVICE_JOYPAD, " + std::to_string(k) + ");\n";
    text += "GOComplete();\n";
    WriteOptions(text);
    // Cleared so the checks below see only this load's warnings.
    g_warnings.clear();
    Config_Load("LOCAL:config.qsc");
    const PlayerProfile* many = Config_GetActivePlayerProfile();
    // The cap of 128 bindings, named in the warning text below.
    EXPECT_EQ(many->nRemapButtons, CONFIG_MAX_REMAP_BUTTONS);
    // The three keyboard lines before the joypad ones added nothing, so the first stored binding
    // is a joypad one.
    EXPECT_EQ(many->atRemapButton[0].eDevice, INPUTPORT_DEVICE_JOYPAD);  // the refused and dropped ones left nothing
    // Language 6 is refused and the profile keeps language 0; difficulty 3 is refused too.
    EXPECT_EQ(many->eLanguage, 0);
    EXPECT_NE(many->eDifficulty, 3);
    for (const char* w : {"more than 128 bindings", "action 53", "language 6", "difficulty 3"})
        EXPECT_TRUE(Warned(w)) << w;
}

TEST_F(ConfigTest, ADoubleQuoteInANameOrAFailedCompileLeavesLoadableProfiles) {
    Config_Load("LOCAL:config.qsc");
    // The name looks like script text; after the save and reload it must stay one name and must
    // not become a GOStart call.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Say \"hi\");GOStart(9", 0), 1);
    ASSERT_EQ(Config_Save("SESSION:config.qsc"), 1);
    Config_Load("LOCAL:config.qsc");
    // Still two profiles, so nothing in the name ran as a call.
    ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 2);
    EXPECT_STREQ(Config_GetPlayerProfile(1)->zName, "Say \"hi\");GOStart(9");

    // The next compile cannot write its bytecode: the saved profiles stay.
    std::filesystem::create_directory(dir_.file("config.qvm.tmp"));
    ASSERT_EQ(Config_CreateNewPlayerProfile("Lost", 0), 1);
    // The failed save returns 0 and leaves no temporary source file.
    EXPECT_EQ(Config_Save("SESSION:config.qsc"), 0);
    EXPECT_TRUE(Warned("could not compile"));
    EXPECT_FALSE(Exists("config.qsc.tmp"));
    // The reload finds the bytecode of the earlier save: two profiles, and the profile made after
    // it is absent.
    Config_Load("LOCAL:config.qsc");
    ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 2);
    EXPECT_STREQ(Config_GetPlayerProfile(1)->zName, "Say \"hi\");GOStart(9");
}

TEST_F(ConfigTest, ProfilesAreMadeAndDeletedThroughTheMenuRules) {
    Config_Load("LOCAL:config.qsc");
    // Called through the script parser; it returns 1 and the new profile becomes active at index
    // 1.
    EXPECT_EQ(Script_ParseLineInt32("Config_CreateNewPlayerProfile(\"bob\", 0)"), 1);
    EXPECT_EQ(Config_GetActivePlayerProfileIndex(), 1);
    struct Case {
        const char* name;
        int32_t difficulty;
        int32_t result;
    };
    // Refused: a name differing from an existing one only in case, or only by a trailing space, a
    // name of only whitespace, an empty name, and difficulty 3; only the last case, a new name
    // with a trailing space and difficulty 2, is made.
    for (const Case& c : {Case{"Bob", 0, 0}, {"bob ", 0, 0}, {" \t", 0, 0}, {"", 1, 0}, {"Carl", 3, 0},
                          {"Dora ", 2, 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Config_CreateNewPlayerProfile(c.name, c.difficulty), c.result);
    }
    // One profile was added, so three in all.
    ASSERT_EQ(Config_GetNumberOfPlayerProfiles(), 3);
    EXPECT_STREQ(Config_GetPlayerProfile(2)->zName, "Dora ");  // read again, unstripped
    // The new profile gets the default bindings, and its own mission table rather than one shared
    // with profile 1.
    EXPECT_EQ(Config_GetPlayerProfile(2)->nRemapButtons, CONFIG_NUM_DEFAULT_REMAP_BUTTONS);  // copied
    EXPECT_NE(Config_GetPlayerProfile(2)->ptMissionTable, Config_GetPlayerProfile(1)->ptMissionTable);

    // Deleting the active profile 0 leaves the former profile 1 active at 0.
    Config_SetActivePlayerProfileIndex(0);
    // After the delete the later profiles move down one index, so the former profile 1 is at 0.
    EXPECT_EQ(Script_ParseLineInt32("Config_DeletePlayerProfile(0)"), 1);
    EXPECT_EQ(Config_GetActivePlayerProfileIndex(), 0);
    EXPECT_STREQ(Config_GetActivePlayerProfile()->zName, "bob");
    // Only two profiles remain, so index 2 is refused.
    EXPECT_EQ(Config_DeletePlayerProfile(2), 0);
    // A menu index past the profiles is refused.
    EXPECT_EQ(Script_ParseLineInt32("Config_SetActivePlayerProfileIndex(5)"), 1);
    EXPECT_EQ(Config_GetActivePlayerProfileIndex(), 0);
    EXPECT_TRUE(Warned("5 is not a profile"));
    // Slot 2 can still be read after the delete, and its name begins with a zero byte.
    EXPECT_EQ(Config_GetPlayerProfile(2)->zName[0], 0);  // the freed slot is cleared
}

TEST_F(ConfigTest, CampaignProgressRisesForTheDifficultyAndTheEasierOnes) {
    // Three campaign missions are defined by hand through the catalogue's functions.
    AppContext_SetUseQVMOnly(0);
    Script_ParseLineInt32("DefineMission(11, \"S\", \"I\", \"N\", \"G\", \"a\")");
    Script_ParseLineInt32("DefineMission(12, \"S\", \"I\", \"N\", \"G\", \"b\")");
    Script_ParseLineInt32("DefineMission(13, \"S\", \"I\", \"N\", \"G\", \"c\")");
    // The campaign list is 11, 12, 13, at positions 0, 1 and 2.
    for (int id : {11, 12, 13}) Script_ParseLineInt32(("DefineMissionListItem(" + std::to_string(id) + ")").c_str());
    Config_Load("LOCAL:config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    // Progress on difficulty 2 is set to position 1 before the update.
    p->aiActiveMission[2] = 1;
    // Mission 13 is at position 2; the default profile's difficulty is 1, so entries 0 and 1 rise
    // to 2 while entry 2, a harder difficulty, keeps 1.
    Config_UpdateActiveMissionID(13);  // difficulty 1
    EXPECT_EQ(p->aiActiveMission[0], 2);
    EXPECT_EQ(p->aiActiveMission[1], 2);
    EXPECT_EQ(p->aiActiveMission[2], 1);
    // Mission 12 is position 1, below the stored 2, so no entry changes.
    Config_UpdateActiveMissionID(12);  // never lowered
    EXPECT_EQ(p->aiActiveMission[1], 2);
    Config_UpdateActiveMissionID(99);  // not in the campaign
    // The stored position 2 on difficulty 0 reads back as mission ID 13; a difficulty index of 4
    // gives -1.
    EXPECT_EQ(Script_ParseLineInt32("Config_PlayerGetActiveMission(0)"), 13);
    EXPECT_EQ(Script_ParseLineInt32("Config_PlayerGetActiveMission(4)"), -1);
}

// ---- Localised texts ----

TEST_F(ConfigTest, GlobalTextsWinAndMissingKeysReadAsThemselvesOnce) {
    // Loaded first so the active language is set before texts are looked up.
    Config_Load("LOCAL:config.qsc");
    Resource_NewROMResource("GLOBAL:k", 7, "global");
    Resource_NewROMResource("LOCAL:ENGLISH/k", 8, "english");
    Resource_NewROMResource("LOCAL:ENGLISH/only", 9, "english2");
    // The GLOBAL: text wins over the active language's text for the same key.
    EXPECT_STREQ(Config_GetLocalizedString("k"), "global");
    EXPECT_STREQ(Config_GetLocalizedString("only"), "english2");
    EXPECT_STREQ(Config_GetLocalizedStringForLanguage("only", 2, 1), "only");  // GERMAN has no text
    // The IfExists form gives null for a missing key, while the plain form gives the key itself.
    EXPECT_EQ(Config_GetLocalizedStringIfExists("absent"), nullptr);
    const char* first = Config_GetLocalizedString("absent");
    EXPECT_STREQ(first, "absent");
    // The second lookup returns the same pointer, so a missing key is stored only once.
    EXPECT_EQ(Config_GetLocalizedString("absent"), first);
    const std::string longKey(400, 'k');
    // A key of 400 characters comes back whole.
    EXPECT_EQ(std::string(Config_GetLocalizedString(longKey.c_str())), longKey);
    // ROM resources are removed so later tests do not find these keys.
    for (const char* name : {"GLOBAL:k", "LOCAL:ENGLISH/k", "LOCAL:ENGLISH/only"}) Resource_DeleteROMResource(name);
}

TEST_F(ConfigTest, PhrasesReplaceTheirPlaceholdersWithinTheDestination) {
    Config_Load("LOCAL:config.qsc");
    Resource_NewROMResource("GLOBAL:kill", 14, "/1 killed /2");
    Resource_NewROMResource("GLOBAL:half", 6, "50/50");
    Resource_NewROMResource("GLOBAL:tail", 5, "end/");
    // The percent signs are kept as text, not read as format directives.
    Resource_NewROMResource("GLOBAL:percent", 10, "/1 %s %n/");
    struct Case {
        const char* key;
        const char* third;
        int32_t size;
        const char* expected;
    };
    // A key without a text is written as it is, its slashes kept, the names beside it.
    for (const Case& c : {Case{"kill", nullptr, 64, "Anna killed Ben"}, {"kill", "team", 64, "Anna killed Ben [team]"},
                          {"half", nullptr, 64, "500"}, {"tail", nullptr, 64, "end"},
                          {"percent", nullptr, 64, "Anna %s %n"},
                          {"kill", "a long team name", 16, "Anna killed Ben"}, {"kill", nullptr, 5, "Anna"},
                          {"mp/spawnkilled", "Glock", 64, "mp/spawnkilled Anna Ben [Glock]"},
                          {"50/50", nullptr, 64, "50/50 Anna Ben"}, {"mp/spawnkilled", nullptr, 10, "mp/spawnk"}}) {
        SCOPED_TRACE(c.key);
        char out[80];
        // Filling with '#' shows any write at index size, which is always inside the 80-byte
        // buffer since the largest size is 64.
        std::memset(out, '#', sizeof out);
        Config_SetLocalizedPhrase(out, c.size, c.key, "Anna", "Ben", c.third);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(out[c.size], '#');  // nothing past the destination
    }
    char out[64];
    // An empty first name and null others add nothing after the key, not even a space.
    Config_SetLocalizedPhrase(out, sizeof out, "mp/BOMB_PICKED_UP", "", nullptr, nullptr);
    EXPECT_STREQ(out, "mp/BOMB_PICKED_UP");
    for (const char* name : {"GLOBAL:kill", "GLOBAL:half", "GLOBAL:tail", "GLOBAL:percent"})
        Resource_DeleteROMResource(name);
}

TEST_F(ConfigTest, TheLanguageAliasFollowsTheActiveLanguage) {
    Config_Load("LOCAL:config.qsc");
    char path[FILE_MAX_PATH];
    // The LANGUAGE: alias expands to the active language's folder under LOCAL:language/.
    File_SubstituteAlias(path, "LANGUAGE:menu.txt", 0, 0);
    EXPECT_STREQ(path, "LOCAL:language/ENGLISH/menu.txt");
    Config_SetActiveGameLanguage(3);
    File_SubstituteAlias(path, "LANGUAGE:menu.txt", 0, 0);
    EXPECT_STREQ(path, "LOCAL:language/FRENCH/menu.txt");
    // Language 6 is refused; the active language stays 3 and a warning is raised.
    Config_SetActiveGameLanguage(6);
    EXPECT_EQ(Config_GetActiveGameLanguage(), 3);
    EXPECT_TRUE(Warned("language 6"));
}

// ---- Graphics ----

TEST_F(ConfigTest, ResolutionKeysAreUnsigned) {
    // The key must be unsigned because it exceeds 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(Config_MakeResolutionKey(1024, 768, 32), 2155873024u);
    int32_t w = 0, h = 0, d = 0;
    // Decoding gives back the three values used to make the key.
    Config_GetResolutionFromKey(2155873024u, &w, &h, &d);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(d, 32);
    Config_Load("LOCAL:config.qsc");
    // Scripts hold the key as a 32-bit integer: 2155873024 is -2139094272 there.
    Script_ParseLineInt32("Config_GraphicOptionsSetResolution(-2139094272)");
    // g is read again after the reload below, so the test relies on the active graphics options
    // keeping the same address.
    const ConfigGraphicOptions* g = Config_GetActiveGraphicOptions();
    EXPECT_EQ(g->nDisplayWidth, 1024);
    EXPECT_EQ(g->nDisplayHeight, 768);
    EXPECT_EQ(g->nDisplayDepth, 32);
    // With drawing off the file's mode keeps only its depth.
    WriteOptions("GOStart(0);\nGOPlayer(\"A\");\nGOGfxDisp(1280, 1024, 16);\nGOComplete();\n");
    Config_Load("LOCAL:config.qsc");
    // The width and height are the defaults while the depth, 16, comes from the file.
    EXPECT_EQ(g->nDisplayWidth, 640);
    EXPECT_EQ(g->nDisplayHeight, 480);
    EXPECT_EQ(g->nDisplayDepth, 16);
}

TEST_F(ConfigTest, DetailLevelsAndTheProfilesGraphicsValues) {
    Config_Load("LOCAL:config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    // A custom terrain value, so it shows whether the next level change overwrites it.
    p->tGraphics.tGfxOptions.fTerrainDetail = 0.1f;
    // Level 7 is no preset, so the level becomes custom and the profile's 0.1 is kept.
    Script_ParseLineInt32("GfxOptions_SetDetailLevelFromScript(7)");
    EXPECT_EQ(GfxOptions_GetDetailLevel(), GFXOPTIONS_DETAIL_CUSTOM);
    EXPECT_FLOAT_EQ(GfxOptions_GetActiveGfxOptions()->fTerrainDetail, 0.1f);
    // A preset level replaces the terrain detail with its own 0.5 and turns lens flares off.
    Script_ParseLineInt32("GfxOptions_SetDetailLevelFromScript(1)");
    EXPECT_FLOAT_EQ(GfxOptions_GetActiveGfxOptions()->fTerrainDetail, 0.5f);
    EXPECT_EQ(GfxOptions_GetActiveGfxOptions()->isLensFlares, 0);

    GfxOptions_SetActiveGfxOptions(GFXOPTIONS_DETAIL_LOW, nullptr);
    GfxOptions_ApplyCurrentOptionsToPlayerProfile(p, 0);
    EXPECT_EQ(p->tGraphics.eDetailLevel, GFXOPTIONS_DETAIL_LOW);
    EXPECT_FLOAT_EQ(p->tGraphics.tGfxOptions.fTerrainDetail, 0.1f);  // only the level without force
    // Applying the current options copies the whole low set into the profile: model detail 0.75
    // and texture detail 2.
    Script_ParseLineInt32("GfxOptions_ApplyCurrentOptions()");
    EXPECT_FLOAT_EQ(p->tGraphics.tGfxOptions.fModelDetail, 0.75f);
    EXPECT_EQ(p->tGraphics.tGfxOptions.eTextureDetail, 2);

    p->tGraphics.eTextureFilteringMode = 2;
    p->tGraphics.tGfxOptions.eWaterQuality = 2;
    // The performance level sets texture filtering and water quality back to 0.
    Config_SetGameToCurrentPerformanceLevel();
    EXPECT_EQ(p->tGraphics.eTextureFilteringMode, 0);
    EXPECT_EQ(p->tGraphics.tGfxOptions.eWaterQuality, 0);

    struct Name {
        const char* (*fn)(int32_t);
        int32_t value;
        const char* name;
    };
    // Values outside each table still get a name rather than failing: 9 and -4 give detail names,
    // 5 and -1 texture names, and so on.
    for (const Name& n : {Name{GfxOptions_GetDetailName, 9, "GFXOPTIONS_DETAIL_CUSTOM"},
                          {GfxOptions_GetDetailName, -4, "GFXOPTIONS_DETAIL_HIGH"},
                          {GfxOptions_GetTextureDetailName, 5, "GFXOPTIONS_TEXTUREDETAIL_ULTRALOW"},
                          {GfxOptions_GetTextureDetailName, -1, "GFXOPTIONS_TEXTUREDETAIL_HIGH"},
                          {GfxOptions_GetWaterQualityLevelName, -1, "WATERRENDER_QUALITY_HIGHEST"},
                          {GfxOptions_GetTextureFilteringModeName, 7, "DIRECT3DRENDER_FILTERINGTYPE_BILINEAR"},
                          {GfxOptions_GetAntialiasingModeName, 3, "GFXOPTIONS_ANTIALIASING_X6"}})
        EXPECT_STREQ(n.fn(n.value), n.name) << n.value;
    // The name returned for texture detail 5 is also a script constant, whose value is 2.
    EXPECT_EQ(Script_ParseLineInt32("GFXOPTIONS_TEXTUREDETAIL_ULTRALOW"), 2);
    EXPECT_EQ(Config_nNumDisplayDevices, 0);  // the server's display has no devices
}

}  // namespace

namespace {

TEST_F(ConfigTest, GraphicsScriptFunctionsStoreFlagsAndClampTheirReals) {
    Config_Load("LOCAL:config.qsc");
    struct Case {
        const char* set;
        const char* get;
        double expected;
    };
    // Flags are stored as 0 or 1, so 7 reads back as 1; reals are clamped to the range 0 to 1; a
    // LOD bias of 0.25 reads back as model detail 0.75; the speaker setup and 3D provider read
    // back 0 after these calls.
    for (const Case& c : {Case{"GfxOptions_SetStencilShadows(7)", "GfxOptions_IsStencilShadows()", 1.0},
                          {"GfxOptions_SetLensFlares(0)", "GfxOptions_IsLensFlares()", 0.0},
                          {"GfxOptions_SetTerrainDetailLevel(1.5)", "GfxOptions_GetTerrainDetailLevel()", 1.0},
                          {"GfxOptions_SetTerrainDetailLevel(-2.0)", "GfxOptions_GetTerrainDetailLevel()", 0.0},
                          {"GfxOptions_SetModelDetail(3.0)", "GfxOptions_GetModelDetail()", 1.0},
                          {"GfxOptions_SetLODBias(0.25)", "GfxOptions_GetModelDetail()", 0.75},
                          {"Config_GameOptionsGraphicsSetThickCrosshair(0.5)", "Config_GetActiveCrossHair()", 1.0},
                          {"Config_GameOptionsInputSetInvertMouse(1.0)", "Config_GameOptionsInputGetInvertMouse()", 1.0},
                          {"Config_SetContentControlPassword(\"pw\")", "Config_IsContentControlPasswordEnabled()", 2.0},
                          {"Config_SetActiveSpeakerSetup(3, 4)", "Config_GetActiveSpeakerSetup()", 0.0},
                          {"Config_SetActive3DProvider(5)", "Config_GetActive3DProvider()", 0.0}}) {
        SCOPED_TRACE(c.set);
        Script_ParseLineInt32(c.set);
        // Both sides are read as doubles, so integer and real getters are compared the same way.
        EXPECT_DOUBLE_EQ(Script_ParseLineFloat(c.get), c.expected);
    }
    // The password check is case-sensitive.
    EXPECT_EQ(Script_ParseLineInt32("Config_VerifyContentControlPassword(\"pw\")"), 1);
    EXPECT_EQ(Script_ParseLineInt32("Config_VerifyContentControlPassword(\"PW\")"), 0);
    // Six languages, so 6 is one past the last, has no name and returns 0.
    EXPECT_EQ(Script_ParseLineInt32("Config_GetLanguageName(6)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("Config_GetNumberOfLanguages()"), 6);
}

TEST_F(ConfigTest, MissionResultsAreKeptPerMissionAndShortLinesIgnored) {
    // Mission 7 appears twice; mission 8's line has 24 values where the others have 25, ten stats
    // followed by fifteen requirements.
    WriteOptions("GOStart(0);\nGOPlayer(\"A\");\n"
                 "GOPlayerMissionStats(7, 1, 0, 90, 3, 0, 4, 2, 300, 0, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);\n"
                 "GOPlayerMissionStats(7, 2, 0, 50, 3, 0, 4, 2, 600, 0, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);\n"
                 "GOPlayerMissionStats(8, 2, 0, 50, 3, 0, 4, 2, 600, 0, 1,2,3,4,5,6,7,8,9,10,11,12,13,14);\n"
                 "GOComplete();\n");
    Config_Load("LOCAL:config.qsc");
    const MissionStatsEntry* e = Config_GetMissionStats(7);
    ASSERT_NE(e, nullptr);
    // The later line for mission 7 replaces the earlier one whole, so its time, difficulty and
    // health are all read.
    EXPECT_EQ(e->tStats.nTime, 600);  // the later line of a mission replaces the earlier
    EXPECT_EQ(e->tStats.eGameDifficulty, 2);
    EXPECT_EQ(e->tStats.nHealth, 50);
    EXPECT_EQ(e->tStats.nGameLoads, 0);
    EXPECT_EQ(e->tStats.nHits, 3);
    EXPECT_EQ(e->tStats.nSpotted, 2);
    // The 15th requirement is the last value on the line.
    EXPECT_FLOAT_EQ(Config_GetMissionScoreSettings(7)->afRequirement[14], 15.0f);
    EXPECT_EQ(Config_GetMissionStats(8), nullptr);  // 24 values
    int32_t count = 0;
    // A lambda with no capture converts to the plain function pointer the enumerator takes.
    Config_EnumerateMissionStats([](MissionStatsEntry*, void* n) { ++*static_cast<int32_t*>(n); }, &count);
    // Only mission 7 has an entry.
    EXPECT_EQ(count, 1);
}

using ConfigDeathTest = ConfigTest;

TEST_F(ConfigDeathTest, WithDrawingOnAndNoDisplayDeviceTheLoadIsFatal) {
    AppContext_SetDraw(1);
    // EXPECT_EXIT runs the load in a child process, which must exit with code 1 and print this
    // message.
    EXPECT_EXIT(Config_Load("LOCAL:config.qsc"), testing::ExitedWithCode(1),
                "No D3D drivers with hardware acceleration found.");
    // The child's exit does not reach this process, so drawing is set back off here for the tests
    // that follow.
    AppContext_SetDraw(0);
}

}  // namespace
