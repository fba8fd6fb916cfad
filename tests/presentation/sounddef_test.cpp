// Sound definitions: their "sounds.qsc" text, reading a file back into
// definitions, instances copied from them, the owner's channels, the
// trigger-once states, group forwarding and self-deletion.
#include "presentation/sounddefbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/tasklist.h"
#include "presentation/microphone.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "presentation/soundsys.h"

namespace {

// Collects the warning texts that LDebug reports during a test.
std::vector<std::string> g_warnings;
void RecordWarning(const char* text) { g_warnings.emplace_back(text); }

// An owner that feeds its sounds an origin and a channel list.
struct Owner {
    QTask tQTask;
    Real64x3 vOrigin;
    SoundChannelList* ptChannels;
};
QTaskType g_ownerType = QTASK_TYPE_UNDEFINED;
// Answers the update-parameter event by pointing the request at this owner's origin and channel
// list.
void* OwnerParameters(QTask* task, void* context) {
    auto* o = reinterpret_cast<Owner*>(task);
    auto* r = static_cast<SoundParameterRequest*>(context);
    r->pvOrigin = &o->vOrigin;
    r->ptChannels = o->ptChannels;
    return nullptr;
}

class SoundDefTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(RecordWarning);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The owner type is created fresh for each test and gets its parameter handler before any
        // sound uses it.
        g_ownerType = QTask_NewQTaskType("TestSoundOwner", sizeof(Owner), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_ownerType, SoundSys_GetUpdateParameterListQTaskEvent(), OwnerParameters);
        // The trigger-once test's count of about 60 runs for 2 seconds matches this frequency of
        // 30.
        SoundSys_SetFrequency(30.0);
    }
    void TearDown() override {
        QTask_Delete(root_);
        QTask_DeleteQTaskType(g_ownerType);
        // Frees the channel lists NewOwner created.
        for (SoundChannelList* list : channels_) SoundSys_DeleteChannelList(list);
        SoundSys_DetachOutput();
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }

    // Runs the text as a new file "defs/N/sounds.qsc" (a file of its own
    // each time: a compiled copy of an older text could stand in for it).
    QTask* Run(const std::string& text) {
        const std::string name = "defs/" + std::to_string(files_++) + "/sounds.qsc";
        vaq2test::WriteFile(dir_.file(name), text);
        return SoundSys_NewSoundDefQTask(root_, ("LOCAL:" + name).c_str());
    }
    // The text of every definition under the file, as the editor saves it.
    static std::string Save(QTask* file, int32_t capacity = 8192) {
        // The buffer starts as capacity zero bytes, so the result ends at the first NUL after what
        // the saves wrote.
        std::string buffer(static_cast<size_t>(capacity), '\0');
        SoundSaveContext context{buffer.data(), 0, capacity, 0};
        QTask_TriggerQTaskEventChildren(file, SoundSys_GetSaveQTaskEvent(), &context);
        return std::string(buffer.c_str());
    }
    Owner* NewOwner(int32_t channels) {
        auto* o = reinterpret_cast<Owner*>(QTask_NewFn(root_, g_ownerType, nullptr));
        o->vOrigin = Real64x3{0.0, 0.0, 0.0};
        // Zero channels gives the owner a null channel list.
        o->ptChannels = channels ? SoundSys_CreateChannelList(channels) : nullptr;
        if (o->ptChannels) channels_.push_back(o->ptChannels);
        return o;
    }

    QTask* root_ = nullptr;
    std::vector<SoundChannelList*> channels_;
    int32_t files_ = 0;
};

// A complete DefineSound call without its closing ");", so tests can append the terminator they
// need.
constexpr char kPlain[] =
    "DefineSound(\"door\", \"creak\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, 1.00000000, 10.00000000, -1, "
    "-1, -1, -1.00000000, FALSE";

TEST_F(SoundDefTest, TheTextOfEachKindIsWrittenExactlyWithItsTerminatorByDepthAndPlace) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"a plain sound", std::string(kPlain) + ");\r\n", std::string(kPlain) + ");\r\n"},
        {"a group of two", "DefineGroup(\"g\",\r\n  " + std::string(kPlain) + "),\r\n  " + kPlain + "));\r\n",
         "DefineGroup(\"g\",\r\n  " + std::string(kPlain) + "),\r\n  " + kPlain + "));\r\n"},
        {"an empty group", "DefineGroup(\"e\");\r\n", "DefineGroup(\"e\");\r\n"},
        {"a nested group that is not the last child",
         "DefineGroup(\"outer\", DefineGroup(\"inner\", " + std::string(kPlain) + ")), " + kPlain + "));\r\n",
         "DefineGroup(\"outer\",\r\n  DefineGroup(\"inner\",\r\n    " + std::string(kPlain) + ")),\r\n  " + kPlain +
             "));\r\n"},
    };
    // Top-level definitions end with ");\r\n". Group members go on their own lines, indented two
    // spaces per depth, with a group's last member closed by "))". The nested case shows one-line
    // input saved with those breaks and indents.
    for (const auto& c : cases) {
        QTask* file = Run(c.in);
        EXPECT_EQ(Save(file), c.out) << c.what;
        QTask_Delete(file);
    }
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(SoundDefTest, AFileOfEveryKindReadsBackAndSavesByteIdentical) {
    const std::string text =
        "DefineGroup(\"engine\",\r\n"
        "  DefineGraph(\"idle\", \"motor\", 0.00000000, 4096.00000000, -8192.50000000, 0.75000000, 2.00000000, "
        "40.00000000, 0, 1, -1, 2, 0.00000000, 0.12500000, 0.25000000, 0.37500000, 0.50000000, 0.50000000, "
        "0.62500000, 0.75000000, 0.87500000, 0.93750000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, "
        "1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.50000000),\r\n"
        "  DefineTriggerOnce(\"start\", \"ignite\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, 1.00000000, "
        "20.00000000, 2.00000000, 3, -1, -1, -1, FALSE, TRUE));\r\n" +
        std::string(kPlain) + ");\r\n";
    QTask* file = Run(text);
    EXPECT_EQ(Save(file), text);
    // The 22 trailing numbers form two 11-point envelopes, and the pitch envelope's last value,
    // 1.5, is its index 10. The fourth integer, 2, lands in nPitchOffsetChannel.
    const auto* graph = reinterpret_cast<const SoundDefGraph*>(SoundSys_GetSoundDef("idle"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->tBase.tQTask.ptParent, SoundSys_GetSoundDef("engine"));
    EXPECT_EQ(graph->isDefinitionOnly, 1);
    EXPECT_EQ(graph->nPitchOffsetChannel, 2);
    EXPECT_FLOAT_EQ(graph->afPitchEnvelope[10], 1.5f);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundQTaskList()), 0) << "definitions are never listed";
}

TEST_F(SoundDefTest, TheSampleDefinitionFileReadsBackAndSavesByteIdentical) {
    const std::string text = vaq2test::ReadFile(std::string(VAQ2_SOURCE_DIR) + "/data/common/sounds/sounds.qsc");
    ASSERT_FALSE(text.empty());
    QTask* file = Run(text);
    EXPECT_EQ(Save(file), text);
    for (const char* name : {"gate", "gate_open", "gate_lock", "yard_wind", "generator_hum"})
        EXPECT_NE(SoundSys_GetSoundDef(name), nullptr) << name;
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(SoundDefTest, CallsWithAWrongCountOrTypeAreSkippedWithAWarningNamingTheFile) {
    // Argument types show in the interpreter's form of a call.
    const int32_t qvm = AppContext_IsQVMUsed();
    AppContext_SetUseQVMState(0);
    QTask* file = Run(
        "DefineSound(\"three\", \"s\", 1.0);\r\n"
        "DefineSound(\"typed\", 5, 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n"
        "DefineSound(\"number\", \"s\", \"x\", 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n"
        "DefineGroup();\r\n"
        "DefineGraph(\"short\", \"s\");\r\n"
        "DefineSound(\"a-name-of-forty-characters-is-cut-to-31\", \"s\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, "
        "-1, -1.0, FALSE);\r\n");
    // Five calls are malformed: too few arguments, a number where the sample name goes, a string
    // where a number goes, an empty group, and a short graph. Each must be warned about with the
    // file name. Only the last call makes a definition, and its long name is cut to 31 characters.
    ASSERT_EQ(g_warnings.size(), 5u);
    for (const std::string& w : g_warnings) EXPECT_NE(w.find("LOCAL:defs/0/sounds.qsc"), std::string::npos) << w;
    ASSERT_NE(QTask_GetFirstChild(file), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(file), QTask_GetLastChild(file));
    EXPECT_STREQ(SoundDefBase_GetName(QTask_GetFirstChild(file)), "a-name-of-forty-characters-is-c");
    // Restores the interpreter state saved at the top of the test.
    AppContext_SetUseQVMState(qvm);
}

TEST_F(SoundDefTest, AFullBufferIsMarkedAndNothingIsWrittenPastIt) {
    QTask* file = Run(std::string(kPlain) + ");\r\n" + kPlain + ");\r\n");
    // One saved line is kPlain plus the 4 bytes ");\r\n".
    const size_t one = std::strlen(kPlain) + 4;
    // Room for the first line and part of the second, with guard bytes behind.
    const int32_t capacity = static_cast<int32_t>(one + 20);
    // 16 guard bytes of '#' sit past the capacity, and buffer[0] is zeroed so the buffer starts
    // empty.
    std::string buffer(static_cast<size_t>(capacity) + 16, '#');
    buffer[0] = 0;
    SoundSaveContext context{buffer.data(), 0, capacity, 0};
    QTask_TriggerQTaskEventChildren(file, SoundSys_GetSaveQTaskEvent(), &context);
    EXPECT_EQ(context.isFull, 1);
    EXPECT_EQ(std::strlen(buffer.c_str()), one) << "the second line is not cut in half";
    // The guard bytes past capacity must be untouched.
    EXPECT_EQ(buffer.substr(static_cast<size_t>(capacity)), std::string(16, '#'));
}

TEST_F(SoundDefTest, AGraphFollowsItsEnvelopeFromTheOwnersChannelAndItsPlacement) {
    SoundSys_AttachOutput(8);
    Run("DefineGraph(\"g\", \"s\", 100.0, 0.0, 0.0, 0.5, 0.0, 4.0, 0, -1, -1, -1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, "
        "0.6, 0.7, 0.8, 0.9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);\r\n");
    Owner* owner = NewOwner(1);
    owner->vOrigin = Real64x3{1000.0, 2000.0, 0.0};
    owner->ptChannels->atChannel[0].fValue = 0.55f;
    QTask* sound = SoundSys_NewSoundFn(&owner->tQTask, "g");
    ASSERT_NE(sound, nullptr);
    const auto* g = reinterpret_cast<const SoundDefGraph*>(sound);
    EXPECT_EQ(g->isDefinitionOnly, 0);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundQTaskList()), 1);
    // The expected 0.275 is the channel value 0.55 times the definition's volume 0.5, and the
    // linear 0.0-to-1.0 first envelope leaves 0.55 as it is.
    EXPECT_NEAR(g->tBase.tRequest.tParameters.fVolume, 0.55f * 0.5f, 1e-5f);
    // The x position 1100 is the owner's 1000 plus the definition's offset of 100.
    EXPECT_DOUBLE_EQ(g->tBase.tRequest.tParameters.vPosition.x, 1100.0);
    EXPECT_FLOAT_EQ(g->fRadius, 4.0f);
    owner->ptChannels->atChannel[0].fValue = -1.0f;
    QTask_TriggerQTaskEventNoContext(sound, QTASK_EVENT_RUN);
    // A channel of -1 gives volume 0.
    EXPECT_FLOAT_EQ(g->tBase.tRequest.tParameters.fVolume, 0.0f);
    // Unchanged channels give the same block on every update.
    owner->ptChannels->atChannel[0].fValue = 1.0f;
    for (int32_t i = 0; i < 3; ++i) QTask_TriggerQTaskEventNoContext(sound, QTASK_EVENT_RUN);
    // A channel of 1.0 gives the full envelope value times 0.5.
    EXPECT_FLOAT_EQ(g->tBase.tRequest.tParameters.fVolume, 0.5f);
    QTask_Delete(sound);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundQTaskList()), 0);
}

TEST_F(SoundDefTest, AReversedTriggerOnceWithAMinimumPlaysTwoSecondsThenWaitsForItsChannel) {
    SoundSys_AttachOutput(8);
    Run("DefineTriggerOnce(\"t\", \"s\", 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 2.0, 0, -1, -1, -1, FALSE, TRUE);\r\n"
        "DefineTriggerOnce(\"l\", \"s\", 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, -1.0, 0, -1, -1, -1, TRUE, FALSE);\r\n");
    Owner* owner = NewOwner(1);
    owner->ptChannels->atChannel[0].fValue = 0.0f;
    auto* t = reinterpret_cast<SoundDefTriggerOnce*>(SoundSys_NewSoundFn(&owner->tQTask, "t"));
    ASSERT_NE(t, nullptr);
    // For "t" the third float, 2.0, is the minimum play time. At 30 updates a second that gives
    // the 60 to 62 runs checked below.
    EXPECT_EQ(t->isActive, 1) << "a reversed trigger is set while its channel reads 0";
    owner->ptChannels->atChannel[0].fValue = 1.0f;
    int32_t runs = 0;
    while (t->isActive && runs < 100) {
        QTask_TriggerQTaskEventNoContext(&t->tBase.tQTask, QTASK_EVENT_RUN);
        ++runs;
    }
    EXPECT_GE(runs, 60);
    EXPECT_LE(runs, 62);
    // Looped without a minimum: inactive in the first update with the trigger off.
    owner->ptChannels->atChannel[0].fValue = 256.0f;  // its low byte is 0: off
    auto* l = reinterpret_cast<SoundDefTriggerOnce*>(SoundSys_NewSoundFn(&owner->tQTask, "l"));
    EXPECT_EQ(l->isActive, 0);
    owner->ptChannels->atChannel[0].fValue = 2.7f;
    QTask_TriggerQTaskEventNoContext(&l->tBase.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(l->isActive, 1);
    owner->ptChannels->atChannel[0].fValue = 0.5f;  // truncates to 0
    QTask_TriggerQTaskEventNoContext(&l->tBase.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(l->isActive, 0);
}

TEST_F(SoundDefTest, GroupsForwardQueriesPlaceTheirMembersAndEndWithTheirLastMember) {
    SoundSys_AttachOutput(8);
    Run("DefineGroup(\"grp\", DefineGraph(\"g\", \"s\", 3.0, 4.0, 0.0, 1.0, 0.0, 2.0, -1, -1, -1, -1, 1.0, 1.0, "
        "1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0), " +
        std::string(kPlain) + "));\r\n");
    // An owner that gives no origin: the members sit relative to the group.
    QTask* owner = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTask* group = SoundSys_NewSoundFn(owner, "grp");
    ASSERT_NE(group, nullptr);
    // The graph at (3, 4, 0) with radius 2 inside the group: 5 + 2; the plain sound answers 10.
    float radius = -1.0f;
    QTask_TriggerQTaskEvent(group, SoundSys_GetGetSoundRadiusQTaskEvent(), &radius);
    // The group answers 10, the plain sound's value, rather than the graph's 7.
    EXPECT_FLOAT_EQ(radius, 10.0f);
    QTask* graph = QTask_GetFirstChild(group);
    radius = -1.0f;
    QTask_TriggerQTaskEvent(graph, SoundSys_GetGetSoundRadiusQTaskEvent(), &radius);
    EXPECT_FLOAT_EQ(radius, 7.0f);
    // The 0.25 volume set on the group reaches the graph, and the -1 scale argument leaves
    // fVolumeScale at 1.0.
    SoundSys_SetSoundVolumes(group, 0.25f, -1.0f);
    EXPECT_FLOAT_EQ(reinterpret_cast<SoundDefGraph*>(graph)->fVolume, 0.25f);
    EXPECT_FLOAT_EQ(reinterpret_cast<SoundDefGraph*>(graph)->fVolumeScale, 1.0f);
    const Real64x3 at{10.0, 20.0, 30.0};
    SoundSys_SetSoundPosition(group, &at);
    QTask_TriggerQTaskEventNoContext(graph, QTASK_EVENT_RUN);
    // The group sits at x = 10 and the graph's offset is 3, giving 13.
    EXPECT_DOUBLE_EQ(reinterpret_cast<SoundDefGraph*>(graph)->vWorldPosition.x, 13.0)
        << "members sit relative to the group";
    // The plain one-shot has no voice playing: it ends at its first run, and
    // the group once the graph is gone too.
    QTask_TriggerQTaskEventNoContext(group, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChild(group), graph);
    EXPECT_EQ(QTask_GetLastChild(group), graph);
    QTask_Delete(graph);
    QTask_TriggerQTaskEventNoContext(group, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChild(owner), nullptr);
    // A group definition without members stays.
    QTask* file = Run("DefineGroup(\"empty\");\r\n");
    QTask_TriggerQTaskEventChildrenNoContext(file, QTASK_EVENT_RUN);
    EXPECT_NE(SoundSys_GetSoundDef("empty"), nullptr);
}

TEST_F(SoundDefTest, AMicrophoneRequestsOnlyInstancesWithinTheirRadius) {
    SoundSys_AttachOutput(8);
    // The pack holds the "creak" sample that kPlain names, so a play request for "door" can be
    // made.
    vaq2test::WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds",
                             {{"LOCAL:sounds/creak.WAV", vaq2test::WaveBytes(50)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
    QTask* file = Run(std::string(kPlain) + ");\r\n");
    QTask* definition = QTask_GetFirstChild(file);
    Real64x3 camera{0.0, 0.0, 0.0};
    Real32x9 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    int32_t sector = 0;
    QTask* mic = Microphone_New(root_, nullptr, &camera, &orientation, &sector);
    QTask_TriggerQTaskEventNoContext(mic, QTASK_EVENT_RUN);
    MicrophoneTriggerContext trigger{mic, 1};
    // The definition itself is sent the trigger first, to show that definitions do not play.
    QTask_TriggerQTaskEvent(definition, Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0) << "a definition ignores the filtered trigger";
    QTask* owner = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTask* sound = SoundSys_NewSoundFn(owner, "door");
    ASSERT_NE(sound, nullptr);
    // The two positions sit just beyond and just within 10 × 4096 along x, around the falloff end
    // of 10 that kPlain sets.
    const Real64x3 far{10.5 * 4096.0, 0.0, 0.0}, near{9.5 * 4096.0, 0.0, 0.0};
    SoundSys_SetSoundPosition(sound, &far);
    QTask_TriggerQTaskEvent(sound, Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 0) << "beyond the falloff end of 10 m";
    SoundSys_SetSoundPosition(sound, &near);
    QTask_TriggerQTaskEvent(sound, Microphone_GetTriggerQTaskEvent(), &trigger);
    EXPECT_EQ(SoundSys_GetPlayListCount(), 1);
}

}  // namespace
