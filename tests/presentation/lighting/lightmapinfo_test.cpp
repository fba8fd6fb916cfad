// Lightmap lists: the level's pack and model table, entry names, ".olm" files
// checked against their mesh, LightmapInfo with lightmaps off (the server) and
// on, a building's indoor light, hemicubes, texel placement, the progress text
// and the bookkeeping limits.
#include "presentation/lighting/lightmapinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/lightmap_mesh.h"
#include "foundation/file.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "mkdata/olmwriter.h"
#include "mkdata/packwriter.h"
#include "presentation/rendercontext.h"
#include "presentation/textwindow.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "world/buildings/sectorobject.h"

namespace {

using vaq2test::LightmapMesh;

// A file that fits the default mesh: lightmaps of 4 x 4, 2 x 2 and 1 x 3.
MkOLMFile GoodFile() {
    // The mesh's lightmaps are 4 x 4, 2 x 2 and 1 x 3, so the texel total is 16 + 4 + 3 = 23.
    MkOLMFile f;
    f.nTexels = 23;
    f.nLightTexels = 5;
    f.atLightmaps = {MkOLMLightmap{4, 4, {}}, MkOLMLightmap{2, 2, {}}, MkOLMLightmap{1, 3, {}}};
    return f;
}

// SetUp zeroes the global texel counters. TearDown deletes root tasks newest first, frees the
// pack, turns lightmaps off and drops the MISSION: alias, so no test sees another's state.
class LightmapInfoTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        LightmapInfo_nNumTexels = LightmapInfo_nNumLightTexels = 0;
    }
    void TearDown() override {
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) QTask_Delete(*it);
        LightmapInfo_FreeResource();
        AppContext_SetLightmapsUsed(0);
        File_RemoveAlias("MISSION:");
        ChainFixture::TearDown();
    }
    // Only parentless tasks are recorded for TearDown.
    QTask* NewTask(QTask* parent, QTaskType type) {
        QTask* t = QTask_NewFn(parent, type, nullptr);
        if (!parent) tasks_.push_back(t);
        return t;
    }
    // A rigid object showing the mesh.
    QTask* NewObject(QTask* parent, LightmapMesh& mesh) {
        QTask* t = NewTask(parent, RigidDynCubeObj_GetQTaskType());
        ModelObj_Get(t)->ptLODVirModel = &mesh.tSlot;
        return t;
    }
    LightmapInfo* NewInfo(QTask* parent) {
        return reinterpret_cast<LightmapInfo*>(NewTask(parent, LightmapInfo_GetQTaskType()));
    }
    // The entry the enumeration context names for the object's first level.
    LightmapModelEntry* Enumerate(QTask* object, LightmapMesh& mesh, int32_t letter, int32_t id, int32_t sub) {
        LightmapEntryVector found;
        LightmapEnumeration e{nullptr, letter, id, sub, &found, {}};
        LightmapInfo_AddLightmapVirModelToEnumeration(object, &mesh.tSlot, RigidDynCubeObj_Get(object)->apLightmap,
                                                      &e);
        return found.empty() ? nullptr : found[0];
    }
    // Writes under the test directory and creates the parent folders first, so a path like
    // lightmaps/x.olm works on an empty directory.
    void WriteLocal(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        vaq2test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    // Makes the entry's list again from the files.
    static void Reload(LightmapModelEntry* entry) {
        LightmapInfo_DeleteLightmapList(entry->ptList);
        entry->ptList = nullptr;
        LightmapInfo_CreateLightmapList(entry, 0, 0, "", -1);
    }
    // True only for a list that exists, was not read from a file, has the expected count, and has
    // LIGHTMAP_WHITE in every texel of every lightmap.
    static bool IsWhite(const LightmapModelEntry* entry, int32_t lightmaps) {
        const LightmapList* l = entry->ptList;
        if (!l || entry->isFromFile || l->nLightmaps != lightmaps) return false;
        for (int32_t a = 0; a < l->nLightmaps; ++a) {
            const LightmapRecord& r = l->atLightmaps[a];
            for (int32_t k = 0; k < r.nWidth * r.nHeight; ++k)
                if (r.pnTexels[k] != LIGHTMAP_WHITE) return false;
        }
        return true;
    }
    std::vector<QTask*> tasks_;
};

// The name is the id in four digits, then a letter only for 1 to 26 (3 gives c, 26 gives z), then
// the sub number in four digits, then the level plus one. Letters 0 and 27 add nothing, and -1
// prints as -001.
TEST_F(LightmapInfoTest, EntryNamesCarryTheLetterOnlyFromAToZ) {
    struct Case {
        int32_t letter, id, sub, level;
        const char* name;
    };
    for (const Case c : {Case{3, 12, 0, 0, "0012c_0000_1.olm"}, Case{0, 12, 3, 1, "0012_0003_2.olm"},
                         Case{26, 7, 1, 4, "0007z_0001_5.olm"}, Case{-1, -1, -1, 0, "-001_-001_1.olm"},
                         Case{27, 5, 0, 0, "0005_0000_1.olm"}}) {
        LightmapEnumeration e{nullptr, c.letter, c.id, c.sub, nullptr, {}};
        char name[LIGHTMAP_NAME_SIZE];
        LightmapInfo_MakeEntryName(name, sizeof name, &e, c.level);
        EXPECT_STREQ(name, c.name) << c.letter;
    }
}

// Without a pack file nothing is loaded and there are no entries. With a pack, loading marks the
// pack and its member as loaded, and freeing unloads both.
TEST_F(LightmapInfoTest, PackIsLoadedAtBuildAndUnloadedAtDeletionOnlyWhenPresent) {
    File_RegisterAlias("MISSION:", "LOCAL:mission/");
    LightmapInfo_LoadResource();
    EXPECT_EQ(LightmapInfo_IsResourceLoaded(), 0);
    EXPECT_EQ(LightmapInfo_GetNumberOfEntries(), 0);
    LightmapInfo_FreeResource();

    MkPack pack;
    pack.atMembers.push_back(MkPackMember{false, "LOCAL:lightmaps/0012c_0000_1.olm", MkOLM_Write(GoodFile())});
    WriteLocal("mission/lightmaps/lightmaps.res", MkPack_Write(pack));
    LightmapInfo_LoadResource();
    EXPECT_EQ(LightmapInfo_IsResourceLoaded(), 1);
    EXPECT_EQ(Resource_IsLoaded("LOCAL:lightmaps/0012c_0000_1.olm"), 1);
    LightmapInfo_FreeResource();
    EXPECT_EQ(LightmapInfo_IsResourceLoaded(), 0);
    EXPECT_EQ(Resource_IsLoaded("LOCAL:lightmaps/0012c_0000_1.olm"), 0);
}

// The third model of a switch with level task id 12 reads its list from the pack.
TEST_F(LightmapInfoTest, TheSwitchExampleReadsItsFileFromThePack) {
    File_RegisterAlias("MISSION:", "LOCAL:mission/");
    MkPack pack;
    pack.atMembers.push_back(MkPackMember{false, "LOCAL:lightmaps/0012c_0000_1.olm", MkOLM_Write(GoodFile())});
    WriteLocal("mission/lightmaps/lightmaps.res", MkPack_Write(pack));
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    QTask* object = NewObject(nullptr, mesh);
    LightmapModelEntry* entry = Enumerate(object, mesh, 3, 12, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->zName, "0012c_0000_1.olm");
    EXPECT_EQ(RigidDynCubeObj_Get(object)->apLightmap[0], entry);
    EXPECT_EQ(entry->ptOwner, object);
    EXPECT_EQ(entry->ptOrientation, &ModelObj_Get(object)->mOrientation);
    LightmapInfo_CreateLightmapList(entry, 0, 0, "", -1);
    EXPECT_EQ(entry->isFromFile, 1);
    // The same name again finds the same entry.
    EXPECT_EQ(Enumerate(object, mesh, 3, 12, 0), entry);
    EXPECT_EQ(LightmapInfo_GetNumberOfEntries(), 1);
}

// The file is named for id 3, sub 0, level 0. Loading it clears the mesh flags (7 becomes 0),
// keeps the three sizes, leaves the texel pointers null, and adds 23 and 5 to the global counts.
TEST_F(LightmapInfoTest, AGoodFileLoadsAddsItsCountsAndSetsTheFromFileFlag) {
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    LightmapModelEntry* entry = Enumerate(NewObject(nullptr, mesh), mesh, 0, 3, 0);
    ASSERT_NE(entry, nullptr);
    WriteLocal("lightmaps/0003_0000_1.olm", MkOLM_Write(GoodFile()));
    mesh.tData.nFlags = 7;
    Reload(entry);
    ASSERT_NE(entry->ptList, nullptr);
    EXPECT_EQ(entry->isFromFile, 1);
    EXPECT_EQ(mesh.tData.nFlags, 0);
    EXPECT_EQ(entry->ptList->nLightmaps, 3);
    EXPECT_EQ(entry->ptList->atLightmaps[2].nHeight, 3);
    EXPECT_EQ(entry->ptList->atLightmaps[0].pnTexels, nullptr);
    EXPECT_EQ(LightmapInfo_nNumTexels, 23);
    EXPECT_EQ(LightmapInfo_nNumLightTexels, 5);
}

// Every broken or mismatched file, from truncations to other versions and a file older than its
// mesh, falls back to three white lightmaps. It also adds nothing to the texel count, which is
// reset to 0 before each case so each count is checked on its own.
TEST_F(LightmapInfoTest, BrokenOrForeignFilesGiveWhiteLightmaps) {
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    LightmapModelEntry* entry = Enumerate(NewObject(nullptr, mesh), mesh, 0, 4, 0);
    ASSERT_NE(entry, nullptr);
    const std::vector<uint8_t> good = MkOLM_Write(GoodFile());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"records past the end", std::vector<uint8_t>(good.begin(), good.begin() + 60 + 52 * 2)});
    cases.push_back({"texels past the end", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    MkOLMFile f = GoodFile();
    f.atLightmaps[1].nWidth = 0;
    cases.push_back({"width 0", MkOLM_Write(f)});
    f = GoodFile();
    f.atLightmaps[1].nWidth = 3;
    cases.push_back({"width differing from the mesh", MkOLM_Write(f)});
    f = GoodFile();
    f.nTexels = -1;
    cases.push_back({"negative texel count", MkOLM_Write(f)});
    f = GoodFile();
    f.nLightTexels = -5;
    cases.push_back({"negative light-texel count", MkOLM_Write(f)});
    f = GoodFile();
    f.atLightmaps.pop_back();
    cases.push_back({"two lightmaps for a mesh of three", MkOLM_Write(f)});
    f = GoodFile();
    f.nLightmaps = -7;
    f.atLightmaps.clear();
    cases.push_back({"negative lightmap count", MkOLM_Write(f)});
    f = GoodFile();
    f.vVersion = 0.11f;
    cases.push_back({"other version", MkOLM_Write(f)});
    f = GoodFile();
    f.vMeshVersion = 0.15f;
    cases.push_back({"other mesh version", MkOLM_Write(f)});
    f = GoodFile();
    f.anCreated[0] = 100;
    cases.push_back({"older than the mesh", MkOLM_Write(f)});
    for (const Case& c : cases) {
        LightmapInfo_nNumTexels = 0;
        WriteLocal("lightmaps/0004_0000_1.olm", c.bytes);
        Reload(entry);
        EXPECT_TRUE(IsWhite(entry, 3)) << c.what;
        EXPECT_EQ(LightmapInfo_nNumTexels, 0) << c.what;
    }
    // And the parser alone, on every cut of the good image.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(LightmapInfo_ParseOLM(good.data(), n, &mesh.tModel), nullptr) << n;
    LightmapList* whole = LightmapInfo_ParseOLM(good.data(), good.size(), &mesh.tModel);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->atLightmaps[0].pnTexels[15], 0xFF808080u);
    LightmapInfo_DeleteLightmapList(whole);
}

// With lightmaps off, the after-load event only zeroes the allocation and the global counts. It
// creates no entry and fills no apLightmap slot.
TEST_F(LightmapInfoTest, LightmapsOffTheAfterLoadHandlerOnlyClearsTheCounts) {
    ASSERT_EQ(AppContext_IsLightmapsUsed(), 0);
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    QTask* object = NewObject(nullptr, mesh);
    LightmapInfo* info = NewInfo(object);
    info->nTexelsAllocated = 9;
    LightmapInfo_nNumTexels = LightmapInfo_nNumLightTexels = 4;
    QTask_TriggerQTaskEventNoContext(&info->tDynCubeObj.tQObj.tQTask, Level_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(info->nTexelsAllocated, 0);
    EXPECT_EQ(LightmapInfo_nNumTexels, 0);
    EXPECT_EQ(LightmapInfo_nNumLightTexels, 0);
    EXPECT_EQ(LightmapInfo_GetNumberOfEntries(), 0);
    EXPECT_EQ(RigidDynCubeObj_Get(object)->apLightmap[0], nullptr);
}

// The object under id 21 gets sub 0 and its attached child sub 1, and only the child's file
// exists. 2*23 = 46 texels are allocated, but only the white list's 23 remain to calculate.
TEST_F(LightmapInfoTest, LightmapsOnTheAfterLoadHandlerGivesEveryModelAList) {
    AppContext_SetLightmapsUsed(1);
    AppContext_SetLightmapsDisabled(0);
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    QTask* object = NewObject(nullptr, mesh);
    Level_DefineQTaskID(21, object);
    QTask* attached = NewObject(object, mesh);  // a child: counted on under the same id
    LightmapInfo* info = NewInfo(object);
    WriteLocal("lightmaps/0021_0001_1.olm", MkOLM_Write(GoodFile()));
    QTask_TriggerQTaskEventNoContext(&info->tDynCubeObj.tQObj.tQTask, Level_GetUpdateInternalDataAfterLoadEvent());
    ASSERT_EQ(LightmapInfo_GetNumberOfEntries(), 2);
    const LightmapModelEntry* own = LightmapInfo_FindEntry("0021_0000_1.olm");
    const LightmapModelEntry* child = LightmapInfo_FindEntry("0021_0001_1.olm");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ptOwner, attached);
    EXPECT_TRUE(IsWhite(own, 3));
    EXPECT_EQ(child->isFromFile, 1);
    // 23 texels each; only the white one is left to calculate.
    EXPECT_EQ(info->nTexelsAllocated, 46);
    EXPECT_EQ(info->nTexelsToCalculate, 23);
    EXPECT_EQ(info->nTotalTexels, 23);
    Level_ClearQTaskID(21);
}

// Whether lightmaps are on or off, the update event copies the info's indoor ambient into the
// building's inside ambient.
TEST_F(LightmapInfoTest, AnInfoUnderABuildingCopiesItsIndoorLight) {
    for (const int32_t used : {0, 1}) {
        AppContext_SetLightmapsUsed(used);
        QTask* building = NewTask(nullptr, SectorObject_GetQTaskType());
        LightmapInfo* info = NewInfo(building);
        info->vIndoorsAmbient = Real32x3{0.1f, 0.2f, 0.3f};
        QTask_TriggerQTaskEvent(&info->tDynCubeObj.tQObj.tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                nullptr);
        const Real32x3 a = SectorObject_Get(building)->vInsideAmbient;
        EXPECT_FLOAT_EQ(a.x, 0.1f) << used;
        EXPECT_FLOAT_EQ(a.y, 0.2f) << used;
        EXPECT_FLOAT_EQ(a.z, 0.3f) << used;
    }
}

// Resolution 64 gives half 32, a 64 x 64 top face and four 32 x 64 sides, whose factors sum to
// one. The largest top factor, at the centre cell, is the cell area (2/64)^2 divided by pi.
TEST_F(LightmapInfoTest, AHemicubeOf64SumsToOneWithTheLargestFactorInTheMiddle) {
    LightmapHemicube* h = LightmapInfo_NewHemicube(64);
    ASSERT_EQ(h->nHalf, 32);
    double top = 0.0, side = 0.0;
    float largest = 0.0f;
    for (int32_t k = 0; k < 64 * 64; ++k) {
        top += h->pvTopFactors[k];
        largest = std::max(largest, h->pvTopFactors[k]);
    }
    for (int32_t k = 0; k < 32 * 64; ++k) side += h->pvSideFactors[k];
    EXPECT_NEAR(top + 4.0 * side, 1.0, 0.001);
    EXPECT_FLOAT_EQ(h->pvTopFactors[31 * 64 + 32], largest);
    EXPECT_NEAR(largest, (2.0 / 64) * (2.0 / 64) / 3.14159265, 1e-6);
    EXPECT_GE(LightmapInfo_vMaxDeltaFormFactor, largest);
    LightmapInfo_DeleteHemicube(h);
}

// Texel (row, column) is index row*4 + column of the 4 x 4 map. A placed texel takes its
// triangle's normal (z = -1) and flag 1. One too far from every edge keeps position, normal and
// flag at 0.
TEST_F(LightmapInfoTest, TexelsTakeTheirTriangleTheNearestEdgeWithinReachOrNothing) {
    LightmapInfo_LoadResource();
    LightmapMesh mesh;
    LightmapModelEntry* entry = Enumerate(NewObject(nullptr, mesh), mesh, 0, 5, 0);
    ASSERT_NE(entry, nullptr);
    LightmapInfo_CreateLightmapList(entry, 1, 0, "", -1);
    LightmapInfo_CreateCalculationLightmaps(entry, 0);
    ASSERT_NE(entry->ptList->pptCalculation, nullptr);
    const LightmapCalculationTexel* t = entry->ptList->pptCalculation[0];
    struct Case {
        int32_t row, column;
        float x, y;
        bool isPlaced;
    };
    // Centres in texels: (0.5, 0.5) inside; (2.5, 2.5) 0.71 from the long
    // edge, taking its point (2, 2); (3.5, 3.5) 2.1 away: nothing.
    for (const Case c : {Case{0, 0, 12.5f, 12.5f, true}, Case{2, 2, 50.0f, 50.0f, true},
                         Case{3, 3, 0.0f, 0.0f, false}}) {
        const LightmapCalculationTexel& x = t[c.row * 4 + c.column];
        EXPECT_NEAR(x.vPosition.x, c.x, 1e-3) << c.row;
        EXPECT_NEAR(x.vPosition.y, c.y, 1e-3) << c.row;
        EXPECT_FLOAT_EQ(x.vNormal.z, c.isPlaced ? -1.0f : 0.0f) << c.row;
        EXPECT_EQ(x.nFlag, c.isPlaced ? 1 : 0) << c.row;
    }
    // A face without the flag lifts its texels off the face along the normal.
    mesh.atFaces[0].nFlag = 0;
    LightmapInfo_CreateCalculationLightmaps(entry, 1);
    EXPECT_NEAR(entry->ptList->pptCalculation[0][0].vPosition.z, -LIGHTMAP_TEXEL_LIFT, 1e-3);
}

TEST_F(LightmapInfoTest, ProgressTextClampsTheFractionAndShowsNoTimeLeftAtZero) {
    char text[600];
    ProgressBar_FormatText(text, sizeof text, "Baking", 0.0f, 5000);
    EXPECT_NE(std::strstr(text, "Baking\n\n0% complete"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Elapsed time:          0:00:05"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Estimated time left:   0:00:00"), nullptr) << text;
    ProgressBar_FormatText(text, sizeof text, "", 1.5f, 0);
    EXPECT_NE(std::strstr(text, "100% complete"), nullptr) << text;
    ProgressBar_FormatText(text, sizeof text, "", 0.25f, 60000);
    EXPECT_NE(std::strstr(text, "Estimated time left:   0:03:00"), nullptr) << text;
}

TEST_F(LightmapInfoTest, TheProgressBarPrintsItsStatusAndLeavesTheActiveContextAsItWas) {
    RenderContext& active = RenderContext_tActiveRenderContext;
    active.fOriginX = 7.0f;
    active.fEndX = 9.0f;
    ProgressBar* bar = ProgressBar_New(120, 200);
    ASSERT_NE(bar->ptFont, nullptr) << "the built-in debug font";
    EXPECT_EQ(bar->ptWindow->nX, 130);
    EXPECT_EQ(bar->ptWindow->nPri, -1);
    ProgressBar_Draw(bar, 0.5f, "Task");
    // Eight lines, each ending in a newline.
    EXPECT_EQ(bar->ptWindow->nCursorY, 8);
    EXPECT_EQ(bar->ptWindow->nCursorX, 0);
    EXPECT_FLOAT_EQ(active.fOriginX, 7.0f);
    EXPECT_FLOAT_EQ(active.fEndX, 9.0f);
    ProgressBar_Delete(bar);
}

// Propagation adds an info with the source's resolution to a task that has none, and updates an
// existing info's resolution. It never puts an info below an info, and gives the child only its
// existing one.
TEST_F(LightmapInfoTest, PropagationGivesEveryTaskBelowAnInfoWithTheSourcesResolution) {
    LightmapMesh mesh;
    LightmapInfo* source = NewInfo(nullptr);
    source->nHemicubeResolution = 64;
    QTask* object = NewObject(nullptr, mesh);
    QTask* child = NewObject(object, mesh);
    LightmapInfo* existing = NewInfo(child);
    LightmapInfo_PropagateLightmapInfo(&source->tDynCubeObj.tQObj.tQTask, object);
    const QTaskType type = LightmapInfo_GetQTaskType();
    auto* made = reinterpret_cast<LightmapInfo*>(QTask_GetFirstChildOfType(object, type));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->nHemicubeResolution, 64);
    EXPECT_EQ(existing->nHemicubeResolution, 64);
    EXPECT_EQ(QTask_GetFirstChildOfType(&made->tDynCubeObj.tQObj.tQTask, type), nullptr) << "none below an info";
    EXPECT_EQ(QTask_GetNextSiblingOfType(&existing->tDynCubeObj.tQObj.tQTask, type), nullptr) << "one a task";

    // The handler refuses placement for the object's child, which has an info beneath it, and
    // allows it for a plain task.
    LightmapPlacement placement{child, 1};
    LightmapInfo_DUVCreateHandler(nullptr, &placement);
    EXPECT_EQ(placement.isAllowed, 0);
    placement = LightmapPlacement{NewTask(nullptr, QTask_GetBaseQTaskType()), 0};
    LightmapInfo_DUVCreateHandler(nullptr, &placement);
    EXPECT_EQ(placement.isAllowed, 1);
}

// Infos past LIGHTMAP_MAX_TASKS are not recorded, so deleting the extra one leaves the list's size
// alone, while deleting a recorded one shrinks it.
TEST_F(LightmapInfoTest, TaskAndSavedNameListsStopAtTheirCapacity) {
    for (int32_t i = 0; i <= LIGHTMAP_MAX_TASKS; ++i) NewInfo(nullptr);
    EXPECT_EQ(static_cast<int32_t>(LightmapInfo_GetTasks().size()), LIGHTMAP_MAX_TASKS);
    QTask_Delete(tasks_.back());  // the untracked one leaves nothing behind
    tasks_.pop_back();
    QTask_Delete(tasks_.front());
    tasks_.erase(tasks_.begin());
    EXPECT_EQ(static_cast<int32_t>(LightmapInfo_GetTasks().size()), LIGHTMAP_MAX_TASKS - 1);

    // Names are refused before StartSave. Afterwards, repeats of one name count toward the limit,
    // and the first name past it is refused. EndSave clears the updated flag and the name list.
    EXPECT_EQ(LightmapInfo_RegisterOLM("a.olm"), 0);  // no list before a start
    LightmapInfo_StartSave();
    for (int32_t i = 0; i < LIGHTMAP_MAX_SAVED_NAMES; ++i) ASSERT_EQ(LightmapInfo_RegisterOLM("a.olm"), 1);
    EXPECT_EQ(LightmapInfo_RegisterOLM("b.olm"), 0);
    EXPECT_EQ(LightmapInfo_GetNumberOfSavedNames(), LIGHTMAP_MAX_SAVED_NAMES);
    LightmapInfo_isUpdated = 1;
    LightmapInfo_EndSave();
    EXPECT_EQ(LightmapInfo_isUpdated, 0);
    EXPECT_EQ(LightmapInfo_GetNumberOfSavedNames(), 0);
}

}  // namespace
