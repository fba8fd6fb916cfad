// Level-of-detail settings: the global factors published to the model
// renderer, per-model distances written into model slots, trimming,
// duplicates, re-application on delete, the settings files of both
// containers, and the flow's container on a running game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "common/terrain_fixture.h"
#include "game/flow.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "presentation/lighting/lodsettings.h"

namespace {

constexpr float kMetre = 4096.0f;

class LODSettingsTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // The flow's own file stays out of these tests.
        std::remove("lod.qvm");
        // Removing lod.qsc is what lets the global container come up with no children, which
        // ContainersTrackOneOfEachKindAndAnswerPrintInfo expects.
        std::remove("lod.qsc");
        // TearDown restores this count, which drops the slot added here; the array entry itself is
        // left as it is.
        savedSlots_ = MTP_nLODVirModel;
        // The 3 levels come back as "Number of LODs: 3" in the print-info test.
        slot_ = AddSlot("testbox", 3);
    }
    void TearDown() override {
        // Either container may still be null, either because the test never asked for it or
        // because the test deleted it and reset the pointer to nullptr, so it is not deleted
        // twice.
        for (QTask* c : {local_, global_})
            if (c) QTask_Delete(c);
        MTP_nLODVirModel = savedSlots_;
        ChainFixture::TearDown();
    }
    // A slot as a loaded package makes it: named, with levels.
    static LODVirModel* AddSlot(const char* name, int16_t levels) {
        // Takes the next entry after the current count and bumps the count. Value-initialising the
        // entry clears isExplicitDistance and every distance, so a slot that no record reached
        // reads 0.
        LODVirModel* s = &MTP_atLODVirModel[MTP_nLODVirModel++];
        *s = LODVirModel{};
        // snprintf cuts an over-long name and always terminates it inside zName.
        std::snprintf(s->zName, sizeof s->zName, "%s", name);
        s->nLevels = levels;
        return s;
    }
    QTask* Global() {
        // Created on first use with no parent; from then on ModelLODSettingsContainer_GetQTask
        // returns it, as the container test checks.
        if (!global_) global_ = QTask_NewFn(nullptr, ModelLODSettingsContainer_GetQTaskType(), nullptr);
        return global_;
    }
    QTask* Local() {
        if (!local_) local_ = QTask_NewFn(nullptr, LocalModelLODSettingsContainer_GetQTaskType(), nullptr);
        return local_;
    }
    // A record as a task file makes it, not yet applied.
    static ModelLODSettings* NewRecord(QTask* parent, const char* name, const float (&d)[LODSETTINGS_DISTANCES]) {
        QTask* t = QTask_NewFn(parent, ModelLODSettings_GetQTaskType(), nullptr);
        auto* s = reinterpret_cast<ModelLODSettings*>(t);
        // strncpy leaves no terminator when the name fills zModel; the 16-character duplicate case
        // depends on that being accepted.
        std::strncpy(s->zModel, name, sizeof s->zModel);
        for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i) s->avDistance[i] = d[i];
        return s;
    }
    // Each slot distance is compared with the metre value times kMetre, and the label shows which
    // phase of the test failed.
    void ExpectSlot(const float (&metres)[LODSETTINGS_DISTANCES], const char* what) const {
        for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i)
            EXPECT_FLOAT_EQ(slot_->avDistance[i], metres[i] * kMetre) << what << ", distance " << i;
    }

    int32_t savedSlots_ = 0;
    LODVirModel* slot_ = nullptr;
    QTask* global_ = nullptr;
    QTask* local_ = nullptr;
};

// Each distance is raised to the largest one before it: {50, 30, 80, 20, 10} becomes {50, 50, 80,
// 80, 80}. That result is written back into the record and into the slot, where 80 m is stored as
// 327680.
TEST_F(LODSettingsTest, DistancesAreMadeNonDecreasingStoredBackAndWrittenInWorldUnits) {
    ModelLODSettings* s = NewRecord(Global(), "testbox", {50, 30, 80, 20, 10});
    // Applies this one record as if it had just been loaded, without a full update pass.
    vaq2test::UpdateLoaded(&s->tQTask);
    const float want[] = {50, 50, 80, 80, 80};
    for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i) EXPECT_FLOAT_EQ(s->avDistance[i], want[i]) << i;
    EXPECT_EQ(slot_->isExplicitDistance, 1);
    ExpectSlot(want, "written x 4096");
}

// "testbox  " is cut to "testbox" inside the record itself, so the lookup finds the fixture's
// slot.
TEST_F(LODSettingsTest, TrailingWhiteSpaceIsCutFromTheNameBeforeTheModelIsLookedUp) {
    ModelLODSettings* s = NewRecord(Global(), "testbox  ", {1, 2, 3, 4, 5});
    vaq2test::UpdateLoaded(&s->tQTask);
    EXPECT_STREQ(s->zModel, "testbox");
    EXPECT_EQ(slot_->isExplicitDistance, 1);
    ExpectSlot({1, 2, 3, 4, 5}, "applied to the trimmed model");
}

// The name comparison ignores case, so "testbox" and "TESTBOX" count as the same model. With two
// records for one model in the same container, neither one is applied.
TEST_F(LODSettingsTest, TwoRecordsOfOneModelInAContainerDifferingInCaseNeitherApplies) {
    NewRecord(Global(), "testbox", {1, 2, 3, 4, 5});
    NewRecord(Global(), "TESTBOX", {6, 7, 8, 9, 10});
    LODSettings_Update();
    EXPECT_EQ(slot_->isExplicitDistance, 0);
    ExpectSlot({0, 0, 0, 0, 0}, "the slot keeps what it had");

    // The search goes below the other records too; a full 16-character name
    // needs no terminator.
    QTask* other = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    ModelLODSettings* top = NewRecord(other, "abcdefghijklmnop", {1, 1, 1, 1, 1});
    ModelLODSettings* mid = NewRecord(other, "else", {1, 1, 1, 1, 1});
    ModelLODSettings* below = NewRecord(&mid->tQTask, "ABCDEFGHIJKLMNOP", {1, 1, 1, 1, 1});
    // top's case-insensitive twin sits under mid, a grandchild of other, so the search reaches
    // nested records.
    EXPECT_EQ(ModelLODSettings_IsDuplicate(other, &top->tQTask), 1);
    EXPECT_EQ(ModelLODSettings_IsDuplicate(other, &below->tQTask), 1);
    // "else" has no twin anywhere in the tree, so the answer is 0.
    EXPECT_EQ(ModelLODSettings_IsDuplicate(other, &mid->tQTask), 0);
    QTask_Delete(other);
}

// The global container's record and the level's record both name testbox; the level's record is
// applied after the global one.
TEST_F(LODSettingsTest, DeletingARecordReappliesTheOtherOrReturnsTheModelToAutomaticDistances) {
    ModelLODSettings* g = NewRecord(Global(), "testbox", {1, 2, 3, 4, 5});
    ModelLODSettings* l = NewRecord(Local(), "testbox", {6, 7, 8, 9, 10});
    LODSettings_Update();
    ExpectSlot({6, 7, 8, 9, 10}, "the level's settings are applied last");

    // Deleting the level's record applies the global record again, giving distances 1 to 5.
    QTask_Delete(&l->tQTask);
    EXPECT_EQ(slot_->isExplicitDistance, 1);
    ExpectSlot({1, 2, 3, 4, 5}, "the global record is applied again");

    // With no record left the flag goes back to 0, but the slot keeps the last distances written.
    QTask_Delete(&g->tQTask);
    EXPECT_EQ(slot_->isExplicitDistance, 0);
    ExpectSlot({1, 2, 3, 4, 5}, "the stored distances stay");

    // The other way round: the local one is applied again.
    g = NewRecord(Global(), "testbox", {1, 2, 3, 4, 5});
    NewRecord(Local(), "testbox", {6, 7, 8, 9, 10});
    LODSettings_Update();
    // The order is reversed here: deleting the global record leaves the level's record in force.
    QTask_Delete(&g->tQTask);
    ExpectSlot({6, 7, 8, 9, 10}, "after the global one went");
}

TEST_F(LODSettingsTest, GlobalFactorsArePublishedScaledAndNothingWithoutAContainer) {
    // These are the published values before any LODSettings task has been updated.
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjCutoff, 10.0f) << "before any record";
    EXPECT_FLOAT_EQ(Mesh3D_vRadiusImpact, 1.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vIdealRadius, 0.0f);

    // Outside any container: the update reaches neither it nor the model record.
    QTask* orphan = QTask_NewFn(nullptr, LODSettings_GetQTaskType(), nullptr);
    reinterpret_cast<LODSettings*>(orphan)->fRigidCutoff = 500.0f;
    // A model record with no container is not applied either; the slot's flag stays 0.
    ModelLODSettings* loose = NewRecord(nullptr, "testbox", {1, 2, 3, 4, 5});
    LODSettings_Update();
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjCutoff, 10.0f);
    EXPECT_EQ(slot_->isExplicitDistance, 0);
    QTask_Delete(&loose->tQTask);
    QTask_Delete(orphan);

    // Under the global container it starts with a radius impact of 1 and an ideal radius of 4.
    QTask* t = QTask_NewFn(Global(), LODSettings_GetQTaskType(), nullptr);
    auto* s = reinterpret_cast<LODSettings*>(t);
    EXPECT_FLOAT_EQ(s->fRadiusImpact, 1.0f);
    EXPECT_FLOAT_EQ(s->fIdealRadius, 4.0f);
    s->fSplineDistance = 50.0f;
    s->fRigidDistance = 100.0f;
    s->fBoneDistance = 150.0f;
    s->fSplineCutoff = 250.0f;
    s->fRigidCutoff = 500.0f;
    s->fBoneCutoff = 1000.0f;
    s->fRadiusImpact = 0.5f;
    // Distances and cutoffs are published divided by 50: 50 → 1, 100 → 2, 500 → 10 and 1000 → 20.
    // The default cutoff of 10 therefore matches 500. Radius impact is passed through unchanged,
    // while the ideal radius is scaled by kMetre: 4 × 4096 = 16384.
    LODSettings_Update();
    EXPECT_FLOAT_EQ(Mesh3D_vSplineObjDistance, 1.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjDistance, 2.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vBoneObjDistance, 3.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vSplineObjCutoff, 5.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjCutoff, 10.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vBoneObjCutoff, 20.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vRadiusImpact, 0.5f);
    EXPECT_FLOAT_EQ(Mesh3D_vIdealRadius, 16384.0f);
}

TEST_F(LODSettingsTest, ContainersTrackOneOfEachKindAndAnswerPrintInfo) {
    // No container exists yet, so the getter returns nullptr.
    EXPECT_EQ(ModelLODSettingsContainer_GetQTask(), nullptr);
    QTask* g = Global();
    QTask* l = Local();
    EXPECT_EQ(ModelLODSettingsContainer_GetQTask(), g);
    EXPECT_EQ(LocalModelLODSettingsContainer_GetQTask(), l);
    EXPECT_STREQ(reinterpret_cast<ModelLODSettingsContainer*>(g)->zPath, "lod.qsc");
    // The level's container reads the same file name under the "MISSION:" prefix.
    EXPECT_STREQ(reinterpret_cast<ModelLODSettingsContainer*>(l)->zPath, "MISSION:lod.qsc");
    EXPECT_EQ(QTask_GetFirstChild(g), nullptr) << "no lod.qsc: skipped silently";

    ModelLODSettings* s = NewRecord(g, "testbox", {1, 2, 3, 4, 5});
    const char* info = nullptr;
    // The event fills info with the level count of the slot that matches the record's name.
    QTask_TriggerQTaskEvent(&s->tQTask, Level_GetPrintQTaskInfoQTaskEvent(), &info);
    EXPECT_STREQ(info, "Number of LODs: 3");
    ModelLODSettings* none = NewRecord(g, "nosuchmodel", {1, 2, 3, 4, 5});
    info = nullptr;
    QTask_TriggerQTaskEvent(&none->tQTask, Level_GetPrintQTaskInfoQTaskEvent(), &info);
    // When no slot matches the name, info is left as nullptr.
    EXPECT_EQ(info, nullptr);

    QTask_Delete(l);
    // Reset so that TearDown does not delete the container a second time.
    local_ = nullptr;
    EXPECT_EQ(LocalModelLODSettingsContainer_GetQTask(), nullptr);
    QTask_Delete(g);
    global_ = nullptr;
    EXPECT_EQ(ModelLODSettingsContainer_GetQTask(), nullptr);
}

TEST_F(LODSettingsTest, ALevelFileReadsEachLocalContainersFileAfterItsLoadWithoutLosingTheRest) {
    // first.qsc declares the record's Model name and its first distance, then creates one record:
    // testbox at 7.
    vaq2test::WriteFile(dir_.file("first.qsc"),
                        "Task_DeclareParameters(\"ModelLODSettings\", \"Model\", \"String16\", \"Distance to LOD 2\", "
                        "\"Real32\");\n"
                        "Task_New(-1, \"ModelLODSettings\", \"\", \"testbox\", 7);\n");
    // second.qsc creates one LODSettings with an ideal radius of 2, published as 2 × 4096 = 8192.
    vaq2test::WriteFile(dir_.file("second.qsc"),
                        "Task_DeclareParameters(\"LODSettings\", \"Ideal radius\", \"Real32\");\n"
                        "Task_New(-1, \"LODSettings\", \"\", 2);\n");
    // Two containers, each naming its file: the first one's reading must not
    // drop the second one's after-load call.
    vaq2test::WriteFile(dir_.file("level.qsc"),
                        "Task_DeclareParameters(\"LocalModelLODSettingsContainer\", \"Path\", \"String256\");\n"
                        "Task_New(-1, \"LocalModelLODSettingsContainer\", \"\", \"first.qsc\");\n"
                        "Task_New(-1, \"LocalModelLODSettingsContainer\", \"\", \"second.qsc\");\n");
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    // Both containers end up as children of holder, in file order.
    ASSERT_NE(Level_LoadQTask(holder, "level.qsc", 0), nullptr);
    QTask* first = QTask_GetFirstChild(holder);
    ASSERT_NE(first, nullptr);
    QTask* second = QTask_GetNextSibling(first);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(QTask_GetFirstChild(first), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(first)->nType, ModelLODSettings_GetQTaskType());
    ASSERT_NE(QTask_GetFirstChild(second), nullptr) << "the second container's file was read too";
    EXPECT_EQ(QTask_GetFirstChild(second)->nType, LODSettings_GetQTaskType());
    EXPECT_EQ(slot_->isExplicitDistance, 1) << "each record applies itself as it is read";
    EXPECT_FLOAT_EQ(slot_->avDistance[0], 7 * kMetre);
    // Reaching 8192 shows that the second file's records were both read and applied.
    EXPECT_FLOAT_EQ(Mesh3D_vIdealRadius, 2 * kMetre);
    QTask_Delete(holder);
}

// The sample game: the flow's container holds lod.qvm's records and the game
// build writes the sample model's slot.
class LODSettingsGameTest : public vaq2test::SampleGameFixture {};

TEST_F(LODSettingsGameTest, TheFlowsSettingsReachTheRunningGamesModels) {
    // On a running sample game the global container already exists, with the flow clock as its
    // parent.
    QTask* container = ModelLODSettingsContainer_GetQTask();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->ptParent, FlowClock_GetQTask());
    QTask* global = QTask_GetFirstChildOfType(container, LODSettings_GetQTaskType());
    QTask* model = QTask_GetFirstChildOfType(container, ModelLODSettings_GetQTaskType());
    ASSERT_NE(global, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(reinterpret_cast<ModelLODSettings*>(model)->zModel, "box");
    // The published cutoff, distance and radius equal the defaults of the earlier test (500/50 =
    // 10 and 4 m ideal radius), even though the flow's lod.qvm supplies a LODSettings task.
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjCutoff, 10.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vRigidObjDistance, 1.0f);
    EXPECT_FLOAT_EQ(Mesh3D_vIdealRadius, 4 * kMetre);

    LODVirModel* box = MTP_GetLODVirModelExists("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isExplicitDistance, 1);
    // The box model's distances in metres, as written into its slot by the game build.
    const float want[] = {20, 40, 60, 80, 300};
    for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i) EXPECT_FLOAT_EQ(box->avDistance[i], want[i] * kMetre) << i;
}

}  // namespace
