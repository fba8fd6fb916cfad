// The spatial walks and the world's queries, with an object type whose
// handlers record every call and answer as a solid sphere.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "world/worldquery.h"
#include "world_fixture.h"

namespace {

using CallList = std::vector<std::string>;
// Each entry is the event number and the object id joined by a colon, matching Call().
CallList g_calls;  // "<event>:<id>"
// The handlers are free functions with no access to the fixture, so they reach the world through
// this pointer.
World* g_world = nullptr;
// What the handler of the first object called does to the tree.
QTask* g_removeOnCall = nullptr;
// Record clears each of these before acting on it. Each tree change therefore happens once, on the
// first handler call of any event.
QTask* g_moveOnCall = nullptr;
QTask* g_registerOnCall = nullptr;
// The event is created anew in each SetUp, so its number is read from here rather than fixed.
QTaskEvent g_eProbe = QTASK_EVENT_NULL;

int32_t IdOf(QTask* t) { return reinterpret_cast<ProbeObj*>(t)->nId; }

// The call is recorded before any tree change, so the list shows which object's handler made the
// change.
void Record(QTask* t, QTaskEvent event) {
    g_calls.push_back(std::to_string(event) + ":" + std::to_string(IdOf(t)));
    if (QTask* victim = g_removeOnCall) {
        g_removeOnCall = nullptr;
        World_RemoveDynCubeObj(g_world, victim);
    }
    if (QTask* mover = g_moveOnCall) {
        g_moveOnCall = nullptr;
        const Real64x3 far{-9e6, -9e6, -9e6};
        World_MoveDynCubeObjRadius(g_world, mover, &far, 1.0f);
    }
    if (QTask* late = g_registerOnCall) {
        g_registerOnCall = nullptr;
        // The late object is registered at the position the test stored on it beforehand, with
        // radius 10.
        World_RegisterDynCubeObjFirstTimeRadius(g_world, late, &DynCubeObj_Get(late)->tQObj.vPosition, 10.0f, 2);
    }
}

// Where the segment comes nearest the object's centre, as a fraction of it,
// when that is inside the object's sphere; -1 otherwise.
double SphereHit(QTask* t, const Real64x3& a, const Real64x3& b) {
    // The object's centre is projected onto the segment a→b to get the fraction s. For example,
    // for a = (0,1000,1000), b = (2000,1000,1000) and a centre at x = 1000, s = 0.5. When a equals
    // b, s is 0, so this becomes a point-in-sphere test, which OnGetMaterial relies on.
    const QObj* o = QObj_Get(t);
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double len2 = dx * dx + dy * dy + dz * dz;
    double s = len2 > 0 ? ((o->vPosition.x - a.x) * dx + (o->vPosition.y - a.y) * dy + (o->vPosition.z - a.z) * dz) / len2
                        : 0.0;
    // Clamping s to [0, 1] keeps the nearest point on the segment rather than on its infinite
    // line.
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    const double px = a.x + dx * s - o->vPosition.x, py = a.y + dy * s - o->vPosition.y,
                 pz = a.z + dz * s - o->vPosition.z;
    // The test is inclusive, so a segment that only grazes the surface still counts as a hit.
    return px * px + py * py + pz * pz <= static_cast<double>(o->fRadius) * o->fRadius ? s : -1.0;
}

// Both trace events share this answer. For each line in the batch it records the nearest sphere
// hit and leaves the others alone. The distance is s times the segment length, so it marks the
// point of closest approach rather than where the line enters the sphere. A vertical line through
// a centre at z = 1000 therefore reports z = 1000.
void* AnswerTrace(QTask* t, void* context, QTaskEvent event) {
    Record(t, event);
    auto* r = static_cast<TraceLinesRequest*>(context);
    // This check guards the batch limit that the world must keep on every call.
    EXPECT_LE(r->nLines, WORLD_QUERY_BATCH_LINES);
    // An object that the request's filter rejects leaves every result unchanged.
    if (!World_PassesFilter(t, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const double s = SphereHit(t, r->ptFrom[i], r->ptTo[i]);
        if (s < 0) continue;
        TraceLinesResult& res = r->ptResults[i];
        const double dx = r->ptTo[i].x - r->ptFrom[i].x, dy = r->ptTo[i].y - r->ptFrom[i].y,
                     dz = r->ptTo[i].z - r->ptFrom[i].z;
        const double distance = s * std::sqrt(dx * dx + dy * dy + dz * dz);
        // An earlier hit at an equal or smaller distance is kept, so the final result is the
        // nearest object whatever the call order.
        if (res.isHit && res.fDistance <= distance) continue;
        res.ptHitObject = t;
        res.isHit = 1;
        res.fDistance = distance;
        res.vHitPoint = Real64x3{r->ptFrom[i].x + dx * s, r->ptFrom[i].y + dy * s, r->ptFrom[i].z + dz * s};
    }
    return nullptr;
}
void* OnTraceLines(QTask* t, void* context) { return AnswerTrace(t, context, QTASK_EVENT_TRACE_LINES); }
void* OnGetNextZ(QTask* t, void* context) { return AnswerTrace(t, context, QTASK_EVENT_GET_NEXT_Z); }

// The handler only ever sets the blocked state, so a blocking verdict from any object survives the
// later calls.
void* OnLineOfSight(QTask* t, void* context) {
    Record(t, QTASK_EVENT_LINE_OF_SIGHT);
    auto* r = static_cast<LineOfSightRequest*>(context);
    if (SphereHit(t, *r->ptFrom, *r->ptTo) >= 0) {
        r->isBlocked = 1;
        r->fVisibility = 0.0f;
    }
    return nullptr;
}

// The value is a distinct non-null pointer per id, used only for comparison and never
// dereferenced.
GameMaterial* MaterialOf(int32_t id) { return reinterpret_cast<GameMaterial*>(static_cast<uintptr_t>(0x1000 + id)); }

// Only points inside this object's sphere are written. The other entries keep whatever the world
// left in them.
void* OnGetMaterial(QTask* t, void* context) {
    Record(t, QTASK_EVENT_GET_MATERIAL);
    auto* r = static_cast<GetMaterialRequest*>(context);
    for (int32_t i = 0; i < r->nPoints; ++i)
        if (SphereHit(t, r->ptPoints[i], r->ptPoints[i]) >= 0) r->pptMaterials[i] = MaterialOf(IdOf(t));
    return nullptr;
}

void* OnProbe(QTask* t, void* /*context*/) {
    Record(t, g_eProbe);
    return nullptr;
}

// Filter: leaves out objects with odd ids.
void* EvenOnly(QTask* t, void* context) {
    *static_cast<uint8_t*>(context) = IdOf(t) % 2 == 0;
    // The verdict travels in the byte the caller passes as context; the return value carries
    // nothing.
    return nullptr;
}

class WorldQueryTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The world is made here rather than in WorldTest, which only deletes it.
        ptWorld = World_New(3500);
        g_world = ptWorld;
        g_calls.clear();
        // Both events are created per test and deleted in TearDown.
        g_eProbe = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Probe");
        eFilter = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "EvenOnly");
        // The handlers are linked on the Probe type. The tests expect Humanlike objects, whose
        // type derives from it, to answer too.
        QTask_LinkQTaskEventHandlerFn(eProbe, QTASK_EVENT_TRACE_LINES, OnTraceLines);
        QTask_LinkQTaskEventHandlerFn(eProbe, QTASK_EVENT_GET_NEXT_Z, OnGetNextZ);
        QTask_LinkQTaskEventHandlerFn(eProbe, QTASK_EVENT_LINE_OF_SIGHT, OnLineOfSight);
        QTask_LinkQTaskEventHandlerFn(eProbe, QTASK_EVENT_GET_MATERIAL, OnGetMaterial);
        QTask_LinkQTaskEventHandlerFn(eProbe, g_eProbe, OnProbe);
        QTask_LinkQTaskEventHandlerFn(eProbe, eFilter, EvenOnly);
        // A second type in its own group, for masks.
        eHuman = QTask_NewQTaskType("Humanlike", sizeof(ProbeObj), eProbe, 0);
        // Group 1 lets a mask of 1 select Humanlike objects alone.
        QTask_SetQTaskTypeGroup(eHuman, 1);
        ptTerrainList = QTaskList_New(4);
    }
    void TearDown() override {
        // The terrain list is freed first, and the world that points to it is deleted on the next
        // line.
        QTaskList_Delete(ptTerrainList);
        World_Delete(ptWorld);
        // Nulling ptWorld keeps the base TearDown from deleting the world a second time.
        ptWorld = nullptr;
        // The probes are deleted here, while their types still exist.
        QTask_DeleteChildren(ptRoot);
        QTask_DeleteQTaskType(eHuman);
        QTask_DeleteQTaskEvent(eFilter);
        QTask_DeleteQTaskEvent(g_eProbe);
        // A hook that the test left unused must not fire in the next test.
        g_removeOnCall = g_moveOnCall = g_registerOnCall = nullptr;
        WorldTest::TearDown();
    }
    // Terrain: an object that is not in the tree, asked through the list.
    QTask* AddTerrain(int32_t id, const Real64x3& p, float radius) {
        QTask* t = NewProbe(id);
        DynCubeObj_Get(t)->tQObj.vPosition = p;
        DynCubeObj_Get(t)->tQObj.fRadius = radius;
        QTaskList_Register(ptTerrainList, t);
        ptWorld->ptTerrainQTaskList = ptTerrainList;
        return t;
    }
    // Swapping empties g_calls, so each read sees only the calls made since the previous read.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        out.swap(g_calls);
        return out;
    }
    static std::string Call(QTaskEvent e, int32_t id) { return std::to_string(e) + ":" + std::to_string(id); }

    QTaskType eHuman = QTASK_TYPE_UNDEFINED;
    QTaskEvent eFilter = QTASK_EVENT_NULL;
    QTaskList* ptTerrainList = nullptr;
};

// ---- Walks ----

TEST_F(WorldQueryTest, BoxMaxOnACubeCentreSkipsTheUpperChildrenButLineAndSphereKeepBoth) {
    // Object 2's box spans x from 0 to 20, so it touches the root's centre plane from above.
    Register({-1000.0, 1000.0, 1000.0}, 1.0f, 1);
    Register({10.0, 1000.0, 1000.0}, 10.0f, 2);  // its box touches x = 0 from the upper half
    World_UpdateStartDynCube(ptWorld, 0);
    ASSERT_EQ(ptWorld->ptStartCube, ptWorld->ptRoot);  // root centre x = 0

    // The box's maximum x equals the centre. Only object 1 is expected, so the upper half in x is
    // not entered.
    const Real64x3 lo{-5000.0, 0.0, 0.0}, hi{0.0, 2000.0, 2000.0};
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 1)}));

    // The line also ends exactly at x = 0, yet it reaches object 2 after object 1.
    const Real64x3 from{-5000.0, 1000.0, 1000.0}, to{0.0, 1000.0, 1000.0};
    World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &from, &to, 1, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 1), Call(g_eProbe, 2)}));

    // This sphere spans x from -10 to 0, which touches object 2 and nowhere near object 1.
    const Real64x3 centre{-5.0, 1000.0, 1000.0};
    World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &centre, 5.0f, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 2)}));
}

TEST_F(WorldQueryTest, TouchingObjectsAreQueuedAndMasksSelectGroups) {
    // The box below starts at x = 110, exactly at object 1's edge, so the touch counts.
    Register({100.0, 100.0, 100.0}, 10.0f, 1);  // x + r = 110
    QTask* human = NewProbe(2, nullptr, eHuman);
    const Real64x3 hp{150.0, 150.0, 150.0};
    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, human, &hp, 10.0f, 2);
    const Real64x3 lo{110.0, 0.0, 0.0}, hi{200.0, 200.0, 200.0};
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 2), Call(g_eProbe, 1)}));  // list order: newest first
    // Mask 1 selects group 1 (the Humanlike object), and mask 0 selects nothing.
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 1);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 2)}));
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0);
    EXPECT_TRUE(Calls().empty());
    // Moving the box's minimum just past 110 leaves object 1 out.
    const Real64x3 past{110.001, 0.0, 0.0};
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &past, &hi, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 2)}));
}

TEST_F(WorldQueryTest, RootObjectsReachEveryWalk) {
    // The points p and q lie about 866000 from the origin, inside this sphere of radius 2e6.
    // Objects 2 and 3 lie far from every shape below, so each of the four walks should report
    // object 1 alone.
    Register({0.0, 0.0, 0.0}, 2e6f, 1);  // straddles 0: in the root
    Register({700000.0, 700000.0, 700000.0}, 1.0f, 2);
    Register({-700000.0, 700000.0, 700000.0}, 1.0f, 3);
    const Real64x3 p{500000.0, 500000.0, 500000.0}, q{500100.0, 500100.0, 500100.0};
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &p, &q, 0xFFFFFFFF);
    World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &p, &q, 1, 0xFFFFFFFF);
    World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &p, 10.0f, 0xFFFFFFFF);
    World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &p, 0xFFFFFFFF);
    const std::string root = Call(g_eProbe, 1);
    EXPECT_EQ(Calls(), (CallList{root, root, root, root}));
}

TEST_F(WorldQueryTest, WalksFindExactlyTheObjectsTheirShapesMeet) {
    // A field of objects; every walk is checked against a plain scan.
    std::vector<QTask*> objects;
    uint32_t seed = 99;
    auto next = [&seed](double span) {
        // A fixed-seed linear congruential generator keeps the field identical on every run. Each
        // value is uniform in [-span/2, span/2).
        seed = seed * 1103515245u + 12345u;
        return (static_cast<double>((seed >> 8) % 100000) / 100000.0 - 0.5) * span;
    };
    for (int32_t i = 0; i < 300; ++i)
        objects.push_back(Register({next(4e6), next(4e6), next(2e5)}, static_cast<float>(100 + (i % 7) * 3000), i));
    for (int32_t round = 0; round < 40; ++round) {
        const Real64x3 c{next(4e6), next(4e6), next(2e5)};
        const double r = 5000 + std::fabs(next(4e5));
        const Real64x3 lo{c.x - r, c.y - r, c.z - r}, hi{c.x + r, c.y + r, c.z + r};
        std::vector<int32_t> expected;
        for (QTask* t : objects) {
            const QObj* o = QObj_Get(t);
            // The reference test is box overlap of each object's axis-aligned box with the query
            // box, inclusive at the edges, matching the touching rule.
            if (o->vPosition.x - o->fRadius <= hi.x && o->vPosition.x + o->fRadius >= lo.x &&
                o->vPosition.y - o->fRadius <= hi.y && o->vPosition.y + o->fRadius >= lo.y &&
                o->vPosition.z - o->fRadius <= hi.z && o->vPosition.z + o->fRadius >= lo.z)
                expected.push_back(IdOf(t));
        }
        std::sort(expected.begin(), expected.end());
        auto found = [this] {
            std::vector<int32_t> ids;
            for (const std::string& s : Calls()) ids.push_back(std::stoi(s.substr(s.find(':') + 1)));
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
        EXPECT_EQ(found(), expected) << "box " << round;
        // The sphere walk answers the sphere's box, less what lies wholly outside the sphere.
        World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &c, static_cast<float>(r), 0xFFFFFFFF);
        const std::vector<int32_t> sphere = found();
        // Every sphere answer must lie in the box answer.
        for (int32_t id : sphere) EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), id)) << id;
        for (QTask* t : objects) {
            const QObj* o = QObj_Get(t);
            const double d = std::sqrt(std::pow(o->vPosition.x - c.x, 2) + std::pow(o->vPosition.y - c.y, 2) +
                                       std::pow(o->vPosition.z - c.z, 2));
            // Any object wholly inside the sphere must be reported.
            if (d + o->fRadius < r) {
                EXPECT_TRUE(std::binary_search(sphere.begin(), sphere.end(), IdOf(t))) << IdOf(t);
            }
        }
        // The line walk finds at least every object the segment passes through.
        const Real64x3 a{c.x - r, c.y, c.z}, b{c.x + r, c.y + r / 2, c.z};
        World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &a, &b, 1, 0xFFFFFFFF);
        const std::vector<int32_t> line = found();
        for (QTask* t : objects) {
            // The line walk may report more objects, but never fewer than the exact segment-sphere
            // test finds.
            if (SphereHit(t, a, b) >= 0) {
                EXPECT_TRUE(std::binary_search(line.begin(), line.end(), IdOf(t))) << IdOf(t);
            }
        }
    }
}

// Cubes holding many objects across split planes find them through their
// position cells: every walk still reports each cube's objects in list order,
// exactly those its test accepts, through moves, relinks and removals.
TEST_F(WorldQueryTest, CrowdedCubesAnswerInListOrderThroughMovesAndRemovals) {
    std::vector<QTask*> objects;
    uint32_t seed = 5;
    auto next = [&seed](double span) {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<double>((seed >> 8) % 100000) / 100000.0 - 0.5) * span;
    };
    // On z = 0 (the root), on x = 2^21 (a cube of size 2^21), and off the planes;
    // a few share one place, a few are too large for a cell.
    auto place = [&](int32_t i) -> Real64x3 {
        // Kind 3 puts objects at one of three fixed spots, so several share a place.
        switch (i % 4) {
            case 0: return {next(6e5), next(6e5), 0.0};
            case 1: return {2097152.0, 1.5e6 + next(6e5), 3e5 + next(6e5)};
            case 2: return {3e5 + next(6e5), 3e5 + next(6e5), 3e5 + next(6e5)};
            default: return {1000.0 * (i % 3), 0.0, 0.0};
        }
    };
    // Every 17th object gets radius 60000; the rest get radii from 500 to 16500.
    auto radius = [](int32_t i) { return static_cast<float>(i % 17 == 0 ? 60000 : 500 + (i % 5) * 4000); };
    int32_t id = 0;
    for (; id < 400; ++id) objects.push_back(Register(place(id), radius(id), id));
    ASSERT_GE(ptWorld->ptRoot->nObjects, 100);

    // Each cube's calls come together, in its list order, and are exactly the
    // objects of its list that pass the test.
    auto check = [&](const char* what, int32_t round, const std::function<bool(const QObj*)>& test) {
        std::vector<int32_t> ids;
        for (const std::string& s : Calls()) ids.push_back(std::stoi(s.substr(s.find(':') + 1)));
        std::vector<const DynCube*> seen;
        for (size_t k = 0; k < ids.size();) {
            const DynCube* cube = nullptr;
            for (QTask* t : objects)
                if (IdOf(t) == ids[k]) cube = CubeOf(t);
            ASSERT_NE(cube, nullptr) << what << " " << round;
            ASSERT_EQ(std::find(seen.begin(), seen.end(), cube), seen.end()) << what << " " << round;
            seen.push_back(cube);
            for (const DynCubeObj* o = cube->ptFirstObj; o; o = o->ptNext) {
                if (!test(&o->tQObj)) continue;
                ASSERT_LT(k, ids.size()) << what << " " << round;
                EXPECT_EQ(ids[k], IdOf(const_cast<QTask*>(&o->tQObj.tQTask))) << what << " " << round;
                ++k;
            }
        }
        // The root is always walked: none of its objects that pass is missed.
        if (std::find(seen.begin(), seen.end(), ptWorld->ptRoot) == seen.end()) {
            for (const DynCubeObj* o = ptWorld->ptRoot->ptFirstObj; o; o = o->ptNext) {
                EXPECT_FALSE(test(&o->tQObj)) << what << " " << round;
            }
        }
    };
    for (int32_t round = 0; round < 30; ++round) {
        // The index runs round*3 plus 0 or 1, so the centre's kind of place varies from round to
        // round.
        const Real64x3 c = place(round * 3 + (round % 2));
        // Mostly small shapes, which the crowded cubes answer through their
        // cells; every fifth one large, which they answer from their lists.
        const double r = round % 5 == 0 ? 3e5 : 2000 + std::fabs(next(6e4));
        const Real64x3 lo{c.x - r, c.y - r, c.z - r}, hi{c.x + r, c.y + r, c.z + r};
        const auto inBox = [&](const Real64x3& l, const Real64x3& h) {
            return [l, h](const QObj* o) {
                return o->vPosition.x - o->fRadius <= h.x && o->vPosition.x + o->fRadius >= l.x &&
                       o->vPosition.y - o->fRadius <= h.y && o->vPosition.y + o->fRadius >= l.y &&
                       o->vPosition.z - o->fRadius <= h.z && o->vPosition.z + o->fRadius >= l.z;
            };
        };
        World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
        check("box", round, inBox(lo, hi));
        World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &c, static_cast<float>(r), 0xFFFFFFFF);
        // Within a reported cube, the sphere walk must give exactly the box-test set. Only whole
        // cubes may be dropped.
        check("sphere", round, inBox(lo, hi));
        const Real64x3 a{c.x - r, c.y, c.z + next(2e4)}, b{c.x + r, c.y + r / 2, c.z};
        // The line is judged by the box that encloses the segment.
        const Real64x3 llo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
            lhi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &a, &b, 1, 0xFFFFFFFF);
        check("line", round, inBox(llo, lhi));
        const Real64x3 p{c.x + next(3000), c.y + next(3000), c.z + next(3000)};
        World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &p, 0xFFFFFFFF);
        // Containment is tested in float and strictly, mirroring the rule that a point on the
        // surface is not inside.
        check("point", round, [&p](const QObj* o) {
            const float dx = static_cast<float>(p.x - o->vPosition.x);
            const float dy = static_cast<float>(p.y - o->vPosition.y);
            const float dz = static_cast<float>(p.z - o->vPosition.z);
            return o->fRadius * o->fRadius > dx * dx + dy * dy + dz * dz;
        });
        // Moves inside the cube, out of it and back, removals and newcomers.
        for (int32_t k = 0; k < 40; ++k) {
            // Choice 4 removes the object and registers it again. Choice 3 sends it to a fresh
            // place and radius of the kind of the next unused id. Choices 0 to 2 give it a new
            // place of its own kind.
            QTask* t = objects[static_cast<size_t>(std::fabs(next(1e6))) % objects.size()];
            const int32_t which = static_cast<int32_t>(std::fabs(next(1e6))) % 5;
            if (which == 4) {
                World_RemoveDynCubeObj(ptWorld, t);
                World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &DynCubeObj_Get(t)->tQObj.vPosition,
                                                        DynCubeObj_Get(t)->tQObj.fRadius, 2);
                continue;
            }
            const Real64x3 to = place(which == 3 ? id : IdOf(t));
            World_MoveDynCubeObjRadius(ptWorld, t, &to, radius(which == 3 ? id : IdOf(t)));
        }
        // A newcomer joins each round, so lists keep growing and relinking.
        objects.push_back(Register(place(id), radius(id), id));
        ++id;
    }
}

// A yard whose ground is z = 0 and whose middle is x = y = 0 (every object on
// a split plane sits in a crowded large cube), objects off the planes, on
// x = 2^21 and a few too large for a cell; thousands of random walks of every
// kind, between random moves, give the same calls in the same order through
// the cells as through the plain lists.
// A query box over the whole range of cells (a body flung far away traces
// across it) reads the lists, with the same answer, and comes back.
TEST_F(WorldQueryTest, AQuerySpanningEveryCellAnswersAsTheLists) {
    constexpr double m = 4096.0;
    for (int32_t id = 0; id < 300; ++id)
        Register(Real64x3{(id % 20 - 10) * 3 * m, (id / 20 - 7) * 3 * m, 0.0}, 0.5f * static_cast<float>(m), id);
    const uint32_t all = 0xFFFFFFFF;
    const Real64x3 lo{-2.5e18, -2.4e17, -1.2e18}, hi{3.4e11, 9.6e11, 8.7e14};
    // With cell search off, the walk reads the plain lists, and that answer serves as the
    // reference for both the calls and their order.
    ptWorld->isCellSearchOff = 1;
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, all);
    const CallList lists = Calls();
    ptWorld->isCellSearchOff = 0;
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, all);
    EXPECT_EQ(Calls(), lists);
    EXPECT_EQ(lists.size(), 300u);
}

// Every node's descent as worked out from the tree itself.
void ExpectDescentsInStep(const DynCube* node) {
    // The descent is followed while a node holds no objects and has exactly one child. Each child
    // index is packed into 3 bits, first step lowest. For example, indices 5 then 2 give path 5 |
    // 2<<3 = 21 and 2 steps.
    const DynCube* deep = node;
    uint64_t path = 0;
    int32_t steps = 0;
    while (!deep->ptFirstObj && std::has_single_bit(static_cast<uint32_t>(deep->bChildMask))) {
        const int32_t index = std::countr_zero(static_cast<uint32_t>(deep->bChildMask));
        path |= static_cast<uint64_t>(index) << (3 * steps++);
        deep = deep->aptChild[index];
    }
    EXPECT_EQ(node->ptDeep, deep);
    EXPECT_EQ(node->nDeepPath, path);
    EXPECT_EQ(node->nDeepSteps, steps);
    // Every node is checked, not only the root.
    for (const DynCube* child : node->aptChild)
        if (child) ExpectDescentsInStep(child);
}

TEST_F(WorldQueryTest, CellSearchAnswersExactlyAsTheListsThroughRandomMovesAndWalks) {
    constexpr double m = 4096.0;
    uint32_t seed = 77;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed give a uniform value in [0, 1).
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    auto across = [&](double span) { return (uniform() - 0.5) * span; };
    auto place = [&](int32_t kind) -> Real64x3 {
        switch (kind % 5) {
            case 0: return {across(400 * m), across(400 * m), (uniform() - 0.3) * 4 * m};  // on the ground plane
            case 1: return {across(2 * m), across(400 * m), 10 * m + across(20 * m)};  // on x = 0
            case 2: return {2097152.0 + across(4 * m), across(400 * m), across(40 * m)};  // on x = 2^21
            case 3: return {50 * m + across(100 * m), 50 * m + across(100 * m), 30 * m + across(20 * m)};  // off
            default: return {across(400 * m), across(400 * m), (uniform() + 0.1) * 20 * m};  // anywhere
        }
    };
    auto radius = [&](int32_t kind) {
        // Kinds that are multiples of 23 get 10 to 30 m; the others get 0.2 to 3.7 m.
        return static_cast<float>(kind % 23 == 0 ? (10 + uniform() * 20) * m : (0.2 + uniform() * 3.5) * m);
    };
    // A third of the objects are of a crowd type, kept in chains of their own
    // in the cells; the walks ask for either kind, both or all.
    QTask_SetQTaskTypeGroup(eProbe, 0x2);
    const QTaskType crowd = QTask_NewQTaskType("Crowd", sizeof(ProbeObj), eProbe, 0);
    QTask_SetQTaskTypeGroup(crowd, 0x1);
    World_AddCellCrowdType(crowd);
    std::vector<QTask*> objects;
    for (int32_t id = 0; id < 700; ++id) {
        QTask* t = NewProbe(id, nullptr, id % 3 == 0 ? crowd : eProbe);
        const Real64x3 at = place(id);
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &at, radius(id), DYNCUBEOBJ_REGISTRATION_CLASS);
        objects.push_back(t);
    }
    ASSERT_GE(ptWorld->ptRoot->nObjects, 200);

    // The reference reads every node and tests whole lists.
    auto twice = [&](const std::function<void()>& walk) {
        ptWorld->isCellSearchOff = ptWorld->isDescentOff = 1;
        walk();
        const CallList lists = Calls();
        ptWorld->isCellSearchOff = ptWorld->isDescentOff = 0;
        walk();
        return std::make_pair(lists, Calls());
    };
    int64_t reported = 0;
    for (int32_t round = 0; round < 3000; ++round) {
        const Real64x3 c = place(static_cast<int32_t>(uniform() * 5));
        const int32_t kind = round % 7;
        std::pair<CallList, CallList> answers;
        // Half the walks want everything; the group of the crowd changes for a while.
        const uint32_t masks[4] = {0xFFFFFFFF, 0x2, 0x1, QTASK_GROUP_ALL};
        // Odd rounds use the full mask, and even rounds cycle through the four masks.
        const uint32_t all = round % 2 ? 0xFFFFFFFF : masks[(round / 2) % 4];
        // From round 1500 to 2199 the crowd shares group 0x2, after which it returns to 0x1. The
        // answers must stay equal across both switches.
        if (round == 1500 || round == 2200) QTask_SetQTaskTypeGroup(crowd, round == 1500 ? 0x2 : 0x1);
        if (kind == 0 || kind == 6) {  // a box of a few metres, or one holding whole blocks
            const double r = uniform() * (kind == 0 ? 8 : 150) * m;
            // The uniform factors make the box lopsided about c.
            const Real64x3 lo{c.x - r, c.y - r * uniform(), c.z - r}, hi{c.x + r * uniform(), c.y + r, c.z + r};
            answers = twice([&] { World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, all); });
        } else if (kind == 1) {  // a shot of up to 100 m
            const double angle = uniform() * 6.283, length = uniform() * 100 * m;
            const Real64x3 to{c.x + std::cos(angle) * length, c.y + std::sin(angle) * length, c.z + across(4 * m)};
            answers = twice([&] { World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &c, &to, 1, all); });
        } else if (kind == 2) {  // a spread of 8 lines
            Real64x3 from[8], to[8];
            for (int32_t i = 0; i < 8; ++i) {
                from[i] = c;
                to[i] = Real64x3{c.x + across(60 * m), c.y + across(60 * m), c.z + across(6 * m)};
            }
            answers = twice([&] { World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, from, to, 8, all); });
        } else if (kind == 3) {  // a ground probe: 10 m up, 20 m down
            // This box has no width in x or y: it is a vertical segment.
            const Real64x3 lo{c.x, c.y, c.z - 10 * m}, hi{c.x, c.y, c.z + 10 * m};
            answers = twice([&] { World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, all); });
        } else if (kind == 4) {
            const float r = static_cast<float>(uniform() * 12 * m);
            answers = twice([&] { World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &c, r, all); });
        } else {  // a point near an object, often inside it
            // uniform() stays below 1, so the index stays below the size.
            const QObj* o = QObj_Get(objects[static_cast<size_t>(uniform() * objects.size())]);
            const Real64x3 p{o->vPosition.x + across(o->fRadius), o->vPosition.y + across(o->fRadius),
                             o->vPosition.z + across(o->fRadius)};
            answers = twice([&] { World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &p, all); });
        }
        ASSERT_EQ(answers.second, answers.first) << "round " << round << " kind " << kind;
        reported += static_cast<int64_t>(answers.first.size());
        if (round % 50 == 0) ExpectDescentsInStep(ptWorld->ptRoot);

        // A few moves: a step, a jump onto or off a plane, a new size, a
        // removal and a return.
        for (int32_t k = 0; k < 3; ++k) {
            QTask* t = objects[static_cast<size_t>(uniform() * objects.size())];
            const Real64x3 at = QObj_Get(t)->vPosition;
            const float r = QObj_Get(t)->fRadius;
            switch (static_cast<int32_t>(uniform() * 5)) {
                case 0: {
                    const Real64x3 to{at.x + across(m), at.y + across(m), at.z + across(0.5 * m)};
                    World_MoveDynCubeObjRadius(ptWorld, t, &to, r);
                    break;
                }
                case 1: {
                    const Real64x3 to = place(static_cast<int32_t>(uniform() * 5));
                    World_MoveDynCubeObjRadius(ptWorld, t, &to, r);
                    break;
                }
                case 2:
                    // Kinds 0 to 45 include 0 and 23, so a large radius comes up now and then.
                    World_MoveDynCubeObjRadius(ptWorld, t, &at, radius(static_cast<int32_t>(uniform() * 46)));
                    break;
                case 3:
                    World_RemoveDynCubeObj(ptWorld, t);
                    World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &at, r, DYNCUBEOBJ_REGISTRATION_CLASS);
                    break;
                default: {
                    const Real64x3 to{at.x + across(m), at.y, at.z + across(m)};
                    const Real64x3 lo{to.x - 2 * m, to.y - m, to.z - m}, hi{to.x + 2 * m, to.y + m, to.z + m};
                    World_MoveDynCubeObjMinMaxXYZ(ptWorld, t, &to, &lo, &hi);
                    break;
                }
            }
        }
    }
    // This guard keeps the comparisons from passing on empty answers.
    EXPECT_GT(reported, 3000);  // the walks found plenty
    for (QTask* t : objects) {
        World_RemoveDynCubeObj(ptWorld, t);
        // These objects are freed here because the crowd type is deleted below, before TearDown
        // runs.
        QTask_Delete(t);
    }
    World_RemoveCellCrowdType(crowd);
    QTask_DeleteQTaskType(crowd);
}

TEST_F(WorldQueryTest, PointWalkNeedsThePointStrictlyInsideAndAHandler) {
    Register({1000.0, 1000.0, 1000.0}, 100.0f, 1);
    // The surface point lies exactly 100 from the centre, which is not strictly inside. The inside
    // point lies 99.5 from it.
    const Real64x3 surface{1100.0, 1000.0, 1000.0}, inside{1099.5, 1000.0, 1000.0};
    World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &surface, 0xFFFFFFFF);
    EXPECT_TRUE(Calls().empty());
    World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &inside, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 1)}));
    // No handler is linked on the Probe type for this event.
    World_TriggerQTaskEventXyz(ptWorld, QTASK_EVENT_MODIFY_GROUND_MATERIAL, nullptr, &inside, 0xFFFFFFFF);
    EXPECT_TRUE(Calls().empty());  // no handler: not queued
}

TEST_F(WorldQueryTest, HandlersChangingTheTreeDoNotChangeTheCurrentWalk) {
    Register({1000.0, 1000.0, 1000.0}, 10.0f, 1);
    QTask* removed = Register({1100.0, 1000.0, 1000.0}, 10.0f, 2);
    // The objects list newest first, so the walk meets 3, then 2, then 1.
    QTask* moved = Register({1200.0, 1000.0, 1000.0}, 10.0f, 3);
    QTask* late = NewProbe(4);
    DynCubeObj_Get(late)->tQObj.vPosition = Real64x3{1300.0, 1000.0, 1000.0};
    // The first handler call (on object 3) removes 2, moves 3 far away and registers 4. The first
    // walk still calls 3, 2 and 1 and never 4, so its set of objects was fixed before any handler
    // ran. The second walk shows the changes.
    g_removeOnCall = removed;
    g_moveOnCall = moved;
    g_registerOnCall = late;
    const Real64x3 lo{0.0, 0.0, 0.0}, hi{2000.0, 2000.0, 2000.0};
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 3), Call(g_eProbe, 2), Call(g_eProbe, 1)}));
    EXPECT_EQ(DynCubeObj_IsRegistered(removed), 0);
    World_TriggerQTaskEventMinMaxXyz(ptWorld, g_eProbe, nullptr, &lo, &hi, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 4), Call(g_eProbe, 1)}));
}

TEST_F(WorldQueryTest, LineWalksOfMoreThan256LinesRunInBatches) {
    Register({1000.0, 1000.0, 1000.0}, 10.0f, 1);
    std::vector<Real64x3> from(300, Real64x3{0.0, 1000.0, 1000.0}), to(300, Real64x3{2000.0, 1000.0, 1000.0});
    World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, from.data(), to.data(), 300, 0xFFFFFFFF);
    // The 300 lines exceed one batch, so object 1 is asked twice: once for each of the two
    // batches.
    EXPECT_EQ(Calls(), (CallList{Call(g_eProbe, 1), Call(g_eProbe, 1)}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate makes each walk call nothing.
    const Real64x3 bad{nan, 0.0, 0.0};
    World_TriggerQTaskEventAlongLine(ptWorld, g_eProbe, nullptr, &bad, &to[0], 1, 0xFFFFFFFF);
    World_TriggerQTaskEventSphere(ptWorld, g_eProbe, nullptr, &bad, 1e9f, 0xFFFFFFFF);
    World_TriggerQTaskEventXyz(ptWorld, g_eProbe, nullptr, &bad, 0xFFFFFFFF);
    EXPECT_TRUE(Calls().empty());
}

// ---- Traces ----

TEST_F(WorldQueryTest, TraceOfNoLinesTouchesNothing) {
    Register({1000.0, 1000.0, 1000.0}, 10.0f, 1);
    AddTerrain(9, {0.0, 0.0, 0.0}, 1.0f);
    TraceLinesResult result{};
    // This marker value would reveal any write to the result.
    result.isHit = 7;
    const Real64x3 a{0.0, 0.0, 0.0};
    // With zero lines, even the terrain list is not asked.
    World_TraceLines(ptWorld, &result, &a, &a, 0, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(result.isHit, 7);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WorldQueryTest, VerticalLinesAskGetNextZAndOneSlantedLineTraceLines) {
    Register({1000.0, 1000.0, 1000.0}, 10.0f, 1);
    AddTerrain(9, {1000.0, 1000.0, 0.0}, 10.0f);
    TraceLinesResult results[2];
    const Real64x3 from[2] = {{1000.0, 1000.0, 2000.0}, {1005.0, 1000.0, 2000.0}};
    // Both lines are vertical, so the tree answers with GET_NEXT_Z, once for the batch. The
    // terrain is still asked through TRACE_LINES.
    Real64x3 to[2] = {{1000.0, 1000.0, -100.0}, {1005.0, 1000.0, -100.0}};
    World_TraceLines(ptWorld, results, from, to, 2, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_GET_NEXT_Z, 1), Call(QTASK_EVENT_TRACE_LINES, 9)}));
    ASSERT_TRUE(results[0].isHit);
    EXPECT_EQ(IdOf(results[0].ptHitObject), 1);  // nearer than the terrain
    EXPECT_NEAR(results[0].vHitPoint.z, 1000.0, 1e-9);

    // A tiny slant in one line turns the whole batch's tree query into TRACE_LINES.
    to[1].x = 1005.0001;
    // No call reaches object 9 under this mask, so the mask leaves the terrain out.
    World_TraceLines(ptWorld, results, from, to, 2, QTASK_EVENT_NULL, nullptr, 0x7FFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_TRACE_LINES, 1)}));
    // Terrain only.
    World_TraceLines(ptWorld, results, from, to, 2, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_TRACE_LINES, 9)}));
    // Object 9 is farther than object 1 was in the earlier call, yet it is reported, so the
    // results are cleared at each call.
    EXPECT_EQ(IdOf(results[0].ptHitObject), 9);
    // Without a hit the result holds the line's end.
    const Real64x3 away{50000.0, 50000.0, 100.0}, awayEnd{50000.0, 50000.0, 0.0};
    World_TraceLines(ptWorld, results, &away, &awayEnd, 1, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(results[0].isHit, 0);
    EXPECT_EQ(results[0].ptHitObject, nullptr);
    EXPECT_EQ(results[0].vHitPoint.z, 0.0);
}

TEST_F(WorldQueryTest, ProbeReachesFarAboveAndBelowButBarelyBeside) {
    struct Case {
        Real64x3 vPosition;
        bool isFound;
    };
    // The probe runs from z 50000 down to 49000 at x = y = 5000; objects of radius 1.
    const Case cases[] = {
        {{5000.0, 5000.0, 49000.0 - 16387.0 - 1.0}, true},  {{5000.0, 5000.0, 49000.0 - 16387.0 - 2.0}, false},
        {{5000.0, 5000.0, 50000.0 + 16387.0 + 1.0}, true},  {{5000.0, 5000.0, 50000.0 + 16387.0 + 2.0}, false},
        {{5003.0, 5000.0, 49500.0}, true},                  {{5004.0, 5000.0, 49500.0}, false},
        {{5000.0, 4997.0, 49500.0}, true},                  {{5000.0, 4996.0, 49500.0}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) Register(cases[i].vPosition, 1.0f, static_cast<int32_t>(i));
    TraceLinesResult result;
    const Real64x3 point{5000.0, 5000.0, 50000.0};
    const double depth = -1000.0;
    World_GetNextZ(ptWorld, &result, &point, 1, &depth, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    std::vector<std::string> expected;
    const CallList calls = Calls();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bool found =
            std::find(calls.begin(), calls.end(), Call(QTASK_EVENT_GET_NEXT_Z, static_cast<int32_t>(i))) != calls.end();
        EXPECT_EQ(found, cases[i].isFound) << "object " << i;
    }
}

TEST_F(WorldQueryTest, NextZWithTerrainOnlyResetsOnlyTheHitFlags) {
    // The terrain is asked although it is far away, and its handler finds no hit.
    AddTerrain(9, {0.0, 0.0, 0.0}, 1.0f);  // far from the probe: no answer
    TraceLinesResult result{};
    result.isHit = 1;
    result.ptHitObject = ptRoot;
    result.vHitPoint = Real64x3{1.0, 2.0, 3.0};
    const Real64x3 point{5000.0, 5000.0, 50000.0};
    const double depth = -1000.0;
    World_GetNextZ(ptWorld, &result, &point, 1, &depth, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
    // Only isHit is reset; the object and the point keep the values the caller set.
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_GET_NEXT_Z, 9)}));
    EXPECT_EQ(result.isHit, 0);
    EXPECT_EQ(result.ptHitObject, ptRoot);
    EXPECT_EQ(result.vHitPoint.y, 2.0);
}

TEST_F(WorldQueryTest, ThreeHundredLinesGiveTheResultsOf256And44) {
    for (int32_t i = 0; i < 30; ++i) Register({1000.0 + 200.0 * i, 1000.0, 1000.0}, 60.0f, i);
    std::vector<Real64x3> from(300), to(300);
    for (int32_t i = 0; i < 300; ++i) {
        // Each line crosses y from 0 to 3000 at a slightly varying x and height, so some lines
        // meet the spheres of radius 60 spaced 200 apart along x.
        from[i] = Real64x3{1000.0 + 20.0 * i, 0.0, 1000.0 + (i % 5) * 10.0};
        to[i] = Real64x3{1000.0 + 20.0 * i + (i % 3), 3000.0, 1000.0};
    }
    std::vector<TraceLinesResult> all(300), parts(300);
    World_TraceLines(ptWorld, all.data(), from.data(), to.data(), 300, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    World_TraceLines(ptWorld, parts.data(), from.data(), to.data(), 256, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    World_TraceLines(ptWorld, parts.data() + 256, from.data() + 256, to.data() + 256, 44, QTASK_EVENT_NULL, nullptr,
                     0xFFFFFFFF);
    int32_t hits = 0;
    for (int32_t i = 0; i < 300; ++i) {
        ASSERT_EQ(all[i].isHit, parts[i].isHit) << i;
        EXPECT_EQ(all[i].ptHitObject, parts[i].ptHitObject) << i;
        // Even the distances must be bitwise equal, so splitting the lines into batches may not
        // change any result.
        EXPECT_EQ(all[i].fDistance, parts[i].fDistance) << i;
        hits += all[i].isHit;
    }
    EXPECT_GT(hits, 50);
    // The same holds for probes.
    std::vector<double> depths(300, -2000.0);
    std::vector<Real64x3> probes(300);
    for (int32_t i = 0; i < 300; ++i) probes[i] = Real64x3{1000.0 + 20.0 * i, 1000.0, 3000.0};
    World_GetNextZ(ptWorld, all.data(), probes.data(), 300, depths.data(), QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    hits = 0;
    for (int32_t i = 0; i < 300; ++i) {
        World_GetNextZ(ptWorld, parts.data(), &probes[i], 1, &depths[i], QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        // Each single-probe call writes its answer to parts[0].
        EXPECT_EQ(all[i].ptHitObject, parts[0].ptHitObject) << i;
        hits += all[i].isHit;
    }
    EXPECT_GT(hits, 50);
}

TEST_F(WorldQueryTest, NonFiniteLinesGetNoHitAndFiltersLeaveObjectsOut) {
    Register({1000.0, 1000.0, 1000.0}, 100.0f, 1);
    Register({1500.0, 1000.0, 1000.0}, 50.0f, 2);
    const double inf = std::numeric_limits<double>::infinity();
    // The second line starts at -inf, and the tests expect it to get no hit and a null object.
    const Real64x3 from[2] = {{0.0, 1000.0, 1000.0}, {-inf, 1000.0, 1000.0}};
    const Real64x3 to[2] = {{2000.0, 1000.0, 1000.0}, {2000.0, 1000.0, 1000.0}};
    TraceLinesResult results[2];
    World_TraceLines(ptWorld, results, from, to, 2, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(IdOf(results[0].ptHitObject), 1);
    EXPECT_EQ(results[1].isHit, 0);
    EXPECT_EQ(results[1].ptHitObject, nullptr);
    // EvenOnly writes the verdict into this byte, and it rejects odd ids.
    uint8_t answer = 1;
    World_TraceLines(ptWorld, results, from, to, 1, eFilter, &answer, 0xFFFFFFFF);
    EXPECT_EQ(IdOf(results[0].ptHitObject), 2);  // 1 is filtered out
}

// ---- Line of sight ----

TEST_F(WorldQueryTest, LineOfSightAsksTheTreeAndThenTheTerrain) {
    Register({1000.0, 1000.0, 1000.0}, 10.0f, 1);
    AddTerrain(9, {5000.0, 1000.0, 1000.0}, 10.0f);
    const Real64x3 a{0.0, 1000.0, 1000.0}, b{2000.0, 1000.0, 1000.0}, c{6000.0, 1000.0, 1000.0};
    LineOfSightResult out{};
    // The out result is optional. The call fills it here, and the cases below pass null.
    EXPECT_EQ(World_LineOfSight(ptWorld, &a, &b, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, &out), 0);
    EXPECT_EQ(out.fVisibility, 0.0f);
    // Blocked by the object: the terrain is not asked.
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_LINE_OF_SIGHT, 1)}));

    struct Case {
        const char* zName;
        const Real64x3* ptTo;
        uint32_t bGroups, bCategories;
        CallList tCalls;
        int32_t isClear;
    };
    // Going by the expected calls, the tree is asked only when bit 2 is in the categories and the
    // groups mask admits it. The terrain is asked only when the groups mask holds
    // WORLD_GROUP_TERRAIN, which 0x7FFFFFFF leaves out. A zero-length line or a miss on the
    // terrain counts as clear.
    const Case cases[] = {
        {"equal ends", &a, 0xFFFFFFFF, 0xFFFFFFFF, {Call(QTASK_EVENT_TRACE_LINES, 9)}, 1},
        {"terrain mask only", &b, WORLD_GROUP_TERRAIN, 0xFFFFFFFF, {Call(QTASK_EVENT_TRACE_LINES, 9)}, 1},
        {"category without 2", &b, 0xFFFFFFFF, 1, {Call(QTASK_EVENT_TRACE_LINES, 9)}, 1},
        {"terrain hit", &c, WORLD_GROUP_TERRAIN, 0xFFFFFFFF, {Call(QTASK_EVENT_TRACE_LINES, 9)}, 0},
        {"tree only", &b, 0x7FFFFFFF, 2, {Call(QTASK_EVENT_LINE_OF_SIGHT, 1)}, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(World_LineOfSight(ptWorld, &a, k.ptTo, QTASK_EVENT_NULL, nullptr, k.bGroups, k.bCategories, nullptr),
                  k.isClear)
            << k.zName;
        EXPECT_EQ(Calls(), k.tCalls) << k.zName;
    }
}

// ---- Material ----

TEST_F(WorldQueryTest, MaterialQueryAsksObjectsAroundItsFirstPointOnly) {
    Register({1000.0, 1000.0, 1000.0}, 100.0f, 1);
    Register({5000.0, 1000.0, 1000.0}, 100.0f, 2);
    // Point 1 lies inside object 2, and point 2 lies inside object 1.
    const Real64x3 points[3] = {{1000.0, 1000.0, 1000.0}, {5000.0, 1000.0, 1000.0}, {1010.0, 1000.0, 1000.0}};
    GameMaterial* materials[3] = {MaterialOf(7), MaterialOf(7), MaterialOf(7)};
    World_GetMaterial(ptWorld, materials, points, 3, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(Calls(), (CallList{Call(QTASK_EVENT_GET_MATERIAL, 1)}));
    EXPECT_EQ(materials[0], MaterialOf(1));
    // Its starting value was MaterialOf(7), so the query also clears entries that no object
    // answers.
    EXPECT_EQ(materials[1], nullptr);  // object 2 was not asked
    EXPECT_EQ(materials[2], MaterialOf(1));
}

TEST_F(WorldQueryTest, MaterialQueryAnswersAtMost128Points) {
    Register({1000.0, 1000.0, 1000.0}, 100.0f, 1);
    std::vector<Real64x3> points(130, Real64x3{1000.0, 1000.0, 1000.0});
    std::vector<GameMaterial*> materials(130, MaterialOf(7));
    World_GetMaterial(ptWorld, materials.data(), points.data(), 130, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    // Only the first 128 entries are answered. The rest are cleared, and one warning gives the
    // count.
    EXPECT_EQ(materials[127], MaterialOf(1));
    EXPECT_EQ(materials[128], nullptr);
    EXPECT_EQ(materials[129], nullptr);
    ASSERT_EQ(WorldWarnings().size(), 1u);
    EXPECT_NE(WorldWarnings()[0].find("130 points"), std::string::npos);
}

TEST_F(WorldQueryTest, MaterialStepsFindWhereTheMaterialChanges) {
    Register({1000.0, 1000.0, 1000.0}, 100.0f, 1);
    // The object spans x from 900 to 1100 along the line from 800 to 1200.
    const Real64x3 from{800.0, 1000.0, 1000.0}, to{1200.0, 1000.0, 1000.0}, away{800.0, 5000.0, 1000.0};
    Real64x3 at{};
    EXPECT_EQ(World_TraceLineStep(ptWorld, &from, &to, 50.0, 100, 0xFFFFFFFF), 1);
    EXPECT_EQ(World_TraceLineStepPos(ptWorld, &at, &from, &to, 50.0, 100, 0xFFFFFFFF), MaterialOf(1));
    // The 400-unit line in steps of 50 gives 8 steps. The step at x = 900 lies exactly on the
    // surface and is not reported.
    EXPECT_EQ(at.x, 950.0);  // the first of 8 steps inside the sphere
    // A line that stays 4000 away in y meets no material.
    EXPECT_EQ(World_TraceLineStep(ptWorld, &from, &away, 50.0, 100, 0xFFFFFFFF), 0);
    // No usable step length: the step limit decides (points at 933.3, 1066.7, 1200).
    EXPECT_EQ(World_TraceLineStepPos(ptWorld, &at, &from, &to, 0.0, 3, 0xFFFFFFFF), MaterialOf(1));
    EXPECT_NEAR(at.x, 800.0 + 400.0 / 3, 1e-9);
}

}  // namespace
