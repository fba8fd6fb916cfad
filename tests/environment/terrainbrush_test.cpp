// The terrain's editing operations: the brush, the generator, resampling,
// synchronising, edge softening and the lightmap calculation.
#include "environment/terrainbrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/terrain_fixture.h"
#include "environment/terrain.h"
#include "environment/terrainmapfile.h"
#include "mkdata/terrainmaps.h"
#include "models/mesh3d.h"
#include "presentation/skydome.h"

namespace {

// Conversion from metres to world units. The figures in the comments below work out to 4,096 units
// a metre; for example, 1000 m over 64 cells gives 64,000 units a cell.
constexpr float kMetre = vaq2test::kTerrainMetre;

// Adds small helpers on top of the shared terrain fixture for reaching a terrain's task and a
// map's height samples.
class TerrainBrushTest : public vaq2test::TerrainFixture {
protected:
    // The brush, generator and lightmap entry points take the terrain's QTask, which sits inside
    // its dynamic cube object.
    static QTask* Task(Terrain* t) { return &t->tDynCubeObj.tQObj.tQTask; }
    // Heights are stored row by row with nActiveWidth as the stride. It returns a reference, so
    // tests can also write single cells.
    static float& At(TerrainMap* m, int32_t column, int32_t row) { return m->pfHeights[row * m->nActiveWidth + column]; }
    // Covers only the active width times the active height, the same extent At indexes.
    static void Fill(TerrainMap* m, float height) {
        std::fill(m->pfHeights, m->pfHeights + m->nActiveWidth * m->nActiveHeight, height);
    }
};

TEST_F(TerrainBrushTest, LiftRaisesTheCentreByATenthOfTheRadiusAndHalfThatHalfWayOut) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    // 64 cells over 1000 m: a cell is 64,000 units; cell 32's centre lies at 32,000.
    TerrainMap* m = NewMap(t, 0, 64, 64, 1000.0f, 1000.0f);
    TerrainMap* away = NewMap(t, 1, 8, 8, 50.0f, 50.0f, Real64x3{-1.6e6, -1.6e6, 0.0});
    // With 64,000-unit cells, this radius spans four cells.
    const float r = 256000.0f;  // four cells
    const Real64x3 centre{32000.0, 32000.0, 0.0};
    // The weight falls off linearly with distance. At the centre a cell rises by strength times
    // radius: 0.1 * 256,000 = 25,600.
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_LIFT, 0, &centre, r, 0.1f, 1.0f);
    EXPECT_NEAR(At(m, 32, 32), 0.1f * r, 0.01f);
    // Cell 34's centre lies 128,000 units from the centre, which is r/2. Its weight is 0.5, so it
    // rises by 0.05 * r = 12,800.
    EXPECT_NEAR(At(m, 34, 32), 0.05f * r, 0.01f);  // r/2 away
    EXPECT_NEAR(At(m, 32, 30), 0.05f * r, 0.01f);
    // Cell 36 is 256,000 units away, exactly at the radius, so its weight reaches zero.
    EXPECT_NEAR(At(m, 36, 32), 0.0f, 0.01f);  // at the radius
    // Cell 40 lies 512,000 units out, beyond the brush's box, so it is compared exactly rather
    // than with a tolerance.
    EXPECT_EQ(At(m, 40, 32), 0.0f);  // outside the box
    for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(away->pfHeights[k], 0.0f);
    // "Lower" takes it back; "Pointer" and "Sample Height" change no cell.
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_LOWER, 0, &centre, r, 0.1f, 1.0f);
    EXPECT_NEAR(At(m, 32, 32), 0.0f, 0.01f);
    At(m, 32, 32) = 77.0f;
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_POINTER, 0, &centre, r, 0.1f, 1.0f);
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_SAMPLE_HEIGHT, 0, &centre, r, 0.1f, 1.0f);
    EXPECT_EQ(At(m, 32, 32), 77.0f);
    // The last map decides the sampled height: `away` clamps the centre to its corner cell.
    EXPECT_EQ(t->fSampledHeight, At(away, 7, 7));
    // Every brush type records the point it was applied at.
    EXPECT_EQ(t->vBrushPoint.x, centre.x);
}

TEST_F(TerrainBrushTest, FlattenPullsTowardsTheSampledHeightAndPaintMarksTheFootprint) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    TerrainMap* m = NewMap(t, 0, 64, 64, 1000.0f, 1000.0f);
    // Every cell at 1000, with a single 3000 peak at the cell the sample will read.
    Fill(m, 1000.0f);
    At(m, 32, 32) = 3000.0f;
    // A little past the cell centre: the sample cell is the truncated one.
    const Real64x3 centre{32010.0, 32010.0, 0.0};
    // The sample reads the cell under the centre without interpolating, so it returns the peak
    // exactly.
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_SAMPLE_HEIGHT, 0, &centre, 256000.0f, 0.1f, 1.0f);
    EXPECT_EQ(t->fSampledHeight, 3000.0f);
    // Strength 0.1 moves a full-weight cell the whole way.
    t->nPaintMaterial = 5;
    // Flatten with the paint argument set. Cell 34 has weight 0.5, so it moves half the way from
    // 1000 to the sampled 3000, which gives 2000.
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_FLATTEN, 1, &centre, 256000.0f, 0.1f, 1.0f);
    EXPECT_NEAR(At(m, 34, 32), 2000.0f, 0.5f);
    // Painting writes nPaintMaterial into cells inside the footprint. Cell 40 of the same row lies
    // past the radius and keeps material 0.
    EXPECT_EQ(m->pbMaterials[32 * 64 + 32], 5);
    EXPECT_EQ(m->pbMaterials[32 * 64 + 40], 0);
}

TEST_F(TerrainBrushTest, AGridFromAFileIsCopiedBeforeTheBrushWritesIt) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    // Registers a height file before the map is created, so map ID 2 loads its heights from it.
    AddFile("MISSION:heightmaps/heightmap002.thm", MkTerrainMap_Heights(4, 4, std::vector<float>(16, 1.0f)));
    // A copy of the file's bytes, for checking after the edit that the file itself was left alone.
    const std::vector<uint8_t> before = files_.back();
    TerrainMap* m = NewMap(t, 2, 4, 4, 1000.0f, 1000.0f);
    ASSERT_EQ(m->isHeightsFromFile, 1);
    const Real64x3 centre{0.0, 0.0, 0.0};
    // A 2,000,000-unit radius from the origin reaches every cell of this 4 x 4 map.
    Terrain_ApplyBrush(Task(t), TERRAIN_BRUSH_LIFT, 0, &centre, 2e6f, 0.1f, 1.0f);
    EXPECT_EQ(m->isHeightsFromFile, 0);
    EXPECT_GT(m->pfHeights[5], 1.0f);
    EXPECT_EQ(files_.back(), before);
}

TEST_F(TerrainBrushTest, GeneratorLiftsInsideTheTerrainAndMarksLightmapsStale) {
    Terrain* t = NewTerrain(1000.0f, 500.0f);
    TerrainMap* m = NewMap(t, 0, 64, 32, 1000.0f, 500.0f);
    t->nBrushes = 200;
    // Cleared first, so the later check shows that Generate itself sets the flag.
    t->isLightmapsStale = 0;
    Terrain_Generate(Task(t));
    EXPECT_EQ(t->isLightmapsStale, 1);
    float highest = 0.0f;
    // The generator only lifts: no cell ends below zero, and at least one ends above.
    for (int32_t k = 0; k < 64 * 32; ++k) {
        EXPECT_GE(m->pfHeights[k], 0.0f);
        highest = std::max(highest, m->pfHeights[k]);
    }
    EXPECT_GT(highest, 0.0f);
}

TEST_F(TerrainBrushTest, SampleOutsideTheOtherMapsGivesZeroAndInsideTakesThem) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    // The ground spans 100 m, which is about plus or minus 204,800 units around the origin.
    TerrainMap* ground = NewMap(t, 0, 64, 64, 100.0f, 100.0f);
    Fill(ground, 5.0f);
    std::fill(ground->pbMaterials, ground->pbMaterials + 64 * 64, 3);
    // Placed at 1,500,000 units, far outside the ground map, so there is nothing beneath it to
    // sample.
    TerrainMap* outside = NewMap(t, 1, 8, 8, 50.0f, 50.0f, Real64x3{1.5e6, 1.5e6, 0.0});
    Fill(outside, 7.0f);
    std::fill(outside->pbMaterials, outside->pbMaterials + 64, 9);
    outside->isSample = 1;
    // Re-runs the load step, so the isSample flag set above takes effect.
    vaq2test::UpdateLoaded(&outside->tQTask);
    // A sample map over no other map is kept rather than excluded. Its heights and materials reset
    // to zero and its lightmap to opaque white.
    EXPECT_EQ(outside->isExcluded, 0);
    for (int32_t k = 0; k < 64; ++k) {
        EXPECT_EQ(outside->pfHeights[k], 0.0f) << k;
        EXPECT_EQ(outside->pbMaterials[k], 0) << k;
        EXPECT_EQ(outside->pnLightmap[k], 0xFFFFFFFFu) << k;
    }
    // Placed 1 m (4,096 units) off the origin, inside the ground map.
    TerrainMap* inside = NewMap(t, 2, 8, 8, 20.0f, 20.0f, Real64x3{4096.0, 0.0, 0.0});
    Fill(inside, 7.0f);
    inside->isSample = 1;
    vaq2test::UpdateLoaded(&inside->tQTask);
    for (int32_t k = 0; k < 64; ++k) {
        // Both the heights and the materials are copied from the ground map beneath.
        EXPECT_NEAR(inside->pfHeights[k], 5.0f, 1e-4f) << k;
        EXPECT_EQ(inside->pbMaterials[k], 3) << k;
    }
    // Placed on the ground map's raster: 20 m is 12.8 of its 6,400-unit
    // cells, taken as 16; the centre snapped to its cells.
    EXPECT_NEAR(inside->fActiveWorldWidth * kMetre, 16.0 * 6400.0, 1e-2);
    // The centre at 4,096 falls in the cell spanning 0 to 6,400, so it snaps to that cell's centre
    // at 3,200.
    EXPECT_NEAR(inside->vActivePosition.x, 3200.0, 1e-6);
    EXPECT_EQ(inside->fWorldWidth, 20.0f);  // the edited size stays
}

TEST_F(TerrainBrushTest, SofteningTouchesOnlyTheOuterEdgeAndNeverTheFirstMap) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    TerrainMap* first = NewMap(t, 0, 64, 64, 200.0f, 200.0f);
    Fill(first, 0.0f);
    TerrainMap* top = NewMap(t, 1, 64, 64, 200.0f, 200.0f);
    Fill(top, 100.0f);
    TerrainMap_SoftenHeightmapEdges(Task(t), top, 0.05f);
    for (int32_t row = 0; row < 64; ++row)
        for (int32_t column = 0; column < 64; ++column) {
            // The distance from a cell's centre to the map's nearest edge, as a fraction of the
            // map width. For column 0 this is 0.5 / 64, about 0.0078. Cells at 0.05 or more,
            // roughly 3.2 cells in, stay untouched.
            const float nearest = std::min({column + 0.5f, row + 0.5f, 63.5f - column, 63.5f - row}) / 64.0f;
            if (nearest >= 0.05f)
                EXPECT_EQ(At(top, column, row), 100.0f) << column << "," << row;
            else
                EXPECT_LT(At(top, column, row), 100.0f) << column << "," << row;
        }
    // An edge cell blends linearly towards the map below (height 0) by its fraction of the edge
    // width: 100 * 0.0078 / 0.05, about 15.6.
    EXPECT_NEAR(At(top, 0, 32), 100.0f * (0.5f / 64.0f / 0.05f), 1e-3f);
    Fill(first, 3.0f);
    // The first map has no map below it, so even a wide 0.5 edge leaves both its heights and its
    // lightmap as they were.
    TerrainMap_SoftenHeightmapEdges(Task(t), first, 0.5f);
    TerrainMap_SoftenLightmapEdges(Task(t), first, 0.5f);
    for (int32_t k = 0; k < 64 * 64; ++k) EXPECT_EQ(first->pfHeights[k], 3.0f);
    // The lightmap blends the same way into the map below.
    std::fill(first->pnLightmap, first->pnLightmap + 64 * 64, 0xFF000000u);
    TerrainMap_SoftenLightmapEdges(Task(t), top, 0.05f);
    EXPECT_EQ(top->pnLightmap[32 * 64 + 32], 0xFFFFFFFFu);
    EXPECT_LT(top->pnLightmap[32 * 64], 0xFFFFFFFFu);
    // Only the colour channels blend; the alpha byte stays 0xFF.
    EXPECT_EQ(top->pnLightmap[32 * 64] >> 24, 0xFFu);
}

TEST_F(TerrainBrushTest, SynchronisingTakesTheTopmostMap) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    TerrainMap* first = NewMap(t, 0, 16, 16, 100.0f, 100.0f);
    Fill(first, 5.0f);
    // Over the right half of the first map.
    TerrainMap* top = NewMap(t, 1, 16, 16, 50.0f, 100.0f, Real64x3{25.0 * kMetre, 0.0, 0.0});
    Fill(top, 9.0f);
    // Copies the topmost map's heights into the given map wherever the two overlap.
    TerrainMap_Syncronize(Task(t), first);
    // Column 2's centre, about -34.4 m, lies outside the top map; column 12's centre, about 28.1
    // m, lies inside it.
    EXPECT_EQ(At(first, 2, 8), 5.0f);
    EXPECT_EQ(At(first, 12, 8), 9.0f);
}

TEST_F(TerrainBrushTest, LightmapCalculationStartsBlackAndPreviewStepsLightEachMap) {
    Terrain* none = NewTerrain(100.0f, 100.0f);
    // A terrain with no maps has no texels to light, so the calculation does not start.
    Terrain_CalculateLightmaps(Task(none), 1);
    EXPECT_EQ(none->tLightmapCalculation.isRunning, 0);

    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    TerrainMap* m = NewMap(t, 0, 8, 8, 100.0f, 100.0f);
    Terrain_CalculateLightmaps(Task(t), 1);
    EXPECT_EQ(t->tLightmapCalculation.isRunning, 1);
    // Counts the texels of every map: 8 * 8 = 64.
    EXPECT_EQ(t->tLightmapCalculation.nTexels, 64);
    EXPECT_EQ(t->isLightmapsStale, 0);
    // Starting the calculation clears the lightmaps to zero.
    EXPECT_EQ(m->pnLightmap[10], 0u);
    // Without a sun a step does nothing.
    TerrainMap_CalculateLightmaps(Task(t), m, 1);
    EXPECT_EQ(t->tLightmapCalculation.nTexelsDone, 0);
    const SkyDomeLight sun{{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    SkyDome_SetDirlight(&sun);
    // Ambient slot 1 is zeroed so only the sun contributes, then restored so later tests see the
    // usual value.
    const Real32x3 ambient = Mesh3D_atAmbientColor[1];
    Mesh3D_atAmbientColor[1] = Real32x3{0.0f, 0.0f, 0.0f};
    TerrainMap_CalculateLightmaps(Task(t), m, 1);
    Mesh3D_atAmbientColor[1] = ambient;
    // Resets the directional light so it does not carry over into other tests.
    SkyDome_SetDirlight(nullptr);
    EXPECT_EQ(t->tLightmapCalculation.nTexelsDone, 64);
    // Once every texel is done, the calculation stops by itself.
    EXPECT_EQ(t->tLightmapCalculation.isRunning, 0);
    EXPECT_EQ(m->pnLightmap[10], 0xFF7F7F7Fu);  // half of full sun on flat ground
}

TEST_F(TerrainBrushTest, FixSmoothsASpike) {
    Terrain* t = NewTerrain(1000.0f, 1000.0f);
    TerrainMap* m = NewMap(t, 0, 16, 16, 100.0f, 100.0f);
    Fill(m, 0.0f);
    // A lone spike in an otherwise flat map.
    At(m, 5, 3) = 1e6f;
    TerrainMap_Fix(m);
    EXPECT_EQ(At(m, 5, 3), 0.0f);
    // The spike is brought down to its neighbours' level rather than spread into them.
    EXPECT_EQ(At(m, 6, 3), 0.0f);
}

}  // namespace
