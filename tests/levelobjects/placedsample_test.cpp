// The sample mission's placed objects: its origin marker, its crates (and a
// shot at each placed solid from every side), the winding of every closed collision mesh
// it loaded, the attachment turning on one of them, its bone model, and a
// save game read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "objects/editboneobj.h"
#include "levelobjects/editrigidobj.h"
#include "levelobjects/origo.h"
#include "levelobjects/rotateattachment.h"
#include "game/savegame.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


class PlacedSampleTest : public vaq2test::SampleGameFixture {
protected:
    static std::vector<QTask*> ChildrenOfType(QTask* parent, QTaskType type) {
        std::vector<QTask*> out;
        for (QTask* t = QTask_GetFirstChild(parent); t; t = QTask_GetNextSibling(t))
            if (t->nType == type) out.push_back(t);
        return out;
    }
    // The placed boxes (the window placed beside them is no crate).
    static std::vector<QTask*> Crates() {
        std::vector<QTask*> crates;
        for (QTask* branch : {Level_GetStaticQTask(), Level_GetDynamicQTask()})
            for (QTask* t : ChildrenOfType(branch, EditRigidObj_GetQTaskType()))
                if (std::string_view(RigidDynCubeObj_GetModelName(t)) == "box") crates.push_back(t);
        return crates;
    }
    static const Real64x3& PositionOf(const QTask* t) { return ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition; }
};

TEST_F(PlacedSampleTest, TheSampleLevelHasItsMarkerCratesAndATurningAttachment) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
    for (const char* type : {"Origo", "EditRigidObj", "EditRigidObjAttachedToBone", "MoveRigidObj", "RotateAttachment",
                             "EditBoneObj", "EditorMagicObj", "BspTreeEdit"})
        EXPECT_NE(QTask_GetQTaskTypeSafe(type), QTASK_TYPE_UNDEFINED) << type;
    ASSERT_EQ(ChildrenOfType(Level_GetStaticQTask(), Origo_GetQTaskType()).size(), 1u);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[0], 0);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[1], 0);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[2], 0);

    const std::vector<QTask*> crates = Crates();
    ASSERT_EQ(crates.size(), 4u);
    for (QTask* crate : crates) {
        EXPECT_STREQ(RigidDynCubeObj_GetModelName(crate), "box");
        EXPECT_TRUE(DynCubeObj_IsRegistered(crate));
        EXPECT_TRUE(PositionOf(crate).z == 0.5 * M || PositionOf(crate).z == 1.5 * M) << PositionOf(crate).z;
    }
    QTask* moving = Level_GetQTaskFromLevelQTaskID(6);
    ASSERT_EQ(moving, crates[3]);
    auto* r = reinterpret_cast<RotateAttachment*>(QTask_GetFirstChild(moving));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->tQTask.nType, RotateAttachment_GetQTaskType());
    QTask* part = QReference_GetQTask(r->ptAttachment);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(part), "crate");
    // Three ticks of the level turn the attached crate 0.3 rad about its vertical axis.
    Real32x9 expected;
    Real32x9_CreateGamma(&expected, 0.3f);
    for (int32_t tick = 0; tick < 3; ++tick) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    const Real32x9& turned = ModelObj_Get(part)->mRelativeOrientation;
    const float* a = &turned.m00;
    const float* b = &expected.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

// A line through a placed solid, in the solid's own frame and in units of
// its half extents (its box spans -1 to 1 on each axis): it must meet the face
// it enters by, from the face's front, in both collision meshes; a solid wound
// inward would hand a bullet the far face instead.
struct SolidShot {
    Real32x3 vFrom, vTo;
    const char* zSide;
};

// Where a line from a to b enters the box -1..1, by the slab rule.
Real32x3 EntryPoint(const Real32x3& a, const Real32x3& b, int32_t* axis) {
    const float* pa = &a.x;
    const float* pb = &b.x;
    double enter = 0.0;
    *axis = -1;
    for (int32_t i = 0; i < 3; ++i) {
        const double d = double(pb[i]) - pa[i];
        if (d == 0.0) continue;
        const double t = ((d > 0.0 ? -1.0 : 1.0) - pa[i]) / d;
        if (t > enter) {
            enter = t;
            *axis = i;
        }
    }
    const auto at = [&](int32_t i) { return float(pa[i] + enter * (double(pb[i]) - pa[i])); };
    return {at(0), at(1), at(2)};
}

bool IsRigid(const QTask* t) {
    QTaskType k = t->nType;
    for (int32_t depth = 0; depth < 32 && QTask_IsQTaskTypeValid(k); ++depth, k = QTask_atQTaskType[k].nParent)
        if (k == RigidDynCubeObj_GetQTaskType()) return true;
    return false;
}

// A placed object whose model's bullet mesh is one closed box of 8 corners,
// with the box's centre and half extents in model space.
struct PlacedSolid {
    QTask* ptTask;
    Real32x3 vCentre, vHalf;
};

void GatherSolids(QTask* parent, std::vector<PlacedSolid>* out) {
    for (QTask* t = QTask_GetFirstChild(parent); t; t = QTask_GetNextSibling(t)) {
        GatherSolids(t, out);
        const char* name = IsRigid(t) ? RigidDynCubeObj_GetModelName(t) : nullptr;
        const VirModel* v = name ? MTP_VirModel_GetPtr(name) : nullptr;
        if (!v || !v->ptModel) continue;
        const CollisionMesh& mesh = v->ptModel->atCollision[0];
        if (mesh.nVertices != 8 || mesh.nFaces != 12) continue;
        Real32x3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int32_t i = 0; i < mesh.nVertices; ++i) {
            const CollisionVertex& c = mesh.ptVertices[i];
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        out->push_back({t, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2},
                        {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2}});
    }
}

TEST_F(PlacedSampleTest, AShotFromEverySideMeetsEachPlacedSolidsNearFaceFromItsFront) {
    constexpr float far = 3.0f;
    const SolidShot shots[] = {
        {{far, 0.34f, -0.24f}, {-far, 0.34f, -0.24f}, "+x"},
        {{-far, -0.15f, 0.44f}, {far, -0.15f, 0.44f}, "-x"},
        {{-0.29f, far, 0.2f}, {-0.29f, -far, 0.2f}, "+y"},
        {{0.49f, -far, -0.59f}, {0.49f, far, -0.59f}, "-y"},
        {{0.24f, 0.39f, far}, {0.24f, 0.39f, -far}, "+z (from above)"},
        {{-0.44f, 0.15f, -far}, {-0.44f, 0.15f, far}, "-z (from below)"},
        {{far, 0.8f * far, 0.5f * far}, {-far, -0.7f * far, -0.6f * far}, "oblique, down through a top corner"},
        {{-0.4f * far, far, -0.3f * far}, {0.5f * far, -far, 0.2f * far}, "oblique, up across"},
    };
    ASSERT_EQ(Crates().size(), 4u);
    std::vector<PlacedSolid> solids;
    for (QTask* branch : {Level_GetStaticQTask(), Level_GetDynamicQTask()}) GatherSolids(branch, &solids);
    std::set<std::string> models;
    for (const PlacedSolid& solid : solids) {
        QTask* target = solid.ptTask;
        const ModelObj* o = ModelObj_Get(target);
        const Real64x3& c = PositionOf(target);
        const Real32x3 &m = solid.vCentre, &h = solid.vHalf, &k = o->vScale;
        const auto inModel = [&](const Real32x3& u) { return Real32x3{m.x + u.x * h.x, m.y + u.y * h.y, m.z + u.z * h.z}; };
        const auto toWorld = [&](const Real32x3& local) {
            const Real32x3 scaled{local.x * k.x, local.y * k.y, local.z * k.z};
            Real32x3 turned;
            Real32x9_MulReal32x3(&turned, &o->mOrientation, &scaled);
            return Real64x3{c.x + turned.x, c.y + turned.y, c.z + turned.z};
        };
        // Types that take no part in traces (pickups) answer no line at all.
        const auto answers = [&](const Real64x3& from, const Real64x3& to) {
            TraceLinesResult result{};
            result.vHitPoint = to;
            TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, -1, 0, &result};
            QTask_TriggerQTaskEvent(target, QTASK_EVENT_TRACE_LINES, &rq);
            return result.isHit != 0;
        };
        if (!answers(toWorld(inModel({far, 0, 0})), toWorld(inModel({-far, 0, 0})))) continue;
        models.insert(RigidDynCubeObj_GetModelName(target));
        for (const SolidShot& s : shots)
            for (int32_t mesh = 0; mesh < 2; ++mesh) {
                const Real32x3 a = inModel(s.vFrom);
                const Real64x3 from = toWorld(a), to = toWorld(inModel(s.vTo));
                TraceLinesResult result{};
                result.vHitPoint = to;
                TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, mesh, 0, -1, 0, &result};
                QTask_TriggerQTaskEvent(target, QTASK_EVENT_TRACE_LINES, &rq);
                const std::string what = std::string(QTask_GetQTaskTypeName(target->nType)) + " " +
                                         RigidDynCubeObj_GetModelName(target) + ", " + s.zSide +
                                         ", mesh " + std::to_string(mesh) + ", at (" + std::to_string(c.x) + ", " +
                                         std::to_string(c.y) + ", " + std::to_string(c.z) + ")";
                ASSERT_EQ(result.ptHitObject, target) << what;
                EXPECT_NE(result.ptFrontMaterial, nullptr) << what << ": met from its back";
                EXPECT_EQ(result.ptBackMaterial, nullptr) << what;
                int32_t axis = -1;
                const Real32x3 entry = inModel(EntryPoint(s.vFrom, s.vTo, &axis));
                ASSERT_GE(axis, 0) << what;
                EXPECT_NEAR(result.vModelHitPoint.x, entry.x, 1.0f) << what;
                EXPECT_NEAR(result.vModelHitPoint.y, entry.y, 1.0f) << what;
                EXPECT_NEAR(result.vModelHitPoint.z, entry.z, 1.0f) << what;
                // The face's normal points back at the shooter, out of the solid.
                const float* n = &result.vModelNormal.x;
                const float* e = &s.vFrom.x;
                EXPECT_NEAR(n[axis], e[axis] > 0.0f ? 1.0f : -1.0f, 1e-5f) << what;
                const Real32x3 d{(entry.x - a.x) * k.x, (entry.y - a.y) * k.y, (entry.z - a.z) * k.z};
                EXPECT_NEAR(result.fDistance, std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z), 2.0)
                    << what;
            }
    }
    for (const char* name : {"box", "mp01_window", "mp01_crate", "mp01_door", "mp01_ladder", "pallet"})
        EXPECT_EQ(models.count(name), 1u) << name << " was not shot at";
}

// Six times the volume a closed set of faces encloses, counted with each
// face's front normal as a trace takes it (edge 2 x edge 1): positive when the
// fronts face out of the solid, negative when they face into it.
double FrontVolume(const CollisionMesh& mesh, const std::vector<int32_t>& faces) {
    double volume = 0.0;
    for (const int32_t f : faces) {
        const CollisionVertex* v[3];
        for (int32_t k = 0; k < 3; ++k) v[k] = &mesh.ptVertices[mesh.ptFaces[f].anVertex[k]];
        const double e1[3] = {double(v[1]->x) - v[0]->x, double(v[1]->y) - v[0]->y, double(v[1]->z) - v[0]->z};
        const double e2[3] = {double(v[2]->x) - v[0]->x, double(v[2]->y) - v[0]->y, double(v[2]->z) - v[0]->z};
        const double n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2], e2[0] * e1[1] - e2[1] * e1[0]};
        volume += v[0]->x * n[0] + v[0]->y * n[1] + v[0]->z * n[2];
    }
    return volume;
}

// The mesh's faces in sets that share vertices, and of those the sets where
// every edge borders two faces: the closed solids.
std::vector<std::vector<int32_t>> ClosedParts(const CollisionMesh& mesh) {
    std::vector<int32_t> root(static_cast<size_t>(mesh.nVertices));
    for (int32_t i = 0; i < mesh.nVertices; ++i) root[i] = i;
    const auto find = [&](int32_t i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
    };
    for (int32_t f = 0; f < mesh.nFaces; ++f)
        for (int32_t k = 1; k < 3; ++k)
            root[find(mesh.ptFaces[f].anVertex[k])] = find(mesh.ptFaces[f].anVertex[0]);
    std::map<int32_t, std::vector<int32_t>> parts;
    for (int32_t f = 0; f < mesh.nFaces; ++f) parts[find(mesh.ptFaces[f].anVertex[0])].push_back(f);
    std::vector<std::vector<int32_t>> closed;
    for (auto& [r, faces] : parts) {
        std::map<std::pair<int32_t, int32_t>, int32_t> edges;
        for (const int32_t f : faces)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t a = mesh.ptFaces[f].anVertex[k], b = mesh.ptFaces[f].anVertex[(k + 1) % 3];
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
        if (std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 2; }))
            closed.push_back(std::move(faces));
    }
    return closed;
}

// Every closed collision solid of every model the sample mission loaded is
// wound so that a line from outside meets its front (a solid wound inward
// hands a bullet the far face, from behind); the rooms of a building, which
// are met from within, are wound the other way.
TEST_F(PlacedSampleTest, EveryClosedCollisionSolidFacesOutAndEveryRoomIn) {
    const std::set<std::string> rooms = {"mp01_shedhall", "mp01_shedstore"};
    std::set<std::string> seen;
    int32_t solids = 0;
    ASSERT_NE(List_First(&MTP_tMTPList), nullptr);
    for (Node* p = List_First(&MTP_tMTPList); p; p = Node_Next(p))
        for (Node* n = List_First(&reinterpret_cast<MTP*>(p)->tVirModels); n; n = Node_Next(n)) {
            const VirModel* v = reinterpret_cast<const VirModel*>(n);
            if (!v->ptModel) continue;
            for (int32_t m = 0; m < 2; ++m) {
                const CollisionMesh& mesh = v->ptModel->atCollision[m];
                for (const std::vector<int32_t>& faces : ClosedParts(mesh)) {
                    ++solids;
                    seen.insert(v->zName);
                    const double volume = FrontVolume(mesh, faces);
                    if (rooms.count(v->zName))
                        EXPECT_LT(volume, 0.0) << v->zName << " mesh " << m << ": a room's faces face into it";
                    else
                        EXPECT_GT(volume, 0.0) << v->zName << " mesh " << m << ", the solid with face " << faces[0]
                                               << ": wound inward";
                }
            }
        }
    for (const char* name : {"box", "grenade_1", "flashbang_1", "spark_1", "casing_9mm", "700_02_1", "tolve_1", "pallet",
                             "mp01_shed", "mp01_shedhall", "tree", "mp01_window", "mp01_door", "mp01_crate",
                             "mp01_ladder", "crate"})
        EXPECT_EQ(seen.count(name), 1u) << name << " was not loaded or has no closed solid";
    EXPECT_GE(solids, 40);
}

TEST_F(PlacedSampleTest, TheSampleBoneModelPlaysIdleAndStepsItsControllerAndBlenderEveryTick) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(8);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->nType, EditBoneObj_GetQTaskType());
    EditBoneObj* e = EditBoneObj_Get(task);
    EXPECT_NE(ModelObj_Get(task)->ptLODVirModel, nullptr);
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    ASSERT_NE(e->ptBlender, nullptr);
    ASSERT_NE(e->ptCurrentController, nullptr);
    EXPECT_STREQ(AnimController_GetActiveAnimation(e->ptCurrentController), "idle");
    const AnimBlender* blender = AnimBlender_Get(e->ptBlender);
    EXPECT_EQ(blender->nBlendTime, 1200);
    QTask* first = e->ptCurrentController;
    const int32_t time = AnimController_GetAnimationTime(first);
    const int32_t elapsed = blender->nElapsed;
    QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetAnimationTime(first), time + ANIM_TICKS_PER_SECOND / 30);
    EXPECT_EQ(blender->nElapsed, elapsed + ANIMBLENDER_STEP);
    // Idle lasts a second; then it starts again on the other controller.
    for (int32_t tick = 0; tick < 30 && e->ptCurrentController == first; ++tick)
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_NE(e->ptCurrentController, first);
    EXPECT_STREQ(AnimController_GetActiveAnimation(e->ptCurrentController), "idle");
    EXPECT_EQ(blender->nElapsed, 0);
}

TEST_F(PlacedSampleTest, ASavedLevelReadBackKeepsEveryCratesPosition) {
    const std::vector<QTask*> crates = Crates();
    ASSERT_EQ(crates.size(), 4u);
    std::vector<Real64x3> before;
    for (QTask* crate : crates) before.push_back(PositionOf(crate));
    const SaveGameInfo info{SAVEGAME_VERSION, 101, 0, 1};
    ASSERT_EQ(SaveGame_Create("placed.vaq2save", Level_GetLevelQTask(), &info, nullptr), 1);

    // The dynamic crate is carried off, then the save brings it back.
    QTask* moving = crates[3];
    const Real64x3 away = {-30 * M, 30 * M, 0.5 * M};
    World_MoveDynCubeObjRadius(World_ptActiveWorld, moving, &away, ModelObj_Get(moving)->tDynCubeObj.tQObj.fRadius);
    ASSERT_EQ(PositionOf(moving).x, away.x);
    SaveGameInfo read{};
    ASSERT_EQ(SaveGame_Load(&read, "placed.vaq2save", Level_GetLevelQTask()), 1);
    for (size_t i = 0; i < crates.size(); ++i) {
        EXPECT_EQ(PositionOf(crates[i]).x, before[i].x) << i;
        EXPECT_EQ(PositionOf(crates[i]).y, before[i].y) << i;
        EXPECT_EQ(PositionOf(crates[i]).z, before[i].z) << i;
        EXPECT_TRUE(DynCubeObj_IsRegistered(crates[i])) << i;
    }
}

}  // namespace
