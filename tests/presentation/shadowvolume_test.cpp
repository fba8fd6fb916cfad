// Shadow volumes: the live parts (extrusion length, switch, inert creation,
// types) and the data the device steps prepare.
#include "presentation/shadowvolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "common/chain_fixture.h"
#include "humans/human.h"
#include "models/mtpmodel.h"
#include "presentation/skydome.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// A wall across the world at y = Y that every crossing line hits.
double g_wallY = 0.0;
// Trace handler for the test wall. A line whose ends lie on opposite sides of g_wallY, or touch
// it, gets a hit at the crossing point. Lines wholly on one side, or parallel to the wall, keep
// whatever result they already had.
void* WallTrace(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 &a = r->ptFrom[i], &b = r->ptTo[i];
        if ((a.y - g_wallY) * (b.y - g_wallY) > 0 || a.y == b.y) continue;
        // s is the fraction from a to b where y reaches the wall. For example, a.y = 0, b.y = 6000
        // and a wall at 3000 give s = 0.5. The a.y == b.y case was skipped above, so the division
        // has a non-zero denominator.
        const double s = (g_wallY - a.y) / (b.y - a.y);
        TraceLinesResult& res = r->ptResults[i];
        // The result is reset first, so fields this handler does not set read as their zero
        // values.
        res = TraceLinesResult{};
        res.ptHitObject = task;
        res.isHit = 1;
        res.vHitPoint = Real64x3{a.x + (b.x - a.x) * s, g_wallY, a.z + (b.z - a.z) * s};
    }
    return nullptr;
}

// Each test gets its own world. TearDown clears the sky dome's directional light because tests
// point it at local SkyDomeLight objects that go out of scope.
class ShadowVolumeTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
    }
    void TearDown() override {
        SkyDome_SetDirlight(nullptr);
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    World* world_ = nullptr;
};

// A convex part in the mesh files' layout.
struct Part {
    std::vector<uint32_t> faces;  // 7 words a face
    std::vector<float> vertices;
    std::vector<uint32_t> edges;  // 2 words an edge
    // Done points this piece into the three vectors. It stays valid only while those vectors are
    // neither resized nor moved.
    ShadowVolumePiece piece{};

    // Packs a face into 7 words: three vertex indices, a mask word, and the normal's three floats
    // copied bit for bit into words 4 to 6.
    void Face(uint32_t a, uint32_t b, uint32_t c, uint32_t mask, Real32x3 n) {
        uint32_t words[7] = {a, b, c, mask};
        std::memcpy(&words[4], &n, sizeof n);
        faces.insert(faces.end(), words, words + 7);
    }
    // Counts are derived from the vector sizes: 7 words per face and 3 floats per vertex.
    const ShadowVolumePiece* Done() {
        piece.ptFirstFace = reinterpret_cast<const uint8_t*>(faces.data());
        piece.ptFirstVertex = vertices.data();
        piece.ptFirstEdge = reinterpret_cast<const uint8_t*>(edges.data());
        piece.anShadow[0] = static_cast<int32_t>(faces.size() / 7);
        piece.anShadow[1] = static_cast<int32_t>(vertices.size() / 3);
        piece.anShadow[2] = -1;
        return &piece;
    }
};

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), faces wound outward.
Part Tetrahedron() {
    Part p;
    p.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Edges: 0-1, 0-2, 0-3, 1-2, 2-3, 3-1.
    p.edges = {0, 1, 0, 2, 0, 3, 1, 2, 2, 3, 3, 1};
    // k normalises (1, 1, 1), giving the unit normal of the slanted face.
    const float k = 1.0f / std::sqrt(3.0f);
    // Each mask sets the bits of the face's three edges in the edge list. For example, 0b001011
    // sets bits 0, 1 and 3, which are edges 0-1, 0-2 and 1-2.
    p.Face(0, 2, 1, 0b001011, {0, 0, -1});
    p.Face(0, 3, 2, 0b010110, {-1, 0, 0});
    p.Face(0, 1, 3, 0b100101, {0, -1, 0});
    p.Face(1, 2, 3, 0b111000, {k, k, k});
    return p;
}

}  // namespace

TEST_F(ShadowVolumeTest, ExtrusionIsClampedAndShortenedByWhatLiesTowardTheSun) {
    const Real64x3 at{0, 0, 0};
    // With no directional light set, the two calls show the clamp: 1000 is raised to 12288 and
    // 200000 is cut to 81920. With no world, 50000 passes through unchanged.
    EXPECT_EQ(ShadowVolume_CalcExtrudeLength(world_, &at, 1000.0f), 12288.0f);
    EXPECT_EQ(ShadowVolume_CalcExtrudeLength(world_, &at, 200000.0f), 81920.0f);
    EXPECT_EQ(ShadowVolume_CalcExtrudeLength(nullptr, &at, 50000.0f), 50000.0f);

    // A DynCubeObj-derived type whose trace-lines handler is WallTrace acts as the wall for the
    // traces below.
    const QTaskType wall = QTask_NewQTaskType("TestWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(wall, 0x8000000);
    QTask_LinkQTaskEventHandlerFn(wall, QTASK_EVENT_TRACE_LINES, WallTrace);
    QTask* w = QTask_NewFn(nullptr, wall, nullptr);
    const Real64x3 wallAt{0, 0, 0};
    // The large radius covers every trace in the cases below.
    World_RegisterDynCubeObjFirstTimeRadius(world_, w, &wallAt, 200000.0f, DYNCUBEOBJ_REGISTRATION_CLASS);
    // The trace runs against the sun's direction: 0.6 of its length across y.
    const SkyDomeLight sun{{0, -0.6f, -0.8f}, {1, 1, 1}};
    const struct {
        double wallY;
        float expected;
    } cases[] = {{3000, 12288.0f}, {30000, 50000.0f}, {60000, 81920.0f}};
    for (const auto& c : cases) {
        g_wallY = c.wallY;
        SkyDome_SetDirlight(nullptr);
        // Without a sun no trace is made, so the full 81920 comes back whatever the wall's
        // position.
        EXPECT_EQ(ShadowVolume_CalcExtrudeLength(world_, &at, 81920.0f), 81920.0f) << "no sun, no trace";
        SkyDome_SetDirlight(&sun);
        EXPECT_NEAR(ShadowVolume_CalcExtrudeLength(world_, &at, 81920.0f), c.expected, 0.5f) << c.wallY;
    }
    // The wall is removed from the world before its task is deleted, and the type is deleted after
    // the task that uses it.
    World_RemoveDynCubeObj(world_, w);
    QTask_Delete(w);
    QTask_DeleteQTaskType(wall);
}

TEST_F(ShadowVolumeTest, EnablingIsRefusedButTheIntensityIsKept) {
    // Volumes are not supported here, so enabling is refused while the intensity 0.7 is still
    // stored and read back.
    EXPECT_EQ(ShadowVolume_IsSupported(), 0);
    ShadowVolume_EnableShadowVolumes(1, 0.7f);
    EXPECT_EQ(ShadowVolume_IsShadowVolumesEnabled(), 0);
    EXPECT_FLOAT_EQ(ShadowVolume_GetIntensity(), 0.7f);
    EXPECT_NE(ShadowVolume_GetGetShadowInfoQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_STREQ(QTask_GetQTaskEventName(ShadowVolume_GetGetShadowInfoQTaskEvent()), "GetShadowInfoEvent");
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(HumanShadow_GetQTaskType(), ShadowVolume_GetQTaskType()));
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(ShadowLayer_GetQTaskType(), DynCubeObj_GetQTaskType()));

    // Protection does nothing while disabled.
    ShadowVolumeProtect protect{};
    ShadowVolume_InitProtectMesh(&protect, nullptr, nullptr, nullptr);
    EXPECT_EQ(protect.pnFirstIndex, nullptr);
    int32_t starts[2] = {0, 9};
    protect = ShadowVolumeProtect{starts, 1};
    QTask* object = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    // With volumes disabled the protect call adds no request, so the count stays 0.
    ShadowVolume_ProtectModel(object, &protect, 0);
    EXPECT_EQ(ShadowVolume_GetNumProtectRequests(), 0);
    QTask_Delete(object);
}

TEST_F(ShadowVolumeTest, CreationIsInertWithAnotherModeOrAnUnknownMesh) {
    const struct {
        int32_t mode;
        const char* mesh;
    } cases[] = {{1, "nosuchshadow"}, {0, "nosuchshadow"}, {2, "nosuchshadow"}, {1, nullptr}};
    for (const auto& c : cases) {
        ModelObjCreateRecord record{};
        record.zModelName = c.mesh;
        record.ptWorld = world_;
        record.mOrientation = record.mRelativeOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.nAttachIndex = -1;
        record.nBone = -1;
        record.nDrawCallQueue = 7;
        record.isVisible = c.mode;
        record.isRegister = 1;
        QTask* v = QTask_NewFn(nullptr, ShadowVolume_GetQTaskType(), &record);
        const ShadowVolumeTask* t = ShadowVolume_Get(v);
        EXPECT_EQ(t->ptMesh, nullptr) << c.mode;
        EXPECT_EQ(DynCubeObj_IsRegistered(v), 0) << c.mode;
        // Even an inert volume keeps its info defaults: a near length of 12288 and an extrude
        // length of 81920, the same bounds the extrusion clamp uses.
        EXPECT_EQ(t->tInfo.vNearLength, 12288.0f);
        EXPECT_EQ(t->tInfo.vExtrudeLength, 81920.0f);
        EXPECT_EQ(t->tInfo.isRecompute, 1);
        EXPECT_EQ(t->tInfo.isCast, 1);
        DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
        // Neither an explicit register request nor an enter event registers a volume that has no
        // mesh.
        QTask_TriggerQTaskEvent(v, DynCubeObj_GetRegisterQTaskEvent(), &request);
        QTask_TriggerQTaskEvent(v, QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(DynCubeObj_IsRegistered(v), 0);
        QTask_Delete(v);
    }
    // No inert volume adds to the batch's active count.
    EXPECT_EQ(ShadowVolume_GetBatch()->nActiveVolumes, 0);
}

TEST_F(ShadowVolumeTest, ExtrudingAPartWritesCapsAndAClosedSilhouette) {
    ShadowVolume_StartFrameCallback();
    Part p = Tetrahedron();
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real32x3 at{100, 200, 300};
    // Vertices are offset by at, so vertex 1 at (1, 0, 0) lands at x = 101.
    ShadowVolume_UploadMatrix(&identity, &at);
    const float n = std::sqrt(14.0f);
    // The sun direction is (1, 2, 3) normalised by its length √14.
    const Real32x3 sun{1 / n, 2 / n, 3 / n};
    ASSERT_EQ(ShadowVolume_ExtrudeConvex(p.Done(), 1000.0f, &sun), 1);
    const ShadowVolumeBatch* b = ShadowVolume_GetBatch();
    // Four near vertices plus four extruded copies make 8. The indices are 4 cap triangles of 3
    // plus 3 silhouette quads of 6, which is 30.
    EXPECT_EQ(b->nStartVertex, 8);
    ASSERT_EQ(b->nStartIndex, 4 * 3 + 3 * 6);
    EXPECT_FLOAT_EQ(b->avVertex[1].x, 101.0f);
    // Far copies sit 4 indices after their near vertex and are pushed 1000 against the sun. Vertex
    // 1's x becomes 101 - 1000/√14, and vertex 3 at (0, 0, 1) gets z = 301 - 3000/√14.
    EXPECT_NEAR(b->avVertex[4 + 1].x, 101.0f - 1000.0f / n, 1e-3f);
    EXPECT_NEAR(b->avVertex[4 + 3].z, 301.0f - 3000.0f / n, 1e-3f);
    // Caps: the three faces turned from the sun near, the slanted one far, each
    // written first, third, second.
    const std::vector<uint16_t> caps(b->anIndex, b->anIndex + 12);
    // The near caps are faces (0,2,1), (0,3,2) and (0,1,3) written as 0,1,2, then 0,2,3, then
    // 0,3,1. The far cap is face (1,2,3) written as 1,3,2 and shifted by 4, giving 5,7,6.
    EXPECT_EQ(caps, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 1, 5, 7, 6}));
    // The silhouette is the slanted face's outline, walked once round.
    std::set<std::pair<int, int>> edges;
    int previousTo = -1;
    // Each silhouette quad is 6 indices: the near edge a-b and its far copies, as triangles (a, b,
    // a+4) and (b, b+4, a+4).
    for (int32_t i = 12; i < 30; i += 6) {
        const uint16_t* q = b->anIndex + i;
        EXPECT_LT(q[0], 4);
        EXPECT_LT(q[1], 4);
        EXPECT_EQ(q[2], q[0] + 4);
        EXPECT_EQ(q[3], q[1]);
        EXPECT_EQ(q[4], q[1] + 4);
        EXPECT_EQ(q[5], q[0] + 4);
        // Each edge must start where the previous one ended. The check after the loop requires the
        // last end to return to the first start, so the outline is closed.
        if (previousTo >= 0) {
            EXPECT_EQ(q[0], previousTo);
        }
        previousTo = q[1];
        edges.insert({std::min(q[0], q[1]), std::max(q[0], q[1])});
    }
    // Only the slanted face has a positive dot product with the sun, so its three edges are the
    // whole silhouette.
    EXPECT_EQ(edges, (std::set<std::pair<int, int>>{{1, 2}, {2, 3}, {1, 3}}));
    EXPECT_EQ(previousTo, b->anIndex[12]);
}

TEST_F(ShadowVolumeTest, BatchesFlushWhenFullAndMalformedPartsAreLeftOut) {
    ShadowVolume_StartFrameCallback();
    Part p = Tetrahedron();
    const ShadowVolumePiece* piece = p.Done();
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real32x3 origin{0, 0, 0}, sun{0.6f, 0, 0.8f};
    ShadowVolume_UploadMatrix(&identity, &origin);
    const ShadowVolumeBatch* b = ShadowVolume_GetBatch();
    const int32_t flushes = b->nFlushes, polygons = b->nPolygons;
    // perPart holds nStartIndex before the first extrusion, so indices measures a single part's
    // index count.
    const int32_t perPart = b->nStartIndex;
    ASSERT_EQ(ShadowVolume_ExtrudeConvex(piece, 1000.0f, &sun), 1);
    const int32_t indices = b->nStartIndex - perPart;
    // Together with the part above, this fills exactly SHADOWVOLUME_MAX_VERTICES / 8 parts of 8
    // vertices each, with no flush; nStartVertex then equals the maximum.
    for (int32_t i = 1; i < SHADOWVOLUME_MAX_VERTICES / 8; ++i) ShadowVolume_ExtrudeConvex(piece, 1000.0f, &sun);
    EXPECT_EQ(b->nFlushes, flushes);
    EXPECT_EQ(b->nStartVertex, SHADOWVOLUME_MAX_VERTICES);
    ShadowVolume_ExtrudeConvex(piece, 1000.0f, &sun);  // no room for 8 more vertices
    EXPECT_EQ(b->nFlushes, flushes + 1);
    // The flush sends the whole full batch: 128 parts, each with indices / 3 triangles.
    EXPECT_EQ(b->nPolygons, polygons + 128 * indices / 3);
    // After the flush, the part that did not fit begins a fresh batch with its 8 vertices.
    EXPECT_EQ(b->nStartVertex, 8);

    const struct {
        int32_t face, word;
        uint32_t value;
    } faults[] = {{0, 0, 4}, {3, 2, 0xFFFF}};
    for (const auto& f : faults) {
        Part bad = Tetrahedron();
        bad.faces[7 * f.face + f.word] = f.value;
        const int32_t before = b->nStartIndex;
        EXPECT_EQ(ShadowVolume_ExtrudeConvex(bad.Done(), 1000.0f, &sun), 0);
        EXPECT_EQ(b->nStartIndex, before);
    }
    Part big = Tetrahedron();
    // One vertex more than SHADOWVOLUME_PART_MAX is refused. The added vertices are zero-filled by
    // resize.
    big.vertices.resize(3 * (SHADOWVOLUME_PART_MAX + 1));
    EXPECT_EQ(ShadowVolume_ExtrudeConvex(big.Done(), 1000.0f, &sun), 0);
    // Starting a new frame empties the batch's index count.
    ShadowVolume_StartFrameCallback();
    EXPECT_EQ(b->nStartIndex, 0);
}

TEST_F(ShadowVolumeTest, ProtectMeshesCountTheSunFacingTrianglesOfLightmappedMeshes) {
    // Two triangles of a kind-3 mesh: one facing +z, one facing -z.
    struct Vertex {
        float x, y, z, rest[4];
    };
    // The local Vertex must match the lightmap stride, because the mesh is read through that
    // stride.
    static_assert(sizeof(Vertex) == RENDERMESH_LIGHTMAP_VERTEX_STRIDE);
    const Vertex vertices[] = {{0, 0, 0, {}}, {1, 0, 0, {}}, {0, 1, 0, {}}};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 1, 0, 1, 9};  // the last one lies outside
    const RenderMeshGroup group{0, 3, indices};
    const RenderMesh render{3, reinterpret_cast<const uint8_t*>(vertices), 1, &group};
    MeshHeader mesh{};
    mesh.ptRenderMesh = &render;
    const Real32x3 up{0, 0, 1};
    const struct {
        int32_t kind;
        int32_t expected;
    } cases[] = {{3, 3}, {0, 0}};
    for (const auto& c : cases) {
        mesh.nKind = c.kind;
        // Kind 3 expects 3, the index count of one triangle. Of the three triangles, (0,1,2) faces
        // up, (0,2,1) faces away, and (0,1,9) reaches past the three vertices. A kind-0 mesh
        // yields 0.
        EXPECT_EQ(ShadowVolume_ComputeProtectMeshIndices(&mesh, &up), c.expected) << c.kind;
    }
    // A mesh with no render data yields 0.
    mesh.ptRenderMesh = nullptr;
    EXPECT_EQ(ShadowVolume_ComputeProtectMeshIndices(&mesh, &up), 0);
}
