// Drawing buildings through their portals: which portals a camera sees, which
// rooms a building's Enter reaches and through which windows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/view_camera.h"
#include "foundation/callqueue.h"
#include "models/mesh3d.h"
#include "presentation/clipping.h"
#include "presentation/qcube.h"
#include "presentation/rendermode.h"
#include "world/buildings/building_fixture.h"
#include "world/buildings/sectorobject.h"

namespace {

using vaq2test::AttachSpec;
using vaq2test::BoxModel;
using vaq2test::kLookAlongMinusY;
using vaq2test::kLookAlongY;
using vaq2test::ShellModel;
using vaq2test::ViewCamera;

constexpr float M = vaq2test::kMetre;

// A portal of the quad's four corners, cut into (0, 1, 2) and (0, 2, 3); its
// front faces the side the quad's corners turn counter-clockwise from.
void AddPortal(MkModel* m, int32_t number, const std::array<MkVec3, 4>& quad) {
    const int32_t first = static_cast<int32_t>(m->atPortalVertices.size());
    m->atPortals.push_back({first, 4, static_cast<int32_t>(m->atPortalFaces.size()), 2, number});
    for (const MkVec3& v : quad) m->atPortalVertices.push_back(v);
    m->atPortalFaces.push_back({first, first + 1, first + 2});
    m->atPortalFaces.push_back({first, first + 2, first + 3});
}

// An upright portal in the plane y = at over x0..x1 and z0..z1, seen from its
// front by a camera on the lower-y side.
std::array<MkVec3, 4> FacingPlusY(float at, float x0, float x1, float z0 = -M, float z1 = M) {
    return {{{x0, at, z0}, {x0, at, z1}, {x1, at, z1}, {x1, at, z0}}};
}

// A window running over x0..x1 pixels.
testing::AssertionResult Spans(const SectorClipWindow& w, float x0, float x1) {
    if (std::fabs(w.fMinX - x0) <= 1e-3f && std::fabs(w.fMaxX - x1) <= 1e-3f) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "spans " << w.fMinX << ".." << w.fMaxX;
}

std::vector<SectorDrawContext> g_draws;
void* RecordDraw(void* argument) {
    g_draws.push_back(*static_cast<const SectorDrawContext*>(argument));
    return nullptr;
}

class Portals : public vaq2test::BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        g_draws.clear();
        method_ = Mesh3D_GetDrawRigidMeshRenderModeMethod();
        saved_method_ = RenderMode_tActiveRenderMode[method_];
        RenderMode_tActiveRenderMode[method_] = RecordDraw;
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[method_] = saved_method_;
        QCube_ptInsideSector = QCube_ptInsideSectorObject = nullptr;
        QCube_isInsideSectorObjectDrawn = 0;
        QCube_isDrawOutside = 1;
        Clipping_StartFrameCallback();
        for (CallQueue& q : QCube_atCallQueues) CallQueue_Empty(&q);
        SectorObject_ptActiveSectorObject = nullptr;
        BuildingTest::TearDown();
    }

    // Enter as the draw traversal sends it, then the rooms it queued.
    void Draw(QTask* building) {
        g_draws.clear();
        QTask_TriggerQTaskEvent(building, QTASK_EVENT_ENTER, nullptr);
        CallQueue_CallHandlers(&QCube_atCallQueues[SECTOR_DRAW_CALL_QUEUE]);
    }
    static int32_t DrawsOf(const QTask* t) {
        int32_t n = 0;
        for (const SectorDrawContext& d : g_draws) n += d.ptObject == t;
        return n;
    }
    static std::vector<SectorClipWindow> Windows(QTask* room) {
        std::vector<SectorClipWindow> out;
        const QObjectVector* v = Sector_Get(room)->ptClipWindows;
        for (uint32_t i = 0; i < QObjectVector_GetSize(v); ++i)
            out.push_back(*static_cast<const SectorClipWindow*>(QObjectVector_GetElement(v, i)));
        return out;
    }

    ViewCamera camera_;
    int32_t method_ = -1;
    RenderModeMethodFn saved_method_ = nullptr;
};

// The building's own portal 10 m ahead, 2 m wide and high, and a floor portal
// that runs from behind the camera to 10 m ahead of it.
class PortalVisibility : public Portals {
protected:
    void SetUp() override {
        Portals::SetUp();
        MkModel shell = ShellModel({});
        AddPortal(&shell, 1, FacingPlusY(10 * M, -M, M));
        AddPortal(&shell, 2, {{{-M, -M, -M}, {-M, 10 * M, -M}, {M, 10 * M, -M}, {M, -M, -M}}});
        Load("visibility", {{"shell", shell}});
        building_ = NewBuilding("shell");
    }
    int32_t Visible(int32_t portal, Real32x2 viewMin = {0, 0}, Real32x2 viewMax = {640, 480}) {
        return Sector_IsPortalVisible(building_, 0, portal, &viewMin, &viewMax, &min_, &max_);
    }
    QTask* building_ = nullptr;
    Real32x2 min_{}, max_{};
};

TEST_F(PortalVisibility, OpenPortalsFacingTheCameraInFrontOfItAreVisible) {
    const struct {
        const char* zName;
        Real64x3 vCamera;
        Real32x9 mTurn;
        int8_t nCounter;
        int32_t isVisible;
    } cases[] = {
        {"ahead, from the front", {0, 0, 0}, kLookAlongY, 1, 1},
        {"closed", {0, 0, 0}, kLookAlongY, 0, 0},
        {"opened twice", {0, 0, 0}, kLookAlongY, 2, 1},
        {"behind the camera", {0, 0, 0}, kLookAlongMinusY, 1, 0},
        {"from behind, 10 m off", {0, 20 * M, 0}, kLookAlongMinusY, 1, 0},
        {"from behind, within 0.1 m of its plane", {0, 10 * M + 300, 0}, kLookAlongMinusY, 1, 1},
        {"from behind, just past 0.1 m", {0, 10 * M + 420, 0}, kLookAlongMinusY, 1, 0},
    };
    for (const auto& c : cases) {
        ViewCamera::Place(c.vCamera, c.mTurn);
        Sector_Get(building_)->anPortalOpen[1] = c.nCounter;
        EXPECT_EQ(Visible(0), c.isVisible) << c.zName;
    }
    // 1 m at 10 m is 32 pixels from the centre.
    ViewCamera::Place({0, 0, 0}, kLookAlongY);
    Sector_Get(building_)->anPortalOpen[1] = 1;
    ASSERT_EQ(Visible(0), 1);
    EXPECT_NEAR(min_.x, 288, 1e-3);
    EXPECT_NEAR(min_.y, 208, 1e-3);
    EXPECT_NEAR(max_.x, 352, 1e-3);
    EXPECT_NEAR(max_.y, 272, 1e-3);
}

TEST_F(PortalVisibility, APortalThroughTheNearPlaneCountsByItsVisiblePart) {
    ASSERT_EQ(Visible(1), 1);
    // The part nearer than the near distance is cut off; the sides of what
    // remains run from the far corners at 45 degrees to the display's edge.
    EXPECT_NEAR(min_.x, 80, 1e-2);
    EXPECT_EQ(min_.y, 0);
    EXPECT_NEAR(max_.x, 560, 1e-2);
    EXPECT_NEAR(max_.y, 208, 1e-3);
    // Its rectangle is not clipped to the view it is tested against.
    EXPECT_EQ(Visible(1, {100, 100}, {200, 200}), 1);
    EXPECT_NEAR(min_.x, 80, 1e-2);
}

TEST_F(PortalVisibility, TouchingTheViewRectanglesEdgeIsVisible) {
    ASSERT_EQ(Visible(0), 1);
    const Real32x2 corner = max_;
    EXPECT_EQ(Visible(0, corner, {corner.x + 10, corner.y + 10}), 1) << "shared corner";
    EXPECT_EQ(Visible(0, {std::nextafter(corner.x, 1e9f), 0}, {640, 480}), 0) << "just past the right edge";
    EXPECT_EQ(Visible(0, {0, 0}, {640, std::nextafter(min_.y, -1e9f)}), 0) << "just short of the bottom edge";
}

// A building whose shell leads through portals 1 and 2 (side by side, 10 m
// ahead) into a hall reached by both, and through portal 9 into a closet;
// the hall's portal 7 leads back out to the shell's far side.
class PortalTraversal : public Portals {
protected:
    void LoadHouse(int32_t portals = 2) {
        MkModel shell = ShellModel({{"hall"}, {"closet"}});
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < portals; ++i) {
            const float x0 = -5 * M + 2.5f * M * static_cast<float>(i);
            AddPortal(&shell, i + 1, FacingPlusY(10 * M, x0, x0 + 2 * M));
            numbers.push_back(i + 1);
        }
        AddPortal(&shell, 9, FacingPlusY(10 * M, 6 * M, 7 * M));
        MkModel hall = BoxModel({-6 * M, 6 * M, 10 * M, 14 * M, -2 * M, 2 * M}, numbers);
        // The hall's way out to the building's far side, seen from inside it.
        AddPortal(&hall, 7, FacingPlusY(14 * M, -M, M));
        const std::array<MkVec3, 4> out = FacingPlusY(14 * M, -M, M);
        AddPortal(&shell, 7, {out[3], out[2], out[1], out[0]});
        MkModel closet = BoxModel({6 * M, 8 * M, 10 * M, 12 * M, -2 * M, 2 * M}, {9});
        Load("house", {{"house", shell}, {"hall", hall}, {"closet", closet}});
        building_ = NewBuilding("house");
        hall_ = Rooms(building_)[0];
        closet_ = Rooms(building_)[1];
    }
    QTask* building_ = nullptr;
    QTask* hall_ = nullptr;
    QTask* closet_ = nullptr;
};

TEST_F(PortalTraversal, ARoomSeenThroughTwoPortalsIsDrawnOnceWithBothWindows) {
    LoadHouse();
    Draw(building_);
    EXPECT_EQ(DrawsOf(building_), 1) << "the shell draws at once";
    EXPECT_EQ(DrawsOf(hall_), 1);
    EXPECT_EQ(DrawsOf(closet_), 1);
    const std::vector<SectorClipWindow> w = Windows(hall_);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(Spans(w[0], 160, 224));
    EXPECT_TRUE(Spans(w[1], 240, 304));
    EXPECT_EQ(Sector_Get(hall_)->isDrawn, 1);
    EXPECT_EQ(DynCubeObj_Get(hall_)->ptSector, hall_);
    EXPECT_EQ(SectorObject_ptActiveSectorObject, building_);
    EXPECT_EQ(QCube_isDrawOutside, 1) << "the camera is outside";
    // The hall's own exit leads on to the shell only when seen from inside.
    EXPECT_EQ(Windows(building_).size(), 1u);
}

TEST_F(PortalTraversal, MoreThanFourWindowsMergeIntoTheirUnion) {
    LoadHouse(5);
    Draw(building_);
    EXPECT_EQ(DrawsOf(hall_), 1);
    const std::vector<SectorClipWindow> w = Windows(hall_);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(Spans(w[0], 160, 544));
    EXPECT_NEAR(w[0].fMinY, 208, 1e-3);
    EXPECT_NEAR(w[0].fMaxY, 272, 1e-3);
}

TEST_F(PortalTraversal, AClosedPortalHidesTheRoomBehindIt) {
    LoadHouse();
    Sector_SetPortalOpen(building_, 1, 0);
    Sector_SetPortalOpen(building_, 2, 0);
    ASSERT_TRUE(Sector_IsPortalOpen(hall_, 1) && Sector_IsPortalOpen(hall_, 2));
    Draw(building_);
    EXPECT_EQ(DrawsOf(hall_), 0);
    EXPECT_EQ(Sector_Get(hall_)->isDrawn, 0);
    EXPECT_TRUE(Windows(hall_).empty());
    EXPECT_EQ(DrawsOf(closet_), 1) << "the closet's portal is still open";
    Sector_SetPortalOpen(building_, 2, 1);
    Draw(building_);
    EXPECT_EQ(DrawsOf(hall_), 1);
    EXPECT_EQ(Windows(hall_).size(), 1u);
}

TEST_F(PortalTraversal, FromInsideTheOutsideIsDrawnThroughTheWayOut) {
    LoadHouse();
    ViewCamera::Place({0, 12 * M, 0}, kLookAlongY);
    QCube_ptInsideSectorObject = building_;
    QCube_ptInsideSector = hall_;
    Draw(building_);
    EXPECT_EQ(DrawsOf(hall_), 1);
    EXPECT_EQ(DrawsOf(building_), 1);
    EXPECT_EQ(DrawsOf(closet_), 0) << "its portal is behind the camera";
    EXPECT_EQ(QCube_isDrawOutside, 1);
    EXPECT_EQ(QCube_isInsideSectorObjectDrawn, 1);
    // 1 m at 2 m is 160 pixels from the centre.
    const QObjectVector* windows = Clipping_GetClipWindows();
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(QObjectVector_GetSize(windows), 1u);
    const auto* w = static_cast<const SectorClipWindow*>(QObjectVector_GetElement(windows, 0));
    EXPECT_TRUE(Spans(*w, 160, 480));

    // Entered again in the same frame, the building draws nothing.
    Draw(building_);
    EXPECT_TRUE(g_draws.empty());
}

TEST_F(PortalTraversal, ABuildingAlreadyDrawnFromInsideDrawsNothing) {
    LoadHouse();
    ViewCamera::Place({0, 12 * M, 0}, kLookAlongY);
    QCube_ptInsideSectorObject = building_;
    QCube_ptInsideSector = hall_;
    QCube_isInsideSectorObjectDrawn = 1;
    Draw(building_);
    EXPECT_TRUE(g_draws.empty());
    EXPECT_EQ(QCube_isDrawOutside, 1);
    EXPECT_EQ(Sector_Get(hall_)->isDrawn, 0);
}

TEST_F(PortalTraversal, SeenFromAnotherBuildingOnlyItsWindowsLeadIn) {
    LoadHouse();
    QTask* other = NewBuilding("house", {0, 100 * M, 0});
    QCube_ptInsideSectorObject = other;
    Draw(building_);
    EXPECT_TRUE(g_draws.empty()) << "no windows this frame";
    QObjectVector* windows = QObjectVector_New(sizeof(SectorClipWindow), alignof(float), 1, 1, 0);
    // A window over the left portal only.
    *static_cast<SectorClipWindow*>(QObjectVector_NewElement(windows)) = SectorClipWindow{150, 0, 230, 480};
    Clipping_SetClipWindows(windows, nullptr, nullptr);
    Draw(building_);
    EXPECT_EQ(DrawsOf(building_), 1);
    EXPECT_EQ(DrawsOf(hall_), 1);
    EXPECT_EQ(DrawsOf(closet_), 0);
    const std::vector<SectorClipWindow> w = Windows(hall_);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(Spans(w[0], 160, 224));
    Clipping_StartFrameCallback();
    QObjectVector_Delete(windows);
}

TEST_F(Portals, RoomsPastThePoolAreDroppedAndCounted) {
    // A shell whose 21 portals lead into 21 rooms: with the shell's own
    // request the pool of 20 holds 19 of them.
    MkModel shell = ShellModel({});
    std::vector<std::pair<std::string, MkModel>> models;
    for (int32_t i = 0; i < 21; ++i) {
        const std::string name = "room" + std::to_string(i);
        const float x0 = -10.5f * M + static_cast<float>(i) * M;
        AddPortal(&shell, i, FacingPlusY(10 * M, x0, x0 + 0.5f * M));
        shell.atAttachPoints.push_back({});
        shell.atAttachPoints.back().zName = name;
        models.push_back({name, BoxModel({x0, x0 + M, 10 * M, 12 * M, -M, M}, {i})});
    }
    models.insert(models.begin(), {"many", shell});
    Load("many", models);
    QTask* b = NewBuilding("many");
    const std::vector<QTask*> rooms = Rooms(b);
    ASSERT_EQ(rooms.size(), 21u);
    const int32_t before = SectorObject_GetDroppedRequestCount();
    Draw(b);
    int32_t drawn = 0;
    for (QTask* r : rooms) drawn += DrawsOf(r);
    EXPECT_EQ(drawn, SECTOROBJECT_DRAW_REQUESTS - 1);
    EXPECT_EQ(SectorObject_GetDroppedRequestCount() - before, 2);
    // The pool is empty again for the next building.
    Draw(b);
    EXPECT_EQ(SectorObject_GetDroppedRequestCount() - before, 4);
}

}  // namespace
