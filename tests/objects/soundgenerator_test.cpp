// Sound generators: the script functions act only for a generator's own
// children, an empty name stops, sound off leaves "%s.isPlaying" at 0, and a
// save after a one-shot ended records it as not playing.
#include "objects/soundgenerator.h"

#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/qreference.h"
#include "level/level.h"
#include "level/serialize.h"
#include "presentation/soundsys.h"
#include "script/script.h"

namespace {

// A child script task of the tests: runs one call when run.
struct Caller {
    // tQTask comes first so that a QTask* of this type can be reinterpreted as a Caller*.
    QTask tQTask;
    // Not owned: it points at a string literal that outlives the task.
    const char* zCall;
};
// Made in SetUp and deleted in TearDown, so each test gets a fresh type.
QTaskType g_callerType = QTASK_TYPE_UNDEFINED;
void* CallerRun(QTask* task) {
    // Runs the call as one script line and ignores its result; the tests read the generator's
    // fields instead.
    Script_ParseLineInt32(reinterpret_cast<Caller*>(task)->zCall);
    return nullptr;
}

class SoundGeneratorTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_callerType = QTask_NewQTaskType("TestSoundCaller", sizeof(Caller), QTask_GetBaseQTaskType(), 0);
        // The run handler takes no context, which matches QTask_TriggerQTaskEventNoContext in the
        // tests.
        QTask_LinkQTaskEventHandlerNoContextFn(g_callerType, QTASK_EVENT_RUN, CallerRun);
        // root_ has no parent. The generator, the callers and the sound definitions all hang under
        // it.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        generator_ = QTask_NewFn(root_, SoundGenerator_GetQTaskType(), nullptr);
    }
    void TearDown() override {
        // Tasks are deleted before the caller type they use is removed, and sound output is
        // detached after that.
        QTask_Delete(root_);
        QTask_DeleteQTaskType(g_callerType);
        SoundSys_DetachOutput();
        ChainFixture::TearDown();
    }
    // The generator task is reinterpreted as its SoundGenerator record to reach its fields.
    SoundGenerator* G() { return reinterpret_cast<SoundGenerator*>(generator_); }
    QTask* NewCaller(QTask* parent, const char* call) {
        QTask* task = QTask_NewFn(parent, g_callerType, nullptr);
        reinterpret_cast<Caller*>(task)->zCall = call;
        return task;
    }
    // Sound on, with a pack of one short sample and a definition file naming it.
    void EnableSound() {
        // Output is attached first, so the resource load and the definition below have a sound
        // system to go into.
        SoundSys_AttachOutput(8);
        vaq2test::WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds",
                                 {{"LOCAL:sounds/beep.WAV", vaq2test::WaveBytes(10)}});
        SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
        // The definition names "beep" as the sample in the pack. The sound can then be played by
        // that name.
        vaq2test::WriteFile(dir_.file("defs/sounds.qsc"),
                            "DefineSound(\"beep\", \"beep\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n");
        // The definition task sits under root_, so TearDown's deletion of root_ takes it too.
        SoundSys_NewSoundDefQTask(root_, "LOCAL:defs/sounds.qsc");
    }

    QTask* root_ = nullptr;
    QTask* generator_ = nullptr;
};

TEST_F(SoundGeneratorTest, TheScriptFunctionsActOnlyForTheGeneratorsOwnChildren) {
    EnableSound();
    QTask* outsider = NewCaller(root_, "SoundGenerator_PlaySound(\"beep\")");
    // The outsider runs directly under root_. Its call must leave the generator untouched.
    QTask_TriggerQTaskEventNoContext(outsider, QTASK_EVENT_RUN);
    EXPECT_EQ(G()->zSound[0], 0) << "called from a task that is no generator's child";
    NewCaller(generator_, "SoundGenerator_PlaySound(\"beep\")");
    // Running the generator makes its caller child run, and that call is the one that acts.
    QTask_TriggerQTaskEventNoContext(generator_, QTASK_EVENT_RUN);
    EXPECT_STREQ(G()->zSound, "beep");
    EXPECT_EQ(G()->isPlaying, 1);
    // A playing sound is held as a reference whose task must exist.
    ASSERT_NE(QReference_GetQTask(G()->ptSound), nullptr);
    // An empty name stops what plays and starts nothing.
    G()->zSound[0] = 0;
    // Called with an empty name, PlaySound clears both the flag and the reference.
    SoundGenerator_PlaySound(generator_);
    EXPECT_EQ(G()->isPlaying, 0);
    EXPECT_EQ(G()->ptSound, nullptr);
}

TEST_F(SoundGeneratorTest, WithSoundOffIsPlayingStaysZero) {
    // An id is needed first, because the level's unique name, and with it the script symbol, is
    // built from it.
    Level_DefineQTaskID(12, generator_);
    QTask_TriggerQTaskEventNoContext(generator_, Level_GetRegisterLevelScriptSymbolsEvent());
    NewCaller(generator_, "SoundGenerator_PlaySound(\"beep\")");
    QTask_TriggerQTaskEventNoContext(generator_, QTASK_EVENT_RUN);
    EXPECT_STREQ(G()->zSound, "beep");
    // No output is attached in this test, so the name is stored but the flag stays 0.
    EXPECT_EQ(G()->isPlaying, 0);
    char name[LEVEL_UNIQUE_NAME_SIZE];
    // The symbol is the level's unique name for the generator followed by ".isPlaying".
    const std::string symbol = std::string(Level_GetUniqueQTaskNameFromTask(name, generator_)) + ".isPlaying";
    // Setting the flag to 1 and reading 1 through the script proves the symbol reads the field
    // itself. The reset afterwards restores the earlier 0.
    G()->isPlaying = 1;
    EXPECT_EQ(Script_ParseLineInt32(symbol.c_str()), 1) << symbol << " is bound to the flag";
    G()->isPlaying = 0;
}

TEST_F(SoundGeneratorTest, ASaveAfterAOneShotEndedRecordsItAsNotPlayingAndALoadDoesNotRestartIt) {
    EnableSound();
    Level_DefineQTaskID(12, generator_);
    std::snprintf(G()->zSound, sizeof G()->zSound, "beep");
    SoundGenerator_PlaySound(generator_);
    ASSERT_EQ(G()->isPlaying, 1);
    // Deleting the sound task stands in for a one-shot that has finished. The flag is left at 1.
    QTask_Delete(QReference_GetQTask(G()->ptSound));  // the one-shot ends by itself
    Serialize_Serialize("save.qsc", root_);
    EXPECT_EQ(G()->isPlaying, 1) << "the flag in memory stays";
    const std::string saved = vaq2test::ReadFile(dir_.file("save.qsc"));
    // The saved call for the generator ends with the name and FALSE, so it is recorded as not
    // playing.
    EXPECT_NE(saved.find("\"beep\", FALSE);"), std::string::npos) << saved;
    Serialize_DeSerialize("save.qsc", root_);
    EXPECT_EQ(G()->isPlaying, 0);
    // A load does not start the sound again, so no sound child appears under the generator.
    EXPECT_EQ(QTask_GetFirstChild(generator_), nullptr);
}

}  // namespace
