// The sound system: requests and the play list with sound off and with the
// null output attached, definition files and the search for a definition,
// sound packs with their samples and lip-sync tracks, and the music settings.
#include "presentation/soundsys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/conditionalsound.h"
#include "levelobjects/editvariable.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Exercises the sound system through its public functions, with each test starting from a fresh
// root task, a newly registered test definition kind, warnings captured in a vector and an update
// rate of 30 per second. Tests build definition trees under definition files, or attach a null
// output with a given number of voices and load sound packs written into the fixture's directory.
// They then drive requests and SoundSys_UpdatePlaylist one tick at a time, checking the play list
// and the busy voices. The globals g_warnings, g_defType and g_probeCalls are shared with the
// handlers and are reset by SetUp or by the test that uses them.
std::vector<std::string> g_warnings;
// Installed as the warning hook in SetUp, so a test can count warnings; SetUp empties the vector,
// and a test may empty it again before the call it checks.
void RecordWarning(const char* text) { g_warnings.emplace_back(text); }

// A definition kind of the tests: a name, found by "FindSoundDef" by itself
// first and then through its children; a copy takes its definition's name.
struct TestDef {
    // Must stay the first member, so a QTask* of this kind can be cast straight to TestDef*.
    QTask tQTask;
    // Written by Def with snprintf, so it holds at most 31 characters, and compared with strcmp by
    // TestDefFind.
    char zName[32];
    // Set only by TestDefCreate, and only when a create context is passed, as when a sound is
    // copied from a definition.
    QTask* ptCopiedFrom;
};
// Registered again in each SetUp and deleted in TearDown.
QTaskType g_defType = QTASK_TYPE_UNDEFINED;

// Create handler: with a SoundDefCreateContext it records the definition copied from and takes its
// name; with a null context, as from Def, it sets nothing and Def writes the name afterwards.
void* TestDefCreate(QTask* task, void* context) {
    auto* d = reinterpret_cast<TestDef*>(task);
    if (const auto* c = static_cast<const SoundDefCreateContext*>(context)) {
        d->ptCopiedFrom = c->ptDefinition;
        std::memcpy(d->zName, reinterpret_cast<TestDef*>(c->ptDefinition)->zName, sizeof d->zName);
    }
    return nullptr;
}
// Find handler: the request is shared by the whole search, so once ptFound is set every later task
// returns at once and the first match wins.
void* TestDefFind(QTask* task, void* context) {
    auto* find = static_cast<SoundFindRequest*>(context);
    if (find->ptFound) return nullptr;
    if (std::strcmp(reinterpret_cast<TestDef*>(task)->zName, find->zName) == 0) {
        find->ptFound = task;
        return nullptr;
    }
    // Passing the same request down before the next sibling is tried makes the search depth-first,
    // so a group's child "x" is found before a later sibling "x".
    QTask_TriggerQTaskEventChildren(task, SoundSys_GetFindSoundDefQTaskEvent(), context);
    return nullptr;
}

class SoundSysTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(RecordWarning);
        // Every task a test makes hangs under root_, so deleting it in TearDown removes them all.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // Sized for TestDef, so each task has room for the name and source fields.
        g_defType = QTask_NewQTaskType("TestSoundDef", sizeof(TestDef), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_defType, QTASK_EVENT_CREATE, TestDefCreate);
        QTask_LinkQTaskEventHandlerFn(g_defType, SoundSys_GetFindSoundDefQTaskEvent(), TestDefFind);
        // With 30 updates per second, the tests' tick counts follow from the sample lengths, e.g.
        // 0.5 s gives 15 ticks.
        SoundSys_SetFrequency(30.0);
    }
    void TearDown() override {
        // Tasks of g_defType live under root_, so they are deleted before their type is.
        QTask_Delete(root_);
        QTask_DeleteQTaskType(g_defType);
        SoundSys_DetachOutput();
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }

    // A definition file that names no script, holding what the test adds.
    QTask* File() { return SoundSys_NewSoundDefQTask(root_, "LOCAL:nowhere/sounds.qsc"); }
    QTask* Def(QTask* parent, const char* name) {
        // The null context means TestDefCreate leaves the name unset; it is written on the next
        // line.
        QTask* task = QTask_NewFn(parent, g_defType, nullptr);
        std::snprintf(reinterpret_cast<TestDef*>(task)->zName, 32, "%s", name);
        return task;
    }
    // Attaches an output of 8 voices and loads a pack of the members under "LOCAL:sounds".
    void LoadPack(const Members& members, const char* file = "sounds/voices.res") {
        // Attaches only when no output is attached, so an output a test attached itself is kept.
        if (!SoundSys_IsOutputAttached()) SoundSys_AttachOutput(8);
        vaq2test::WriteSoundPack(dir_.file(file), "LOCAL:sounds", members);
        SoundSys_LoadSoundResource((std::string("LOCAL:") + file).c_str());
    }
    // Busy voices are the ones with a nonzero handle; the tests expect their sample names in upper
    // case, e.g. "VOICE" for voice.WAV.
    static std::vector<std::string> OutputSamples() {
        int32_t count = 0;
        const SoundOutputVoice* voices = SoundSys_GetOutputVoices(&count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            if (voices[i].nHandle) out.emplace_back(SoundSys_GetSampleName(voices[i].ptSample));
        return out;
    }

    QTask* root_ = nullptr;
};

// ---- Sound off ----

TEST_F(SoundSysTest, WithSoundOffNothingIsCreatedOrPlayedButIdsAreStillDrawn) {
    // Definitions are made and found even while sound is off.
    Def(File(), "door");
    ASSERT_NE(SoundSys_GetSoundDef("door"), nullptr);
    EXPECT_EQ(SoundSys_IsSoundDisabled(), 1);
    // With no output attached, no sound is created, whether or not the name is defined.
    EXPECT_EQ(SoundSys_NewSoundFn(root_, "door"), nullptr);
    EXPECT_EQ(SoundSys_NewSoundFn(root_, "nothing"), nullptr);
    // A zeroed request gains no id from being requested.
    SoundRequest request{};
    SoundSys_RequestSoundFn(&request);
    EXPECT_EQ(request.nID, 0);
    SoundSys_PlaySimpleSoundFn("door", 0, nullptr);  // draws no id
    // Each init draws the next id even with sound off, but finds no sample, since samples need an
    // output.
    SoundSys_InitRequest(&request, "door", 0);
    const int32_t first = request.nID;
    SoundSys_InitRequest(&request, "door", 0);
    EXPECT_EQ(request.nID, first + 1);
    EXPECT_EQ(request.ptSample, nullptr);
    EXPECT_EQ(SoundSys_SoundPlaying(&request), 0);
    SoundSys_SoundStop(&request);
    SoundSys_ClearPlayList();
    SoundSys_UpdatePlaylist();
    EXPECT_EQ(SoundSys_GetPlayList(), nullptr);
    // An open starts the ids again at 1.
    QTask_Delete(root_);
    root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    SoundSys_Close();
    SoundSys_Open();
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        SoundSys_InitRequest(&request, "x", 0);
        ids.push_back(request.nID);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SoundSysTest, EnvelopeRadiusAndChannelListComputations) {
    // Envelopes of 11 points spread over 0 to 1 in steps of 0.1.
    float ramp[11], flat[11];
    for (int i = 0; i < 11; ++i) {
        ramp[i] = static_cast<float>(i) * 0.1f;
        flat[i] = 1.0f;
    }
    struct Case {
        const float* envelope;
        float x;
        float expected;
    };
    // x is clamped to the table: -3 gives the first point and 7 the last; 0.25 falls between 0.2
    // and 0.3 and interpolates to 0.25 on the ramp, while the flat table gives 1 anywhere.
    const Case cases[] = {{ramp, 0.25f, 0.25f}, {ramp, -3.0f, 0.0f}, {ramp, 7.0f, 1.0f}, {ramp, 0.0f, 0.0f},
                          {ramp, 0.999f, 0.999f}, {flat, 0.37f, 1.0f}, {flat, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        float out = -9.0f;
        SoundSys_CalculateParameterFromEnvelope(&out, c.envelope, c.x);
        EXPECT_NEAR(out, c.expected, 1e-5f) << "x = " << c.x;
    }
    SoundParameterBlock block{};
    block.fVolume = 3.0f;
    block.fFalloffEnd = 12.5;
    // The radius is fFalloffEnd, and the call also clamps a volume of 3 down to 1.
    EXPECT_FLOAT_EQ(SoundSys_CalculateRadius(&block), 12.5f);
    EXPECT_FLOAT_EQ(block.fVolume, 1.0f);
    // A new channel list holds the asked count with every value zero.
    SoundChannelList* list = SoundSys_CreateChannelList(3);
    EXPECT_EQ(list->nCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->atChannel[i].fValue, 0.0f);
    SoundSys_DeleteChannelList(list);
    // A kind without a radius or length handler.
    QTask* plain = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // A task kind without those handlers reports a radius of -4096 and a length of 0.
    EXPECT_EQ(SoundSys_GetSoundRadius(plain), -4096.0);
    EXPECT_EQ(SoundSys_GetSoundLength(plain), 0);
}

// ---- Definition files and the search ----

TEST_F(SoundSysTest, DefinitionDirectoriesNameTheirSoundsFile) {
    // A directory ending in '/' or '\\' keeps its separator; otherwise '/' is added before
    // sounds.qsc.
    for (const auto& [directory, path] :
         {std::pair<const char*, const char*>{"LOCAL:common/sounds/", "LOCAL:common/sounds/sounds.qsc"},
          {"MISSION:sounds", "MISSION:sounds/sounds.qsc"},
          {"LOCAL:x\\", "LOCAL:x\\sounds.qsc"}}) {
        QTask* dir = SoundSys_NewSoundDefParentQTask(root_, directory);
        EXPECT_EQ(dir->nType, SoundSys_GetSoundDefParentQTaskType());
        EXPECT_STREQ(SoundSys_GetSoundDefPath(dir), directory);
        // Each definition directory gets one file task child whose path is the directory's sounds
        // file.
        QTask* file = QTask_GetFirstChild(dir);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(QTask_IsQTaskTypeDerived(file->nType, SoundSys_GetSoundDefQTaskType()));
        EXPECT_STREQ(SoundSys_GetSoundDefPath(file), path);
    }
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundDefList()), 3u);
    // Deleting the tasks takes their files off the definition list.
    QTask_DeleteChildren(root_);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundDefList()), 0u) << "deleted files leave the list";
}

int32_t g_probeCalls = 0;
// Counts its calls, so the test can tell which script calls were evaluated.
ScriptValue Probe(ScriptContext, ScriptArgs*) {
    ++g_probeCalls;
    return ScriptValue_Int(0);
}

TEST_F(SoundSysTest, ADefinitionFileRunsAsAScriptThatBuildsItsDefinitions) {
    g_probeCalls = 0;
    Script_RegisterFunction("SoundTestProbe", Probe, 0, -1);
    // The first DefineSound has full arguments and makes "a"; the one-argument DefineSound inside
    // the group is skipped with one warning naming the file, and its SoundTestProbe() argument is
    // never run; the last line calls the probe once.
    vaq2test::WriteFile(dir_.file("defs/sounds.qsc"),
                        "DefineSound(\"a\", \"s\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n"
                        "DefineGroup(\"g\",\r\n  DefineSound(SoundTestProbe()));\r\n"
                        "SoundTestProbe();\r\n");
    QTask* file = SoundSys_NewSoundDefQTask(root_, "LOCAL:defs/sounds.qsc");
    EXPECT_EQ(g_probeCalls, 1) << "the file ran; a malformed call's arguments were not evaluated";
    QTask* a = SoundSys_GetSoundDef("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ptParent, file);
    QTask* g = SoundSys_GetSoundDef("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(g), nullptr) << "the one-argument DefineSound was skipped";
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("LOCAL:defs/sounds.qsc"), std::string::npos) << g_warnings[0];
    Symbol* symbol = nullptr;
    // A symbol the file's script defines carries the file task as its context.
    ASSERT_NE(Symbol_Find("DefineTriggerOnce", &symbol), nullptr);
    EXPECT_EQ(symbol->nContext, reinterpret_cast<ScriptContext>(file));
    // Removed so a later test can register the probe again.
    Script_RemoveSymbol("SoundTestProbe");
}

TEST_F(SoundSysTest, SearchTakesTheFirstMatchFilesInOrderAndEachFileDepthFirst) {
    EXPECT_EQ(SoundSys_GetSoundDef("x"), nullptr) << "no file yet";
    QTask* first = File();
    QTask* group = Def(first, "g");
    QTask* nested = Def(group, "x");
    Def(first, "x");
    QTask* second = File();
    QTask* onlySecond = Def(second, "y");
    Def(second, "x");
    // The nested "x" of the first file wins over its later sibling and over the second file's "x".
    EXPECT_EQ(SoundSys_GetSoundDef("x"), nested);
    EXPECT_EQ(SoundSys_GetSoundDef("y"), onlySecond);
    // Case differs, so no match; empty and null names also find nothing.
    EXPECT_EQ(SoundSys_GetSoundDef("X"), nullptr) << "names are compared exactly";
    EXPECT_EQ(SoundSys_GetSoundDef(""), nullptr);
    EXPECT_EQ(SoundSys_GetSoundDef(nullptr), nullptr);
}

TEST_F(SoundSysTest, ANewSoundCopiesTheDefinitionAndItsDirectChildrenOnly) {
    QTask* group = Def(File(), "engine");
    QTask* a = Def(group, "a");
    Def(a, "deep");
    QTask* b = Def(group, "b");
    // Sound must be on, or SoundSys_NewSoundFn creates nothing.
    SoundSys_AttachOutput(4);  // sound on
    QTask* owner = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTask* sound = SoundSys_NewSoundFn(owner, "engine");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->ptParent, owner);
    // The copy's source and its children's sources come from TestDefCreate; children a and b are
    // copied in order, but "deep" under a is not.
    EXPECT_EQ(reinterpret_cast<TestDef*>(sound)->ptCopiedFrom, group);
    std::vector<QTask*> copiedFrom;
    for (QTask* c = QTask_GetFirstChild(sound); c; c = QTask_GetNextSibling(c)) {
        copiedFrom.push_back(reinterpret_cast<TestDef*>(c)->ptCopiedFrom);
        EXPECT_EQ(QTask_GetFirstChild(c), nullptr) << "a nested group's children are not copied";
    }
    EXPECT_EQ(copiedFrom, (std::vector<QTask*>{a, b}));
    EXPECT_EQ(SoundSys_NewSoundFn(owner, "unknown"), nullptr);
}

TEST_F(SoundSysTest, ANinthDefinitionFileIsFatal) {
    // Fills the definition list exactly; one more file ends the process with code 1 and the
    // list-full message.
    for (int i = 0; i < SOUNDSYS_MAX_DEFINITION_FILES; ++i) File();
    EXPECT_EXIT(File(), testing::ExitedWithCode(1), "QTaskList is full");
}

TEST_F(SoundSysTest, AFullSoundTaskListLeavesTheNextTaskOffWithOneWarning) {
    QTask* task = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // The same task is registered repeatedly, so the list holds duplicates and reaches its
    // maximum.
    for (int i = 0; i < SOUNDSYS_MAX_SOUND_TASKS; ++i) SoundSys_RegisterSoundQTask(task);
    g_warnings.clear();
    // Both extra registrations are left off, yet only one warning results.
    SoundSys_RegisterSoundQTask(task);
    SoundSys_RegisterSoundQTask(task);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundQTaskList()), uint32_t(SOUNDSYS_MAX_SOUND_TASKS));
    EXPECT_EQ(g_warnings.size(), 1u);
    // One removal per registration empties the list.
    for (int i = 0; i < SOUNDSYS_MAX_SOUND_TASKS; ++i) SoundSys_RemoveSoundQTask(task);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundQTaskList()), 0u);
}

// ---- The null output ----

TEST_F(SoundSysTest, AOneShotLeavesThePlayListAtTheNextUpdateAndPlaysToItsEnd) {
    LoadPack({{"LOCAL:sounds/voice.WAV", vaq2test::WaveBytes(50)}});  // 0.5 s
    // "Voice" finds voice.WAV without its extension and regardless of case; a simple sound is
    // played as a one-shot.
    SoundSys_PlaySimpleSoundFn("Voice", 0, nullptr);
    ASSERT_EQ(SoundSys_GetPlayListCount(), 1);
    EXPECT_EQ(SoundSys_GetPlayList()->nFlags & SOUND_FLAG_ONESHOT, SOUND_FLAG_ONESHOT);
    EXPECT_NE(SoundSys_GetPlayList()->nOutputState, 0u);
    int32_t ticks = 0;
    // The cap of 100 ticks only guards against a voice that never ends.
    while (!OutputSamples().empty() && ticks < 100) {
        EXPECT_EQ(OutputSamples(), std::vector<std::string>{"VOICE"});
        SoundSys_UpdatePlaylist();
        ++ticks;
        // The one-shot leaves the play list at the first update, but its voice plays on to the end
        // of the sample.
        EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    }
    // 0.5 s at 30 updates per second is 15 ticks.
    EXPECT_EQ(ticks, 15);
    // Twice the pitch, half the ticks; an unknown name plays nothing.
    SoundSimpleParameters fast{1.0f, 2.0f, 0, 0.0, 0.0, 0};
    SoundSys_PlaySimpleSoundFn("voice", 0, &fast);
    SoundSys_PlaySimpleSoundFn("silence", 0, nullptr);
    for (ticks = 0; !OutputSamples().empty() && ticks < 100;) {
        SoundSys_UpdatePlaylist();
        ++ticks;
    }
    // At twice the pitch 0.5 s lasts 0.25 s, 7.5 ticks' worth, and the voice ends on the eighth;
    // "silence" added no voice.
    EXPECT_EQ(ticks, 8);
}

TEST_F(SoundSysTest, AVoiceLivesWhileRequestedAndAnUnrequestedOneIsFreedAtTheSecondUpdate) {
    LoadPack({{"LOCAL:sounds/hum.wav", vaq2test::WaveBytes(10)}});
    SoundRequest request{};
    SoundSys_InitRequest(&request, "hum", SOUND_FLAG_LOOPED);
    ASSERT_NE(request.ptSample, nullptr);
    // 10 frames last 0.1 s, and the length is trunc(30 x 0.1) = 3 ticks.
    EXPECT_EQ(SoundSys_GetRequestLength(&request), 3);  // trunc(30 x 0.1)
    // Forty ticks go far past the 3-tick sample, but the looped request is renewed each tick and
    // keeps playing.
    for (int i = 0; i < 40; ++i) {  // past the sample's end: looped
        SoundSys_RequestSoundFn(&request);
        SoundSys_UpdatePlaylist();
    }
    EXPECT_EQ(SoundSys_SoundPlaying(&request), 1);
    SoundSys_RequestSoundFn(&request);
    // An update after a request keeps the entry; the next update, with no new request, frees it.
    SoundSys_UpdatePlaylist();
    EXPECT_EQ(SoundSys_GetPlayListCount(), 1);
    EXPECT_EQ(OutputSamples(), std::vector<std::string>{"HUM"});
    SoundSys_UpdatePlaylist();
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    EXPECT_TRUE(OutputSamples().empty()) << "the output stops it";
    EXPECT_EQ(SoundSys_SoundPlaying(&request), 0);
    // A stop, a zero volume and a clear end voices too.
    SoundSys_RequestSoundFn(&request);
    // A stop removes the entry and its voice at once, without waiting for an update.
    SoundSys_SoundStop(&request);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    EXPECT_TRUE(OutputSamples().empty());
    request.tParameters.fVolume = 0.0f;
    // A request at zero volume adds nothing.
    SoundSys_RequestSoundFn(&request);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    EXPECT_TRUE(OutputSamples().empty());
    request.tParameters.fVolume = 1.0f;
    SoundSys_RequestSoundFn(&request);
    // A request and a simple sound take one voice each, and one clear frees both.
    SoundSys_PlaySimpleSoundFn("hum", 0, nullptr);
    EXPECT_EQ(OutputSamples().size(), 2u);
    SoundSys_ClearPlayList();
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0);
    EXPECT_TRUE(OutputSamples().empty());
}

TEST_F(SoundSysTest, VoicesRunOutAndKeepWithoutOutputHoldsVoicesUnstarted) {
    LoadPack({{"LOCAL:sounds/hum.wav", vaq2test::WaveBytes(10)}});
    // Samples already loaded are not known to the new two-voice output, so the pack is loaded
    // again.
    SoundSys_AttachOutput(2);  // again, smaller: samples are known from packs loaded from now on
    LoadPack({{"LOCAL:sounds/hum.wav", vaq2test::WaveBytes(10)}});
    // With two voices the third play gets neither a voice nor a play-list entry.
    for (int i = 0; i < 3; ++i) SoundSys_PlaySimpleSoundFn("hum", 0, nullptr);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 2);
    EXPECT_EQ(OutputSamples().size(), 2u);
    SoundSys_ClearPlayList();
    // While set, a request enters the play list with output state 0 and no voice, yet still counts
    // as playing; it is reset at the end because the setting outlives the test.
    SoundSys_SetDontAddSoundToPlayListStatus(1);
    SoundRequest request{};
    SoundSys_InitRequest(&request, "hum", 0);
    SoundSys_RequestSoundFn(&request);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 1);
    EXPECT_EQ(SoundSys_GetPlayList()->nOutputState, 0u);
    EXPECT_TRUE(OutputSamples().empty());
    EXPECT_EQ(SoundSys_SoundPlaying(&request), 1);
    SoundSys_SetDontAddSoundToPlayListStatus(0);
}

TEST_F(SoundSysTest, AConditionalSoundPlaysThroughTheOutputWhenItsConditionHolds) {
    LoadPack({{"LOCAL:sounds/alarm.WAV", vaq2test::WaveBytes(100)}});  // 1 s
    QTask* level = Level_New(root_);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    QTask* gate = QTask_NewFn(dynamic, EditVariable_GetQTaskType(), nullptr);
    // Id 1 lets the condition name the variable as EditVariable_1.
    Level_DefineQTaskID(1, gate);
    QTask_TriggerQTaskEventNoContext(gate, Level_GetRegisterLevelScriptSymbolsEvent());
    auto* s = reinterpret_cast<ConditionalSound*>(QTask_NewFn(dynamic, ConditionalSound_GetQTaskType(), nullptr));
    const char condition[] = "EditVariable_1.nValue";
    // The buffer includes the terminator, since sizeof counts it.
    s->tCondition.zSource = static_cast<char*>(Mem_Alloc(sizeof condition));
    std::memcpy(s->tCondition.zSource, condition, sizeof condition);
    std::snprintf(s->zSoundDef, sizeof s->zSoundDef, "alarm");
    s->isSimple = 1;
    int32_t notLoading = 0;
    // Builds the sound's internal data from the fields just set; the zero context says this is not
    // a load.
    QTask_TriggerQTaskEvent(&s->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    auto tick = [&] {
        QTask_TriggerQTaskEventNoContext(&s->tQTask, QTASK_EVENT_RUN);
        SoundSys_UpdatePlaylist();
    };
    // The variable is still 0, so the condition fails and nothing plays.
    tick();
    EXPECT_TRUE(OutputSamples().empty());
    reinterpret_cast<EditVariable*>(gate)->nValue = 1;
    tick();
    EXPECT_EQ(s->isPlaying, 1);
    // The 1 s sample lasts 30 ticks, so for 20 ticks exactly one ALARM voice must stay, not one
    // more per tick.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(OutputSamples(), std::vector<std::string>{"ALARM"}) << "tick " << i;
        tick();
    }
    QTask_Delete(level);
}

// ---- Packs and lip-sync ----

TEST_F(SoundSysTest, APacksSamplesAndLipSyncTracksComeAndGoWithIt) {
    std::string track;
    // A track of the ten 4-byte values 0 to 9, 40 bytes in all.
    for (int32_t i = 0; i < 10; ++i) track.append(reinterpret_cast<const char*>(&i), 4);
    LoadPack({{"LOCAL:sounds/voice.WAV", vaq2test::WaveBytes(4000, 8000, 2, 16)},  // 0.5 s
              {"LOCAL:sounds/lips/hello.SYN", track},
              {"LOCAL:sounds/theme.mp3", "not checked"},
              {"LOCAL:sounds/readme.txt", "ignored"}});
    // The .mp3 and .txt members do not count as packs; one pack was loaded.
    ASSERT_EQ(SoundSys_GetSoundResourceCount(), 1);
    EXPECT_STREQ(SoundSys_GetSoundResourceName(0), "LOCAL:sounds/voices.res");
    // Tracks are keyed by their base name with case ignored.
    for (const char* key : {"HELLO", "hello", "HeLLo"}) {
        const int32_t* values = nullptr;
        ASSERT_EQ(SoundSys_GetLipsync(key, &values), 10) << key;
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[0], 0);
        EXPECT_EQ(values[9], 9);
    }
    SoundSample* voice = SoundSys_GetSample("voice");
    ASSERT_NE(voice, nullptr);
    EXPECT_DOUBLE_EQ(SoundSys_GetSampleLength(voice), 0.5);
    SoundRequest request{};
    // A full path with different case finds the same sample.
    SoundSys_InitRequest(&request, "LOCAL:sounds/Voice.wav", 0);
    EXPECT_EQ(request.ptSample, voice);
    // 0.5 s at 30 updates per second is 15 ticks.
    EXPECT_EQ(SoundSys_GetRequestLength(&request), 15);
    ASSERT_NE(SoundSys_GetSample("theme"), nullptr);
    // An MP3 is kept as a sample with length 0, while the .txt member makes none.
    EXPECT_EQ(SoundSys_GetSampleLength(SoundSys_GetSample("theme")), 0.0) << "an MP3's length is unknown";
    EXPECT_EQ(SoundSys_GetSample("readme"), nullptr);
    SoundSys_RequestSoundFn(&request);
    EXPECT_EQ(OutputSamples().size(), 1u);

    // Unloading removes the pack's tracks and samples and frees voices playing its samples.
    SoundSys_UnloadSoundResource("LOCAL:sounds/voices.res");
    int32_t sentinel = 0;
    const int32_t* values = &sentinel;
    // A missing track reports 0 values and nulls the out pointer.
    EXPECT_EQ(SoundSys_GetLipsync("hello", &values), 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(SoundSys_GetSample("voice"), nullptr);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0) << "voices of a removed sample are freed";
    EXPECT_TRUE(OutputSamples().empty());
    EXPECT_EQ(SoundSys_GetSoundResourceCount(), 0);
    // Requesting through the stale sample pointer starts no voice.
    SoundSys_RequestSoundFn(&request);  // the request still holds the unloaded sample
    EXPECT_TRUE(OutputSamples().empty());
    // A pack that does not exist does nothing.
    SoundSys_LoadSoundResource("LOCAL:sounds/none.res");
    EXPECT_EQ(SoundSys_GetSoundResourceCount(), 0);
}

TEST_F(SoundSysTest, LipSyncTracksLoadWithoutAnOutput) {
    vaq2test::WriteSoundPack(dir_.file("sounds/lips.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/bye.syn", std::string(11, '\1')},
                              {"LOCAL:sounds/bye.wav", vaq2test::WaveBytes(10)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/lips.res");
    const int32_t* values = nullptr;
    // 11 bytes make 2 whole 4-byte values, each of bytes 0x01.
    EXPECT_EQ(SoundSys_GetLipsync("BYE", &values), 2) << "size / 4, rounded down";
    EXPECT_EQ(values[1], 0x01010101);
    // Without an output the track loads, but the wave does not.
    EXPECT_EQ(SoundSys_GetSample("bye"), nullptr) << "samples need an output";
}

TEST_F(SoundSysTest, BrokenOrUnplayableWavesAreRefusedWithAWarning) {
    // Each copy breaks one field of the wave header, gives it no data chunk or is cut to four
    // bytes; only good.wav is intact.
    std::string stereo24 = vaq2test::WaveBytes(10, 100, 2, 16);
    stereo24[34] = 24;
    std::string floats = vaq2test::WaveBytes(10);
    floats[20] = 3;
    std::string threeChannels = vaq2test::WaveBytes(10);
    threeChannels[22] = 3;
    std::string longData = vaq2test::WaveBytes(10);
    longData[40] = 100;
    std::string noData = vaq2test::WaveBytes(0).substr(0, 36);
    std::string noRate = vaq2test::WaveBytes(10);
    noRate[24] = 0;
    const Members members = {{"LOCAL:sounds/bits.wav", stereo24},     {"LOCAL:sounds/float.wav", floats},
                             {"LOCAL:sounds/three.wav", threeChannels}, {"LOCAL:sounds/long.wav", longData},
                             {"LOCAL:sounds/nodata.wav", noData},      {"LOCAL:sounds/rate.wav", noRate},
                             {"LOCAL:sounds/short.wav", "RIFF"},       {"LOCAL:sounds/good.wav", vaq2test::WaveBytes(1)}};
    LoadPack(members);
    // One warning for each refused member and none for the good one.
    EXPECT_EQ(g_warnings.size(), members.size() - 1);
    for (const auto& [name, bytes] : members)
        EXPECT_EQ(SoundSys_GetSample(name.c_str()) != nullptr, name == "LOCAL:sounds/good.wav") << name;
}

TEST_F(SoundSysTest, ADirectoryScanLoadsItsPacksAndSkipsEverythingElse) {
    vaq2test::WriteSoundPack(dir_.file("level/sounds/a.res"), "LOCAL:level/sounds",
                             {{"LOCAL:level/sounds/a.syn", std::string(8, '\0')}});
    // A directory named like a pack, holding a pack of its own.
    vaq2test::WriteSoundPack(dir_.file("level/sounds/sub.RES/b.res"), "LOCAL:level/sounds/sub.RES",
                             {{"LOCAL:level/sounds/sub.RES/b.syn", std::string(8, '\0')}});
    vaq2test::WriteFile(dir_.file("level/sounds/loose.syn"), std::string(8, '\0'));
    // Three entries in the directory give 3, and a missing directory below gives 0, while only
    // a.res loads: b.res inside sub.RES is not reached and loose.syn is not a pack.
    EXPECT_EQ(SoundSys_ScanDirectoryForSoundResourcesToAdd("LOCAL:level/sounds"), 3);
    EXPECT_EQ(SoundSys_GetSoundResourceCount(), 1);
    // The out pointer may be null; 8 bytes give 2 values.
    EXPECT_EQ(SoundSys_GetLipsync("A", nullptr), 2);
    EXPECT_EQ(SoundSys_GetLipsync("B", nullptr), 0);
    EXPECT_EQ(SoundSys_GetLipsync("LOOSE", nullptr), 0);
    // Removing by scan unloads a.res and its track.
    SoundSys_ScanDirectoryForSoundResourcesToRemove("LOCAL:level/sounds");
    EXPECT_EQ(SoundSys_GetSoundResourceCount(), 0);
    EXPECT_EQ(SoundSys_GetLipsync("A", nullptr), 0);
    EXPECT_EQ(SoundSys_ScanDirectoryForSoundResourcesToAdd("LOCAL:no/such/dir"), 0);
}

// ---- Settings ----

TEST_F(SoundSysTest, MusicKeepsClampedVolumesAndFormsItsFileNameWithinItsBuffer) {
    // Music starts file-based at full master volume.
    EXPECT_EQ(SoundSys_MusicIsFileBased(), 1);
    EXPECT_EQ(SoundSys_MusicGetVolumeMaster(), 1.0f);
    // The master volume is clamped to 0..1: 1.5 gives 1 and -0.2 gives 0.
    SoundSys_MusicSetVolumeMaster(1.5f);
    EXPECT_EQ(SoundSys_MusicGetVolumeMaster(), 1.0f);
    SoundSys_MusicSetVolumeMaster(-0.2f);
    EXPECT_EQ(SoundSys_MusicGetVolumeMaster(), 0.0f);
    SoundSys_MusicSetVolumeCurrent(0.25f);
    EXPECT_EQ(SoundSys_MusicGetVolumeCurrent(), 0.25f);
    const std::string path(60, 'p');
    SoundSys_MusicSetPath(path.c_str());
    SoundMusicTrack track{3, "track07.mp3"};
    SoundSys_MusicPlay(&track);
    // 60 path characters plus "tra" make 63, so the name is cut short to fit its buffer.
    EXPECT_EQ(std::string(SoundSys_MusicGetFileName()), path + "tra");
    SoundSys_MusicSetPath("music/");
    SoundSys_MusicPlay(&track);
    EXPECT_STREQ(SoundSys_MusicGetFileName(), "music/track07.mp3");
    // Type 1 is not file-based, so later plays leave the earlier name in place.
    SoundSys_MusicSetType(1);
    SoundSys_MusicSetPath("other/");
    SoundSys_MusicPlay(&track);
    EXPECT_STREQ(SoundSys_MusicGetFileName(), "music/track07.mp3") << "only file-based music forms a name";
}

TEST_F(SoundSysTest, SettingsAndTheActiveWorldAreKept) {
    SoundSys_EditorEnabled(1);
    EXPECT_EQ(SoundSys_IsEditorEnabled(), 1);
    EXPECT_EQ(SoundSys_DisplaySpheres(), 0);
    SoundSys_EnableSound();
    // Enabling alone does not turn sound on while no output is attached; attaching does, and
    // detaching turns it off again.
    EXPECT_EQ(SoundSys_IsSoundDisabled(), 1) << "only an output enables sound";
    SoundSys_AttachOutput(1);
    EXPECT_EQ(SoundSys_IsSoundDisabled(), 0);
    SoundSys_DetachOutput();
    EXPECT_EQ(SoundSys_IsSoundDisabled(), 1);
    // Only the pointer is stored and returned, so the root stands in for a world here.
    auto* world = reinterpret_cast<World*>(root_);
    SoundSys_SetActiveWorld(world);
    EXPECT_EQ(SoundSys_GetActiveWorld(), world);
    SoundSys_SetActiveWorld(nullptr);
    // The test kind maps to itself.
    EXPECT_EQ(SoundSys_GetRealType(g_defType), g_defType);
}

}  // namespace
