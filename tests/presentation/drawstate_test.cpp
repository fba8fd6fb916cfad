// Per-draw state the traversal resets: lights, haze layers, clip windows,
// the occlusion buffer, viewport ids and depth classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/view_camera.h"
#include "draw_fixture.h"
#include "foundation/pc_appcontext.h"
#include "presentation/clipping.h"
#include "presentation/drawterrainmesh.h"

namespace drawtest {
namespace {

// ---- Lights ----

int32_t Entry(int32_t type, int32_t index) { return type << 16 | index; }

// Three point lights of radius 100 at distances 0, 100 and 50 from the object, plus two spots at
// 50, one pointing away (+x) and one toward it (-x); only the point at 50 and the facing spot
// light it, each at strength 1 - 50/100 = 0.5.
TEST_F(DrawFixture, PointAndSpotLightsReachOnlyWhatTheyShouldLight) {
    const Real64x3 object{0, 0, 0};
    const Real32x3 white{1, 1, 1};
    Lightsource_ResetList();
    const Real64x3 at[] = {{0, 0, 0}, {100, 0, 0}, {50, 0, 0}};
    for (const Real64x3& p : at) Lightsource_NewPointlight(&p, &white, 100.0f);
    const Real32x3 away{1, 0, 0}, toward{-1, 0, 0};
    const Real64x3 spotAt{50, 0, 0};
    Lightsource_NewSpotlight(&spotAt, &white, 100.0f, &away, 1.0f);
    Lightsource_NewSpotlight(&spotAt, &white, 100.0f, &toward, 1.0f);
    int32_t n = 0;
    // Each entry packs type << 16 | index, as Entry builds it.
    const int32_t* list = Lightsource_CreateIndexList(&n);
    ASSERT_EQ(n, 5);
    int32_t lit = 0;
    const LightsourceDirlight* d = Lightsource_CreateDirlightList(&lit, &object, list, n);
    // At the object, at its radius, and the spot facing away add nothing.
    ASSERT_EQ(lit, 2);
    EXPECT_NEAR(d[0].vDirection.x, 0.5f, 1e-3f);  // toward the light, (1 - 50/100) strong
    EXPECT_FLOAT_EQ(d[0].vColour.x, 1.0f);
    EXPECT_NEAR(d[1].vDirection.x, 0.5f, 1e-3f);  // on the axis: full cone weight x (1 - 0.5)
    EXPECT_EQ(d[1].vSecondColour.x, 0.0f);
}

// Past LIGHTSOURCE_MAX_POINTLIGHTS pushes the real stack stops growing while the ideal position
// counts every push, so the same number of pops brings both to 0 without popping the real stack
// too far.
TEST_F(DrawFixture, RefusedPushesAreBalancedByTheirPops) {
    Lightsource_ResetList();
    const Real64x3 p{0, 0, 0};
    const Real32x3 c{1, 1, 1};
    for (int32_t i = 0; i < LIGHTSOURCE_MAX_POINTLIGHTS + 1; ++i) Lightsource_NewPointlight(&p, &c, 1.0f);
    EXPECT_EQ(Lightsource_nLightDataStackPos, LIGHTSOURCE_MAX_POINTLIGHTS);
    EXPECT_EQ(Lightsource_nIdealLightDataStackPos, LIGHTSOURCE_MAX_POINTLIGHTS + 1);
    for (int32_t i = 0; i < LIGHTSOURCE_MAX_POINTLIGHTS + 1; ++i) Lightsource_DeleteLight();
    EXPECT_EQ(Lightsource_nLightDataStackPos, 0);
    EXPECT_EQ(Lightsource_nIdealLightDataStackPos, 0);
    Lightsource_DeleteLight();  // an unmatched pop leaves the stack alone
    EXPECT_EQ(Lightsource_nLightDataStackPos, 0);
    EXPECT_EQ(Lightsource_nIdealLightDataStackPos, 0);
}

// Index lists are carved one after another from one buffer: the second list starts two entries
// after the first. With the buffer position one short of its size, a two-entry list no longer
// fits, so the call gives nullptr and a count of 0.
TEST_F(DrawFixture, IndexListsAreSeparateCopiesUntilTheBufferIsFull) {
    Lightsource_ResetList();
    const Real64x3 p{0, 0, 0};
    const Real32x3 c{1, 1, 1};
    Lightsource_NewPointlight(&p, &c, 1.0f);
    Lightsource_NewSpotlight(&p, &c, 1.0f, &c, 1.0f);
    int32_t a = 0, b = 0;
    const int32_t* first = Lightsource_CreateIndexList(&a);
    const int32_t* second = Lightsource_CreateIndexList(&b);
    ASSERT_EQ(a, 2);
    ASSERT_EQ(b, 2);
    EXPECT_EQ(second, first + 2);
    EXPECT_EQ(second[0], Entry(LIGHTSOURCE_TYPE_POINT, 0));
    EXPECT_EQ(second[1], Entry(LIGHTSOURCE_TYPE_SPOT, 0));
    Lightsource_nLightDataBufferPos = LIGHTSOURCE_BUFFER_SIZE - 1;
    EXPECT_EQ(Lightsource_CreateIndexList(&a), nullptr);
    EXPECT_EQ(a, 0);
}

// Type 3 is neither point nor spot, so building directional lights from it ends the process with
// this message.
TEST_F(DrawFixture, UnknownLightTypeIsFatal) {
    const Real64x3 p{0, 0, 0};
    const int32_t bad = Entry(3, 0);
    int32_t n = 0;
    EXPECT_DEATH(Lightsource_CreateDirlightList(&n, &p, &bad, 1), "Invalid lightsource type");
}

// Directional lights come from a small pool handed out only while the draw flag is on: here a
// fourth request after three is refused, a delete with drawing off is ignored, and a delete with
// drawing on frees the slot that the next request returns.
TEST_F(DrawFixture, DirectionalLightsOnlyWhileDrawing) {
    const Real32x3 v{0, 0, 1};
    AppContext_SetDraw(0);
    EXPECT_EQ(Lightsource_NewDirlight(&v, &v, &v, 0, 0), nullptr);
    AppContext_SetDraw(1);
    LightsourceDirlight* taken[3];
    for (LightsourceDirlight*& d : taken) {
        d = Lightsource_NewDirlight(&v, &v, &v, 1, 2);
        ASSERT_NE(d, nullptr);
    }
    EXPECT_EQ(Lightsource_NewDirlight(&v, &v, &v, 0, 0), nullptr);
    AppContext_SetDraw(0);
    Lightsource_DeleteDirlight(taken[1]);  // nothing while drawing is off
    AppContext_SetDraw(1);
    EXPECT_EQ(Lightsource_NewDirlight(&v, &v, &v, 0, 0), nullptr);
    Lightsource_DeleteDirlight(taken[1]);
    EXPECT_EQ(Lightsource_NewDirlight(&v, &v, &v, 0, 0), taken[1]);
    for (LightsourceDirlight* d : taken) Lightsource_DeleteDirlight(d);
    AppContext_SetDraw(0);
}

// Light objects are placed in front of the camera; one World_Draw copies them into the light
// lists, and a spot angle of 1.0 becomes a cosine half angle of cos(0.5). Moving the point light
// also sets its object radius, and the camera target event reports the spot's name and its radius
// as the distance.
TEST_F(DrawFixture, LightObjectsLightWhatIsDrawnAfterThem) {
    const Real64x3 at{0, 100000, 0};
    const Real32x3 colour{1, 0.5f, 0.25f}, down{0, 0, -1};
    QTask* point = DynCubeLight_NewPointlight(world_, &at, &colour, 5000.0f);
    QTask* spot = DynCubeLight_NewSpotlight(world_, &at, &colour, 5000.0f, &down, 1.0f);
    EXPECT_EQ(DynCubeLight_GetNumPointlights(), 1);
    EXPECT_EQ(DynCubeLight_GetSpotlight(0), spot);
    EXPECT_EQ(DynCubeLight_GetSpotlight(1), nullptr);
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Lightsource_nNumPointlights, 1);
    EXPECT_EQ(Lightsource_nNumSpotlights, 1);
    EXPECT_FLOAT_EQ(Lightsource_atSpotlight[0].fCosHalfAngle, std::cos(0.5f));
    const Real64x3 moved{0, 100000, 20000};
    DynCubeLight_SetPointlightPosAndRadius(world_, point, &moved, 10.0f);
    EXPECT_EQ(QObj_Get(point)->fRadius, 10.0f);
    char name[16] = {};
    CameraTargetInfo info{};
    info.zName = name;
    QTask_TriggerQTaskEvent(spot, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    EXPECT_STREQ(name, "Spotlight");
    EXPECT_EQ(info.fDistance, 5000.0f);
    DynCubeLight_DeletePointlight(world_, point);
    DynCubeLight_DeleteSpotlight(world_, spot);
    EXPECT_EQ(DynCubeLight_GetNumPointlights(), 0);
    EXPECT_EQ(DynCubeLight_GetNumSpotlights(), 0);
}

// ---- Haze layers ----

// The segment length the fog uses.
float Len(float x, float y, float z) {
    const Real32x3 v{x, y, z};
    // The expectations use the same fast length as the fog code, so its approximation cancels out
    // of the comparisons.
    return Real32x3_FastLen(&v);
}

struct Trace {
    Real64x3 from, to;
    float expected;
};

TEST_F(DrawFixture, FogAlongALine) {
    const Real64x3 lo{-1000, -1000, 0}, hi{1000, 1000, 200};
    const Real32x3 red{1, 0, 0};
    // The layer's box spans z 0 to 200, but the fog runs from B = 100 to T = 200 at density 0.01
    // per unit.
    QTask* task = Hazinglayers_New(&lo, &hi, &red, 0.01f, 100.0, 200.0);  // T - B = 100
    Hazinglayer* layer = reinterpret_cast<Hazinglayer*>(task);
    const Trace cases[] = {
        {{0, 0, 150}, {30, 40, 150}, Len(30, 40, 0) * 0.01f},  // inside, horizontal: L x density
        {{0, 0, 50}, {0, 0, 300}, 100 * 0.01f},      // through from below: (T - B) x density
        {{0, 0, 185}, {0, 0, 300}, 15 * 0.01f * 0.5f},  // leaving the top from 0.15 (T - B) below it
        {{0, 0, 300}, {50, 0, 300}, 0.0f},           // above
        {{0, 0, 50}, {50, 0, 50}, 0.0f},             // below
        {{0, 0, 150}, {0, 0, 150}, 0.0f},            // no length
        {{0, 0, 150}, {0, 0, 250}, 50 * 0.01f},      // starts 0.5 (T - B) below the top: no fade
    };
    for (const Trace& c : cases) {
        Real32x3 colour;
        // Starting at -1 makes a case fail if TraceLine never writes the result, even where 0 is
        // expected.
        float fog = -1;
        Hazinglayers_TraceLine(&colour, &fog, &c.from, &c.to, &layer, 1);
        EXPECT_NEAR(fog, c.expected, 1e-4f) << c.from.z << " -> " << c.to.z;
    }
    Hazinglayers_Delete(task);
}

// Two identical layers of density 1 over z 0 to 10 traced horizontally at z 5 over length L: the
// fog adds to 2L, and the colour is their equal-weight mean, 0.5 red and 0.5 blue.
TEST_F(DrawFixture, TwoEqualLayersGiveTheMeanColour) {
    const Real64x3 lo{-10, -10, 0}, hi{10, 10, 10};
    const Real32x3 red{1, 0, 0}, blue{0, 0, 1};
    Hazinglayer* layers[2] = {reinterpret_cast<Hazinglayer*>(Hazinglayers_New(&lo, &hi, &red, 1.0f, 0, 10)),
                              reinterpret_cast<Hazinglayer*>(Hazinglayers_New(&lo, &hi, &blue, 1.0f, 0, 10))};
    const Real64x3 a{0, 0, 5}, b{3, 4, 5};
    Real32x3 colour;
    float fog = 0;
    Hazinglayers_TraceLine(&colour, &fog, &a, &b, layers, 2);
    EXPECT_NEAR(fog, 2 * Len(3, 4, 0), 1e-3f);
    EXPECT_NEAR(colour.x, 0.5f, 1e-5f);
    EXPECT_NEAR(colour.z, 0.5f, 1e-5f);
    // Layers are deleted through the QTask embedded at the start of each one.
    for (Hazinglayer* h : layers) Hazinglayers_Delete(&h->tDynCubeObj.tQObj.tQTask);
}

// A layer whose box holds the camera, made with no colour; it is pushed onto the hazing stack
// once, not once per event, and ResetList both empties the stack and clears the layer's
// inside-camera flag.
TEST_F(DrawFixture, LayerHoldingTheCameraIsStackedOnce) {
    const Real64x3 lo{-50000, -50000, -1000}, hi{50000, 200000, 1000};
    QTask* task = Hazinglayers_New(&lo, &hi, nullptr, 1.0f, -1000, 1000);
    EXPECT_EQ(DynCubeObj_Get(task)->nDrawCallQueue, 0);
    // Sent by the draw to layers around the camera, then the layer's Enter.
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER_CAMERA_CUBE, nullptr);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(Hazinglayers_iHazingStack, 1);
    Hazinglayer* const* list = nullptr;
    int32_t n = 0;
    Hazinglayers_CreateHazingList(&list, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0], reinterpret_cast<Hazinglayer*>(task));
    // Each draw starts with an empty stack.
    Hazinglayers_ResetList();
    EXPECT_EQ(Hazinglayers_iHazingStack, 0);
    EXPECT_EQ(reinterpret_cast<Hazinglayer*>(task)->isInsideCamera, 0);
    Hazinglayers_Delete(task);
}

TEST_F(DrawFixture, FogValueAddsTheDepthClass) {
    LookAlongY({0, 0, 0}, 1.0f);
    Hazinglayer* none = nullptr;
    const Real64x3 point{0, 100, 0};
    float fog = -1;
    // With no layers, fog is only the depth class: (Viewport_GetLogZ(depth) - 130) / 65536. At
    // depth 2 the class is 8, so 8 - 130 is below zero and is clamped to 0.
    World_GetFogValue(&fog, &point, 1.0e30f, 1.0f, &none, 0);
    EXPECT_NEAR(fog, static_cast<float>(Viewport_GetLogZ(1.0e30f) - 130) / 65536.0f, 1e-6f);
    World_GetFogValue(&fog, &point, 2.0f, 1.0f, &none, 0);
    EXPECT_EQ(fog, 0.0f);  // clamped
}

// ---- Viewports, depth classes, terrain mesh settings ----

TEST(Viewport, DepthClasses) {
    // Eight classes per doubling of depth, linear in between, and 0 at or below 1: 1.5 gives 4, 3
    // = 2 × 1.5 gives 8 + 4 = 12, and the largest float gives 1023.
    const struct {
        float depth;
        int32_t expected;
    } cases[] = {{0.5f, 0}, {1.0f, 0}, {-3.0f, 0}, {1.5f, 4}, {2.0f, 8}, {3.0f, 12}, {4.0f, 16}, {3.4028235e38f, 1023}};
    for (const auto& c : cases) EXPECT_EQ(Viewport_GetLogZ(c.depth), c.expected) << c.depth;
}

// AllocID returns the id and also stores it through the pointer; a freed id is handed out again
// before higher ones. After the three taken here, VIEWPORT_IDS - 3 more fill the table, so the
// next request ends the process. Every id is freed at the end because this test runs without the
// fixture.
TEST(Viewport, IdsAreReusedLowestFirstAndANinthIsFatal) {
    int32_t ids[3];
    for (int32_t& id : ids) Viewport_AllocID(&id);
    EXPECT_EQ(ids[1], ids[0] + 1);
    Viewport_FreeID(ids[1]);
    int32_t again = -1;
    EXPECT_EQ(Viewport_AllocID(&again), ids[1]);
    EXPECT_EQ(again, ids[1]);
    Viewport_SetActiveID(again);
    EXPECT_EQ(Viewport_GetActiveID(), again);
    int32_t more[VIEWPORT_IDS];
    int32_t n = 0;
    while (n < VIEWPORT_IDS - 3) Viewport_AllocID(&more[n++]);
    EXPECT_DEATH(Viewport_AllocID(nullptr), "more than 8 viewport ids");
    for (int32_t i = 0; i < n; ++i) Viewport_FreeID(more[i]);
    for (int32_t id : ids) Viewport_FreeID(id);
}

// Colour components are clamped to 0 to 1; a fog value of 20000 is stored as a density of 16384.
// The ambient words are stored as given, top bit included.
TEST(DrawTerrainMesh, FogIsClampedAmbientKept) {
    const Real32x3 colour{-1.0f, 0.5f, 2.0f};
    DrawTerrainMesh_SetFog(&colour, 20000.0f);
    EXPECT_EQ(DrawTerrainMesh_tFogColor.x, 0.0f);
    EXPECT_EQ(DrawTerrainMesh_tFogColor.y, 0.5f);
    EXPECT_EQ(DrawTerrainMesh_tFogColor.z, 1.0f);
    EXPECT_EQ(DrawTerrainMesh_vFogDensity, 16384.0f);
    const uint32_t ambient[3] = {7, 0x80000000u, 9};
    DrawTerrainMesh_SetAmbientColor(ambient);
    EXPECT_EQ(DrawTerrainMesh_tAmbientColor[1], 0x80000000u);
}

// ---- Clipping and occlusion ----

TEST(Clipping, WindowsLastOneFrameAndNoPlanesAreBuilt) {
    // The address is only compared, never read as a vector; windows last until the next
    // StartFrameCallback clears them.
    QObjectVector* windows = reinterpret_cast<QObjectVector*>(&Clipping_tClipData);  // any non-null marker
    const ClippingPoint a{1, 2}, b{3, 4};
    Clipping_StartFrameCallback();
    Clipping_SetClipWindows(windows, &a, &b);
    EXPECT_EQ(Clipping_GetClipWindows(), windows);
    EXPECT_EQ(Clipping_tClipData.tSecond.y, 4.0f);
    const ClippingPlane* planes = Clipping_GetClipPlanes();
    // The int32 just past CLIPPING_MAX_PLANES planes reads 0, meaning no planes are built from the
    // windows.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(planes + CLIPPING_MAX_PLANES), 0);
    Clipping_StartFrameCallback();
    EXPECT_EQ(Clipping_GetClipWindows(), nullptr);
}

std::vector<std::array<ClippingVertex, 3>> g_pieces;
// Copies each piece's three vertices so they can be checked after the clip call returns.
void KeepPiece(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c, void*) {
    g_pieces.push_back({*a, *b, *c});
}

// For the corner case, (0,0,1), (2,0,1) and (0,0.5,1) project to (320,240), (960,240) and
// (320,400), an area of 51200; cutting at x = 640 removes the triangle (640,240) (960,240)
// (640,320), area 12800, leaving 38400 in two pieces. The inside case has area 160 × 160 / 2 =
// 12800.
TEST(Clipping, TrianglePiecesCoverExactlyThePartInsideTheViewAndBeyondTheNearPlane) {
    vaq2test::ViewCamera camera;  // screen = 320 (x, y) / z + (320, 240) over 640 x 480
    const ClippingRect display = Clipping_GetDisplayRect();
    constexpr float kNear = 1.0f;
    const struct {
        const char* zName;
        std::array<Real32x3, 3> atView;
        size_t nPieces;
        double fArea;  // on the screen
        float fNearestDepth;
    } cases[] = {
        {"inside", {{{0, 0, 1}, {0.5f, 0, 1}, {0, 0.5f, 1}}}, 1, 160.0 * 160 / 2, 1},
        // Cut at x = 640 into (320,240) (640,240) (640,320) (320,400).
        {"one corner off the right edge", {{{0, 0, 1}, {2, 0, 1}, {0, 0.5f, 1}}}, 2, 38400, 1},
        {"wholly off the left edge", {{{-2, 0, 1}, {-3, 0, 1}, {-2, 0.5f, 1}}}, 0, 0, 0},
        {"wholly nearer than the near plane", {{{0, 0, 0.5f}, {0.1f, 0, 0.5f}, {0, 0.1f, 0.9f}}}, 0, 0, 0},
        {"through the near plane", {{{0, 0, 0.5f}, {0.2f, 0, 2}, {-0.2f, 0.1f, 2}}}, 2, -1, kNear},
    };
    for (const auto& c : cases) {
        ClippingVertex v[3];
        for (int32_t i = 0; i < 3; ++i) Clipping_ProjectVertex(&v[i], &c.atView[i], kNear, &display);
        g_pieces.clear();
        Clipping_ClipTriangle(&v[0], &v[1], &v[2], kNear, &display, KeepPiece, nullptr);
        ASSERT_EQ(g_pieces.size(), c.nPieces) << c.zName;
        double area = 0;
        float nearest = 1e30f;
        for (const auto& p : g_pieces) {
            for (const ClippingVertex& q : p) {
                EXPECT_EQ(q.nCode, 0u) << c.zName;
                EXPECT_GE(q.vView.z, kNear) << c.zName;
                // Each kept vertex must carry 1/z for its own depth, including the points made on
                // the near plane.
                EXPECT_NEAR(q.fInvZ * q.vView.z, 1.0f, 1e-4) << c.zName << ": depth and 1/z agree";
                nearest = std::min(nearest, q.vView.z);
            }
            // Half the absolute cross product gives each piece's screen area.
            area += std::fabs((p[1].fScreenX - p[0].fScreenX) * (p[2].fScreenY - p[0].fScreenY) -
                              (p[2].fScreenX - p[0].fScreenX) * (p[1].fScreenY - p[0].fScreenY)) / 2;
        }
        // A negative expected area (the near-plane case) skips the area check; only the nearest
        // depth, which must lie on the near plane, is checked.
        if (c.fArea >= 0) {
            EXPECT_NEAR(area, c.fArea, 0.05) << c.zName;
        }
        if (c.nPieces > 0) {
            EXPECT_NEAR(nearest, c.fNearestDepth, 1e-4) << c.zName;
        }
    }
}

// With no data the rectangle check answers visible (1) and the cube check 0. For each of the eight
// orientations the inverse table undoes the edge mask map over all 64 masks.
TEST_F(DrawFixture, OcclusionAnswersVisibleAndFillsTriangles) {
    EXPECT_EQ(CubeOcclusion_CheckRectangle(nullptr, nullptr), 1);
    EXPECT_EQ(CubeOcclusion_CheckCube(nullptr), 0);
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t m = 0; m < 64; ++m)
            EXPECT_EQ(CubeOcclusion_aabEdgeMaskMapInverse[o][CubeOcclusion_aabEdgeMaskMap[o][m]], m);
    EXPECT_EQ(CubeOcclusion_abEnableVertex[1], 0x55);  // face 0: corners 6, 4, 2, 0
    // A triangle over the whole screen sets every cell below its first row.
    const CubeOcclusionPoint a{-10, -1}, b{200, -1}, c{-10, 200};
    CubeOcclusion_DrawTriangle(&a, &b, &c);
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[0][0], ~0u);
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[47][1], ~0u);
    CubeOcclusion_ResetList();
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[47][1], 0u);
    // A small one: rows 1 to 2, columns from 0 up to its edges.
    const CubeOcclusionPoint p{0, 0.5}, q{4, 0.5}, r{0, 2.5};
    // The long edge runs from (4, 0.5) to (0, 2.5), x = 4 - 2(y - 0.5): x = 3 on row 1 sets bits 0
    // to 2 (0x7), x = 1 on row 2 sets bit 0. Rows 0 and 3 lie outside y 0.5 to 2.5 and stay empty.
    CubeOcclusion_DrawTriangle(&p, &q, &r);
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[0][0], 0u);
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[1][0], 0x7u);  // columns 0-2 at y = 1 (edge at x = 3)
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[2][0], 0x1u);  // column 0 at y = 2 (edge at x = 1)
    EXPECT_EQ(CubeOcclusion_abFrameBuffer[3][0], 0u);
}

}  // namespace
}  // namespace drawtest
