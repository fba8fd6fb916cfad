// The heightfield terrain: map sizes and files, the point function, the
// samplers, the pyramids, coverage grids, materials and the module's list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "common/terrain_fixture.h"
#include "environment/terrain.h"
#include "environment/terrainmapfile.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "level/inputport.h"
#include "level/parameterlist.h"
#include "mkdata/terrainmaps.h"
#include "presentation/rendermode.h"
#include "world/world.h"

namespace {

// World units in one metre of terrain extent; the corner comment further down works with 4096.
constexpr float kMetre = vaq2test::kTerrainMetre;

// Shorthand for one update pass over a task that is already loaded; the clamps and name fixes
// checked below happen during this pass.
void Update(QTask* task) { vaq2test::UpdateLoaded(task); }

using TerrainTest = vaq2test::TerrainFixture;

// Zero, negative and 1 all become 2; any other size rounds up to the next power of two, and
// anything past 1024 is held at 1024.
TEST(TerrainMapSize, EditedSizesBecomePowersOfTwoFromTwoTo1024) {
    const struct {
        int32_t in, out;
    } cases[] = {{1, 2}, {0, 2}, {-5, 2}, {2, 2}, {3, 4}, {100, 128}, {128, 128}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(TerrainMap_RoundSize(c.in), c.out) << c.in;
}

TEST(TerrainMapFile, TheCheckRefusesEveryHeaderFaultAndShortGrid) {
    const std::vector<uint8_t> good = MkTerrainMap_Heights(4, 2, std::vector<float>(8, 1.0f));
    // A null answer means the image is accepted; a refusal returns something non-null, which every
    // case below relies on.
    EXPECT_EQ(TerrainMapFile_Check(good.data(), good.size(), TERRAINMAP_KIND_HEIGHTS, 4, 2), nullptr);
    // Each faulty image is a copy of the good one with a single byte changed, so it is refused for
    // that one fault alone.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // Writes an infinity over four bytes of the image's grid; the header stays valid, so only the
    // value check can refuse it.
    std::vector<uint8_t> nonFinite = good;
    const float inf = INFINITY;
    std::memcpy(&nonFinite[52 + 4 * 5], &inf, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t kind, width, height;
    } refused[] = {
        {"tag one bit off", changed(0, 0x0B), TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"wrong kind", changed(32, 3), TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"wrong width", good, TERRAINMAP_KIND_HEIGHTS, 8, 2},
        {"wrong height", good, TERRAINMAP_KIND_HEIGHTS, 4, 4},
        {"short grid", std::vector<uint8_t>(good.begin(), good.end() - 1), TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 40), TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"non-finite height", nonFinite, TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"materials read as heights", MkTerrainMap_Materials(4, 2, std::vector<uint8_t>(8)),
         TERRAINMAP_KIND_HEIGHTS, 4, 2},
        {"unknown kind", good, 1, 4, 2},
        {"stated size past any file", MkTerrainMap_Heights(0x6D6D6D6D, 0x6D6D6D6D, {}), TERRAINMAP_KIND_HEIGHTS,
         0x6D6D6D6D, 0x6D6D6D6D},
    };
    // The label of each case goes into the failure message, so a case that is accepted by mistake
    // names itself.
    for (const auto& c : refused)
        EXPECT_NE(TerrainMapFile_Check(c.bytes.data(), c.bytes.size(), c.kind, c.width, c.height), nullptr)
            << c.what;
    // The other two kinds are accepted when they come from their own builders: one byte per cell
    // for materials and one 32-bit colour per cell for the lightmap.
    const std::vector<uint8_t> materials = MkTerrainMap_Materials(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(TerrainMapFile_Check(materials.data(), materials.size(), TERRAINMAP_KIND_MATERIALS, 2, 2), nullptr);
    const std::vector<uint8_t> light = MkTerrainMap_Lightmap(2, 2, std::vector<uint32_t>(4, 0xFF808080u));
    EXPECT_EQ(TerrainMapFile_Check(light.data(), light.size(), TERRAINMAP_KIND_LIGHTMAP, 2, 2), nullptr);
}

// An elevation model of one profile: the header block and one profile block.
std::string DEM(const char* groundUnit, const std::vector<int32_t>& elevations, int32_t sampleRows) {
    // The text is 2048 blank characters with fields written at fixed offsets: header fields before
    // 1024, then one profile block whose elevations begin 144 characters in, each six characters
    // wide.
    std::string text(2048, ' ');
    auto put = [&](size_t at, const std::string& field) { text.replace(at, field.size(), field); };
    put(528, groundUnit);
    put(534, "     2");
    put(816, " 10.00000D+1");  // 10 units apart: "D" ends the number
    put(840, "         0.5");
    put(852, "     1");
    put(858, "     1");
    put(1024, "     1     1");
    char field[8];
    // Numbers are right-aligned in six-character fields, the form the import reads.
    std::snprintf(field, sizeof field, "%6d", sampleRows);
    put(1024 + 12, field);
    put(1024 + 18, "     1");
    put(1024 + 72, "                     2.0");
    for (size_t k = 0; k < elevations.size(); ++k) {
        std::snprintf(field, sizeof field, "%6d", elevations[k]);
        put(1024 + 144 + 6 * k, field);
    }
    return text;
}

TEST(TerrainMapFile, TheElevationImportScalesToTheMapsCellsAndDropsSamplesOutside) {
    // Every cell starts at -1 so that any cell the import leaves alone stands out.
    std::vector<float> heights(4 * 2, -1.0f);
    // Metres: 10 m apart horizontally, 0.5 m a step; cells of 5 m halve every height.
    const std::string metres = DEM("     2", {0, 4, 8}, 3);
    // The last argument is the cell size, 5 m × 4096 = 20480 units; the answer 2 matches the two
    // samples that land inside the 4×2 grid.
    EXPECT_EQ(TerrainMapFile_ImportDEM(metres.data(), metres.size(), heights.data(), 4, 2, 5.0f * 4096.0f * 10.0f / 10.0f),
              2);
    // The datum comes from the "2.0" field written at 1024 + 72 and is given in metres, so it is 2
    // × 4096 = 8192 units.
    const float datum = 2.0f * 4096.0f;
    EXPECT_FLOAT_EQ(heights[0], (0 * 0.5f * 4096.0f + datum) * 0.5f);
    // Second sample: 4 steps × 0.5 m × 4096 = 8192, plus the datum 8192, gives 16384; halved for 5
    // m cells this is 8192.
    EXPECT_FLOAT_EQ(heights[4], (4 * 0.5f * 4096.0f + datum) * 0.5f);
    EXPECT_FLOAT_EQ(heights[1], -1.0f);  // the third sample lies at y 2, beyond the grid
    // Feet: the horizontal factor is 1248.4608 per unit.
    std::fill(heights.begin(), heights.end(), -1.0f);
    const std::string feet = DEM("     1", {6}, 1);
    TerrainMapFile_ImportDEM(feet.data(), feet.size(), heights.data(), 4, 2, 12484.608f);
    // Ten feet-units apart at 1248.4608 each is 12484.608, the same as the cell size, so nothing
    // is scaled: 6 × 0.5 × 4096 + 8192 = 20480.
    EXPECT_FLOAT_EQ(heights[0], 6 * 0.5f * 4096.0f + datum);
    // Cut short anywhere, it reads nothing past its end.
    for (size_t cut : {size_t{0}, size_t{1023}, size_t{1100}, size_t{1170}})
        TerrainMapFile_ImportDEM(metres.data(), static_cast<int64_t>(cut), heights.data(), 4, 2, 1.0f);
}

TEST_F(TerrainTest, ANewTerrainHasItsDefaultsAndJoinsTheList) {
    Terrain* t = NewTerrain();
    EXPECT_FLOAT_EQ(t->fWorldWidth, 1000.0f);
    EXPECT_FLOAT_EQ(t->fDetail, 0.2f);
    EXPECT_EQ(t->nShadowSamples, 2);
    EXPECT_EQ(t->nBrushes, 1000);
    EXPECT_FLOAT_EQ(t->fMinBrushSize, 10.0f);
    EXPECT_FLOAT_EQ(t->fMaxBrushSize, 200.0f);
    EXPECT_FLOAT_EQ(t->fMinBrushPower, 0.9f);
    EXPECT_FLOAT_EQ(t->fMaxBrushPower, 1.1f);
    EXPECT_EQ(t->tDynCubeObj.nDrawCallQueue, 2);
    // The terrain type must carry the terrain group bit, because the module's list and the world
    // search by that group.
    EXPECT_EQ(QTask_GetQTaskTypeGroup(Terrain_GetQTaskType()) & TERRAIN_QTASK_GROUP, TERRAIN_QTASK_GROUP);
    ASSERT_EQ(QTaskList_GetCount(Terrain_GetQTaskList()), 1u);
    EXPECT_EQ(QTaskList_Get(Terrain_GetQTaskList(), 0), &t->tDynCubeObj.tQObj.tQTask);
    const struct {
        int32_t samples;
        float spread;
        int32_t outSamples;
        float outSpread;
    } clamps[] = {{0, 0.5f, 1, 1.0f}, {9, 25.0f, 4, 10.0f}, {3, 5.0f, 3, 5.0f}};
    for (const auto& c : clamps) {
        t->nShadowSamples = c.samples;
        t->fShadowSpread = c.spread;
        Update(&t->tDynCubeObj.tQObj.tQTask);
        EXPECT_EQ(t->nShadowSamples, c.outSamples);
        EXPECT_FLOAT_EQ(t->fShadowSpread, c.outSpread);
    }
    // Deleting the task removes it from the module's list; the fixture's record of the terrain is
    // cleared as well because the terrain is gone.
    QTask_Delete(&t->tDynCubeObj.tQObj.tQTask);
    terrains_.clear();
    EXPECT_EQ(QTaskList_GetCount(Terrain_GetQTaskList()), 0u);
}

TEST_F(TerrainTest, AnEleventhTerrainStopsTheProgram) {
    // After TERRAIN_MAX_TERRAINS terrains the list is full, so creating one more ends the process
    // with code 1.
    for (int32_t i = 0; i < TERRAIN_MAX_TERRAINS; ++i) NewTerrain();
    EXPECT_EXIT(QTask_NewFn(nullptr, Terrain_GetQTaskType(), nullptr), testing::ExitedWithCode(1),
                "QTaskList is full");
}

TEST_F(TerrainTest, AMapWithoutFilesIsFlatWithMaterialZeroAndAWhiteLightmap) {
    Terrain* t = NewTerrain();
    // The requested 100 × 5000 rounds to 128 × 1024, and with no file present each grid is freshly
    // made.
    TerrainMap* m = NewMap(t, 0, 100, 5000, 128.0f, 128.0f);
    EXPECT_EQ(m->nActiveWidth, 128);
    EXPECT_EQ(m->nActiveHeight, 1024);
    EXPECT_EQ(m->isHeightsFromFile, 0);
    // Every 997th cell is checked, which spreads samples over the whole grid: flat height,
    // material 0 and white light.
    for (int32_t k = 0; k < 128 * 1024; k += 997) {
        EXPECT_EQ(m->pfHeights[k], 0.0f);
        EXPECT_EQ(m->pbMaterials[k], 0);
        EXPECT_EQ(m->pnLightmap[k], 0xFFFFFFFFu);
    }
    EXPECT_EQ(m->isLightmapTextureMade, 1);
    EXPECT_TRUE(Terrain_IsMapIDTaken(0));
    ASSERT_EQ(Terrain_SetActiveHeightmaps(&t->tDynCubeObj.tQObj.tQTask), 1);
    // Deleting a map gives its ID back and takes it out of the active set.
    QTask_Delete(&m->tQTask);
    EXPECT_FALSE(Terrain_IsMapIDTaken(0));
    EXPECT_EQ(Terrain_GetActiveHeightmapCount(), 0);
}

TEST_F(TerrainTest, MapSevenTriesTheMissionDirectoryFirstThenTheBareName) {
    char first[512], second[512];
    // The last argument picks the attempt: 0 tries the mission's heightmaps directory and 1 the
    // bare name, and both carry the ID as three digits.
    TerrainMap_GetFilename(first, sizeof first, 7, "thm", 0);
    TerrainMap_GetFilename(second, sizeof second, 7, "thm", 1);
    EXPECT_STREQ(first, "MISSION:heightmaps/heightmap007.thm");
    EXPECT_STREQ(second, "heightmap007.thm");
    EXPECT_STREQ(TerrainMap_GetResourceFilename(), "MISSION:heightmaps/heightmaps.res");

    Terrain* t = NewTerrain(4.0f, 4.0f);
    // With only the bare file present, the second attempt supplies the grid.
    AddFile(second, MkTerrainMap_Heights(4, 4, std::vector<float>(16, 2.0f)));
    TerrainMap* fromSecond = NewMap(t, 7, 4, 4, 4.0f, 4.0f);
    EXPECT_EQ(fromSecond->isHeightsFromFile, 1);
    EXPECT_EQ(fromSecond->pfHeights[5], 2.0f);
    QTask_Delete(&fromSecond->tQTask);

    // Once the mission file exists as well, it wins over the bare one.
    AddFile(first, MkTerrainMap_Heights(4, 4, std::vector<float>(16, 1.0f)));
    TerrainMap* fromFirst = NewMap(t, 7, 4, 4, 4.0f, 4.0f);
    EXPECT_EQ(fromFirst->pfHeights[5], 1.0f);
    // The grid is used in place.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(fromFirst->pfHeights), files_.back().data() + TERRAINMAP_HEIGHTS_HEADER);
}

TEST_F(TerrainTest, FilesThatDoNotMatchTheMapGiveAFreshGrid) {
    Terrain* t = NewTerrain(4.0f, 4.0f);
    // Map 1 finds a mission file with one tag bit flipped and a bare file that is 8 wide instead
    // of 4; map 2 finds a mission file four bytes short and no bare file.
    std::vector<uint8_t> tagOff = MkTerrainMap_Heights(4, 4, std::vector<float>(16, 1.0f));
    tagOff[0] ^= 1;
    AddFile("MISSION:heightmaps/heightmap001.thm", tagOff);
    AddFile("heightmap001.thm", MkTerrainMap_Heights(8, 4, std::vector<float>(32, 1.0f)));
    const std::vector<uint8_t> full = MkTerrainMap_Heights(4, 4, std::vector<float>(16, 1.0f));
    AddFile("MISSION:heightmaps/heightmap002.thm", std::vector<uint8_t>(full.begin(), full.end() - 4));
    for (int32_t id : {1, 2}) {
        TerrainMap* m = NewMap(t, id, 4, 4, 4.0f, 4.0f);
        // Both maps fall back to a new zeroed grid instead of failing.
        EXPECT_EQ(m->isHeightsFromFile, 0) << id;
        EXPECT_EQ(m->pfHeights[0], 0.0f) << id;
    }
}

TEST_F(TerrainTest, AGridAPackPlacesOffAlignmentIsCopied) {
    Terrain* t = NewTerrain(2.0f, 2.0f);
    // The image starts one byte into the buffer, so its float grid is not aligned for reading in
    // place.
    std::vector<uint8_t> bytes(1, 0);
    const std::vector<uint8_t> image = MkTerrainMap_Heights(2, 2, {1.0f, 2.0f, 3.0f, 4.0f});
    bytes.insert(bytes.end(), image.begin(), image.end());
    files_.push_back(bytes);
    roms_.push_back("heightmap003.thm");
    Resource_NewROMResource("heightmap003.thm", static_cast<int32_t>(image.size()), files_.back().data() + 1);
    TerrainMap* m = NewMap(t, 3, 2, 2, 2.0f, 2.0f);
    // The map does not mark its heights as taken from the file, yet pfHeights[3] still holds the
    // file's 4, so the values were copied into a grid of its own.
    EXPECT_EQ(m->isHeightsFromFile, 0);
    EXPECT_EQ(m->pfHeights[3], 4.0f);
}

TEST_F(TerrainTest, MapIDsAreUniqueAndInRange) {
    Terrain* t = NewTerrain();
    NewMap(t, 3, 2, 2, 1.0f, 1.0f);
    // A repeated ID and IDs outside 0 to TERRAIN_MAX_MAPS - 1 each end the process with code 1.
    EXPECT_EXIT(NewMap(t, 3, 2, 2, 1.0f, 1.0f), testing::ExitedWithCode(1), "Duplicate heightmap IDs");
    EXPECT_EXIT(NewMap(t, 10, 2, 2, 1.0f, 1.0f), testing::ExitedWithCode(1), "Heightmap ID 10");
    EXPECT_EXIT(NewMap(t, -1, 2, 2, 1.0f, 1.0f), testing::ExitedWithCode(1), "Heightmap ID -1");
    for (int32_t id = 0; id < TERRAIN_MAX_MAPS; ++id)
        if (id != 3) NewMap(t, id, 2, 2, 1.0f, 1.0f);
    // With every ID in use, creating one more map task ends the process.
    EXPECT_EXIT(QTask_NewFn(&t->tDynCubeObj.tQObj.tQTask, TerrainMap_GetQTaskType(), nullptr),
                testing::ExitedWithCode(1), "Too many heightmaps");
}

TEST_F(TerrainTest, TheCellSplitMaterialsAndLightFollowTheCorners) {
    Terrain* t = NewTerrain(2.0f, 2.0f);
    TerrainMap* m = NewMap(t, 0, 2, 2, 2.0f, 2.0f);
    Terrain_SetActiveHeightmaps(&t->tDynCubeObj.tQObj.tQTask);
    // Corner (i, j) sits at x = -2048 + i * 4096, y likewise.
    auto at = [](float f) { return -kMetre / 2.0f + f * kMetre; };
    float height = -1.0f;
    Real32x3 normal{};
    uint8_t material = 99, map = 99;
    // Three corners carry material 3 and corner (1,1) carries 7.
    m->pbMaterials[0] = m->pbMaterials[1] = m->pbMaterials[2] = 3;
    m->pbMaterials[3] = 7;
    // The expected answers match the material whose corners hold the most bilinear weight: at 0.9
    // corner (1,1) weighs 0.81 and 7 wins; at 0.7 it weighs 0.49 against 0.51 for the three
    // corners with 3, and 3 wins.
    Sample(at(0.9f), at(0.9f), &height, &normal, &material, &map);
    EXPECT_EQ(material, 7);
    EXPECT_FLOAT_EQ(Terrain_GetLightIntensity(), 2.0f);
    Sample(at(0.7f), at(0.7f), &height, &normal, &material, &map);
    EXPECT_EQ(material, 3);
    const uint8_t all[4] = {1, 2, 3, 4};
    std::memcpy(m->pbMaterials, all, 4);
    const struct {
        float fx, fy;
        uint8_t material;
    } nearest[] = {{0.1f, 0.1f, 1}, {0.9f, 0.1f, 2}, {0.1f, 0.9f, 3}, {0.8f, 0.7f, 4}};
    for (const auto& c : nearest) {
        Sample(at(c.fx), at(c.fy), &height, &normal, &material, &map);
        EXPECT_EQ(material, c.material) << c.fx << "," << c.fy;
    }
    // On the split diagonal the first triangle answers: flat, though h11 rises.
    m->pfHeights[3] = 1000.0f;
    Sample(0.0f, 0.0f, &height, &normal, &material, &map);
    EXPECT_FLOAT_EQ(height, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
    Sample(at(0.75f), at(0.75f), &height, &normal, &material, &map);
    // The point lies on the second triangle (h10, h01, h11), whose plane here is 1000 × (fx + fy -
    // 1) = 1000 × 0.5 = 500.
    EXPECT_FLOAT_EQ(height, 500.0f);
    EXPECT_LT(normal.z, 1.0f);
    m->pnLightmap[3] = 0xFF000000u;
    Sample(at(0.9f), at(0.9f), &height, &normal, &material, &map);
    // Blackening corner (1,1) of the lightmap drops the reading there from the white 2.0 to 0.
    EXPECT_FLOAT_EQ(Terrain_GetLightIntensity(), 0.0f);
}

TEST_F(TerrainTest, APointOutsideEveryMapAnswersFromTheFirstWhileTheSamplersAnswerNothing) {
    Terrain* t = NewTerrain(8.0f, 8.0f);
    TerrainMap* coarse = NewMap(t, 0, 4, 4, 8.0f, 8.0f);
    TerrainMap* fine = NewMap(t, 1, 8, 8, 4.0f, 4.0f);
    for (int32_t k = 0; k < 16; ++k) coarse->pfHeights[k] = 10.0f;
    for (int32_t k = 0; k < 64; ++k) fine->pfHeights[k] = 20.0f;
    QTask* task = &t->tDynCubeObj.tQObj.tQTask;
    // Both maps become active; the fine map covers 4 m around the origin and the coarse map covers
    // 8 m.
    ASSERT_EQ(Terrain_SetActiveHeightmaps(task), 2);
    float height = 0.0f;
    Real32x3 normal{};
    uint8_t material = 0, map = 9;
    // At the origin the finer map answers, giving 20.
    Sample(0.0f, 0.0f, &height, &normal, &material, &map);
    EXPECT_EQ(map, 1);
    EXPECT_FLOAT_EQ(height, 20.0f);
    // A point outside every map, and even a NaN point, still gets an answer from map 0.
    Sample(1e9f, -1e9f, &height, &normal, &material, &map);
    EXPECT_EQ(map, 0);
    EXPECT_FLOAT_EQ(height, 10.0f);
    Sample(NAN, NAN, &height, &normal, &material, &map);
    EXPECT_EQ(map, 0);
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBilinear(task, nullptr, 0.0f, 0.0f), 20.0f);
    // When the fine map is named, the reading at the origin comes from the coarse map's 10.
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBilinear(task, fine, 0.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBicubic(task, nullptr, 0.0f, 0.0f), 20.0f);
    // Outside every map the samplers return zero height, material 0 and black.
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBilinear(task, nullptr, 1e9f, 0.0f), 0.0f);
    EXPECT_EQ(Terrain_SampleMaterial(task, nullptr, 1e9f, 0.0f), 0);
    const Real32x3 black = Terrain_SampleColor(task, nullptr, 1e9f, 0.0f);
    EXPECT_EQ(black.x + black.y + black.z, 0.0f);
    const Real32x3 white = Terrain_SampleColor(task, nullptr, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(white.y, 1.0f);
    // The inner border (first sample centre) counts for the bilinear sampler only.
    const float border = -kMetre * 4.0f + kMetre;
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBilinear(task, nullptr, border, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(Terrain_SampleHeightBicubic(task, nullptr, border, 0.0f), 0.0f);
    // The finer map lies over the middle of the first: its coverage names it there.
    EXPECT_EQ(coarse->apbCoverage[0][1 * 4 + 1], 1);
    EXPECT_EQ(coarse->apbCoverage[0][0], 0);
    for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(fine->apbCoverage[0][k], 0);
}

TEST(TerrainPatch, TheCatmullRomPatchPassesThroughItsInnerSamples) {
    float patch[16];
    // The values (k × 7) % 5 differ from their neighbours, so a wrong index shows up.
    for (int32_t k = 0; k < 16; ++k) patch[k] = static_cast<float>((k * 7) % 5);
    // The patch is read row by row, 4 to a row: the point (0, 0) is inner sample 5, a step in the
    // second parameter moves to 6, and a step in the first moves to 9.
    EXPECT_NEAR(Terrain_SampleBicubicPatch(patch, 0.0f, 0.0f), patch[5], 1e-5f);
    EXPECT_NEAR(Terrain_SampleBicubicPatch(patch, 0.0f, 0.999999f), patch[6], 1e-3f);
    EXPECT_NEAR(Terrain_SampleBicubicPatch(patch, 0.999999f, 0.0f), patch[9], 1e-3f);
}

TEST(TerrainTriangle, ASegmentHitsATriangleOnlyBetweenItsEnds) {
    // The triangle lies in the z = 0 plane and covers x + y ≤ 10; the point (8, 8) lies outside
    // because 16 > 10.
    const Real32x3 p{0, 0, 0}, q{10, 0, 0}, r{0, 10, 0};
    const struct {
        Real32x3 from, to;
        int32_t hit;
    } cases[] = {
        {{2, 2, 5}, {2, 2, -5}, 1},   // through the face
        {{2, 2, 5}, {2, 2, 1}, 0},    // stops above it
        {{8, 8, 5}, {8, 8, -5}, 0},   // beside it
        {{0, 0, 5}, {10, 10, 5}, 0},  // parallel
        {{1, 1, -5}, {3, 3, 5}, 1},   // slanted, from below
    };
    for (const auto& c : cases) {
        Real32x3 hit{};
        EXPECT_EQ(Terrain_LineVSTriangle(&hit, &c.from, &c.to, &p, &q, &r), c.hit);
        if (c.hit) {
            EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
        }
    }
}

TEST_F(TerrainTest, APyramidHasOneLevelPerHalvingDownToOneEntry) {
    Terrain* t = NewTerrain(2.0f, 2.0f);
    TerrainMap* two = NewMap(t, 0, 2, 2, 2.0f, 2.0f);
    // Corner 3 is at 5 and corner 0 at -3, so the whole map spans -3 to 5.
    two->pfHeights[0] = -3.0f;
    two->pfHeights[3] = 5.0f;
    Terrain_MakeMipMaps(&t->tDynCubeObj.tQObj.tQTask);
    ASSERT_EQ(two->nMinMaxLevels, 2);
    EXPECT_FLOAT_EQ(two->aptMinMax[0][0].fMin, -3.0f);
    EXPECT_FLOAT_EQ(two->aptMinMax[0][0].fMax, 5.0f);
    EXPECT_FLOAT_EQ(two->aptMinMax[1][3].fMin, 5.0f);
    // The largest range at level 0 is 5 - (-3) = 8.
    EXPECT_FLOAT_EQ(two->afLargestRange[0], 8.0f);
    // A long narrow map keeps every level inside its grids.
    TerrainMap* narrow = NewMap(t, 1, 1024, 2, 2.0f, 2.0f);
    Terrain_MakeMipMaps(&t->tDynCubeObj.tQObj.tQTask);
    // 1024 halves ten times down to 1, which gives 11 levels; the checks expect level 0 left
    // unallocated and level 10 present.
    EXPECT_EQ(narrow->nMinMaxLevels, 11);
    EXPECT_EQ(narrow->aptMinMax[0], nullptr);
    EXPECT_NE(narrow->aptMinMax[10], nullptr);
}

TEST_F(TerrainTest, MaterialsRewriteTextureNamesAndKeepTheirIDs) {
    const struct {
        const char* in;
        const char* out;
    } names[] = {
        {"C:\\art\\grass.tex", "MISSION:textures/grass.tex"},
        {"grass.tex", "MISSION:textures/grass.tex"},
        {"MISSION:textures/grass.tex", "MISSION:textures/grass.tex"},
        {"a/b\\c/rock.tex", "MISSION:textures/rock.tex"},
        {"", "MISSION:textures/"},
    };
    // Everything up to the last slash of either kind is dropped and the mission's texture
    // directory is put in front; a name that already carries that prefix keeps it.
    for (const auto& c : names) {
        char name[TERRAIN_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s", c.in);
        TerrainMaterial_FixFilename(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
    char longName[TERRAIN_NAME_SIZE];
    std::memset(longName, 'x', sizeof longName - 1);
    longName[sizeof longName - 1] = 0;
    // A full-length name must stay inside its buffer after the prefix is added.
    TerrainMaterial_FixFilename(longName);
    EXPECT_EQ(std::strlen(longName), size_t{TERRAIN_NAME_SIZE - 1});

    Terrain* t = NewTerrain();
    QTask* terrain = &t->tDynCubeObj.tQObj.tQTask;
    auto* m = reinterpret_cast<TerrainMaterial*>(QTask_NewFn(terrain, TerrainMaterial_GetQTaskType(), nullptr));
    // Material IDs follow creation order starting at 0, as the second material's 1 shows.
    EXPECT_EQ(m->nID, 0);
    EXPECT_FLOAT_EQ(m->tTexture.fScale, 100.0f);
    std::snprintf(m->tTexture.zEditedName, TERRAIN_NAME_SIZE, "C:\\art\\grass.tex");
    m->tDetailTexture.fScale = 0.5f;
    m->nMappingStyle = 7;
    // The update clamps the detail scale up to 1 and the mapping style down to 2, and reports the
    // missing texture as "File not found".
    Update(&m->tQTask);
    EXPECT_STREQ(m->tTexture.zName, "File not found");
    EXPECT_FLOAT_EQ(m->tDetailTexture.fScale, 1.0f);
    EXPECT_EQ(m->nMappingStyle, 2);
    Update(&m->tQTask);
    EXPECT_STREQ(m->tTexture.zName, "File not found");
    EXPECT_EQ(Terrain_GetMaterial(terrain, 0), m);
    EXPECT_EQ(Terrain_GetMaterial(terrain, 5), nullptr);
    auto* second = reinterpret_cast<TerrainMaterial*>(QTask_NewFn(terrain, TerrainMaterial_GetQTaskType(), nullptr));
    EXPECT_EQ(second->nID, 1);
    second->nID = 16;
    // An ID outside the allowed range and an ID already used by another material each end the
    // process during the update.
    EXPECT_EXIT(Update(&second->tQTask), testing::ExitedWithCode(1), "Terrain material ID 16");
    second->nID = 0;
    EXPECT_EXIT(Update(&second->tQTask), testing::ExitedWithCode(1), "Duplicate terrain material IDs");
    // The ID goes back to a legal, unused value so the material causes no further exit.
    second->nID = 1;
}

TEST_F(TerrainTest, ATerrainWithoutDiscardsCoversItsRectangleWithTwoTriangles) {
    Terrain* t = NewTerrain(10.0f, 20.0f);
    // Without discards the terrain's rectangle is done right away: two triangles spanning the full
    // 20 m in y.
    EXPECT_EQ(t->tDiscard.isProcessed, 1);
    EXPECT_EQ(t->tDiscard.nTriangles, 2);
    EXPECT_FLOAT_EQ(t->tDiscard.fMaxY - t->tDiscard.fMinY, 20.0f * kMetre);
}

// The last request handed to the draw slot, and how many requests were handed over.
TerrainDrawRequest g_drawn{};
int32_t g_draws = 0;
void* RecordDraw(void* request) {
    g_drawn = *static_cast<TerrainDrawRequest*>(request);
    ++g_draws;
    return nullptr;
}

TEST_F(TerrainTest, EnteringHandsTheDrawRequestToMethodSlotOneOnlyWhenTheModeHasIt) {
    Terrain* t = NewTerrain(8.0f, 8.0f);
    QTask* task = &t->tDynCubeObj.tQObj.tQTask;
    g_draws = 0;
    // With no map, and then with a map but no method in the slot, entering draws nothing.
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);  // no map yet
    TerrainMap* m = NewMap(t, 0, 4, 4, 8.0f, 8.0f);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);  // no method on the server
    EXPECT_EQ(g_draws, 0);
    RenderMode_tActiveRenderMode[TERRAIN_DRAW_METHOD] = RecordDraw;
    m->nDrawCacheIndex = 5;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);
    // The slot is emptied straight away so that later tests see the server's empty mode again.
    RenderMode_tActiveRenderMode[TERRAIN_DRAW_METHOD] = nullptr;
    ASSERT_EQ(g_draws, 1);
    EXPECT_EQ(g_drawn.nMaps, 1);
    EXPECT_EQ(g_drawn.pfVertexFunction, &Terrain_VertexFunction);
    EXPECT_EQ(g_drawn.ptDiscard, &t->tDiscard);
    EXPECT_FLOAT_EQ(g_drawn.fWorldWidth, 8.0f * kMetre);
    // The map is 8 m wide and centred on the terrain, so its lower-left corner lies at -4 m.
    EXPECT_FLOAT_EQ(g_drawn.atMap[0].vLowerLeft.x, -4.0f * kMetre);
    EXPECT_EQ(g_drawn.atMap[0].pfHeights, m->pfHeights);
    EXPECT_EQ(g_drawn.atMap[0].nWidth, 4);
    // Entering resets the map's draw cache index to -1 and makes this task the active terrain.
    EXPECT_EQ(m->nDrawCacheIndex, -1);
    EXPECT_EQ(Terrain_GetActiveTerrain(), task);
}

}  // namespace

namespace {

TEST_F(TerrainTest, ANewHeightmapFromAGridLiftsItByThePositionsHeightAboveTheTerrain) {
    // The terrain stands at z 1000 and the heightmap is placed at z 1500, so every height is
    // raised by 500.
    Terrain* t = NewTerrain(8.0f, 8.0f, {0.0, 0.0, 1000.0});
    QTask* task = &t->tDynCubeObj.tQObj.tQTask;
    const float heights[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Real64x3 at{0.0, 0.0, 1500.0};
    QTask* notTerrain = QTask_NewFn(nullptr, TerrainMaterial_GetQTaskType(), nullptr);
    // A parent that is not a terrain gets no map back.
    EXPECT_EQ(TerrainHeightmap_New(notTerrain, &at, 4, 2, heights), nullptr);
    QTask_Delete(notTerrain);
    TerrainMap* m = TerrainHeightmap_New(task, &at, 4, 2, heights);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tQTask.ptParent, task);
    EXPECT_EQ(m->nActiveWidth, 4);
    EXPECT_EQ(m->nActiveHeight, 2);
    // The load replaced the given extents by the terrain's.
    EXPECT_FLOAT_EQ(m->fActiveWorldWidth, 8.0f);
    EXPECT_FLOAT_EQ(m->pfHeights[0], 501.0f);
    EXPECT_FLOAT_EQ(m->pfHeights[7], 508.0f);
    // A size the map rounds up keeps the grid's extra cells flat.
    TerrainMap* odd = TerrainHeightmap_New(task, &at, 3, 1, heights);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->nActiveWidth, 4);
    // A 3 × 1 grid rounds to 4 × 2: the three given values are lifted to 501 to 503, and cell 3
    // stays 0.
    EXPECT_FLOAT_EQ(odd->pfHeights[2], 503.0f);
    EXPECT_FLOAT_EQ(odd->pfHeights[3], 0.0f);
}

TEST_F(TerrainTest, ClippingALineKeepsThePartOverTheGrid) {
    Terrain* t = NewTerrain(8.0f, 8.0f);
    const TerrainMap* m = NewMap(t, 0, 4, 4, 8.0f, 8.0f);
    const struct {
        const char* what;
        Real32x3 a, b;
        int32_t kept;
        Real32x3 ca, cb;
    } cases[] = {
        {"inside", {1, 1, 0}, {3, 2, 5}, 1, {1, 1, 0}, {3, 2, 5}},
        {"across x", {-2, 1, 0}, {6, 1, 8}, 1, {0, 1, 2}, {4, 1, 6}},
        {"across y, reversed", {2, 8, 4}, {2, 0, 0}, 1, {2, 4, 2}, {2, 0, 0}},
        {"through a corner region", {-1, -1, 0}, {5, 5, 6}, 1, {0, 0, 1}, {4, 4, 5}},
        {"wholly left", {-3, 1, 0}, {-1, 3, 0}, 0, {}, {}},
        {"wholly above", {1, 5, 0}, {3, 9, 0}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        Real32x3 a = c.a, b = c.b;
        ASSERT_EQ(TerrainMap_ClipLineToTerrainMap(m, &a, &b), c.kept) << c.what;
        // A line that misses the grid returns 0, and its ends are not checked.
        if (!c.kept) continue;
        EXPECT_NEAR(a.x, c.ca.x, 1e-5f) << c.what;
        EXPECT_NEAR(a.y, c.ca.y, 1e-5f) << c.what;
        EXPECT_NEAR(a.z, c.ca.z, 1e-5f) << c.what;
        EXPECT_NEAR(b.x, c.cb.x, 1e-5f) << c.what;
        EXPECT_NEAR(b.y, c.cb.y, 1e-5f) << c.what;
        EXPECT_NEAR(b.z, c.cb.z, 1e-5f) << c.what;
    }
}

TEST_F(TerrainTest, TheDrawRequestCarriesTheCameraAndTheLightmapPassItsOwn) {
    Terrain* t = NewTerrain(8.0f, 8.0f, {100.0, 200.0, 300.0});
    QTask* task = &t->tDynCubeObj.tQObj.tQTask;
    NewMap(t, 0, 4, 4, 8.0f, 8.0f, {100.0, 200.0, 0.0});
    const TransContext saved = TransContext_tActiveTransContext;
    RenderMode_tActiveRenderMode[TERRAIN_DRAW_METHOD] = RecordDraw;
    g_draws = 0;
    TransContext_tActiveTransContext.fZoom = 1.0f;
    TransContext_tActiveTransContext.vCamera = Real64x3{110.0, 200.0, 300.0};
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);
    const float detail = g_drawn.fDetail;
    // The camera is given relative to the terrain's position: 110 - 100 = 10 in x, and 300 - 300 =
    // 0 in z.
    EXPECT_FLOAT_EQ(g_drawn.vCamera.x, 10.0f);
    EXPECT_FLOAT_EQ(g_drawn.vCamera.z, 0.0f);
    TransContext_tActiveTransContext.fZoom = 2.0f;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_FLOAT_EQ(g_drawn.fZoom, 2.0f);
    // Doubling the zoom multiplies the detail by 2^0.4.
    EXPECT_FLOAT_EQ(g_drawn.fDetail, detail * std::pow(2.0f, 0.4f));

    TerrainLightmapDrawContext lightmap{};
    lightmap.tTransContext = saved;
    lightmap.tTransContext.fZoom = 1.0f;
    lightmap.tTransContext.vCamera = Real64x3{100.0, 250.0, 300.0};
    int32_t target = 0;
    // The first call has no force flag and no target, and the forced call has no target either;
    // neither reaches the draw slot, so the count stays at 2.
    Terrain_DrawLightmapHandler(task, &lightmap);  // not asked for, no target
    lightmap.isForce = 1;
    Terrain_DrawLightmapHandler(task, &lightmap);  // still no target
    EXPECT_EQ(g_draws, 2);
    lightmap.ptTarget = &target;
    Terrain_DrawLightmapHandler(task, &lightmap);
    EXPECT_EQ(g_draws, 3);
    // The lightmap pass uses its own camera: 250 - 200 = 50 in y, relative to the terrain.
    EXPECT_FLOAT_EQ(g_drawn.vCamera.y, 50.0f);
    // The lightmap context is set only while the pass runs.
    EXPECT_EQ(Terrain_GetDrawLightmapContext(), nullptr);
    RenderMode_tActiveRenderMode[TERRAIN_DRAW_METHOD] = nullptr;
    TransContext_tActiveTransContext = saved;
}

TEST_F(TerrainTest, EnumerationsTakeTheTerrainOnlyWhenAskedAndWhileThereIsRoom) {
    QTask* task = &NewTerrain()->tDynCubeObj.tQObj.tQTask;
    TerrainEnumerateElement elements[1] = {};
    TerrainEnumerateRequest r{0, elements, 0, 1};
    // With the flags at 0 the envmap enumeration leaves the terrain out.
    Terrain_EnumerateEnvmapHandler(task, &r);
    EXPECT_EQ(r.nElements, 0);
    r.nFlags = 2;
    Terrain_EnumerateEnvmapHandler(task, &r);
    // The second call finds the one slot already filled, so the count stays at 1.
    Terrain_EnumerateEnvmapHandler(task, &r);
    ASSERT_EQ(r.nElements, 1);
    EXPECT_EQ(elements[0].ptTask, task);
    EXPECT_EQ(elements[0].nValue, 1);
    r.nElements = 0;
    // With the flags still at 2, the lightmap enumeration adds the terrain as well.
    Terrain_EnumerateLightmapHandler(task, &r);
    EXPECT_EQ(r.nElements, 1);
}

TEST_F(TerrainTest, TheEditorsSampleClickEndsWhenTheLeftButtonIsUp) {
    TerrainMap* m = NewMap(NewTerrain(), 0, 4, 4, 8.0f, 8.0f);
    const Mouse saved = Mouse_tMouse;
    m->isSample = 1;
    Mouse_tMouse.uiButtons = 1;
    // A button value of 1 leaves the sample click on; 2, which lacks that bit, ends it. The mouse
    // is then restored for the other tests.
    TerrainMap_QEditorRunHandler(&m->tQTask, nullptr);
    EXPECT_EQ(m->isSample, 1);
    Mouse_tMouse.uiButtons = 2;
    TerrainMap_QEditorRunHandler(&m->tQTask, nullptr);
    EXPECT_EQ(m->isSample, 0);
    Mouse_tMouse = saved;
}

}  // namespace
