// Bullets and stabs in a running start-up chain: an active world of test walls
// (boxes with one material, entered by their front faces and left by their
// back faces), a test ground on the terrain list, a weapon handler with its
// bullet task, and recorders for what the walls and the agents were told.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/humanai.h"
#include "common/chain_fixture.h"
#include "common/solid_world.h"
#include "environment/terrain.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "humans/human.h"
#include "weapons/gunshot.h"
#include "weapons/weapon.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace vaq2test {

// One metre in world units: Wall and Ground span ±kMetre across the axis, which makes a box 2 m
// wide and 2 m high.
constexpr double kMetre = 4096.0;

// One weapon-hit event that a wall or ground box received, copied by OnHit. vPoint is taken from
// the hit result the event points at, so it stays valid after that result is gone.
struct WallHit {
    QTask* ptWall;
    float fDamage;
    Real32x3 vLine;
    Real64x3 vPoint;
    QTask* ptShooter;
    void* apWeaponData[2];
};

// One impact-effect request copied by OnEffect. isWentThrough comes from the request's nValueA,
// and fPenetration is the bit pattern of nValueB read as a float.
struct Effect {
    TraceLinesResult tHit;
    int32_t isWentThrough;
    float fPenetration;
    Real32x3 vDirection;
};

// The record shared by the static handlers below, which get no fixture pointer. SetUp replaces it
// with a fresh BulletLog before each test, so nothing carries over between tests.
struct BulletLog {
    std::vector<WallHit> atHits;
    std::vector<std::pair<QTask*, HumanAIEventInfo>> atAIEvents;  // receiver, event
    std::vector<Effect> atEffects;
    std::vector<int32_t> anStampAtTrace;  // the fire stamp each wall trace met
    QTask* ptDeleteOnHit = nullptr;  // deleted by the first hit on any wall
    bool isRecording = true;  // a benchmark keeps nothing
};

// A function-local static, so the handlers and the tests all reach the same instance.
inline BulletLog& Log() {
    static BulletLog log;
    return log;
}

// The memory of every wall and ground task is read as this struct by Box and WallTrace. Both task
// types are registered with sizeof(TestWall).
struct TestWall {
    Solid tSolid;
    GameMaterial* ptMaterial;
};

class BulletTest : public ChainFixture {
protected:
    // Order matters here. The base chain comes up first, then the log is cleared. A new world is
    // made active, and the previous active world is kept in saved_ for TearDown to restore.
    void SetUp() override {
        ChainFixture::SetUp();
        Log() = BulletLog{};
        world_ = World_New(200);
        saved_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        // Wall tasks are dynamic cube objects in the rigid group. They answer line traces with
        // WallTrace and weapon hits with OnHit.
        wall_ = QTask_NewQTaskType("TestWall", sizeof(TestWall), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(wall_, RIGIDDYNCUBEOBJ_GROUP);
        QTask_LinkQTaskEventHandlerFn(wall_, QTASK_EVENT_TRACE_LINES, WallTrace);
        QTask_LinkQTaskEventHandlerFn(wall_, GameFunctions_GetWeaponHitQTaskEvent(), OnHit);
        // The ground: of the terrain's kind, answering traces as a wall does.
        ground_ = QTask_NewQTaskType("TestGround", sizeof(TestWall), Terrain_GetQTaskType(), 0);
        // The ground type is of the terrain's kind but gets no-op create, delete and run handlers.
        // Only its trace and hit handlers do anything.
        QTask_LinkQTaskEventHandlerFn(ground_, QTASK_EVENT_CREATE, Nothing);
        QTask_LinkQTaskEventHandlerNoContextFn(ground_, QTASK_EVENT_DELETE, NothingNoContext);
        QTask_LinkQTaskEventHandlerNoContextFn(ground_, QTASK_EVENT_RUN, NothingNoContext);
        QTask_LinkQTaskEventHandlerFn(ground_, QTASK_EVENT_TRACE_LINES, WallTrace);
        QTask_LinkQTaskEventHandlerFn(ground_, GameFunctions_GetWeaponHitQTaskEvent(), OnHit);
        // Every test material points both of its effects at this type, so each impact effect the
        // bullet asks for lands in OnEffect.
        effect_ = QTask_NewQTaskType("TestImpact", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(effect_, GameMaterial_GetCreateEffectQTaskEvent(), OnEffect);
        // The listener is put on the human list so that AI events sent to humans reach OnAIEvent.
        agent_ = QTask_NewQTaskType("TestAgent", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(agent_, HumanAI_GetSendEventQTaskEvent(), OnAIEvent);
        // Root parents the listener, the owner and every box, so deleting it in TearDown deletes
        // them all.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        listener_ = QTask_NewFn(root_, agent_, nullptr);
        QTaskList_Register(Human_GetHumanQTaskList(), listener_);
        owner_ = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
        // An ASSERT here only returns from SetUp. gtest still runs TearDown afterwards.
        handler_ = Weapon_New(owner_);
        ASSERT_NE(handler_, nullptr);
        // The handler's gunshot task is read as a GunShot. Fire queues shots on it, and Run drives
        // it.
        shot_ = reinterpret_cast<GunShot*>(Weapon_GetGunShotQTask(handler_));
        ASSERT_NE(shot_, nullptr);
        // Material slots kFirstMaterial to kFirstMaterial+3 are saved and then reset. Each is
        // marked in use, named test0 to test3, and given effect_ for both effects. TearDown copies
        // the saved slots back.
        for (int32_t i = 0; i < kMaterials; ++i) {
            saved_materials_[i] = *GameMaterial_Get(kFirstMaterial + i);
            GameMaterial* m = GameMaterial_Get(kFirstMaterial + i);
            *m = GameMaterial{};
            m->isInUse = 1;
            std::snprintf(m->zName, sizeof m->zName, "test%d", i);
            m->atEffect[0].eType = m->atEffect[1].eType = effect_;
        }
    }
    // Global state is restored first: the fire stamp goes back to 0 and gunshot effects are turned
    // on again, since a test may change either.
    void TearDown() override {
        Human_SetFireTimeStamp(0);
        GunShot_EnableGunShotEffects(1);
        for (int32_t i = 0; i < kMaterials; ++i) *GameMaterial_Get(kFirstMaterial + i) = saved_materials_[i];
        // The terrain list holds the ground boxes. It is deleted and cleared before the world is
        // deleted.
        if (world_->ptTerrainQTaskList) {
            QTaskList_Delete(world_->ptTerrainQTaskList);
            world_->ptTerrainQTaskList = nullptr;
        }
        // Only wall-type boxes were registered as dynamic cube objects, so ground boxes are
        // skipped. This removal has to happen before deleting root frees the tasks.
        for (QTask* w : walls_)
            if (w->nType == wall_) World_RemoveDynCubeObj(world_, w);
        // The listener leaves the human list before root deletes it. The task types are deleted
        // only after their tasks are gone.
        QTaskList_Remove(Human_GetHumanQTaskList(), listener_);
        QTask_Delete(root_);
        QTask_DeleteQTaskType(agent_);
        QTask_DeleteQTaskType(effect_);
        QTask_DeleteQTaskType(ground_);
        QTask_DeleteQTaskType(wall_);
        World_ptActiveWorld = saved_;
        World_Delete(world_);
        ChainFixture::TearDown();
    }

    // A material of the test range with this penetration power.
    GameMaterial* Material(int32_t i, float power) {
        // i must lie in 0 to kMaterials-1. The returned slot keeps the name and effects set up in
        // SetUp.
        GameMaterial* m = GameMaterial_Get(kFirstMaterial + i);
        m->fPenetrationPower = power;
        return m;
    }

    // A wall across the x axis from x0 to x1 (2 m wide and high around the axis).
    QTask* Wall(double x0, double x1, GameMaterial* material) {
        // For example, Wall(0, kMetre, m) gives the box x in [0, 4096], y and z in [-4096, 4096].
        return Box({x0, -kMetre, -kMetre}, {x1, kMetre, kMetre}, material, false);
    }
    // A ground slab, on the world's terrain list, from x0 to x1.
    QTask* Ground(double x0, double x1, GameMaterial* material) {
        return Box({x0, -kMetre, -kMetre}, {x1, kMetre, kMetre}, material, true);
    }

    // A bullet along +x from the start for the metres.
    void Fire(Real64x3 start, float metres, float damage = 1.0f, float penetration = 1.0f, int32_t stamp = 0) {
        // The direction is always +x. The two trailing null pointers are passed through to
        // GunShot_AddInstant, and the stamp goes through as given.
        const Real32x3 along{1.0f, 0.0f, 0.0f};
        GunShot_AddInstant(shot_, &start, &along, metres, damage, penetration, nullptr, nullptr, stamp);
    }
    // One run of the bullet task processes the shots queued by Fire.
    void Run() { QTask_TriggerQTaskEventNoContext(&shot_->tQTask, QTASK_EVENT_RUN); }

    static void* Nothing(QTask*, void*) { return nullptr; }
    static void* NothingNoContext(QTask*) { return nullptr; }

    // The test range is slots 56 to 59.
    static constexpr int32_t kFirstMaterial = 56;
    static constexpr int32_t kMaterials = 4;

    World* world_ = nullptr;
    World* saved_ = nullptr;
    QTaskType wall_ = QTASK_TYPE_UNDEFINED;
    QTaskType ground_ = QTASK_TYPE_UNDEFINED;
    QTaskType agent_ = QTASK_TYPE_UNDEFINED;
    QTaskType effect_ = QTASK_TYPE_UNDEFINED;  // records the impact effects asked for
    QTask* root_ = nullptr;
    QTask* listener_ = nullptr;
    QTask* owner_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    GunShot* shot_ = nullptr;
    // Every box, walls and grounds alike. TearDown tells them apart by nType.
    std::vector<QTask*> walls_;
    GameMaterial saved_materials_[kMaterials];

    // A box of the material; on the world's terrain list when it is ground.
    QTask* Box(Real64x3 lo, Real64x3 hi, GameMaterial* material = nullptr, bool isGround = false) {
        // Each plane keeps n·p <= d inside the box. The -x face, for instance, is -x <= -lo.x,
        // which means x >= lo.x.
        QTask* task = QTask_NewFn(root_, isGround ? ground_ : wall_, nullptr);
        World_InitDynCubeObj(task);
        auto* w = reinterpret_cast<TestWall*>(task);
        Solid& s = w->tSolid;
        s.atPlane[0] = {{1, 0, 0}, hi.x};
        s.atPlane[1] = {{-1, 0, 0}, -lo.x};
        s.atPlane[2] = {{0, 1, 0}, hi.y};
        s.atPlane[3] = {{0, -1, 0}, -lo.y};
        s.atPlane[4] = {{0, 0, 1}, hi.z};
        s.atPlane[5] = {{0, 0, -1}, -lo.z};
        s.nPlanes = 6;
        w->ptMaterial = material;
        // A ground box goes only on the terrain list, which is created with room for 4 on first
        // use. A wall is registered in the world instead.
        if (isGround) {
            if (!world_->ptTerrainQTaskList) world_->ptTerrainQTaskList = QTaskList_New(4);
            QTaskList_Register(world_->ptTerrainQTaskList, task);
        } else {
            // The radius is the half-diagonal of the box. For Wall(0, 2*kMetre) the centre is
            // (4096, 0, 0), and the radius is sqrt(3·4096²), about 7094.6.
            const Real64x3 centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            const double rx = hi.x - centre.x, ry = hi.y - centre.y, rz = hi.z - centre.z;
            World_RegisterDynCubeObjFirstTimeRadius(world_, task, &centre,
                                                    static_cast<float>(std::sqrt(rx * rx + ry * ry + rz * rz)), 2);
        }
        walls_.push_back(task);
        return task;
    }

private:
    // The nearest face of the box a line meets: entered from outside it is a
    // front face, left from inside a back face.
    static void* WallTrace(QTask* task, void* context) {
        // A task the request's filter rejects neither records a stamp nor touches the results.
        auto* r = static_cast<TraceLinesRequest*>(context);
        if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
        const auto* w = reinterpret_cast<const TestWall*>(task);
        // One stamp is recorded per traced box per request, not per line.
        if (Log().isRecording) Log().anStampAtTrace.push_back(Human_GetFireTimeStamp());
        for (int32_t i = 0; i < r->nLines; ++i) {
            const Real64x3& a = r->ptFrom[i];
            const Real64x3& b = r->ptTo[i];
            double t = 0.0;
            Real32x3 n;
            // Solid_Intersect gives the fraction t along a→b and the face normal. The distance is
            // t times the line's length.
            if (!Solid_Intersect(&w->tSolid, a, b, &t, &n)) continue;
            const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const double distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
            TraceLinesResult& res = r->ptResults[i];
            // The nearest hit across all boxes wins. An earlier hit at an equal distance is kept.
            if (res.isHit && res.fDistance <= distance) continue;
            // A normal against the direction means the line enters the box, so the material counts
            // as a front material. Otherwise the line leaves, and it counts as a back material.
            // Example: from x=-4096 to 8192 through Wall(0, kMetre), the -x face has normal
            // (-1,0,0) and dx=12288, so the line enters at t=1/3, a distance of 4096.
            const bool isEntered = n.x * dx + n.y * dy + n.z * dz < 0.0;
            res.ptHitObject = task;
            res.isHit = 1;
            res.fDistance = distance;
            res.vHitPoint = Real64x3{a.x + dx * t, a.y + dy * t, a.z + dz * t};
            res.vNormal = n;
            res.ptFrontMaterial = isEntered ? w->ptMaterial : nullptr;
            res.ptBackMaterial = isEntered ? nullptr : w->ptMaterial;
        }
        return nullptr;
    }

    static void* OnHit(QTask* task, void* context) {
        const auto* hit = static_cast<const WeaponHitInfo*>(context);
        // While not recording, the hit is neither logged nor allowed to trigger the pending
        // delete.
        if (!Log().isRecording) return nullptr;
        Log().atHits.push_back(
            {task, hit->fDamage, hit->vLine, hit->ptHit->vHitPoint, hit->ptShooter, {hit->apWeaponData[0], hit->apWeaponData[1]}});
        // The pointer is cleared before deleting, so a hit raised during the delete cannot delete
        // the task again.
        if (QTask* doomed = Log().ptDeleteOnHit) {
            Log().ptDeleteOnHit = nullptr;
            QTask_Delete(doomed);
        }
        return nullptr;
    }

    static void* OnAIEvent(QTask* task, void* context) {
        if (Log().isRecording) Log().atAIEvents.push_back({task, *static_cast<const HumanAIEventInfo*>(context)});
        return nullptr;
    }
    static void* OnEffect(QTask*, void* context) {
        const auto* e = static_cast<const EffectCreateRequest*>(context);
        // The request is copied whether or not recording is on.
        Log().atEffects.push_back({*e->ptHit, e->nValueA, std::bit_cast<float>(e->nValueB), e->vVector});
        return nullptr;
    }
};

}  // namespace vaq2test
