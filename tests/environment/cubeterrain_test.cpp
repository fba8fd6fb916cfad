// The cube terrain in a running chain: the loader object, the world's load
// and unload, the material query, the definitions script, and the height-map
// and texture-modifier patches with their slots, render items and stacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/cube_terrain.h"
#include "common/test_support.h"
#include "environment/heightmap.h"
#include "environment/oleloader.h"
#include "environment/texturemodifier.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "level/gamematerial.h"
#include "level/parameterlist.h"
#include "presentation/palette.h"
#include "presentation/texture.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldterrain.h"

namespace {

constexpr double kHalf = 536870912.0;  // 2^29: an octant's centre at depth 1

// Warnings raised through LDebug collect here. SetUp clears the list, so a test can check that a
// load raised none, or that an inert patch raised one.
std::vector<std::string> g_warnings;
void RecordWarning(const char* text) { g_warnings.emplace_back(text); }

// Each test gets a fresh active world and a base task root_. Material 0 maps to outside_ and 1 to
// solid_. Loaders and patches are created under root_ by default and applied through the same
// update event.
class CubeTerrainTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_warnings.clear();
        // Routes warnings into g_warnings for the checks below.
        LDebug_SetWarning(RecordWarning);
        // The active world is a global, so the old pointer is kept and TearDown puts it back for
        // later tests.
        saved_ = World_ptActiveWorld;
        world_ = World_New(3500);
        World_ptActiveWorld = world_;
        // Query results are compared by pointer against these two fields, so material 0 answers
        // &outside_ and material 1 answers &solid_.
        World_DefineMaterial(world_, 0, &outside_);
        World_DefineMaterial(world_, 1, &solid_);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // root_ is deleted before world_. The active world is restored only after world_ is gone,
        // and the warning hook is reset last.
        QTask_Delete(root_);
        World_Delete(world_);
        World_ptActiveWorld = saved_;
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }
    // Fires the update-internal-data event with a context whose first word is 1. Every loader and
    // patch in these tests is applied this way.
    static void Update(QTask* task) {
        int32_t loading = 1;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }
    // Writes the files under "terrain/<name>" and answers the base name.
    std::string Write(const std::string& name, const std::map<std::string, std::vector<uint8_t>>& files) {
        // Each map key is an extension such as ".ctr" or ".tex", and its bytes are written
        // unchanged.
        for (const auto& [extension, bytes] : files)
            vaq2test::WriteFile(dir_.file("terrain/" + name + extension), std::string(bytes.begin(), bytes.end()));
        return "LOCAL:terrain/" + name;
    }
    // Creates an OLELoader under parent or root_, names its terrain and applies it at once, so the
    // load has already run when this returns.
    QTask* NewLoader(const std::string& name, QTask* parent = nullptr) {
        QTask* task = QTask_NewFn(parent ? parent : root_, OLELoader_GetQTaskType(), nullptr);
        // snprintf cuts a name longer than OLELOADER_NAME_SIZE - 1 characters and always
        // terminates the field.
        std::snprintf(reinterpret_cast<OLELoader*>(task)->zTerrainFileName, OLELOADER_NAME_SIZE, "%s", name.c_str());
        Update(task);
        return task;
    }
    // Asks the world's terrain group for the material at a single point, with no event. The answer
    // is null when nothing is found, as after an unload.
    GameMaterial* At(double x, double y, double z) {
        GameMaterial* m = nullptr;
        const Real64x3 p{x, y, z};
        World_GetMaterial(world_, &m, &p, 1, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
        return m;
    }
    // Fills in the patch fields before the one update that places the patch. isMultipleHeight is
    // cleared for every patch made here.
    QTask* NewPatch(QTaskType type, int32_t bitmapID, int32_t size, int32_t level, QTask* parent = nullptr) {
        QTask* task = QTask_NewFn(parent ? parent : root_, type, nullptr);
        TerrainPatch* p = TerrainPatch_Get(task);
        p->nBitmapID = bitmapID;
        p->nSize = size;
        p->nLevel = level;
        p->isMultipleHeight = 0;
        Update(task);
        return task;
    }

    World* saved_ = nullptr;
    World* world_ = nullptr;
    QTask* root_ = nullptr;
    GameMaterial outside_{}, solid_{};
};

TEST_F(CubeTerrainTest, TheLoaderLoadsTheNamedTerrainAndTheQueryFindsItsSolid) {
    QTask* loader = NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    ASSERT_EQ(World_IsTerrainLoaded(world_), 1);
    const struct {
        const char* what;
        double x, y, z;
        GameMaterial* material;
    } cases[] = {
        {"near an octant's centre", kHalf + 1000, kHalf - 2000, kHalf + 3000, &solid_},
        {"another octant", -kHalf, -kHalf + 5000, kHalf, &solid_},
        {"beyond the box's face", kHalf + kHalf / 2 + 4096, kHalf, kHalf, &outside_},
        {"near an octant's corner", 1000, 1000, 1000, &outside_},
    };
    // Each case carries its description, so a failing point reports which one it was.
    for (const auto& c : cases) EXPECT_EQ(At(c.x, c.y, c.z), c.material) << c.what;
    // The definitions script ran with its two functions, which are gone again.
    const WorldTerrain* t = World_GetTerrain(world_);
    EXPECT_EQ(t->aanTileMap[3][63], 63);
    EXPECT_EQ(t->atMaterial[2].atGroup[31].nA, 7);
    EXPECT_FLOAT_EQ(t->atMaterial[2].atGroup[0].fHalfE, 1.5f);
    EXPECT_EQ(t->atMaterial[2].nLast, 9);
    // A clean load raises no warning.
    EXPECT_TRUE(g_warnings.empty());
    // Deleting the loader unloads the terrain from world_, so the material query then has nothing
    // to answer.
    QTask_Delete(loader);
    EXPECT_EQ(World_IsTerrainLoaded(world_), 0);
    EXPECT_EQ(At(kHalf, kHalf, kHalf), nullptr) << "no terrain, no material";
}

TEST_F(CubeTerrainTest, MirroredCubesAgreeForMirroredPoints) {
    std::array<uint8_t, 8> changes{};
    changes[6] = 4;  // the -x, +y, +z octant is mirrored
    auto files = vaq2test::CubeTerrainFiles(changes);
    std::vector<uint32_t> offsets;
    files[".cmd"] = MkWorldTerrain_Meshes({vaq2test::CubeBoxMesh(12, 40), vaq2test::CubeBoxMesh(0, 48)}, &offsets);
    NewLoader(Write("mirror", files));
    // One unit u is a 24th of the octant's half-size, and points step along x in these units from
    // the +x octant's centre.
    const double u = kHalf / 24.0;
    // These values straddle both ends of the solid span. -13 and 17 fall outside and -11 and 15
    // inside, so the expected material flips at -12 and at 16.
    for (const double x : {-13.0, -11.0, 15.0, 17.0}) {
        GameMaterial* plain = At(kHalf + x * u, kHalf, kHalf);
        EXPECT_EQ(plain, x > -12 && x < 16 ? &solid_ : &outside_) << x;
        // Negating both the centre and the offset moves the point into the mirrored -x octant at
        // the matching place, which must answer the same material.
        EXPECT_EQ(At(-kHalf - x * u, kHalf, kHalf), plain) << "mirrored " << x;
    }
}

TEST_F(CubeTerrainTest, AnEmptyNameBecomesFileNotFoundAndLoadsNothing) {
    // An empty name is replaced in the loader's own field by the text "file not found", and
    // nothing is loaded.
    QTask* loader = NewLoader("");
    EXPECT_STREQ(reinterpret_cast<OLELoader*>(loader)->zTerrainFileName, "file not found");
    EXPECT_EQ(World_IsTerrainLoaded(world_), 0);
}

TEST_F(CubeTerrainTest, ABrokenTreeIsFatalNamingItsFile) {
    auto files = vaq2test::CubeTerrainFiles();
    // Dropping the last three bytes of the tree file makes the load end the process.
    files[".ctr"].resize(files[".ctr"].size() - 3);
    const std::string name = Write("broken", files);
    // EXPECT_EXIT runs the load in a child process and matches the tree file's name in its error
    // output.
    EXPECT_EXIT(NewLoader(name), testing::ExitedWithCode(1), "broken.ctr");
}

// Every load holds the ".tex" set and a palette slot of the back end; every
// unload gives both back, so map changes never run out of palette slots.
TEST_F(CubeTerrainTest, TheTerrainHoldsItsTextureSetAndGivesItsPaletteBack) {
    auto files = vaq2test::CubeTerrainFiles();
    // Lightmap tiles: 2 x 2, empty, 1 x 1.
    files[".lmp"] = {2, 0, 0, 0, 10, 20, 30, 40, 0, 0, 0, 0, 1, 0, 0, 0, 99};
    const std::string name = Write("yard", files);
    // Turns lightmap use on so the ".lmp" file is read into the lightmap slots. It is switched off
    // again at the end because the setting outlives the test.
    AppContext_SetTerrainLightmapsUsed(1);
    int32_t firstSlot = 0;
    // Twenty load and unload rounds. If an unload kept its palette slot, a later load would get a
    // different one and the comparison with firstSlot would fail.
    for (int32_t load = 0; load < 20; ++load) {
        QTask* loader = NewLoader(name);
        const WorldTerrain* t = World_GetTerrain(world_);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->ptMultiTexture, nullptr);
        ASSERT_EQ(t->ptMultiTexture->nTextures, 1);
        const Texture* tile = MultiTex_GetFrameFn(t->ptMultiTexture, 0);
        EXPECT_EQ(t->ptMultiTexture->nFormat, TEXTURE_FORMAT_ARGB1555);
        EXPECT_EQ(tile->eOwner, -1) << "the server draws nothing";
        EXPECT_GE(t->tPalette.nSlot, 1) << "a slot of the back end";
        if (load == 0) firstSlot = t->tPalette.nSlot;
        EXPECT_EQ(t->tPalette.nSlot, firstSlot) << "the slot was given back at load " << load;
        EXPECT_NE(t->tPalette.nOwner, -1);
        // The three tiles fill lightmap slots 0 to 2 in file order, and the empty one stays
        // unloaded.
        EXPECT_EQ(World_GetTerrainLightmapSlot(0)->nSize, 2);
        EXPECT_EQ(World_GetTerrainLightmapSlot(1)->isLoaded, 0);
        EXPECT_EQ(World_GetTerrainLightmapSlot(2)->nSize, 1);
        QTask_Delete(loader);
        // After each unload the world has no terrain, so every round starts from nothing.
        ASSERT_EQ(World_GetTerrain(world_), nullptr);
    }
    AppContext_SetTerrainLightmapsUsed(0);
}

TEST_F(CubeTerrainTest, ATextureFileThatIsNoTextureSetIsFatalNamingIt) {
    auto files = vaq2test::CubeTerrainFiles();
    // A plain one-pixel texture stands in place of the texture set.
    files[".tex"] = MkTexture_Write(MkTexture{.nWidth = 1, .nHeight = 1, .anPixels = {0}});
    const std::string name = Write("plain", files);
    EXPECT_EXIT(NewLoader(name), testing::ExitedWithCode(1), "Texture file not of required type: '.*plain.tex'.");
}

TEST_F(CubeTerrainTest, PatchesBeforeTheLoaderGoAndPatchesAfterItStay) {
    const std::string name = Write("yard", vaq2test::CubeTerrainFiles());
    // A separate parent, level, holds the loader and the patches, so its children can be searched
    // by type.
    QTask* level = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    NewLoader(name, level);
    // These two patches are made after the loader's first application. The second application
    // removes them.
    QTask* before = NewPatch(HeightMap_GetQTaskType(), 255, 128, 12, level);
    QTask* modifier = NewPatch(TextureModifier_GetQTaskType(), 0, 32, 10, level);
    (void)before;
    (void)modifier;
    // A second application unloads, deleting every patch of the tree, then loads.
    QTask* loader = QTask_GetFirstChildOfType(level, OLELoader_GetQTaskType());
    // Applying the same loader again unloads first, deleting the height and modifier patches under
    // level, and then loads.
    Update(loader);
    EXPECT_EQ(QTask_GetFirstChildOfType(level, HeightMap_GetQTaskType()), nullptr);
    EXPECT_EQ(QTask_GetFirstChildOfType(level, TextureModifier_GetQTaskType()), nullptr);
    EXPECT_EQ(HeightMap_GetCount(), 0);
    // A patch made after the reload stays, and the terrain is loaded again.
    QTask* after = NewPatch(HeightMap_GetQTaskType(), 255, 128, 12, level);
    EXPECT_EQ(QTask_GetFirstChildOfType(level, HeightMap_GetQTaskType()), after);
    EXPECT_EQ(World_IsTerrainLoaded(world_), 1);
}

TEST_F(CubeTerrainTest, AHeightPatchTakesTheLowestEmptySlotAndSnapsItsSize) {
    // Made before any terrain exists, this patch gets no render item.
    QTask* early = NewPatch(HeightMap_GetQTaskType(), 255, 128, 12);
    EXPECT_EQ(TerrainPatch_Get(early)->nRenderIndex, -1) << "no world terrain yet";
    NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    QTask* task = NewPatch(HeightMap_GetQTaskType(), 255, 128, 12);
    const TerrainPatch* p = TerrainPatch_Get(task);
    const WorldBitmapTable* table = World_GetHeightBitmapTable(world_);
    // The requested id 255 gives way to the lowest empty slot, which on a fresh table is 0.
    ASSERT_EQ(p->nBitmapID, 0);
    const WorldBitmapSlot& slot = table->atSlot[0];
    ASSERT_NE(slot.pbData, nullptr);
    EXPECT_EQ(slot.nSize, 128);
    // Size 128 holds 129 by 129 samples, and both the first and the last start at 64.
    EXPECT_EQ(slot.pbData[0], 64);
    EXPECT_EQ(slot.pbData[129 * 129 - 1], 64);
    // The shift is 30 - 6 - level, which is 12 here, and the render item's fScale is 1 / 2^12 =
    // 1/4096.
    EXPECT_EQ(p->nScaleShift, 30 - 6 - 12);
    EXPECT_EQ(p->nRowShift, 4);
    const WorldPatchRenderItem* item = HeightMap_GetRenderItem(p->nRenderIndex);
    // The render item points at the slot's own bytes rather than a copy.
    EXPECT_EQ(item->pbBitmap, slot.pbData);
    EXPECT_FLOAT_EQ(item->fScale, 1.0f / 4096.0f);
    EXPECT_EQ(HeightMap_GetPatch(p->nRenderIndex), task);
    const struct {
        int32_t in, out;
    } sizes[] = {{100, 128}, {0, 8}, {-3, 8}, {300, 256}, {8, 8}, {33, 64}, {128, 128}, {129, 256}};
    for (const auto& s : sizes) EXPECT_EQ(HeightMap_SnapSize(s.in), s.out) << s.in;
    // Id -1 gives the bitmap back; the render item then has none.
    TerrainPatch_Get(task)->nBitmapID = -1;
    Update(task);
    // Both checks read through the table and item pointers taken earlier, so they see the bitmap
    // freed in place.
    EXPECT_EQ(table->atSlot[0].pbData, nullptr);
    EXPECT_EQ(item->pbBitmap, nullptr);
    // A level that would shift past 31 bits leaves a patch inert.
    QTask* deep = NewPatch(HeightMap_GetQTaskType(), 255, 128, 40);
    EXPECT_EQ(TerrainPatch_Get(deep)->nRenderIndex, -1);
    // The inert patch raises a warning instead of stopping the program.
    EXPECT_FALSE(g_warnings.empty());
}

TEST_F(CubeTerrainTest, DeletingThePatchesMovesTheLastIntoTheFreedIndex) {
    NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    // The three patches take render indices 0, 1 and 2 in creation order, sized 8, 16 and 32.
    QTask* a = NewPatch(HeightMap_GetQTaskType(), 255, 8, 12);
    NewPatch(HeightMap_GetQTaskType(), 255, 16, 12);
    QTask* c = NewPatch(HeightMap_GetQTaskType(), 255, 32, 12);
    ASSERT_EQ(HeightMap_GetCount(), 3);
    // The bitmap pointers are taken before the delete, so the moved item can be compared by
    // address.
    const uint8_t* bitmapOfC = HeightMap_GetRenderItem(2)->pbBitmap;
    const uint8_t* bitmapOfA = HeightMap_GetRenderItem(0)->pbBitmap;
    ASSERT_NE(bitmapOfC, nullptr);
    // Freeing index 0 moves the last patch, c, into it, which keeps the indices packed from 0 to
    // count - 1.
    QTask_Delete(a);
    EXPECT_EQ(HeightMap_GetCount(), 2);
    EXPECT_EQ(TerrainPatch_Get(c)->nRenderIndex, 0);
    EXPECT_EQ(HeightMap_GetPatch(0), c);
    EXPECT_EQ(HeightMap_GetRenderItem(0)->pbBitmap, bitmapOfC);
    EXPECT_EQ(World_GetHeightBitmapTable(world_)->atSlot[0].pbData, nullptr) << "a's bitmap went back";
    (void)bitmapOfA;
}

TEST_F(CubeTerrainTest, TextureModifiersClampTheirIdsAndKeepTheirBitmapWhenDeleted) {
    NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    // Id -1 asks for no bitmap, so the render item has none.
    QTask* none = NewPatch(TextureModifier_GetQTaskType(), -1, 32, 10);
    EXPECT_EQ(TextureModifier_GetRenderItem(TerrainPatch_Get(none)->nRenderIndex)->pbBitmap, nullptr);
    // Any other negative id is held at -1.
    EXPECT_EQ(TerrainPatch_Get(NewPatch(TextureModifier_GetQTaskType(), -5, 32, 10))->nBitmapID, -1);
    QTask* high = NewPatch(TextureModifier_GetQTaskType(), 300, 32, 10);
    EXPECT_NE(TerrainPatch_Get(high)->nBitmapID, 300) << "held to the table, then given a free slot";
    QTask* task = NewPatch(TextureModifier_GetQTaskType(), 0, 32, 10);
    const TerrainPatch* p = TerrainPatch_Get(task);
    ASSERT_EQ(p->nBitmapID, 0);
    const WorldBitmapSlot& slot = World_GetMaterialBitmapTable(world_)->atSlot[0];
    ASSERT_NE(slot.pbData, nullptr);
    EXPECT_EQ(slot.nSize, 32);
    // All 128 bytes checked start at zero, so nothing is painted yet.
    for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(slot.pbData[i], 0) << i;
    EXPECT_EQ(p->nScaleShift, 16);
    EXPECT_EQ(p->nRowShift, 2);
    // The expected fScale is (32 - 1) / 32 divided by 2^16, where 16 is the scale shift checked
    // above.
    EXPECT_FLOAT_EQ(TextureModifier_GetRenderItem(p->nRenderIndex)->fScale, (31.0f / 32.0f) / 65536.0f);
    const uint8_t* bitmap = slot.pbData;
    QTask_Delete(task);
    // Unlike a height patch, whose bitmap goes back on delete, the modifier's slot still holds the
    // same bytes.
    EXPECT_EQ(slot.pbData, bitmap) << "a deleted modifier keeps its bitmap";
}

TEST_F(CubeTerrainTest, NestedModifiersKeepTheFourInnermostAsCurrent) {
    NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    std::vector<QTask*> patches;
    // Ids 0 to 4 make five modifiers, which are then entered outermost first.
    for (int32_t i = 0; i < 5; ++i) patches.push_back(NewPatch(TextureModifier_GetQTaskType(), i, 32, 10));
    for (QTask* p : patches) TextureModifier_EnterHandler(p, nullptr);
    EXPECT_EQ(TextureModifier_GetStackDepth(), 5);
    // Only the four innermost are named, one byte each as id + 1 with the innermost in the lowest
    // byte. Ids 1 to 4 therefore give 0x02030405.
    EXPECT_EQ(TextureModifier_GetCurrent(), 0x02030405u);
    // Leaving the innermost drops the depth to four, so ids 0 to 3 give 0x01020304.
    TextureModifier_LeaveHandler(patches[4], nullptr);
    EXPECT_EQ(TextureModifier_GetCurrent(), 0x01020304u) << "the outermost is named again";
    // A height patch pushes itself and becomes the current height bitmap.
    QTask* height = NewPatch(HeightMap_GetQTaskType(), 255, 8, 12);
    HeightMap_EnterHandler(height, nullptr);
    // The stack stores the render index plus one, so 0 means no height bitmap.
    EXPECT_EQ(World_tImmediateStackItems.biHeightMap, TerrainPatch_Get(height)->nRenderIndex + 1);
    HeightMap_LeaveHandler(height, nullptr);
    EXPECT_EQ(World_tImmediateStackItems.biHeightMap, 0);
    // Clearing the immediate stack items also empties the modifier stack.
    World_ClearImmediateStackItems();
    EXPECT_EQ(TextureModifier_GetStackDepth(), 0);
}

TEST_F(CubeTerrainTest, AModifierPaintsItsMaterialWhereItsBitsAreSet) {
    NewLoader(Write("yard", vaq2test::CubeTerrainFiles()));
    QTask* task = NewPatch(TextureModifier_GetQTaskType(), 0, 32, 10);
    TerrainPatch* p = TerrainPatch_Get(task);
    // The material index is set before the update that applies it.
    p->nMaterialIndex = 2;
    Update(task);
    WorldBitmapSlot& slot = World_GetMaterialBitmapTable(world_)->atSlot[0];
    // Setting every bit of the bitmap's 128 bytes paints the whole patch with its material.
    std::memset(slot.pbData, 0xFF, 128);
    const WorldPatchRenderItem* item = TextureModifier_GetRenderItem(p->nRenderIndex);
    const Real64x3 inside{item->fMinX + 1000.0, item->fMinY + 1000.0, 0.0};
    const Real64x3 away{item->fMinX - 100000.0, item->fMinY, 0.0};
    // Outside a collision run the query collects the patches around the point itself.
    World_isImmediateRunOnCollision = 0;
    EXPECT_EQ(World_GetTextureModifiedMaterial(world_, &inside), 7) << "material 2's first byte";
    // Far from every patch the query answers 0.
    EXPECT_EQ(World_GetTextureModifiedMaterial(world_, &away), 0);
}

}  // namespace
