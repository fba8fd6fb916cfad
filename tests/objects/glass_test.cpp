// Glass panes, their container and the shard effect: breaking by weapons,
// explosions, flying objects and the network; keys, save lines and restores;
// the shard cut and its 30 ticks.
#include "objects/glass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/serialize.h"
#include "models/magicobjcontainer.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "models/rigiddyncubeobj.h"
#include "multiplayer/networkgameitem.h"
#include "objects/glasscontainer.h"
#include "objects/glassshatter.h"
#include "physics/physicsobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// A square-pane model is registered under three names, and the fixture packages them with a fresh
// level and its dynamic branch. It also routes warnings into a list and replaces the trace
// function with one that never hits. Panes are Glass tasks created from create records, and the
// helpers fire weapon-hit and explosion events at them. Broken glass spawns GlassShatter tasks
// under the dynamic branch, which Effects lists in sibling order. A pane only leaves the world
// when the current GlassContainer runs, so RunContainer stands in for that tick. The tests follow
// a pane from damage to breaking, then to keys, save lines and restore, and then into the shard
// effect.
constexpr float M = 4096.0f;

// A square pane of two triangles in the plane y = 0, side `side` units,
// centred on the origin, both facing +y: shots along -y and explosions on the
// +y side cut them.
MkModel PaneModel(float side) {
    MkModel m;
    const float h = side / 2;
    // The corners lie h * sqrt(2) ≈ 1.414 h from the centre, so a radius of 1.5 h encloses the
    // whole square.
    m.vSphereRadius = h * 1.5f;
    m.vOuterRadius = h * 1.5f;
    m.vLODSize = 1;
    m.hasCollision = true;
    // Every collision mesh in the array gets the same square, so any of them answers the same way.
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{-h, 0, -h}}, {{h, 0, -h}}, {{h, 0, h}}, {{-h, 0, h}}};
        c.atFaces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, 0}, h * 1.5f, 0, 2}};
    }
    return m;
}

// Every trace reports no hit, so no test depends on what else lies in the world.
void NoTraceHit(const Real64x3*, const Real64x3*, QTaskEvent, void*, uint32_t, GameFunctionsTraceHit* hit) {
    hit->isHit = 0;
}

// Whether the shard's triangle (seen along y) holds the pane's origin.
bool HoldsOrigin(const GlassShard& s) {
    // This is the 2D cross product in the x–z plane of two vertices taken as vectors from the
    // origin.
    auto side = [](const Real32x3& a, const Real32x3& b) { return a.x * b.z - a.z * b.x; };
    const float d1 = side(s.vP, s.vQ), d2 = side(s.vQ, s.vR), d3 = side(s.vR, s.vP);
    // The origin is inside, or on an edge, when all three products share a sign. Both signs are
    // accepted, so either winding of the shard counts.
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

std::vector<std::string>& Warnings() {
    // The list is a function-local static so that the captureless lambda passed in SetUp can reach
    // it.
    static std::vector<std::string> w;
    return w;
}

class GlassTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        Warnings().clear();
        LDebug_SetWarning([](const char* text) { Warnings().push_back(text); });
        GameFunctions_SetTraceLineFn(NoTraceHit);
        // The world is created before the models and the level, because panes register into it
        // when they are created.
        world_ = World_New(20000);
        for (const auto& [name, side] : std::vector<std::pair<std::string, float>>{
                 {"pane", M}, {"bigpane", 40 * M}, {"house", M}})
            Model(name, PaneModel(side));
        package_ = Package("glass", vaq2test::PackageOf({"pane", "bigpane", "house"}));
        ASSERT_NE(package_, nullptr);
        level_ = Level_New(nullptr);
        // The new level must be the current level task, and the dynamic child must be the current
        // dynamic task, because shard effects are searched for under it.
        ASSERT_EQ(Level_GetLevelQTask(), level_);
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
        ASSERT_EQ(Level_GetDynamicQTask(), dynamic_);
    }
    void TearDown() override {
        // Deleting the level takes the panes with it. The container must then be gone too, before
        // the package and the world are freed.
        QTask_Delete(level_);
        EXPECT_EQ(GlassContainer_GetCurrent(), nullptr);
        MTP_Free(package_);
        World_Delete(world_);
        GameFunctions_SetTraceLineFn(nullptr);
        LDebug_SetWarning(nullptr);
        ModelChainTest::TearDown();
    }

    // A pane of the model at the position, facing -y, in the world.
    QTask* NewPane(QTask* parent, const char* model = "pane", Real64x3 at = {0, 0, 0}, QTask* owner = nullptr) {
        ModelObjCreateRecord r{};
        r.zModelName = model;
        r.ptWorld = world_;
        r.vPosition = at;
        r.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        r.mRelativeOrientation = r.mOrientation;
        r.ptOwner = owner;
        r.nAttachIndex = -1;
        r.nBone = -1;
        r.isVisible = 1;
        // isRegister 1 places the pane in the world, which is why new panes are found in the
        // dyncube registry and the explosion list.
        r.isRegister = 1;
        return QTask_NewFn(parent, Glass_GetQTaskType(), &r);
    }
    // A shot along -y through the pane's point (x, 0, z).
    static void Shoot(QTask* pane, float damage, float x = 0, float z = 0) {
        TraceLinesResult hit{};
        hit.ptHitObject = pane;
        hit.isHit = 1;
        hit.vHitPoint = Real64x3{x, 0, z};
        hit.vNormal = Real32x3{0, 1, 0};
        // The fields are the hit, the damage, the line (0, -1000, 0) along -y, and then nulls for
        // the remaining pointers.
        WeaponHitInfo info{&hit, damage, {0, -1000, 0}, nullptr, {nullptr, nullptr}};
        QTask_TriggerQTaskEvent(pane, GameFunctions_GetWeaponHitQTaskEvent(), &info);
    }
    static float Explode(QTask* pane, Real64x3 centre, float damage) {
        ExplosionHitInfo info{};
        info.eOwnerType = QTASK_TYPE_UNDEFINED;
        info.pvCentre = &centre;
        info.fDamage = damage;
        info.fRadius = 2 * M;
        info.fFalloffRange = 2 * M;
        info.nConstant = 90;
        info.iOwnerTeam = -1;
        // The return value is how much damage the explosion added, so a miss reads as 0.
        const float before = Glass_Get(pane)->fDamage;
        QTask_TriggerQTaskEvent(pane, GameFunctions_GetExplosionHitQTaskEvent(), &info);
        return Glass_Get(pane)->fDamage - before;
    }
    std::vector<QTask*> Effects() const {
        std::vector<QTask*> out;
        for (QTask* t = QTask_GetFirstChildOfType(dynamic_, GlassShatter_GetQTaskType()); t;
             t = QTask_GetNextSiblingOfType(t, GlassShatter_GetQTaskType()))
            out.push_back(t);
        return out;
    }
    void RunContainer() const {
        if (QTask* c = GlassContainer_GetCurrent()) QTask_TriggerQTaskEventNoContext(c, QTASK_EVENT_RUN);
    }
    static bool InExplosionList(QTask* pane) {
        uint32_t index = 0;
        // The index written by the call is not used; only whether the pane is listed matters.
        return QTaskList_IsQTaskRegistered(GameFunctions_GetExplosionQTaskList(), &index, pane) != 0;
    }

    World* world_ = nullptr;
    MTP* package_ = nullptr;
    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
};

}  // namespace

TEST_F(GlassTest, WeaponDamageBreaksAtTheThresholdOnce) {
    QTask* pane = NewPane(level_);
    ASSERT_NE(pane, nullptr);
    Glass* g = Glass_Get(pane);
    // A new pane's threshold falls in [0.75, 1.5). It is then pinned to 1.0, so the sums below are
    // exact.
    EXPECT_GE(g->fThreshold, 0.75f);
    EXPECT_LT(g->fThreshold, 1.5f);
    EXPECT_TRUE(InExplosionList(pane));
    EXPECT_TRUE(DynCubeObj_IsRegistered(pane));

    g->fThreshold = 1.0f;
    Shoot(pane, 0.5f);
    EXPECT_EQ(g->isBroken, 0);
    // 0.5 + 0.5 = 1.0 equals the threshold, and that is enough to break: reaching it counts, not
    // only going past it.
    Shoot(pane, 0.5f);  // the sum reaches the threshold exactly
    EXPECT_EQ(g->isBroken, 1);
    EXPECT_EQ(Effects().size(), 1u);
    Shoot(pane, 0.5f);  // still in the world: the hit only adds
    EXPECT_FLOAT_EQ(g->fDamage, 1.5f);
    EXPECT_EQ(Effects().size(), 1u);

    // Out at the container's next run, not before.
    EXPECT_EQ(Glass_IsBroken(pane), 0);
    RunContainer();
    EXPECT_EQ(Glass_IsBroken(pane), 1);
    EXPECT_FALSE(DynCubeObj_IsRegistered(pane));
    EXPECT_FALSE(InExplosionList(pane));
    // Only a restore mends it.
    Glass_SetBroken(pane, 0);
    EXPECT_EQ(Glass_IsBroken(pane), 0);
    EXPECT_EQ(g->isBroken, 0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(pane));
    EXPECT_TRUE(InExplosionList(pane));
    EXPECT_FLOAT_EQ(g->fDamage, 1.5f);
}

TEST_F(GlassTest, AnyExplosionDamageBreaksNoneDoesNot) {
    struct Case {
        const char* name;
        Real64x3 centre;
        bool broken;
    } cases[] = {
        {"out of range", {0, 20 * M, 0}, false},
        {"at the edge of the falloff", {0, 4.4 * M, 0}, true},
        {"inside the radius", {0, M, 0}, true},
    };
    for (const Case& c : cases) {
        QTask* pane = NewPane(level_);
        // The threshold 1.5 is above the explosion's damage of 1.0, yet any damage above zero
        // breaks the pane.
        Glass_Get(pane)->fThreshold = 1.5f;
        const float damage = Explode(pane, c.centre, 1.0f);
        EXPECT_EQ(damage > 0.0f, c.broken) << c.name;
        EXPECT_EQ(Glass_Get(pane)->isBroken, c.broken ? 1 : 0) << c.name;
        // Each pane is deleted, but the shard effects stay, because they live under the dynamic
        // branch. The two breaking cases leave two effects.
        QTask_Delete(pane);
    }
    EXPECT_EQ(Effects().size(), 2u);
}

TEST_F(GlassTest, FlyingObjectPassesAndBreaks) {
    QTask* pane = NewPane(level_);
    QTask* grenade = QTask_NewFn(level_, DynCubeObj_GetQTaskType(), nullptr);
    // The grenade stands 100 units on the -y side of the pane.
    QObj_Get(grenade)->vPosition = Real64x3{0, -100, 0};
    TraceLinesResult hit{};
    for (int32_t i = 0; i < 2; ++i) {
        PhysicsObjHitRequest request{grenade, &hit, 0};
        QTask_TriggerQTaskEvent(pane, PhysicsObj_GetHitQTaskEvent(), &request);
        // Both requests are answered 1: the object passes through the pane, whether it is whole or
        // already broken.
        EXPECT_EQ(request.nAnswer, 1) << i;
    }
    EXPECT_EQ(Glass_Get(pane)->isBroken, 1);
    // The pass sets the damage to exactly the threshold, and a single effect shows the second pass
    // did not break the pane again.
    EXPECT_EQ(Glass_Get(pane)->fDamage, Glass_Get(pane)->fThreshold);
    EXPECT_EQ(Effects().size(), 1u);
    QTask_Delete(grenade);
}

TEST_F(GlassTest, SightPassesAndTheNetworkNeverMends) {
    QTask* pane = NewPane(level_);
    AIDetectionLineOfSightFilter filter{1, nullptr, nullptr, nullptr};
    // The AI's line of sight passes the pane: isBlocking comes back 0.
    Glass_AIDetectionLineOfSightHandler(pane, &filter);
    EXPECT_EQ(filter.isBlocking, 0);

    uint8_t record[NETWORKGAMEITEM_RECORD_HEADER + 1];
    NetworkGameItem_WriteRecordHeader(record, 3, 1, NETWORKGAMEITEM_KIND_GLASS);
    // The byte after the header carries the state: 0 leaves a whole pane whole, 1 breaks it, and a
    // later 0 does not mend it.
    record[NETWORKGAMEITEM_RECORD_HEADER] = 0;
    QTask_TriggerQTaskEvent(pane, NetworkGameItem_GetGameItemUpdateQTaskEvent(), record);
    EXPECT_EQ(Glass_Get(pane)->isBroken, 0);
    record[NETWORKGAMEITEM_RECORD_HEADER] = 1;
    QTask_TriggerQTaskEvent(pane, NetworkGameItem_GetGameItemUpdateQTaskEvent(), record);
    EXPECT_EQ(Glass_Get(pane)->isBroken, 1);
    record[NETWORKGAMEITEM_RECORD_HEADER] = 0;
    QTask_TriggerQTaskEvent(pane, NetworkGameItem_GetGameItemUpdateQTaskEvent(), record);
    EXPECT_EQ(Glass_Get(pane)->isBroken, 1);
    EXPECT_TRUE(Effects().empty()) << "the network breaks without shards";
}

TEST_F(GlassTest, KeysNameThePanesPlaceUpToANumberedTask) {
    // A house (level task 57) whose attach container holds a door with its own
    // container of panes.
    ModelObjCreateRecord r{};
    r.zModelName = "house";
    r.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    r.nAttachIndex = r.nBone = -1;
    QTask* house = QTask_NewFn(level_, RigidDynCubeObj_GetQTaskType(), &r);
    // Registering the house as level task 57 is what ends the key's upward walk with "57".
    Level_DefineQTaskID(57, house);
    QTask* houseParts = MagicObjContainer_New(nullptr, house);
    QTaskType plain = QTask_GetBaseQTaskType();
    QTask_NewFn(houseParts, plain, nullptr);
    QTask_NewFn(houseParts, plain, nullptr);
    // The pane is the third child of the house's container, after two plain tasks, and its owner
    // is the house. Its key is therefore "2-house-57": its index, then the owner's model name,
    // then the owner's level id.
    QTask* pane = NewPane(houseParts, "pane", {0, 0, 0}, house);
    EXPECT_STREQ(Glass_GetGlassContainerID(pane), "2-house-57");

    r.zModelName = "pane";
    QTask* door = QTask_NewFn(houseParts, RigidDynCubeObj_GetQTaskType(), &r);
    QTask* doorParts = MagicObjContainer_New(nullptr, door);
    QTask* doorPane = NewPane(doorParts, "pane", {0, 0, 0}, door);
    // The door is child 3 of the house's container and owns the pane at index 0 of its own
    // container. The door's part "0-pane-3" is then followed by "-M-" and the house's "house-57".
    EXPECT_STREQ(Glass_GetGlassContainerID(doorPane), "0-pane-3-M-house-57");

    QTask* loose = NewPane(level_, "pane", {0, 0, 0}, nullptr);
    // The level holds the dynamic branch, the house, the container, then it.
    EXPECT_STREQ(Glass_GetGlassContainerID(loose), "3-") << "no owner: the walk ends";

    // A chain too long for the key is cut with a warning.
    QTask* t = QTask_NewFn(nullptr, plain, nullptr);
    QTask* top = t;
    // An owner chain 201 tasks deep is meant to give a key longer than the buffer.
    for (int32_t i = 0; i < 200; ++i) t = QTask_NewFn(t, plain, nullptr);
    char key[GLASSKEY_SIZE];
    RigidMagicObj_Get(loose)->ptOwner = t;
    GlassContainer_MakeHashKey(key, loose);
    // The key is filled to exactly GLASSKEY_SIZE - 1 characters, leaving room for the terminator,
    // and a single warning mentioning "cut" is raised.
    EXPECT_EQ(std::string(key).size(), static_cast<size_t>(GLASSKEY_SIZE - 1));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("cut"), std::string::npos);
    // The owner is cleared before the chain is deleted, so the pane never points at a freed task.
    RigidMagicObj_Get(loose)->ptOwner = nullptr;
    QTask_Delete(top);

    QTask_Delete(doorParts);
    QTask_Delete(houseParts);
    Level_ClearQTaskID(57);
}

TEST_F(GlassTest, SaveLinesAndRestore) {
    const std::string path = "save.qsc";  // in the working directory
    // The container's lines, as a save game of the level writes them.
    auto save = [&]() {
        File* f = File_New(path.c_str(), "w");
        // The writer wraps the opened file and records a failure in isFailed; the container writes
        // its lines through it when sent the serialize event.
        SerializeLineWriter writer{nullptr, 0, 0, f, 0};
        if (QTask* container = GlassContainer_GetCurrent())
            QTask_TriggerQTaskEvent(container, Serialize_GetSerializeQTaskEvent(), &writer);
        EXPECT_EQ(writer.isFailed, 0);
        File_Delete(f);
        std::string text;
        if (FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            // Only the first 4096 bytes are read, which is enough for the few lines these tests
            // write.
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
            std::fclose(in);
        }
        return text;
    };
    // No pane has been made yet, so no container exists, and save writes nothing.
    EXPECT_EQ(GlassContainer_GetCurrent(), nullptr) << "no glass, no container, no lines";

    QTask* holder = QTask_NewFn(level_, QTask_GetBaseQTaskType(), nullptr);
    QTask* a = NewPane(holder);
    QTask* b = NewPane(holder);
    QTask* c = NewPane(holder);
    Glass_SetBroken(a, 1);
    RunContainer();         // a leaves the world
    Glass_SetBroken(b, 1);  // b breaks after the run: saved intact
    const std::string text = save();
    // Keys here are just the index under the holder, since the panes have no owner. Only a pane
    // taken out by a container run is saved as broken, so a is 1 while b, broken after the run, is
    // still 0.
    EXPECT_NE(text.find("GlassContainer(\"0-\", 1);\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GlassContainer(\"1-\", 0);\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GlassContainer(\"2-\", 0);\r\n"), std::string::npos) << text;

    // c breaks and leaves before the load; two lines name a; one names no pane.
    Glass_SetBroken(c, 1);
    RunContainer();
    Glass_SetBroken(a, 0);
    // The file names a twice, "9-" names no pane, and "1-" has no state value. After the load only
    // a is broken.
    vaq2test::WriteFile(path, "GlassContainer(\"0-\", 1);\r\nGlassContainer(\"0-\", 1);\r\n"
                              "GlassContainer(\"9-\", 1);\r\nGlassContainer(\"1-\");\r\n");
    Serialize_DeSerialize(path.c_str(), level_);
    EXPECT_EQ(Glass_Get(a)->isBroken, 1);
    EXPECT_EQ(Glass_Get(b)->isBroken, 0) << "no line: intact";
    EXPECT_EQ(Glass_Get(c)->isBroken, 0);
    EXPECT_EQ(Glass_IsBroken(c), 0) << "back in the world";
    EXPECT_TRUE(DynCubeObj_IsRegistered(c));
    // All restore entries are used up or dropped by the end of the load, so the restore table is
    // empty.
    EXPECT_EQ(reinterpret_cast<GlassContainer*>(GlassContainer_GetCurrent())->ptRestoreTable->nCount, 0);

    // Removing a pane moves the last one into its place.
    QTask_Delete(a);
    const std::string after = save();
    // Lines are written in the container's slot order. After a is removed the last pane takes its
    // slot, so "2-" is written before "1-".
    EXPECT_LT(after.find("\"2-\""), after.find("\"1-\"")) << after;
}

TEST_F(GlassTest, ShardsCutAroundTheImpactAndFadeIn30Ticks) {
    struct Case {
        const char* name;
        const char* model;
        Real32x3 shot;
        int32_t minShards, maxShards;
    } cases[] = {
        {"a small pane shot through", "pane", {0, -1, 0}, 50, 999},
        {"a large pane needs more than 1000", "bigpane", {0, -1, 0}, 1000, 1000},
        {"triangles along the shot make none", "pane", {0, 1, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        QTask* pane = NewPane(level_, c.model);
        TraceLinesResult hit{};
        hit.vHitPoint = Real64x3{0, 0, 0};
        hit.vNormal = Real32x3{0, -1, 0};
        const ModelObj* o = ModelObj_Get(pane);
        QTask* task = GlassShatter_NewLocalImpact(o->ptLODVirModel, &c.shot, &o->tDynCubeObj.tQObj.vPosition,
                                                  &o->mOrientation, &hit);
        ASSERT_NE(task, nullptr) << c.name;
        const GlassShatter* e = GlassShatter_Get(task);
        EXPECT_GE(e->nShards, c.minShards) << c.name;
        // The small pane gives from 50 to 999 shards, and the big pane gives exactly 1000. A shot
        // along +y, the side the faces point to, still returns a task but with no shards.
        EXPECT_LE(e->nShards, c.maxShards) << c.name;
        // Each shard has exactly one polygon in the effect's polygon list.
        EXPECT_EQ(PolyListDynCubeObj_Get(e->ptPolyList)->nPolygons, e->nShards) << c.name;
        // Fine (0.1 m) where the impact lies, never above 1.2 m.
        for (int32_t i = 0; i < e->nShards; ++i) {
            const GlassShard& s = e->atShard[i];
            const float edges[3] = {std::hypot(s.vQ.x - s.vP.x, s.vQ.z - s.vP.z),
                                    std::hypot(s.vR.x - s.vQ.x, s.vR.z - s.vQ.z),
                                    std::hypot(s.vP.x - s.vR.x, s.vP.z - s.vR.z)};
            const float longest = *std::max_element(edges, edges + 3);
            // The limits are 1.2 M ≈ 4915.2 units for any edge and 0.1 M ≈ 409.6 units for a shard
            // over the impact, each with a small margin.
            EXPECT_LE(longest, 4915.3f) << c.name << " " << i;
            if (HoldsOrigin(s)) {
                EXPECT_LE(longest, 409.7f) << c.name << " " << i;
            }
            // Each polygon's first vertex points straight into the shard's own storage, so moving
            // a shard moves what is drawn.
            EXPECT_EQ(e->atPolygon[i].aptVertex[0], &s.vP);
        }
        QTask_Delete(task);
        QTask_Delete(pane);
    }

    QTask* pane = NewPane(level_);
    const Real64x3 centre{0, M, 0};
    const ModelObj* o = ModelObj_Get(pane);
    QTask* task =
        GlassShatter_NewExplosion(o->ptLODVirModel, &o->mOrientation, &o->tDynCubeObj.tQObj.vPosition, &centre, 3 * M,
                                  409.6f);
    ASSERT_NE(task, nullptr);
    GlassShatter* e = GlassShatter_Get(task);
    ASSERT_GT(e->nShards, 0);
    const float z0 = e->atShard[0].vCentre.z;
    // All ticks but the last are run; the next run must then remove the effect.
    for (int32_t tick = 1; tick < GLASSSHATTER_TICKS; ++tick) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    // After these runs the first polygon's alpha has fallen to 2/30.
    EXPECT_FLOAT_EQ(e->atPolygon[0].afAlpha[0], 2.0f / 30.0f);
    EXPECT_LT(e->atShard[0].vCentre.z, z0) << "shards fall";
    ASSERT_EQ(Effects().size(), 1u);
    // The last tick deletes the effect from the dynamic branch.
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    EXPECT_TRUE(Effects().empty());
}

TEST_F(GlassTest, SpinMatricesGrowFromTheIdentity) {
    // Entry 0 of the spin table is exactly the identity, and entry 29 has turned away from it.
    const Real32x9& m0 = GlassShatter_atRandomMatrix[0];
    EXPECT_EQ(m0.m00, 1.0f);
    EXPECT_EQ(m0.m11, 1.0f);
    EXPECT_EQ(m0.m22, 1.0f);
    EXPECT_EQ(m0.m01, 0.0f);
    EXPECT_NE(GlassShatter_atRandomMatrix[29].m01, 0.0f);
}
