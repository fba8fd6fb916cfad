// Buildings made of generated box rooms in a running start-up chain: a shell
// model whose attach points name room models with portals, a test building
// type that links itself into the cube tree the way the level's building
// type does, and interior objects.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/qcube.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace vaq2test {

constexpr float kMetre = 4096.0f;

struct Box3 {
    float x0, x1, y0, y1, z0, z1;
};

struct AttachSpec {
    std::string zName;
    MkVec3 vAt{};
};

inline void AddAttachPoints(MkModel* m, const std::vector<AttachSpec>& attaches) {
    for (const AttachSpec& a : attaches) {
        MkAttachPoint p;
        p.zName = a.zName;
        p.vPosition = a.vAt;
        m->atAttachPoints.push_back(p);
    }
}

// A closed box (floor, ceiling, four walls) as both collision meshes, its
// bounding sphere around it, a quad portal on its x0 wall for each number
// and the given attach points.
inline MkModel BoxModel(const Box3& b, const std::vector<int32_t>& portals = {},
                        const std::vector<AttachSpec>& attaches = {}) {
    MkModel m;
    const MkVec3 c = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
    const float hx = (b.x1 - b.x0) / 2, hy = (b.y1 - b.y0) / 2, hz = (b.z1 - b.z0) / 2;
    const float r = std::sqrt(hx * hx + hy * hy + hz * hz) + 1.0f;
    m.vSphereCentre = m.vInnerCentre = c;
    m.vSphereRadius = m.vInnerRadius = r;
    // The model radius reaches from the model's origin, where rigid traces measure it.
    const float fx = std::max(std::fabs(b.x0), std::fabs(b.x1)), fy = std::max(std::fabs(b.y0), std::fabs(b.y1)),
                fz = std::max(std::fabs(b.z0), std::fabs(b.z1));
    m.vOuterRadius = std::sqrt(fx * fx + fy * fy + fz * fz) + 1.0f;
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.atVertices.push_back({{(i & 1) ? b.x1 : b.x0, (i & 2) ? b.y1 : b.y0, (i & 4) ? b.z1 : b.z0}});
    const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.atFaces.push_back({{q[0], q[1], q[2]}, 0});
        mesh.atFaces.push_back({{q[0], q[2], q[3]}, 0});
    }
    mesh.atMaterials = {{0xFFFF, 0xFFFF}};
    mesh.atSpheres = {{c, r, 0, 12, 0, 0}};
    m.atCollision = {mesh, mesh};
    for (const int32_t n : portals) {
        const int32_t first = static_cast<int32_t>(m.atPortalVertices.size());
        m.atPortals.push_back({first, 4, static_cast<int32_t>(m.atPortalFaces.size()), 2, n});
        m.atPortalVertices.push_back({b.x0, c[1] - hy / 2, b.z0});
        m.atPortalVertices.push_back({b.x0, c[1] + hy / 2, b.z0});
        m.atPortalVertices.push_back({b.x0, c[1] + hy / 2, c[2]});
        m.atPortalVertices.push_back({b.x0, c[1] - hy / 2, c[2]});
        m.atPortalFaces.push_back({first, first + 1, first + 2});
        m.atPortalFaces.push_back({first, first + 2, first + 3});
    }
    AddAttachPoints(&m, attaches);
    return m;
}

// A building's own model: no collision, a sphere of the radius and the attach points.
inline MkModel ShellModel(const std::vector<AttachSpec>& attaches, float radius = 20 * kMetre,
                          MkVec3 centre = {0, 0, 0}) {
    MkModel m;
    m.vSphereCentre = m.vInnerCentre = centre;
    m.vSphereRadius = m.vInnerRadius = m.vOuterRadius = radius;
    m.vLODSize = 1;
    AddAttachPoints(&m, attaches);
    return m;
}

inline std::vector<std::string>& BuildingWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

class BuildingTest : public ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        BuildingWarnings().clear();
        LDebug_SetWarning([](const char* text) { BuildingWarnings().push_back(text); });
        world_ = World_New(3500);
        saved_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        type_ = QTask_NewQTaskType("TestBuilding", sizeof(SectorObject), SectorObject_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(type_, DynCubeObj_GetRegisterQTaskEvent(), Register);
        QTask_LinkQTaskEventHandlerFn(type_, DynCubeObj_GetRemoveQTaskEvent(), Remove);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(root_);
        QTask_DeleteQTaskType(type_);
        World_Delete(world_);
        World_ptActiveWorld = saved_;
        LDebug_SetWarning(nullptr);
        for (auto it = packages_.rbegin(); it != packages_.rend(); ++it) MTP_Free(*it);
        ModelChainTest::TearDown();
    }

    // Publishes the models and loads them as one package.
    void Load(const std::string& package, const std::vector<std::pair<std::string, MkModel>>& models) {
        std::vector<std::string> names;
        for (const auto& [name, model] : models) {
            Model(name, model);
            names.push_back(name);
        }
        MTP* p = Package(package, PackageOf(names));
        ASSERT_NE(p, nullptr);
        packages_.push_back(p);
    }

    // A building of the shell model at the position, linked in the world.
    QTask* NewBuilding(const char* shell, Real64x3 at = {0, 0, 0}, bool isRegistered = true) {
        QTask* b = QTask_NewFn(root_, type_, nullptr);
        QObj_Get(b)->vPosition = at;
        SectorObject_SetModel(b, MTP_GetLODVirModelExists(shell));
        if (isRegistered) {
            DynCubeObjRegisterRequest rq{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
            QTask_TriggerQTaskEvent(b, DynCubeObj_GetRegisterQTaskEvent(), &rq);
        }
        return b;
    }
    void RemoveBuilding(QTask* b) {
        DynCubeObjRemoveRequest rq{world_};
        QTask_TriggerQTaskEvent(b, DynCubeObj_GetRemoveQTaskEvent(), &rq);
    }

    // An interior object of the model (none: no model) at the point, not yet in the world.
    QTask* NewInterior(Real64x3 at, const char* model = nullptr) {
        ModelObjCreateRecord r{};
        r.zModelName = model;
        r.vPosition = at;
        r.mOrientation = r.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        r.nAttachIndex = r.nBone = -1;
        QTask* t = QTask_NewFn(root_, SectorInteriorObject_GetQTaskType(), model ? &r : nullptr);
        QObj_Get(t)->vPosition = at;
        ModelObj_Get(t)->ptWorld = world_;
        return t;
    }
    void RegisterInWorld(QTask* t) {
        DynCubeObjRegisterRequest rq{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &rq);
    }

    static std::vector<QTask*> Rooms(QTask* building) {
        std::vector<QTask*> rooms;
        if (QTask* c = SectorObject_Get(building)->ptRoomContainer)
            for (QTask* t = QTask_GetFirstChild(c); t; t = QTask_GetNextSibling(t)) rooms.push_back(t);
        return rooms;
    }

    // The room query fired at the point as the world sends it.
    GetSectorRequest Query(Real64x3 point, int32_t isRaise = 1) {
        point_ = point;
        GetSectorRequest rq{};
        rq.ptPoint = &point_;
        rq.isRaise = isRaise;
        World_TriggerQTaskEventXyz(world_, QCube_GetGetSectorQTaskEvent(), &rq, &point_, 0xFFFFFFFF);
        return rq;
    }

    World* world_ = nullptr;
    World* saved_ = nullptr;
    QTaskType type_ = QTASK_TYPE_UNDEFINED;
    QTask* root_ = nullptr;
    std::vector<MTP*> packages_;
    Real64x3 point_{};

private:
    static void* Register(QTask* t, void* context) {
        if (DynCubeObj_IsRegistered(t)) return nullptr;
        auto* rq = static_cast<DynCubeObjRegisterRequest*>(context);
        ModelObj_Get(t)->ptWorld = rq->ptWorld;
        World_RegisterDynCubeObjFirstTimeRadius(rq->ptWorld, t, &QObj_Get(t)->vPosition,
                                                RigidDynCubeObj_GetRadius(t), rq->nRegistrationClass);
        return SectorObject_RegisterHandler(t, context);
    }
    static void* Remove(QTask* t, void* context) {
        SectorObject_RemoveHandler(t, context);
        if (DynCubeObj_IsRegistered(t)) World_RemoveDynCubeObj(static_cast<DynCubeObjRemoveRequest*>(context)->ptWorld, t);
        return nullptr;
    }
};

}  // namespace vaq2test
