// The editing types of sound definitions: the file task's "Save SoundDef"
// writing "sounds.qsc" exactly, its failures leaving the old file, the text
// read back (bytecode too), and what the definition editing types add: their
// parameter lists, the falloff default, the voice started afresh after an
// edit, the camera target and the paused microphone.
#include "presentation/soundedit/soundsysedit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cfenv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "presentation/soundedit/sounddefgraphedit.h"
#include "presentation/soundedit/sounddefgroupedit.h"
#include "presentation/soundedit/sounddefsoundedit.h"
#include "presentation/soundedit/sounddeftriggeronceedit.h"
#include "script/script.h"
#include "world/qobj.h"

namespace {

// Filled by RecordWarning, which SetUp installs and clears for each test. Warned matches any
// substring, so checks can name just the stable part of a message.
std::vector<std::string> g_warnings;
void RecordWarning(const char* text) { g_warnings.emplace_back(text); }

bool Warned(const std::string& part) {
    for (const std::string& w : g_warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// The compile tool from the build directory, run through std::system in the bytecode round-trip
// test.
const std::string kCompileTool = std::string(VAQ2_BINARY_DIR) + "/vaq2-compile";

// The plain sound of the golden file, as the file holds it.
const std::string kDoor =
    "DefineSound(\"door\", \"door_1\", 1.00000000, 2.00000000, 3.00000000, 0.50000000, 1.00000000, 50.00000000, 0, "
    "1, 2, 0.00000000, FALSE";

class SoundSysEditTest : public vaq2test::ChainFixture {
protected:
    // QVM-only is switched off before the chain fixture sets up. root_ is a plain base task, so it
    // answers no origin requests.
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(RecordWarning);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        SoundSys_SetFrequency(30.0);
    }
    // Pause mode and QVM-only are reset here because several tests turn them on, and a failed
    // assertion partway through would otherwise carry them into the next test. The warning hook is
    // removed before the fixture tears down.
    void TearDown() override {
        QTask_Delete(root_);
        SoundSys_DetachOutput();
        Level_SetDynamicQTaskPauseMode(0);
        AppContext_SetUseQVMOnly(0);
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }

    // A definition file of the text in a directory of its own; its path on disk.
    QTask* Run(const std::string& text, std::string* disk = nullptr) {
        // Each call gets a new numbered directory, so a test's first file is always defs/0, the
        // path that the warning texts below expect. Files written within one test never overwrite
        // each other.
        const std::string name = "defs/" + std::to_string(files_++) + "/sounds.qsc";
        vaq2test::WriteFile(dir_.file(name), text);
        if (disk) *disk = dir_.file(name);
        // The returned task is the file task, and its children are the loaded definitions.
        return SoundSys_NewSoundDefQTask(root_, ("LOCAL:" + name).c_str());
    }
    // Presses "Save SoundDef" as an editor does: the button set, then the update.
    static void PressSave(QTask* file) {
        // The save happens inside the update handler, so setting the button field alone writes
        // nothing.
        reinterpret_cast<SoundSysEdit*>(file)->isSaveSoundDef = 1;
        QTask_TriggerQTaskEvent(file, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    static void Update(QTask* task) {
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    // Fetches the list through the get-parameter-list event. The result is nullptr if no handler
    // fills it in.
    static ParameterList* ListOf(QTask* task) {
        ParameterList* list = nullptr;
        QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
        return list;
    }

    QTask* root_ = nullptr;
    int32_t files_ = 0;
};

// ---- The file ----

TEST_F(SoundSysEditTest, TheSoundSystemMakesEveryFileAndDefinitionAsItsEditingType) {
    // Every kind of definition appears, the door nested inside a group, to show that each is built
    // as its editing type at any depth.
    QTask* file = Run("DefineGroup(\"g\", " + kDoor + "));\r\n"
                      "DefineGraph(\"hum\", \"m\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\r\n"
                      "DefineTriggerOnce(\"bang\", \"b\", 0, 0, 0, 1, 1, 10, -1, 0, -1, -1, -1, FALSE, FALSE);\r\n");
    EXPECT_EQ(file->nType, SoundSysEdit_GetQTaskType());
    EXPECT_EQ(reinterpret_cast<SoundSysEdit*>(file)->isSaveSoundDef, 0);
    EXPECT_EQ(SoundSys_GetSoundDef("g")->nType, SoundDefGroupEdit_GetQTaskType());
    EXPECT_EQ(SoundSys_GetSoundDef("door")->nType, SoundDefSoundEdit_GetQTaskType());
    EXPECT_EQ(SoundSys_GetSoundDef("hum")->nType, SoundDefGraphEdit_GetQTaskType());
    EXPECT_EQ(SoundSys_GetSoundDef("bang")->nType, SoundDefTriggerOnceEdit_GetQTaskType());
    EXPECT_STREQ(SoundSys_GetSoundDefPath(file), "LOCAL:defs/0/sounds.qsc");
}

TEST_F(SoundSysEditTest, SaveWritesTheFileExactlyByKindAndNesting) {
    // Builds the graph line. After its fixed fields come 22 envelope values printed with eight
    // decimals: 0.25000000 up to 10.25000000, then -0.50000000 down to -10.50000000.
    std::string graph = "DefineGraph(\"hum\", \"hum_loop\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, "
                        "2.00000000, 30.00000000, 0, 1, -1, 3";
    std::string envelopes;
    for (int32_t i = 0; i < 11; ++i) envelopes += ", " + std::to_string(i) + ".25000000";
    for (int32_t i = 0; i < 11; ++i) envelopes += ", -" + std::to_string(i) + ".50000000";
    graph += envelopes;
    // The expected texts show the layout. An empty group is written as DefineGroup("g"). A group
    // with children breaks the line after its name and puts each child on its own line, indented
    // two spaces per depth and separated by commas. The group's closing parenthesis follows its
    // last child.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"an empty group and a sound", "DefineGroup(\"g\");\r\n" + kDoor + ");\r\n"},
        {"a group in a group",
         "DefineGroup(\"outer\",\r\n  DefineGroup(\"inner\",\r\n    " + kDoor + ")),\r\n  " + kDoor + "));\r\n"},
        {"a graph with its 22 envelope values", graph + ");\r\n"},
        {"a trigger once",
         "DefineTriggerOnce(\"lock\", \"clank\", 0.00000000, 0.00000000, 4096.00000000, 0.75000000, 1.00000000, "
         "15.00000000, 0.50000000, 0, -1, -1, 2, TRUE, FALSE);\r\n"},
    };
    // After loading, the disk file is overwritten with "stale", so equality holds only if the save
    // rewrote the whole file. The check for .tmp shows no temporary file is left behind.
    for (const auto& c : cases) {
        std::string disk;
        QTask* file = Run(c.text, &disk);
        vaq2test::WriteFile(disk, "stale");
        PressSave(file);
        EXPECT_EQ(vaq2test::ReadFile(disk), c.text) << c.what;
        EXPECT_FALSE(vaq2test::FileExists(disk + ".tmp")) << c.what;
        QTask_Delete(file);
    }
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(SoundSysEditTest, TheGoldenFileIsTwoLinesWithCrLf) {
    std::string disk;
    QTask* file =
        Run("DefineGroup(\"g\");\nDefineSound(\"door\", \"door_1\", 1, 2, 3, 0.5, 1, 50, 0, 1, 2, 0, FALSE);\n", &disk);
    PressSave(file);
    EXPECT_EQ(vaq2test::ReadFile(disk),
              "DefineGroup(\"g\");\r\nDefineSound(\"door\", \"door_1\", 1.00000000, 2.00000000, 3.00000000, "
              "0.50000000, 1.00000000, 50.00000000, 0, 1, 2, 0.00000000, FALSE);\r\n");
}

TEST_F(SoundSysEditTest, WithoutTheButtonAnUpdateWritesNothingAndTwoPressesWriteTwice) {
    std::string disk;
    QTask* file = Run(kDoor + ");\r\n", &disk);
    vaq2test::WriteFile(disk, "old");
    // With the button unset, the update leaves "old" untouched.
    Update(file);
    EXPECT_EQ(vaq2test::ReadFile(disk), "old");
    PressSave(file);
    EXPECT_EQ(vaq2test::ReadFile(disk), kDoor + ");\r\n");
    // The save does not clear the button, so every later update saves again.
    EXPECT_EQ(reinterpret_cast<SoundSysEdit*>(file)->isSaveSoundDef, 1) << "the button stays pressed";
    // An edit between the two updates reaches the file the second time.
    reinterpret_cast<SoundDefSound*>(SoundSys_GetSoundDef("door"))->nSoundChannel = 7;
    Update(file);
    // The channel fields of kDoor read 0, 1, 2. SoundChannel is the third of them, so setting it
    // to 7 turns that stretch into 0, 1, 7.
    EXPECT_NE(vaq2test::ReadFile(disk).find(", 0, 1, 7, "), std::string::npos) << vaq2test::ReadFile(disk);
}

TEST_F(SoundSysEditTest, AFileThatCannotBeWrittenKeepsItsOldContentsAndWarns) {
    std::string disk;
    QTask* file = Run(kDoor + ");\r\n", &disk);
    vaq2test::WriteFile(disk, "old");
    // The temporary file's name is taken by a directory: nothing can be written.
    std::filesystem::create_directory(disk + ".tmp");
    EXPECT_EQ(SoundSysEdit_SaveSoundDef(file), 0);
    EXPECT_EQ(vaq2test::ReadFile(disk), "old");
    EXPECT_TRUE(Warned("'LOCAL:defs/0/sounds.qsc' could not be written"));
    std::filesystem::remove(disk + ".tmp");
    // Once the directory is gone, the same call succeeds without any reset, so a failure leaves no
    // state that blocks the next save.
    EXPECT_EQ(SoundSysEdit_SaveSoundDef(file), 1);
    EXPECT_EQ(vaq2test::ReadFile(disk), kDoor + ");\r\n");
}

TEST_F(SoundSysEditTest, ATextOverTheBufferWritesNothingAndWarns) {
    std::string disk;
    QTask* file = Run("", &disk);
    vaq2test::WriteFile(disk, "old");
    // Definitions of the longest names until their text passes the buffer.
    const std::string longName(SOUNDDEF_NAME_SIZE - 1, 'n');
    const int32_t count = SOUNDSYSEDIT_SAVE_BUFFER_SIZE / 150 + 1;
    for (int32_t i = 0; i < count; ++i) {
        // These definitions are made directly under the file task with the create type, without
        // any defining text.
        auto* s = reinterpret_cast<SoundDefSound*>(QTask_NewFn(file, SoundDefSound_GetCreateQTaskType(), nullptr));
        SoundDefBase_CopyName(s->zName, longName.c_str());
        SoundDefBase_CopyName(s->zSound, longName.c_str());
    }
    // An overlong text returns 0 and writes neither the file nor a temporary file.
    EXPECT_EQ(SoundSysEdit_SaveSoundDef(file), 0);
    EXPECT_EQ(vaq2test::ReadFile(disk), "old");
    EXPECT_FALSE(vaq2test::FileExists(disk + ".tmp"));
    EXPECT_TRUE(Warned("'LOCAL:defs/0/sounds.qsc' exceeds 524287 characters"));
    // Fewer fit, and are written.
    for (int32_t i = 0; i < count / 2; ++i) QTask_Delete(QTask_GetLastChild(file));
    g_warnings.clear();
    EXPECT_EQ(SoundSysEdit_SaveSoundDef(file), 1);
    EXPECT_GT(vaq2test::ReadFile(disk).size(), static_cast<size_t>(SOUNDSYSEDIT_SAVE_BUFFER_SIZE / 3));
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(SoundSysEditTest, APathLeadingOutOfItsDirectoryIsNotWritten) {
    QTask* file = Run(kDoor + ");\r\n");
    // The paths are a parent directory, two levels up through defs, an absolute path after LOCAL:,
    // and an empty string. zPath is overwritten in place, and each one is refused with a warning.
    for (const char* path : {"LOCAL:../sounds.qsc", "LOCAL:defs/../../sounds.qsc", "LOCAL:/tmp/sounds.qsc", ""}) {
        g_warnings.clear();
        std::strcpy(reinterpret_cast<SoundSysDef*>(file)->zPath, path);
        EXPECT_EQ(SoundSysEdit_SaveSoundDef(file), 0) << path;
        EXPECT_TRUE(Warned("is not a file name of the game's data")) << path;
    }
    EXPECT_FALSE(vaq2test::FileExists(dir_.path() + "/../sounds.qsc"));
}

// Every field of two files' definitions, in order and depth.
void ExpectSameDefinitions(QTask* a, QTask* b) {
    // Walks both trees in step and recurses into each pair, so order and depth must both match.
    // ASSERT_EQ on the type leaves this level before the casts below could read a different kind.
    // The final null checks require both lists to end together.
    QTask* x = QTask_GetFirstChild(a);
    QTask* y = QTask_GetFirstChild(b);
    for (; x && y; x = QTask_GetNextSibling(x), y = QTask_GetNextSibling(y)) {
        ASSERT_EQ(x->nType, y->nType);
        EXPECT_STREQ(SoundDefBase_GetName(x), SoundDefBase_GetName(y));
        if (x->nType == SoundDefSound_GetCreateQTaskType()) {
            const auto* s = reinterpret_cast<const SoundDefSound*>(x);
            const auto* t = reinterpret_cast<const SoundDefSound*>(y);
            EXPECT_STREQ(s->zSound, t->zSound);
            EXPECT_EQ(s->vPosition.x, t->vPosition.x);
            EXPECT_EQ(s->vPosition.z, t->vPosition.z);
            EXPECT_EQ(s->fVolume, t->fVolume);
            EXPECT_EQ(s->fFalloffBegin, t->fFalloffBegin);
            EXPECT_EQ(s->fFalloffEnd, t->fFalloffEnd);
            EXPECT_EQ(s->nPitchChannel, t->nPitchChannel);
            EXPECT_EQ(s->fMinPlayLength, t->fMinPlayLength);
            EXPECT_EQ(s->isLooped, t->isLooped);
        } else if (x->nType == SoundDefGraph_GetCreateQTaskType()) {
            const auto* s = reinterpret_cast<const SoundDefGraph*>(x);
            const auto* t = reinterpret_cast<const SoundDefGraph*>(y);
            EXPECT_EQ(s->nPitchOffsetChannel, t->nPitchOffsetChannel);
            EXPECT_EQ(std::memcmp(s->afVolumeEnvelope, t->afVolumeEnvelope, sizeof s->afVolumeEnvelope), 0);
            EXPECT_EQ(std::memcmp(s->afPitchEnvelope, t->afPitchEnvelope, sizeof s->afPitchEnvelope), 0);
        } else if (x->nType == SoundDefTriggerOnce_GetCreateQTaskType()) {
            const auto* s = reinterpret_cast<const SoundDefTriggerOnce*>(x);
            const auto* t = reinterpret_cast<const SoundDefTriggerOnce*>(y);
            EXPECT_EQ(s->nTriggerChannel, t->nTriggerChannel);
            EXPECT_EQ(s->isReversed, t->isReversed);
            EXPECT_EQ(s->fMinPlayLength, t->fMinPlayLength);
        }
        ExpectSameDefinitions(x, y);
    }
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
}

TEST_F(SoundSysEditTest, TheWrittenFileCompilesWithTheToolAndReadsBackAsEqualDefinitions) {
    std::string disk;
    // The group name holds an escaped quote and backslash. Alongside it are an empty group, a
    // trigger once with both flags TRUE, and a graph with uneven envelopes.
    QTask* file = Run(
        "DefineGroup(\"quote\\\" back\\\\slash\", " + kDoor + "), DefineGroup(\"empty\"),\r\n"
        "  DefineTriggerOnce(\"t\", \"s\", 0.125, -3, 4096, 0.75, 1, 15, 0.5, 4, -1, -1, 2, TRUE, TRUE));\r\n"
        "DefineGraph(\"hum\", \"m\", 1, 2, 3, 0.5, 2, 30, 0, 1, -1, 3, "
        "0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 2, 1.9, 1.8, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1, 1);\r\n",
        &disk);
    // In memory the name is held unescaped.
    ASSERT_NE(SoundSys_GetSoundDef("quote\" back\\slash"), nullptr);
    PressSave(file);
    const std::string saved = vaq2test::ReadFile(disk);
    // The saved text starts with the name escaped again and a line break, because this group has
    // children.
    EXPECT_EQ(saved.rfind("DefineGroup(\"quote\\\" back\\\\slash\",\r\n", 0), 0u) << saved;
    // The tool's stderr goes to compile.txt, which is shown on failure. WIFEXITED and WEXITSTATUS
    // unpack the status returned by std::system.
    const int status = std::system((kCompileTool + " " + disk + " 2>" + dir_.file("compile.txt")).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vaq2test::ReadFile(dir_.file("compile.txt"));
    // The bytecode the tool wrote, read as the server reads scripts.
    AppContext_SetUseQVMOnly(1);
    QTask* again = SoundSys_NewSoundDefQTask(root_, SoundSys_GetSoundDefPath(file));
    AppContext_SetUseQVMOnly(0);
    EXPECT_TRUE(g_warnings.empty());
    ExpectSameDefinitions(file, again);
    // And its text saves to the same bytes.
    EXPECT_EQ(SoundSysEdit_SaveSoundDef(again), 1);
    EXPECT_EQ(vaq2test::ReadFile(disk), saved);
}

TEST_F(SoundSysEditTest, NamesBeyondAsciiSurviveSaveAndLoadUnchangedInTextAndBytecode) {
    // A Latin-1 file as the game's data holds them: 0xEC is one byte there.
    std::string first;
    QTask* file = Run("DefineGroup(\"gr\xFCpe\", DefineSound(\"t\xECr\", \"s\xE9\", 0, 0, 0, 1, 1, 10, -1, -1, -1, "
                      "0, FALSE));\r\nDefineSound(\"plain\", \"s\", 0, 0, 0, 1, 1, 10, -1, -1, -1, 0, FALSE);\r\n",
                      &first);
    // The lookup uses the two-byte form: the loader converts names when it reads them.
    ASSERT_NE(SoundSys_GetSoundDef("t\xC3\xACr"), nullptr) << "held as UTF-8";
    ASSERT_EQ(SoundSysEdit_SaveSoundDef(file), 1);
    const std::string saved = vaq2test::ReadFile(first);
    // The saved file starts with three signature bytes followed by the converted name.
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF" "DefineGroup(\"gr\xC3\xBCpe\",\r\n", 0), 0u) << saved;
    // Load and save again, from the text and from its bytecode: the same
    // names in memory and the same bytes on disk.
    for (const int32_t isQVM : {0, 1}) {
        SCOPED_TRACE(isQVM);
        std::string disk;
        Run(saved, &disk);
        // files_ - 1 is the directory that Run has just used.
        const std::string path = "LOCAL:defs/" + std::to_string(files_ - 1) + "/sounds.qsc";
        if (isQVM) {
            ASSERT_TRUE(Script_Compile(path.c_str()));
        }
        AppContext_SetUseQVMOnly(isQVM);
        QTask* again = SoundSys_NewSoundDefQTask(root_, path.c_str());
        ExpectSameDefinitions(file, again);
        ASSERT_EQ(SoundSysEdit_SaveSoundDef(again), 1);
        AppContext_SetUseQVMOnly(0);
        EXPECT_EQ(vaq2test::ReadFile(disk), saved);
        QTask_Delete(again);
    }
    // A file of plain names keeps no signature.
    QTask_Delete(file);
    std::string plain;
    file = Run(kDoor + ");\r\n", &plain);
    ASSERT_EQ(SoundSysEdit_SaveSoundDef(file), 1);
    EXPECT_EQ(vaq2test::ReadFile(plain), kDoor + ");\r\n");
}

TEST_F(SoundSysEditTest, ASaveOfAProgramThatReadsBytecodeOnlyRefreshesTheBytecode) {
    std::string disk;
    QTask* file = Run(kDoor + ");\r\n", &disk);
    // QVM-only is turned on only after the text has loaded. The next load then reads bytecode, so
    // a volume of 0.25 there proves the save also rebuilt the bytecode. TearDown switches the flag
    // back off.
    AppContext_SetUseQVMOnly(1);
    reinterpret_cast<SoundDefSound*>(SoundSys_GetSoundDef("door"))->fVolume = 0.25f;
    PressSave(file);
    QTask* again = SoundSys_NewSoundDefQTask(root_, SoundSys_GetSoundDefPath(file));
    ASSERT_NE(QTask_GetFirstChild(again), nullptr);
    EXPECT_EQ(reinterpret_cast<SoundDefSound*>(QTask_GetFirstChild(again))->fVolume, 0.25f);
    EXPECT_TRUE(g_warnings.empty());
}

// ---- The definitions ----

TEST_F(SoundSysEditTest, EachEditingTypeListsItsFieldsInOrder) {
    QTask* file = Run("DefineGroup(\"g\", " + kDoor + "));\r\n"
                      "DefineGraph(\"hum\", \"m\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\r\n"
                      "DefineTriggerOnce(\"bang\", \"b\", 0, 0, 0, 1, 1, 10, -1, 0, -1, -1, -1, FALSE, FALSE);\r\n");
    // The first six labels are shared by the sound, graph and trigger-once lists; with appends the
    // labels specific to each kind.
    const std::vector<std::string> common = {"SoundDef", "Sound", "Position", "Volume", "Falloff Begin", "Falloff End"};
    auto with = [&common](std::vector<std::string> rest) {
        std::vector<std::string> all = common;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Each case gives the list's capacity and its labels in order. For the sound, graph and
    // trigger once the capacity is larger than the number of items listed.
    const struct {
        QTask* task;
        int32_t capacity;
        std::vector<std::string> labels;
    } cases[] = {
        {file, 1, {"Save SoundDef"}},
        {SoundSys_GetSoundDef("g"), 1, {"SoundDef"}},
        {SoundSys_GetSoundDef("door"), 14,
         with({"VolumeChannel", "PitchChannel", "SoundChannel", "MinPlayLength", "Looped"})},
        {SoundSys_GetSoundDef("hum"), 15,
         with({"VolumeChannel", "PitchChannel", "SoundChannel", "PitchOffsetChannel", "Volume Envelope",
               "Pitch Envelope"})},
        {SoundSys_GetSoundDef("bang"), 16,
         with({"MinPlayLength", "TriggerChannel", "VolumeChannel", "PitchChannel", "SoundChannel", "Looped",
               "Reversed"})},
    };
    for (const auto& c : cases) {
        ParameterList* list = ListOf(c.task);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->nCapacity, c.capacity);
        ASSERT_EQ(list->nCount, static_cast<int32_t>(c.labels.size()));
        for (int32_t i = 0; i < list->nCount; ++i) {
            EXPECT_EQ(list->ptItems[i].zLabel, c.labels[static_cast<size_t>(i)]);
            EXPECT_EQ(list->ptItems[i].bFlags, 7);
        }
    }
    // The fields the lists name are the definition's own.
    auto* door = reinterpret_cast<SoundDefSound*>(SoundSys_GetSoundDef("door"));
    ParameterList* list = ListOf(&door->tBase.tQTask);
    // Item 7 is PitchChannel. ParameterList_GetValue resolves it to that field of this definition,
    // so item offsets point into the definition itself.
    EXPECT_EQ(ParameterList_GetValue(door, &list->ptItems[7]), &door->nPitchChannel);
    // Item 4, Falloff Begin, is a Real32 ranged 0.01 to 1000. Item 5, Falloff End, is ranged 1 to
    // 10000. Item 2, Position, is an object position.
    EXPECT_EQ(list->ptItems[4].nType, Level_GetParameterTypeReal32());
    const auto* range = static_cast<const ParameterRange*>(list->ptItems[4].pContext);
    EXPECT_DOUBLE_EQ(range->fMinimum, 0.01);
    EXPECT_DOUBLE_EQ(range->fMaximum, 1000.0);
    range = static_cast<const ParameterRange*>(list->ptItems[5].pContext);
    EXPECT_DOUBLE_EQ(range->fMinimum, 1.0);
    EXPECT_DOUBLE_EQ(range->fMaximum, 10000.0);
    EXPECT_EQ(list->ptItems[2].nType, Level_GetParameterTypeObjectPos());
}

TEST_F(SoundSysEditTest, AFalloffBeginningAtZeroBeginsAtAFiftiethOfItsEnd) {
    std::string disk;
    Run(kDoor + ");\r\n", &disk);
    auto* door = reinterpret_cast<SoundDefSound*>(SoundSys_GetSoundDef("door"));
    // Exactly, under the program's rounding toward zero: a fiftieth taken as
    // a product with 0.02 gives 0.99999994 for 50, and the next save keeps it.
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    const struct {
        float begin, end, expected;
    } cases[] = {{0.0f, 50.0f, 1.0f}, {0.0f, 1000.0f, 20.0f}, {0.0f, 25.0f, 0.5f}, {0.0f, 10000.0f, 200.0f},
                 {3.0f, 50.0f, 3.0f}};
    for (const auto& c : cases) {
        door->fFalloffBegin = c.begin;
        door->fFalloffEnd = c.end;
        Update(&door->tBase.tQTask);
        EXPECT_EQ(door->fFalloffBegin, c.expected) << c.begin << " " << c.end;
        // The same value is also copied into the request's parameters, which are held as a wider
        // type and cast back to compare.
        EXPECT_EQ(static_cast<float>(door->tBase.tRequest.tParameters.fFalloffBegin), c.expected);
    }
    // And the file says so.
    door->fFalloffBegin = 0.0f;
    door->fFalloffEnd = 50.0f;
    Update(&door->tBase.tQTask);
    QTask* file = door->tBase.tQTask.ptParent;
    ASSERT_EQ(SoundSysEdit_SaveSoundDef(file), 1);
    // The line on disk shows volume 0.5, falloff begin 1.00000000 and end 50.00000000.
    EXPECT_NE(vaq2test::ReadFile(disk).find("0.50000000, 1.00000000, 50.00000000"), std::string::npos)
        << vaq2test::ReadFile(disk);
}

TEST_F(SoundSysEditTest, AnEditedDefinitionStartsAFreshVoiceOfItsNewSample) {
    // Output is attached and both samples are packed so either name resolves.
    SoundSys_AttachOutput(8);
    vaq2test::WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/door_1.WAV", vaq2test::WaveBytes(10)},
                              {"LOCAL:sounds/door_2.WAV", vaq2test::WaveBytes(10)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
    Run(kDoor + ");\r\n");
    // A sound made from the definition is itself of the editing type, and its request starts on
    // door_1.
    QTask* sound = SoundSys_NewSoundFn(root_, "door");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->nType, SoundDefSoundEdit_GetQTaskType());
    auto* s = reinterpret_cast<SoundDefSound*>(sound);
    EXPECT_EQ(s->tBase.tRequest.ptSample, SoundSys_GetSample("door_1"));
    const int32_t oldID = s->tBase.tRequest.nID;
    SoundDefBase_CopyName(s->zSound, "door_2");
    // Changing the sample name and updating switches the sample and clears nID to 0. The next
    // request then gets a new, different id, and the play list holds a single voice of door_2.
    Update(sound);
    EXPECT_EQ(s->tBase.tRequest.ptSample, SoundSys_GetSample("door_2"));
    EXPECT_EQ(s->tBase.tRequest.nID, 0);
    SoundSys_RequestSoundFn(&s->tBase.tRequest);
    EXPECT_NE(s->tBase.tRequest.nID, 0);
    EXPECT_NE(s->tBase.tRequest.nID, oldID);
    ASSERT_EQ(SoundSys_GetPlayListCount(), 1);
    EXPECT_EQ(SoundSys_GetPlayList()->ptSample, SoundSys_GetSample("door_2"));
}

TEST_F(SoundSysEditTest, ACameraFliesToADefinitionButNotToAGroup) {
    Run("DefineGroup(\"g\", " + kDoor + "));\r\n");
    QTask* door = SoundSys_GetSoundDef("door");
    CameraTargetInfo info{};
    // Velocity is preset to 5, so a 0 afterwards shows the handler wrote it. Orientation comes
    // back as identity with no operations, and the distance is the definition's radius.
    info.vVelocity = Real32x3{5.0f, 5.0f, 5.0f};
    QTask_TriggerQTaskEvent(door, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    const auto* s = reinterpret_cast<const SoundDefSound*>(door);
    EXPECT_EQ(info.vPosition.x, s->vWorldPosition.x);
    EXPECT_EQ(info.vPosition.y, s->vWorldPosition.y);
    EXPECT_EQ(info.vPosition.z, s->vWorldPosition.z);
    EXPECT_EQ(info.vVelocity.x, 0.0f);
    EXPECT_EQ(info.mOrientation.m00, 1.0f);
    EXPECT_EQ(info.mOrientation.m01, 0.0f);
    EXPECT_EQ(info.mOrientation.m22, 1.0f);
    EXPECT_EQ(info.mOrientation.nOperations, 0);
    EXPECT_EQ(info.fDistance, s->fRadius);
    CameraTargetInfo untouched{};
    untouched.fDistance = 7.0f;
    // A group ignores the event, so the preset distance of 7 survives.
    QTask_TriggerQTaskEvent(SoundSys_GetSoundDef("g"), QTASK_EVENT_GET_CAMERA_TARGET, &untouched);
    EXPECT_EQ(untouched.fDistance, 7.0f);
}

TEST_F(SoundSysEditTest, WhileTheLevelIsPausedAnEditedSoundOnlyRecordsThePause) {
    SoundSys_AttachOutput(8);
    vaq2test::WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/door_1.WAV", vaq2test::WaveBytes(50)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
    Run(kDoor + ");\r\n");
    Real64x3 camera{1.0, 2.0, 3.0};
    Real32x9 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    int32_t sector = 0;
    // A microphone is run once at camera (1, 2, 3) with an identity orientation before the sound
    // is made.
    QTask* mic = Microphone_New(root_, nullptr, &camera, &orientation, &sector);
    QTask_TriggerQTaskEventNoContext(mic, QTASK_EVENT_RUN);
    QTask* sound = SoundSys_NewSoundFn(root_, "door");
    ASSERT_NE(sound, nullptr);
    Level_SetDynamicQTaskPauseMode(1);
    // The trigger context holds the microphone and a filter flag of 1. While the level is paused,
    // the sound clears the flag and starts no voice.
    MicrophoneTriggerContext trigger{mic, 1};
    QTask_TriggerQTaskEvent(sound, Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(trigger.isDefinitionFilter, 0);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    Level_SetDynamicQTaskPauseMode(0);
    // The flag is reset to 0 first, so reading 1 afterwards shows the unpaused sound set it. One
    // voice is then playing.
    trigger.isDefinitionFilter = 0;
    QTask_TriggerQTaskEvent(sound, Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(trigger.isDefinitionFilter, 1);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 1);
    // The definition itself stays silent either way.
    QTask_TriggerQTaskEvent(SoundSys_GetSoundDef("door"), Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 1);
}

// ---- Editor info and "Meter" ----

TEST_F(SoundSysEditTest, TheEditorInfoAddsThreeUnsavedControlsAndPlayClearsIt) {
    EXPECT_EQ(SoundSysEdit_GetNumberOfParametersInSoundDefEditorInfo(), 3);
    const int32_t meter = SoundSysEdit_GetParameterTypeMeter();
    EXPECT_EQ(ParameterList_GetParameterTypeByName("Meter"), meter);
    EXPECT_EQ(ParameterList_GetParentParameterType(meter), Level_GetParameterTypeReal32());
    // A word placed before tInfo makes its offset non-zero, so the checks prove that the given
    // base offset is added to each item.
    struct Holder {
        int32_t nWord;
        SoundDefEditorInfo tInfo;
    };
    ParameterList* list = ParameterList_New(3);
    SoundSysEdit_AddSoundDefEditorInfoParameters(list, offsetof(Holder, tInfo));
    ASSERT_EQ(list->nCount, 3);
    const char* labels[] = {"Distance to microphone", "Play", "Stop"};
    const int32_t types[] = {meter, Level_GetParameterTypePushButton(), Level_GetParameterTypePushButton()};
    const size_t at = offsetof(Holder, tInfo);
    const size_t offsets[] = {at + offsetof(SoundDefEditorInfo, fDistance), at + offsetof(SoundDefEditorInfo, isPlay),
                              at + offsetof(SoundDefEditorInfo, isStop)};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(list->ptItems[i].zLabel, labels[i]);
        EXPECT_EQ(list->ptItems[i].nType, types[i]);
        EXPECT_EQ(list->ptItems[i].nOffset, static_cast<int32_t>(offsets[i]));
        // None of the three items carries the saved flag, so these controls stay out of written
        // files.
        EXPECT_EQ(list->ptItems[i].bFlags & PARAMETERLIST_FLAG_SAVED, 0) << labels[i];
    }
    ParameterList_Delete(list);
    // With every flag set, the play check returns 1 and clears all three flags and the distance.
    SoundDefEditorInfo info{1, 1, 1, 4.0f};
    EXPECT_EQ(SoundSysEdit_IsSoundDefEditorInfoPlaySound(&info), 1);
    EXPECT_EQ(info.isPlay + info.isStop + info.isPlaying, 0);
    EXPECT_EQ(info.fDistance, 0.0f);
    info = SoundDefEditorInfo{1, 0, 1, 2.0f};
    // Init clears isPlay, isPlaying and the distance.
    SoundSysEdit_InitSoundDefEditorInfo(&info);
    EXPECT_EQ(info.isPlay + info.isPlaying, 0);
    EXPECT_EQ(info.fDistance, 0.0f);
}

}  // namespace
