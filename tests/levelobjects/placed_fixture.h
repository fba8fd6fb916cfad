// Placed model objects in a running start-up chain: a world made active, a
// level with its static and dynamic branches, and generated models: a crate
// carrying two fans and a lamp at its attach points, the fan and the lamp
// themselves, and a building of one room.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "world/buildings/building_fixture.h"

namespace vaq2test {

constexpr float kPlacedMetre = kMetre;
// The building's one room: 4 m square, 3 m high, around the origin.
const Box3 kPlacedRoom = {-2 * kMetre, 2 * kMetre, -2 * kMetre, 2 * kMetre, 0, 3 * kMetre};

class PlacedObjectsTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        constexpr float M = kMetre;
        Load("placed", {{"crate", BoxModel({-M / 2, M / 2, -M / 2, M / 2, -M / 2, M / 2}, {},
                                            {{"fan", {M, 0, 0}}, {"fan", {-M, 0, 0}}, {"lamp", {0, 0, M}}})},
                        {"fan", BoxModel({0, M / 2, -M / 16, M / 16, 0, M / 8})},
                        {"lamp", BoxModel({-M / 8, M / 8, -M / 8, M / 8, 0, M / 4})},
                        {"shed", ShellModel({{"room"}})},
                        {"room", BoxModel(kPlacedRoom, {0})}});
        level_ = Level_New(nullptr);
        static_ = QTask_NewFn(level_, Level_GetStaticQTaskType(), nullptr);
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(level_);
        BuildingTest::TearDown();
    }

    // "UpdateInternalData" as an edit sends it (not while a file is read).
    static void Update(QTask* task) {
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    static void Tick(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }
    // A task under the parent with a level id and its script symbols.
    static QTask* NewWithId(QTask* parent, QTaskType type, int32_t id) {
        QTask* task = QTask_NewFn(parent, type, nullptr);
        Level_DefineQTaskID(id, task);
        QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        return task;
    }
    // A plain rigid model object under the static branch, in the world, that
    // carries its children when moved.
    QTask* NewRigidParent(const char* model) {
        ModelObjCreateRecord record{};
        record.zModelName = model;
        record.ptWorld = world_;
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.nAttachIndex = record.nBone = -1;
        return QTask_NewFn(static_, RigidDynCubeObj_GetQTaskType(), &record);
    }
    // The printed value of a parameter, through the task's own list.
    static std::string PrintParameter(QTask* task, const char* label) {
        ParameterList* list = nullptr;
        QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
        if (!list) return "<no list>";
        const ParameterListItem* item = ParameterList_GetParameterListItem(list, label);
        if (!item) return "<no parameter>";
        char text[256] = "";
        ParameterPrintContext context{item, 1, text, sizeof text, 0};
        ParameterList_TriggerParameterEvent(ParameterList_GetValue(task, item), item->nType,
                                            ParameterList_GetPrintParameterEvent(), &context);
        return text;
    }
    static const Real64x3& PositionOf(const QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }
    static float RadiusOf(const QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.fRadius; }
    static float ModelRadius(const char* model) { return Mesh3D_GetLODVirModelRadius(MTP_GetLODVirModelExists(model)); }

    QTask* level_ = nullptr;
    QTask* static_ = nullptr;
    QTask* dynamic_ = nullptr;
};

// Placed objects with nothing standing between an explosion or a sight line
// and its target: every world trace misses.
class ClearSightPlacedTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        GameFunctions_SetTraceLineFn([](const Real64x3*, const Real64x3*, QTaskEvent, void*, uint32_t,
                                        GameFunctionsTraceHit* hit) { *hit = GameFunctionsTraceHit{}; });
    }
    void TearDown() override {
        GameFunctions_SetTraceLineFn(nullptr);
        PlacedObjectsTest::TearDown();
    }
};

// A turn about the vertical axis.
inline Real32x9 Gamma(float angle) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, angle);
    return m;
}

inline void ExpectNear(const Real64x3& a, const Real64x3& b, double tolerance = 1e-3) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void ExpectNear(const Real32x9& a, const Real32x9& b, float tolerance = 1e-5f) {
    const float* p = &a.m00;
    const float* q = &b.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(p[i], q[i], tolerance) << "element " << i;
}

}  // namespace vaq2test
