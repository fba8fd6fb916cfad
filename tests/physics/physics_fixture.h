// Physics objects on the start-up chain: a test type derived from PhysicsObj,
// a crate model with four bottom corners as magic vertices, and a world whose
// "planes" answer traces as flat surfaces over a range of x; a plane may
// answer "PhysicsObjHit" like water.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/model_chain_fixture.h"
#include "models/modelobj.h"
#include "models/mtp_samples.h"
#include "physics/physicsobj.h"
#include "physics/physicsobjtype.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace vaq2test {

struct TestPlane {
    DynCubeObj tObj;
    double fZ;
    double fMinX, fMaxX;
    int32_t nHitAnswer;  // what it answers to "PhysicsObjHit"
};

// A line crossing the plane from above hits it.
inline void* PlaneTrace(QTask* task, void* context) {
    const TestPlane* p = reinterpret_cast<TestPlane*>(task);
    auto* rq = static_cast<TraceLinesRequest*>(context);
    for (int32_t i = 0; i < rq->nLines; ++i) {
        const Real64x3& a = rq->ptFrom[i];
        const Real64x3& b = rq->ptTo[i];
        if (!(a.z > p->fZ && b.z <= p->fZ) || a.x < p->fMinX || a.x >= p->fMaxX) continue;
        const double s = (a.z - p->fZ) / (a.z - b.z);
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double distance = s * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceLinesResult& r = rq->ptResults[i];
        if (r.isHit && r.fDistance <= distance) continue;
        r.isHit = 1;
        r.ptHitObject = task;
        r.fDistance = distance;
        r.vHitPoint = {a.x + dx * s, a.y + dy * s, p->fZ};
        r.vNormal = {0, 0, 1};
        r.ptFrontMaterial = nullptr;
        r.ptBackMaterial = nullptr;
    }
    return nullptr;
}
inline void* PlaneHit(QTask* task, void* context) {
    static_cast<PhysicsObjHitRequest*>(context)->nAnswer = reinterpret_cast<TestPlane*>(task)->nHitAnswer;
    return nullptr;
}

inline void* TestBodyCreate(QTask* task, void*) {
    RigidDynCubeObj_Init(nullptr, task, nullptr);
    PhysicsObj_Create(task);
    return nullptr;
}
inline void* TestBodyDelete(QTask* task) {
    PhysicsObj_Delete(task);
    return RigidDynCubeObj_DeleteHandler(task);
}
inline void* TestBodyRun(QTask*) { return nullptr; }

// The crate: 1 m, magic vertices 0-3 its bottom corners, 4 and 5 spanning
// 8192 × 4096 × 2048 units.
inline MkModel CrateModel() {
    MkModel m = BoxModel();
    for (MkVec3 v : {MkVec3{-2048, -2048, -2048}, MkVec3{2048, -2048, -2048}, MkVec3{2048, 2048, -2048},
                     MkVec3{-2048, 2048, -2048}, MkVec3{-4096, -2048, -1024}, MkVec3{4096, 2048, 1024}})
        m.atMagicVertices.push_back({v, 0});
    return m;
}

class PhysicsChainTest : public ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        eBody_ = QTask_NewQTaskType("TestPhysicsBody", sizeof(PhysicsObj), PhysicsObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eBody_, QTASK_EVENT_CREATE, TestBodyCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(eBody_, QTASK_EVENT_DELETE, TestBodyDelete);
        QTask_LinkQTaskEventHandlerNoContextFn(eBody_, QTASK_EVENT_RUN, TestBodyRun);
        ePlane_ = QTask_NewQTaskType("TestPlane", sizeof(TestPlane), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(ePlane_, QTASK_EVENT_TRACE_LINES, PlaneTrace);
        QTask_LinkQTaskEventHandlerFn(ePlane_, QTASK_EVENT_GET_NEXT_Z, PlaneTrace);
        QTask_LinkQTaskEventHandlerFn(ePlane_, PhysicsObj_GetHitQTaskEvent(), PlaneHit);
        Model("crate", CrateModel());
        ASSERT_NE(Package("crates", PackageOf({"crate"})), nullptr);
        world_ = World_New(3500);
    }
    void TearDown() override {
        for (QTask* t : tasks_) QTask_Delete(t);
        World_Delete(world_);
        PhysicsObjType_Delete();
        QTask_DeleteQTaskType(ePlane_);
        QTask_DeleteQTaskType(eBody_);
        ModelChainTest::TearDown();
    }
    // A crate body at the position, not in the world (its traces skip it).
    QTask* NewBody(Real64x3 at, PhysicsObjType* type = nullptr) {
        QTask* t = QTask_NewFn(nullptr, eBody_, nullptr);
        tasks_.push_back(t);
        RigidDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists("crate"));
        ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = at;
        PhysicsObj_Init(t, type);
        return t;
    }
    TestPlane* NewPlane(double z, int32_t answer = 0, double minX = -1e9, double maxX = 1e9) {
        QTask* t = QTask_NewFn(nullptr, ePlane_, nullptr);
        tasks_.push_back(t);
        World_InitDynCubeObj(t);
        TestPlane* p = reinterpret_cast<TestPlane*>(t);
        p->fZ = z;
        p->fMinX = minX;
        p->fMaxX = maxX;
        p->nHitAnswer = answer;
        const Real64x3 at{0, 0, z};
        World_RegisterDynCubeObjFirstTimeRadius(world_, t, &at, 1.0e6f, DYNCUBEOBJ_REGISTRATION_CLASS);
        return p;
    }
    // Defines a type through the script function; its result.
    static int32_t Define(const std::string& args) {
        return Script_ParseLineInt32(("DefinePhysicsObjType(" + args + ")").c_str());
    }
    // A crate type: 4 bottom points, restitution e, friction mu.
    PhysicsObjType* CrateType(const char* model = "crate", float e = 0.0f, float mu = 0.5f) {
        std::string points;
        for (int i = 0; i < 4; ++i)
            points += std::to_string(i) + ", 0, 0, " + std::to_string(e) + ", 0.5, " + std::to_string(mu) + ", ";
        Define(std::to_string(PhysicsObj_GetQTaskType()) + ", 0, 100, 1, 1, 1, \"Crate\", \"\", \"" + model +
               "\", 4, " + points + "10, 0.001");
        return PhysicsObjType_FindType(model);
    }

    QTaskType eBody_ = QTASK_TYPE_UNDEFINED;
    QTaskType ePlane_ = QTASK_TYPE_UNDEFINED;
    World* world_ = nullptr;
    std::vector<QTask*> tasks_;
};

// Vehicle parts: made alone from a parameter block, and the blocks that
// definitions and tag items give their magic-object types.
class PartChainTest : public PhysicsChainTest {
protected:
    // A part of the type with the block, not in any world.
    static QTask* NewPart(QTaskType type, void* parameters, QTask* owner = nullptr) {
        ModelObjCreateRecord record{};
        record.zModelName = "";
        record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.mRelativeOrientation = record.mOrientation;
        record.pParameters = parameters;
        record.ptOwner = owner;
        record.nAttachIndex = record.nBone = -1;
        return QTask_NewFn(nullptr, type, &record);
    }
    // The block a definition gives the magic-object type of that name.
    static const void* Defined(const std::string& name, const std::string& args) {
        if (MagicObjType* entry = MagicObj_GetMagicObjType(name.c_str())) MagicObj_RemoveMagicObjType(entry);
        Script_ParseLineInt32(("DefineMagicObj(\"" + name + "\", \"crate\", " + args + ")").c_str());
        const MagicObjType* entry = MagicObj_GetMagicObjType(name.c_str());
        return entry ? entry->pParameters : nullptr;
    }
    // The block a configuration gets from its tag items (made with defaults).
    template <typename Block>
    static Block Configured(QTaskType type) {
        QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        MagicObjConfig config{};
        MagicObjUpdateTagItemsRequest request{owner, &config};
        QTask_QTaskTypeTriggerQTaskEvent(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), &request);
        Block block{};
        if (config.pParameters) block = *static_cast<Block*>(config.pParameters);
        Mem_DeAlloc(config.pParameters);
        QTask_Delete(owner);
        return block;
    }
};

}  // namespace vaq2test
