// The sound manager: its one sound kept, replaced or removed by name through a
// weak reference, none with sound off, the sound running under it, its
// parent asked for the sound's frame, and a level file holding its name only.
#include "presentation/soundedit/soundmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/sounddefbase.h"
#include "presentation/soundsys.h"

namespace {

// A parent that gives the sounds below it an origin.
struct Holder {
    // tQTask comes first, so a QTask* made with this type can be reinterpreted as a Holder*. The
    // type is registered with sizeof(Holder), which leaves room for vOrigin after the task header.
    QTask tQTask;
    Real64x3 vOrigin;
};
// Answers the sound system's update-parameter-list event by pointing the request's pvOrigin at
// this holder's vOrigin, so any child that passes the request upward gets the holder's position.
// It returns nullptr.
void* HolderParameters(QTask* task, void* context) {
    static_cast<SoundParameterRequest*>(context)->pvOrigin = &reinterpret_cast<Holder*>(task)->vOrigin;
    return nullptr;
}

class SoundManagerTest : public vaq2test::ChainFixture {
protected:
    // The holder type and its handler are registered before root_ is made, so root_ can answer
    // origin requests from its first event. The origin (4096, 8192, 0) is checked only by address
    // in the frame test.
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        ChainFixture::SetUp();
        holderType_ = QTask_NewQTaskType("TestSoundHolder", sizeof(Holder), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(holderType_, SoundSys_GetUpdateParameterListQTaskEvent(), HolderParameters);
        root_ = QTask_NewFn(nullptr, holderType_, nullptr);
        reinterpret_cast<Holder*>(root_)->vOrigin = Real64x3{4096.0, 8192.0, 0.0};
        SoundSys_SetFrequency(30.0);
    }
    // root_ and everything under it are deleted before the type its tasks use, and the output is
    // detached before the chain fixture tears down.
    void TearDown() override {
        QTask_Delete(root_);
        QTask_DeleteQTaskType(holderType_);
        SoundSys_DetachOutput();
        ChainFixture::TearDown();
    }
    // Sound on, with looped definitions of the names.
    void DefineSounds() {
        // An attached output is needed for a name to make a sound. Without it the reference stays
        // empty, as the sound-off test shows.
        SoundSys_AttachOutput(8);
        // One sample, beep, is packed under LOCAL:sounds, and both definitions below play it.
        vaq2test::WriteSoundPack(dir_.file("sounds/voices.res"), "LOCAL:sounds",
                                 {{"LOCAL:sounds/beep.WAV", vaq2test::WaveBytes(10)}});
        SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
        std::string text;
        // Writes one CRLF-ended DefineSound line for each of wind and rain, loaded under root_ so
        // managers made under root_ can find both names. The last argument, TRUE, is what makes
        // each definition looped.
        for (const char* n : {"wind", "rain"})
            text += "DefineSound(\"" + std::string(n) +
                    "\", \"beep\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, TRUE);\r\n";
        vaq2test::WriteFile(dir_.file("defs/sounds.qsc"), text);
        SoundSys_NewSoundDefQTask(root_, "LOCAL:defs/sounds.qsc");
    }
    // Each manager is a child of root_, so requests it passes to its parent reach
    // HolderParameters.
    QTask* NewManager() { return QTask_NewFn(root_, SoundManager_GetQTaskType(), nullptr); }
    // Acts as an editor would: the name is written into zSoundDef, then the update-internal-data
    // event is fired. Only that event makes the manager compare the name and keep, replace or drop
    // its sound; writing the name alone changes nothing.
    static void Name(QTask* manager, const char* name) {
        SoundDefBase_CopyName(reinterpret_cast<SoundManager*>(manager)->zSoundDef, name);
        QTask_TriggerQTaskEvent(manager, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    // Resolves the weak reference. The result is nullptr both when there is no reference and when
    // the referenced task has been deleted.
    static QTask* Sound(QTask* manager) {
        return QReference_GetQTask(reinterpret_cast<SoundManager*>(manager)->ptSound);
    }
    // Counts only direct children by following sibling links.
    static int32_t Children(QTask* task) {
        int32_t n = 0;
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) ++n;
        return n;
    }

    QTaskType holderType_ = QTASK_TYPE_UNDEFINED;
    QTask* root_ = nullptr;
};

// Name is set four times here, and the child count after each one is the check that no second
// sound ever builds up.
TEST_F(SoundManagerTest, TheSameNameKeepsItsSoundAnotherReplacesItAndNoneRemovesIt) {
    DefineSounds();
    QTask* manager = NewManager();
    EXPECT_EQ(Sound(manager), nullptr);
    Name(manager, "wind");
    QTask* wind = Sound(manager);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->ptParent, manager);
    EXPECT_STREQ(SoundDefBase_GetName(wind), "wind");
    // The request's nID is taken while the sound is live. After the same name is set again it
    // reads 0, so the update was handed to the kept sound rather than a new one being built.
    const int32_t id = SoundDefBase_GetRequest(wind)->nID;
    Name(manager, "wind");
    EXPECT_EQ(Sound(manager), wind) << "kept, not made again";
    EXPECT_EQ(SoundDefBase_GetRequest(wind)->nID, 0) << "the update reached the sound";
    EXPECT_NE(id, 0);
    EXPECT_EQ(Children(manager), 1);
    Name(manager, "rain");
    ASSERT_NE(Sound(manager), nullptr);
    EXPECT_STREQ(SoundDefBase_GetName(Sound(manager)), "rain");
    EXPECT_EQ(Children(manager), 1);
    // An empty name deletes the sound and also sets the raw ptSound to nullptr, unlike a delete
    // made from outside the manager.
    Name(manager, "");
    EXPECT_EQ(Sound(manager), nullptr);
    EXPECT_EQ(reinterpret_cast<SoundManager*>(manager)->ptSound, nullptr);
    EXPECT_EQ(Children(manager), 0);
    Name(manager, "rain");
    EXPECT_NE(Sound(manager), nullptr);
    EXPECT_EQ(Children(manager), 1);
}

TEST_F(SoundManagerTest, ASoundThatDeletedItselfIsMadeAgainAtTheNextUpdate) {
    DefineSounds();
    QTask* manager = NewManager();
    Name(manager, "wind");
    // Deleting the sound behind the manager's back leaves ptSound non-null but resolving to
    // nullptr. The next update sees the dead reference and makes the sound again.
    QTask_Delete(Sound(manager));
    EXPECT_NE(reinterpret_cast<SoundManager*>(manager)->ptSound, nullptr) << "the reference outlives its task";
    EXPECT_EQ(Sound(manager), nullptr);
    Name(manager, "wind");
    ASSERT_NE(Sound(manager), nullptr);
    EXPECT_EQ(Children(manager), 1);
}

TEST_F(SoundManagerTest, AnUnknownNameOrSoundOffLeavesTheReferenceEmpty) {
    // No output is attached and no definitions exist yet, so the update makes nothing and ptSound
    // stays null.
    QTask* manager = NewManager();
    Name(manager, "wind");  // sound off
    EXPECT_EQ(reinterpret_cast<SoundManager*>(manager)->ptSound, nullptr);
    EXPECT_EQ(Children(manager), 0);
    DefineSounds();
    // With sound on, a name that has no definition still leaves the raw reference null rather than
    // dangling.
    Name(manager, "thunder");
    EXPECT_EQ(reinterpret_cast<SoundManager*>(manager)->ptSound, nullptr);
    Name(manager, "wind");  // tried again at each update
    EXPECT_NE(Sound(manager), nullptr);
}

TEST_F(SoundManagerTest, TheSoundRunsUnderItAndTakesItsFrameFromTheManagersParent) {
    DefineSounds();
    QTask* manager = NewManager();
    // The request starts all null, so a filled pvOrigin can only come from an answer. The manager
    // has no origin of its own; the request climbs to root_, and the check compares addresses.
    SoundParameterRequest request{nullptr, nullptr, nullptr};
    QTask_TriggerQTaskEvent(manager, SoundSys_GetUpdateParameterListQTaskEvent(), &request);
    EXPECT_EQ(request.pvOrigin, &reinterpret_cast<Holder*>(root_)->vOrigin);
    Name(manager, "wind");
    QTask* wind = Sound(manager);
    ASSERT_NE(wind, nullptr);
    // Run reaches the sound, which asks for its channels up through the manager.
    SoundRequest* r = SoundDefBase_GetRequest(wind);
    // Volume is zeroed first, so reading 1.0 after RUN proves the run reached the sound and it
    // took the 1.0 volume from the wind definition.
    r->tParameters.fVolume = 0.0f;
    QTask_TriggerQTaskEventNoContext(manager, QTASK_EVENT_RUN);
    EXPECT_EQ(r->tParameters.fVolume, 1.0f);
    // A manager without a parent answers nothing.
    QTask* alone = QTask_NewFn(nullptr, SoundManager_GetQTaskType(), nullptr);
    request = SoundParameterRequest{nullptr, nullptr, nullptr};
    QTask_TriggerQTaskEvent(alone, SoundSys_GetUpdateParameterListQTaskEvent(), &request);
    EXPECT_EQ(request.pvOrigin, nullptr);
    QTask_Delete(alone);
}

TEST_F(SoundManagerTest, DeletingTheManagerTakesItsSoundAndReference) {
    DefineSounds();
    QTask* manager = NewManager();
    Name(manager, "wind");
    // Both counts are taken after the sound exists. Deleting the manager removes two tasks, itself
    // and its sound, and returns one task reference, the one ptSound held, to the free pool.
    const uint32_t freeRefs = QTask_GetFreeQTaskRefs();
    const int32_t tasks = QTask_GetNumberOfQTasks();
    QTask_Delete(manager);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks - 2);
    EXPECT_EQ(QTask_GetFreeQTaskRefs(), freeRefs + 1);
}

TEST_F(SoundManagerTest, ALevelFileHoldsTheNameOnlyAndLoadingMakesTheSound) {
    DefineSounds();
    // A plain base task wraps the manager so Level_SaveQTask writes a subtree. The manager is
    // named before saving, so its sound exists while the level is written.
    QTask* holder = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    Name(QTask_NewFn(holder, SoundManager_GetQTaskType(), nullptr), "wind");
    ASSERT_EQ(Level_SaveQTask("managers.qsc", holder, 0, 0), 1);
    const std::string saved = vaq2test::ReadFile(dir_.file("managers.qsc"));
    // The saved text declares just one parameter for SoundManager, SoundDef as String32, and the
    // task line carries only "wind".
    EXPECT_NE(saved.find("Task_DeclareParameters(\"SoundManager\", \"SoundDef\", \"String32\")"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Task_New(-1, \"SoundManager\", \"\", \"wind\")"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"SoundDefSoundEdit\", \"\""), std::string::npos) << "the sound is not written: " << saved;
    // Loading runs the manager's update, which makes the sound from the saved name. The wind
    // definition from DefineSounds is still loaded under root_.
    QTask* loaded = Level_LoadQTask(root_, "managers.qsc", 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->nType, SoundManager_GetQTaskType());
    ASSERT_NE(Sound(loaded), nullptr);
    EXPECT_STREQ(SoundDefBase_GetName(Sound(loaded)), "wind");
}

}  // namespace
