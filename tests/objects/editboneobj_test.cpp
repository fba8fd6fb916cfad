// Placed animated bone models: the animation list and its walk, blending,
// blinking, models that do not qualify, the weapon model and a restored game.
#include "objects/editboneobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "level/serialize.h"
#include "mkdata/animwriter.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "models/mtp_samples.h"
#include "presentation/shadowvolume.h"
#include "world/dyncubeobj.h"

namespace {

// Identity rotation used for every bone key in Still; the fifth component is left at zero as
// given.
constexpr Quat32 kUnit{0, 0, 0, 1, 0};
// Two logic ticks at the controllers' 160 animation ticks a tick.
constexpr int32_t kShortAnim = 320;

// A still pose of the three-bone chain lasting kShortAnim, not repeating.
MkAnim Still(const std::string& name) {
    MkAnim a;
    a.zName = name;
    a.isRepeat = 0;
    a.nTotalTime = kShortAnim;
    a.nAnimatedBones = 3;
    // Three bones with the topology flags {1, 1, 0}, one root key at the origin at time 0 and one
    // rotation key per bone at time 0, so the pose never changes over the whole kShortAnim.
    a.atTopology = {1, 1, 0};
    a.atEvents = {MkAnim_RootKey(0, {0, 0, 0}), MkAnim_RotationKey(0, 0, kUnit), MkAnim_RotationKey(0, 1, kUnit),
                  MkAnim_RotationKey(0, 2, kUnit)};
    return a;
}

// Replaces a heap string field. The old text is freed and a copy, terminator included, is
// allocated. The field stays null when text is null. Tests use it for the animation list and the
// weapon expression.
void SetText(char** field, const char* text) {
    if (*field) Mem_DeAlloc(*field);
    *field = nullptr;
    if (!text) return;
    *field = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(*field, text, std::strlen(text) + 1);
}

// Adds per-test animation loading to the placed-objects fixture, plus helpers that build an
// edit-updated object and read which animation it plays.
class EditBoneObjTest : public vaq2test::PlacedObjectsTest {
protected:
    // Loads the chain3 skinned model and registers walk, idle and talk as still poses of two ticks
    // each, so every list entry ends after exactly two ticks. A fatal failure in the base setup
    // stops here.
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        if (HasFatalFailure()) return;
        Load("skins", {{"chain3", vaq2test::SkinnedModel()}});
        for (const char* name : {"walk", "idle", "talk"}) LoadAnim(Still(name));
    }
    // All placed tasks are deleted first. Only then is each loaded animation unregistered and
    // freed, so none is freed while an object may still be playing it.
    void TearDown() override {
        QTask_DeleteChildren(static_);
        QTask_DeleteChildren(dynamic_);
        for (Anim* a : anims_) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        PlacedObjectsTest::TearDown();
    }
    // The written image is kept in images_ because the ROM resource is built on its bytes. When
    // images_ grows, each inner vector is moved, so its buffer stays where it is. The animation is
    // loaded by the name LOCAL:anims/<name>.iff and kept for TearDown.
    void LoadAnim(const MkAnim& anim) {
        images_.push_back(MkAnim_Write(anim));
        const std::string resource = "LOCAL:anims/" + anim.zName + ".iff";
        Resource_NewROMResource(resource.c_str(), static_cast<int32_t>(images_.back().size()), images_.back().data());
        anims_.push_back(Hierarchy_LoadAnim(resource.c_str()));
    }
    // An object of the model playing the list, updated as an edit does.
    QTask* New(const char* model, const char* list, bool repeat = false, float transition = 0.0f) {
        // Blinking is switched off so ticks leave the blink state alone. The single Update applies
        // the fields the way an edit would, so controllers exist and the first list entry is
        // playing when this returns.
        QTask* task = QTask_NewFn(dynamic_, EditBoneObj_GetQTaskType(), nullptr);
        EditBoneObj* e = EditBoneObj_Get(task);
        // At most size-1 bytes are copied, so an overlong name is cut and the last byte is never
        // written.
        std::strncpy(e->zModel, model, sizeof e->zModel - 1);
        SetText(&e->zAnimationList, list);
        e->isRepeat = repeat ? 1 : 0;
        e->fTransitionTime = transition;
        e->isBlinking = 0;
        Update(task);
        return task;
    }
    // Name of the current controller's active animation. It is "(none)" when there is no
    // controller or nothing is active.
    static std::string Playing(QTask* task) {
        QTask* c = EditBoneObj_Get(task)->ptCurrentController;
        const char* name = c ? AnimController_GetActiveAnimation(c) : nullptr;
        return name ? name : "(none)";
    }
    // The animation after each of n ticks, runs of the same name folded.
    static std::vector<std::string> Sequence(QTask* task, int32_t ticks) {
        // Starts from the state before any tick, so a list that never plays anything yields just
        // {"(none)"}.
        std::vector<std::string> out{Playing(task)};
        for (int32_t i = 0; i < ticks; ++i) {
            Tick(task);
            if (Playing(task) != out.back()) out.push_back(Playing(task));
        }
        return out;
    }

    std::vector<Anim*> anims_;
    std::vector<std::vector<uint8_t>> images_;
};

// A bare, never-updated object: its type derives from the bone cube type and it is registered in
// the world. It holds the defaults, no controller or list, and a blink countdown in 0..149, and
// every named editor parameter prints.
TEST_F(EditBoneObjTest, ANewObjectHasItsDefaultsAndStandsInTheWorld) {
    QTask* task = QTask_NewFn(dynamic_, EditBoneObj_GetQTaskType(), nullptr);
    EditBoneObj* e = EditBoneObj_Get(task);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(task->nType, BoneDynCubeObj_GetQTaskType()));
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    EXPECT_EQ(e->fTimeFactor, 1.0f);
    EXPECT_EQ(e->isSpline, 1);
    EXPECT_EQ(e->isRepeat, 0);
    EXPECT_EQ(e->isBlinking, 1);
    EXPECT_GE(e->nBlinkCountdown, 0);
    EXPECT_LT(e->nBlinkCountdown, 150);
    EXPECT_EQ(e->ptCurrentController, nullptr);
    EXPECT_EQ(e->zAnimationList, nullptr);
    for (const char* label : {"Position", "Orientation", "Loop animation list", "Use spline interpolation", "Model",
                              "Blinking", "WeaponModel", "WeaponModel Expression", "Animation list", "Time factor",
                              "Transition time"})
        EXPECT_NE(PrintParameter(task, label), "<no parameter>") << label;
}

// Each still lasts two ticks. "walk,idle  talk" plays walk on ticks 0–1, idle on 2–3 and talk on
// 4–5, then stays on talk. With repeat, seven ticks reach walk again on tick 6. A comma and a run
// of spaces both separate names.
TEST_F(EditBoneObjTest, TheListPlaysInOrderAndStartsAgainOnlyWithRepeat) {
    const char* list = "walk,idle  talk";
    EXPECT_EQ(Sequence(New("chain3", list), 12), (std::vector<std::string>{"walk", "idle", "talk"}));
    EXPECT_EQ(Sequence(New("chain3", list, true), 7), (std::vector<std::string>{"walk", "idle", "talk", "walk"}));
    // Tabs and line breaks separate too, and a blank before the first name is passed over.
    EXPECT_EQ(Sequence(New("chain3", "\ttalk\r\n\nwalk"), 12), (std::vector<std::string>{"talk", "walk"}));
    // Each animation starts from time 0 with its triggers off.
    QTask* task = New("chain3", "idle");
    QTask* c = EditBoneObj_Get(task)->ptCurrentController;
    EXPECT_EQ(AnimController_GetAnimationTime(c), 0);
    EXPECT_NE(AnimController_GetFlags(c) & ANIMCONTROLLER_SUPPRESS_TRIGGERS, 0);
}

// The unknown name costs one tick. Walk ends on tick 2 and stays ended at kShortAnim while the
// cursor passes bogus; idle starts only on tick 3.
TEST_F(EditBoneObjTest, AnUnknownNameLeavesTheControllerAsItWas) {
    QTask* task = New("chain3", "walk bogus idle");
    Tick(task);
    EXPECT_EQ(Playing(task), "walk");
    Tick(task);  // walk ends; the cursor moves to the unknown name
    EXPECT_EQ(Playing(task), "walk");
    EXPECT_EQ(AnimController_GetAnimationTime(EditBoneObj_Get(task)->ptCurrentController), kShortAnim);
    Tick(task);  // still ended: on to idle
    EXPECT_EQ(Playing(task), "idle");
    // A list of unknown names plays nothing.
    EXPECT_EQ(Sequence(New("chain3", "run jump"), 6), (std::vector<std::string>{"(none)"}));
}

// With a 0.5 transition the object holds two distinct controllers and a blender whose time is 2400
// animation ticks. On each change the old current controller becomes A and the new one B, with
// nElapsed back at 0 and the blend time unchanged.
TEST_F(EditBoneObjTest, ATransitionBlendsEachChangeOverItsTimeInAnimationTicks) {
    QTask* task = New("chain3", "walk idle", false, 0.5f);
    EditBoneObj* e = EditBoneObj_Get(task);
    ASSERT_NE(e->ptBlender, nullptr);
    ASSERT_NE(e->ptControllerA, e->ptControllerB);
    const AnimBlender* b = AnimBlender_Get(e->ptBlender);
    EXPECT_EQ(b->nBlendTime, 2400);
    // The blend runs from A to B, and B is the controller that got the animation.
    EXPECT_EQ(b->ptA, e->ptControllerA);
    EXPECT_EQ(b->ptB, e->ptControllerB);
    EXPECT_EQ(e->ptCurrentController, e->ptControllerB);
    QTask* first = e->ptCurrentController;
    EXPECT_EQ(Playing(task), "walk");
    // Walk's two ticks end here, and idle starts on the other controller.
    Tick(task, 2);
    EXPECT_EQ(Playing(task), "idle");
    EXPECT_NE(e->ptCurrentController, first);
    EXPECT_EQ(b->ptA, first);
    EXPECT_EQ(b->ptB, e->ptCurrentController);
    EXPECT_EQ(b->nBlendTime, 2400);
    EXPECT_EQ(b->nElapsed, 0);
    // Without a transition both references are one controller and there is no blender.
    QTask* plain = New("chain3", "walk");
    EXPECT_EQ(EditBoneObj_Get(plain)->ptBlender, nullptr);
    EXPECT_EQ(EditBoneObj_Get(plain)->ptControllerA, EditBoneObj_Get(plain)->ptControllerB);
}

// A blink sets the weight to 1.0, then 0.6, 0.2 and 0 on the following ticks, a drop of 0.4 a
// tick. Four blinks are checked in a row.
TEST_F(EditBoneObjTest, ABlinkLastsThreeTicksAndTheNextFollowsWithinAHundredFiftyTicks) {
    QTask* task = New("chain3", "idle");
    EditBoneObj* e = EditBoneObj_Get(task);
    e->isBlinking = 1;
    // A countdown of 2 makes the first blink start within a few ticks.
    e->nBlinkCountdown = 2;
    const float& weight = e->tBone.fBlinkWeight;
    for (int32_t blink = 0; blink < 4; ++blink) {
        int32_t open = 0;
        // Counts ticks while the eye is open. The cap of 200 makes a blink that never comes fail
        // instead of hanging.
        while (weight == 0.0f && open < 200) {
            Tick(task);
            ++open;
        }
        if (blink > 0) {
            // The countdown drawn at the end of the last blink: 0 to 149 more ticks.
            EXPECT_GE(open - 1, 0);
            EXPECT_LE(open - 1, 149);
        }
        EXPECT_EQ(weight, 1.0f);
        Tick(task);
        EXPECT_FLOAT_EQ(weight, 0.6f);
        Tick(task);
        EXPECT_FLOAT_EQ(weight, 0.2f);
        // The next countdown comes from the shared generator.
        Random next = EditBoneObj_tBlinkRandomState;
        Tick(task);
        EXPECT_EQ(weight, 0.0f);
        EXPECT_EQ(e->nBlinkCountdown, static_cast<int32_t>(Random_GetRandomNumberBelowLimit(&next, 150)));
    }
    // With blinking off and no countdown, ten ticks leave the weight at 0.
    e->isBlinking = 0;
    e->nBlinkCountdown = 0;
    Tick(task, 10);
    EXPECT_EQ(weight, 0.0f);
}

// Covers a model that is not boned ("crate"), one that is not loaded and an empty name. None gets
// a model pointer, controllers, a blender or children. Ticking or setting an animation afterwards
// adds no child, and the object stays in the world.
TEST_F(EditBoneObjTest, AModelThatIsNoLoadedBonedModelLeavesNoModelAndNoAnimation) {
    for (const char* model : {"crate", "missing", ""}) {
        QTask* task = New(model, "walk idle", true, 0.5f);
        EditBoneObj* e = EditBoneObj_Get(task);
        EXPECT_EQ(ModelObj_Get(task)->ptLODVirModel, nullptr) << model;
        EXPECT_EQ(e->ptControllerA, nullptr) << model;
        EXPECT_EQ(e->ptBlender, nullptr) << model;
        EXPECT_EQ(QTask_GetFirstChild(task), nullptr) << model;
        Tick(task, 3);
        EditBoneObj_SetAnimation(task, "walk");
        EXPECT_EQ(QTask_GetFirstChild(task), nullptr) << model;
        EXPECT_TRUE(DynCubeObj_IsRegistered(task)) << model;
    }
}

// An empty weapon field reads as "none"; a set one reads as it stands.
TEST_F(EditBoneObjTest, AnEmptyWeaponModelGivesAttachmentsNone) {
    QTask* task = New("chain3", "idle");
    EditBoneObj* e = EditBoneObj_Get(task);
    EXPECT_STREQ(EditBoneObj_GetWeaponModel(task), "none");
    std::strcpy(e->zWeaponModel, "rifle");
    EXPECT_STREQ(EditBoneObj_GetWeaponModel(task), "rifle");
    // The expression, once the level is loaded, fills the field, cut to its 16 bytes.
    struct Case {
        const char* zExpression;
        const char* zExpected;
    };
    for (const Case& c : {Case{"\"pistol\"", "pistol"}, Case{"\"abcdefghijklmnopqrstuvwxyz\"", "abcdefghijklmno"},
                          Case{"", "rifle"}}) {
        // The field is reset before each case, so the empty-expression case shows it is left
        // untouched.
        std::strcpy(e->zWeaponModel, "rifle");
        SetText(&e->zWeaponModelExpression, c.zExpression[0] ? c.zExpression : nullptr);
        // The expression is applied only when the level's after-load update event is raised. A
        // 26-letter result keeps its first 15 letters plus the terminator.
        QTask_TriggerQTaskEventNoContext(task, Level_GetUpdateInternalDataAfterLoadEvent());
        EXPECT_STREQ(EditBoneObj_GetWeaponModel(task), c.zExpected) << c.zExpression;
    }
}

// Idle is playing before the deserialize-done event. Afterwards the blender is the object's only
// child and the list starts again from walk.
TEST_F(EditBoneObjTest, ARestoredGameRebuildsTheControllersAndRestartsTheList) {
    QTask* task = New("chain3", "walk idle talk", false, 0.25f);
    Tick(task, 2);
    ASSERT_EQ(Playing(task), "idle");
    QTask_TriggerQTaskEvent(task, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
    EditBoneObj* e = EditBoneObj_Get(task);
    ASSERT_NE(e->ptBlender, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(task), e->ptBlender);
    EXPECT_EQ(QTask_GetNextSibling(e->ptBlender), nullptr);
    EXPECT_EQ(Playing(task), "walk");
}

// The owner is the object itself. The extrude length is the world's calculation at its position
// with EDITBONEOBJ_SHADOW_EXTRUDE, plus the bone cube radius.
TEST_F(EditBoneObjTest, TheShadowAnswerIsTheObjectWithItsModelRadiusAdded) {
    QTask* task = New("chain3", "idle");
    ShadowInfo info{};
    info.isRecompute = 1;
    EditBoneObj_GetShadowInfoHandler(task, &info);
    EXPECT_EQ(info.ptOwner, task);
    EXPECT_FLOAT_EQ(info.vExtrudeLength,
                    ShadowVolume_CalcExtrudeLength(world_, &PositionOf(task), EDITBONEOBJ_SHADOW_EXTRUDE) +
                        BoneDynCubeObj_GetRadius(task));
}

}  // namespace
