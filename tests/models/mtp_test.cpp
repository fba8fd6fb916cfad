/*
 * Exercises model packages. Each test builds model and package images with the data writers,
 * publishes them through MtpEnv under the root "LOCAL:common/", loads them with MTP_Load, and
 * checks how virtual models, textures, palettes, shadow volumes and level-of-detail slots resolve.
 * Packages are freed in the reverse of their load order. Allocation counts taken around the loads
 * show whether anything is left behind. The table-driven cases at the end break one part of a good
 * package at a time, require MTP_CheckPackageImage to name the exact fault, and then expect
 * loading the same image to die with the package path in its message.
 */
#include "models/mtp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "foundation/app.h"
#include "mkdata/texwriter.h"
#include "models/mtp_fixture.h"
#include "presentation/palette.h"
#include "presentation/texture.h"

using vaq2test::BoxModel;
using vaq2test::MtpEnv;
using vaq2test::PackageOf;

namespace {

// Gives the model's position in the package's model list, or -1 when that list does not hold it,
// so a test can tell which package a resolved model came from. Each node's address is compared
// with the model's, which counts on a list node being the model itself, the same cast used where
// List_First of tModels is taken as a model.
int32_t ModelIndex(const MTP* package, const ::Model* model) {
    int32_t n = 0;
    for (Node* node = List_First(&package->tModels); node; node = Node_Next(node), ++n)
        if (reinterpret_cast<const ::Model*>(node) == model) return n;
    return -1;
}

// Gives the nth virtual model of the package, counting from zero, or null when n is past the end;
// n drops at each node and the node reached at zero is returned.
VirModel* Vir(const MTP* package, int32_t n) {
    for (Node* node = List_First(&package->tVirModels); node; node = Node_Next(node))
        if (n-- == 0) return reinterpret_cast<VirModel*>(node);
    return nullptr;
}

}  // namespace

TEST(Mtp, OpenMakesTheMissingSlotAndTheFourMethods) {
    MtpEnv env;
    ASSERT_NE(MTP_ptMissingModel, nullptr);
    EXPECT_STREQ(MTP_ptMissingModel->zName, "missing");
    // Right after the open, one slot already exists, the missing model's; later counts start from
    // it.
    EXPECT_EQ(MTP_GetLODVirModelCount(), 1);
    EXPECT_STREQ(RenderMode_GetMethodName(MTP_GetInitModelsRenderModeMethod()), "InitModels");
    EXPECT_STREQ(RenderMode_GetMethodName(MTP_GetDeinitModelsRenderModeMethod()), "DeinitModels");
    EXPECT_STREQ(RenderMode_GetMethodName(MTP_GetLoadModelRenderModeMethod()), "LoadModel");
    EXPECT_STREQ(RenderMode_GetMethodName(MTP_GetUnloadModelRenderModeMethod()), "UnloadModel");
    // The id is kept so its name can still be asked for after the close, when both the name and
    // the id must be gone.
    const int32_t load = MTP_GetLoadModelRenderModeMethod();
    MTP_Close();
    EXPECT_EQ(RenderMode_GetMethodName(load), nullptr);
    EXPECT_EQ(MTP_GetLoadModelRenderModeMethod(), -1);
    // Reopened so the open and close calls stay paired with the MtpEnv destructor's MTP_Close.
    MTP_Open();
}

TEST(Mtp, IndexRulesReachTheFirstPackageAndPastTheListGiveNoModel) {
    MtpEnv env;
    env.Model("box", BoxModel());
    env.Model("b1", BoxModel());
    env.Model("b2", BoxModel());
    env.Model("b3", BoxModel());
    env.Package("common", PackageOf({"box"}));
    MkPackage level = PackageOf({"b1", "b2", "b3"});
    level.azVirModels = {"first", "third", "none3", "far"};
    // Instance indices at or above 8192 are expected to reach the first package: 8192 resolves to
    // model 0 of "common", while 8193 is past its one model and gives no model. Index 2 is the
    // third model of "level" itself, and 3 is past its three models. A model past the list is not
    // a fault: the virtual model still exists and keeps its name.
    level.atInstances = {{8192, {}}, {2, {}}, {3, {}}, {8193, {}}};
    env.Package("level", level);
    MTP* common = env.Load("common");
    MTP* lvl = env.Load("level");
    EXPECT_EQ(MTP_GetMTPCount(), 2);
    EXPECT_EQ(MTP_GetMTP(0), common);
    EXPECT_EQ(MTP_GetMTP(1), lvl);
    EXPECT_EQ(ModelIndex(common, Vir(lvl, 0)->ptModel), 0);
    EXPECT_EQ(ModelIndex(lvl, Vir(lvl, 1)->ptModel), 2);
    EXPECT_EQ(Vir(lvl, 2)->ptModel, nullptr);
    EXPECT_EQ(Vir(lvl, 3)->ptModel, nullptr);
    EXPECT_STREQ(Vir(lvl, 3)->zName, "far");
    EXPECT_EQ(MTP_VirModel_GetPtr("third"), Vir(lvl, 1));
    // The lookup by name ignores case: "B2" finds the model written as "b2", the second node of
    // the level's list.
    EXPECT_EQ(MTP_GetModelPtrByName("B2"), reinterpret_cast<::Model*>(List_First(&lvl->tModels)->ptNext));
    // Freed in reverse of loading; freeing the first package while another is loaded is fatal.
    MTP_Free(lvl);
    MTP_Free(common);
}

TEST(Mtp, TexturesAndPalettesFollowTheIndexRules) {
    MtpEnv env;
    // The env starts as a dedicated server; switching that off makes the load read textures and
    // palettes, which then need the texture archives and files published below.
    AppContext_SetServerDedicatedState(0);
    env.Model("box", BoxModel());
    MkPackage common = PackageOf({"box"});
    common.azTextures = {"t0", "t1"};
    common.azPalettes = {"p0"};
    // A table entry is a texture index and then a palette index, and palette -1 picks the
    // texture's own palette. So instance entry 0 gives texture 1 with texture palette 1, and entry
    // 1 gives texture 0 with palette 0.
    common.atTextureTable = {{1, -1}, {0, 0}};
    common.atInstances[0].anTextures = {0, 1};
    env.Package("common", common);
    env.Rom("LOCAL:common/textures/common.res", {1});
    MkPackage level = PackageOf({"box"});
    level.azVirModels = {"lv"};
    level.azTextures = {"l0"};
    level.azPalettes = {"lp0", "lp1"};
    // From the second package, texture 8193 is expected to mean the first package's texture 1 and
    // palette 8192 the first package's texture palette 0. Indices 0 and 1 stay inside the level's
    // own lists, as the checks on lv show.
    level.atTextureTable = {{8193, 8192}, {0, 1}};
    level.atInstances = {{0, {0, 1}}};
    env.Package("level", level);
    env.Rom("LOCAL:common/textures/level.res", {1});
    for (const char* t : {"t0", "t1", "l0"}) env.Rom(std::string("LOCAL:textures/") + t + ".tex", MkTexture_Write({}));
    for (const char* p : {"p0", "lp0", "lp1"}) env.Rom(env.zRoot + "palettes/" + p + ".pal", MkPalette_Write({}));
    MTP* c = env.Load("common");
    MTP* l = env.Load("level");
    ASSERT_EQ(c->nTextures, 2);
    ASSERT_EQ(c->nPalettes, 1);
    const VirModel* cv = Vir(c, 0);
    ASSERT_EQ(cv->nTextures, 2);
    EXPECT_EQ(cv->aptTextures[0], &c->atTextures[1]);
    EXPECT_EQ(cv->aptPalettes[0], &c->atTexturePalettes[1]);  // -1: the texture's own palette
    EXPECT_EQ(cv->aptTextures[1], &c->atTextures[0]);
    EXPECT_EQ(cv->aptPalettes[1], &c->atPalettes[0]);
    const VirModel* lv = Vir(l, 0);
    EXPECT_EQ(lv->aptTextures[0], &c->atTextures[1]);
    EXPECT_EQ(lv->aptPalettes[0], &c->atTexturePalettes[0]);
    EXPECT_EQ(lv->aptTextures[1], &l->atTextures[0]);
    EXPECT_EQ(lv->aptPalettes[1], &l->atPalettes[1]);
    MTP_Free(l);
    MTP_Free(c);
}

TEST(Mtp, ADedicatedServerLoadsNoTextures) {
    MtpEnv env;
    env.Model("box", BoxModel());
    MkPackage p = PackageOf({"box"});
    p.azTextures = {"t0"};
    p.atTextureTable = {{0, -1}, {0, 0}};
    p.atInstances[0].anTextures = {0, 1};
    env.Package("common", p);  // no texture pack: it is never asked for
    MTP* c = env.Load("common");
    // The table and the instance still name textures, yet a dedicated server loads none: the
    // package arrays stay null and the virtual model keeps its two slots, both empty.
    EXPECT_EQ(c->nTextures, 0);
    EXPECT_EQ(c->atTextures, nullptr);
    EXPECT_EQ(c->atTexturePalettes, nullptr);
    EXPECT_EQ(c->atPalettes, nullptr);
    const VirModel* v = Vir(c, 0);
    ASSERT_EQ(v->nTextures, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(v->aptTextures[i], nullptr);
        EXPECT_EQ(v->aptPalettes[i], nullptr);
    }
    // The package lists no shadow volume, so its list is empty.
    EXPECT_TRUE(List_IsEmpty(&c->tShadowVolumes));
    MTP_Free(c);
}

TEST(Mtp, ShadowVolumesAreFoundWithoutRegardToCase) {
    MtpEnv env;
    env.Model("tankshadow", vaq2test::ShadowModel());
    env.Model("box", BoxModel());
    MkPackage p = PackageOf({"box"});
    p.azShadowVolumes = {"tankshadow"};
    env.Package("common", p);
    MTP* c = env.Load("common");
    // Asked for in uppercase, the volume written as "tankshadow" is still found, and it is the
    // package's first shadow volume.
    ShadowVolume* v = MTP_GetShadowVolumePtrByName("TANKSHADOW");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, reinterpret_cast<ShadowVolume*>(List_First(&c->tShadowVolumes)));
    EXPECT_EQ(v->nPieces, 2);
    EXPECT_EQ(MTP_GetShadowVolumePtrByName("other"), nullptr);
    MTP_Free(c);
}

TEST(Mtp, PackagesFreeInReverseAndLeaveNoBlock) {
    MtpEnv env;
    env.Model("box", BoxModel());
    env.Model("other", BoxModel());
    env.Package("common", PackageOf({"box"}));
    env.Package("new", PackageOf({"other", "box"}));  // the same model file twice
    // Counted after the images are published, so the read-only copies the env keeps are outside
    // the difference; the final check needs both packages freed.
    const int32_t before = Mem_GetCurrentAllocations();
    MTP_SetRootDir("LOCAL:common/");
    MTP* common = MTP_Load("common");
    MTP* added = MTP_Load("new");
    EXPECT_GT(Mem_GetCurrentAllocations(), before);
    // "box" is listed by both packages, and the lookup is expected to reach the model loaded by
    // the first one.
    EXPECT_EQ(MTP_VirModel_GetPtr("box")->ptModel, reinterpret_cast<::Model*>(List_First(&common->tModels)));
    MTP_Free(added);
    // Freeing the later package leaves the first package's "box" reachable.
    EXPECT_NE(MTP_VirModel_GetPtr("box"), nullptr);
    MTP_Free(common);
    EXPECT_EQ(MTP_GetMTPCount(), 0);
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
    // The package and archive resources stay registered only as the test's
    // read-only entries.
}

TEST(MtpDeath, TheFirstPackageCannotGoBeforeTheOthers) {
    MtpEnv env;
    env.Model("box", BoxModel());
    env.Package("common", PackageOf({"box"}));
    env.Package("new", PackageOf({"box"}));
    MTP* common = env.Load("common");
    env.Load("new");
    // The death happens in a child process, so here both packages stay loaded and the env's
    // MTP_Close frees them, as the next test checks.
    EXPECT_DEATH(MTP_Free(common), "the first package is freed before");
}

TEST(Mtp, MtpCloseFreesEveryPackage) {
    MtpEnv env;
    env.Model("box", BoxModel());
    env.Package("common", PackageOf({"box"}));
    env.Package("new", PackageOf({"box"}));
    const int32_t before = Mem_GetCurrentAllocations();
    env.Load("common");
    env.Load("new");
    // Closing the module with both packages still loaded frees them all, bringing the count back
    // to its value before the loads; MTP_Open then pairs with the env's close.
    MTP_Close();
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
    MTP_Open();
}

TEST(Mtp, LoadingReportsProgressAndCallsTheLoadMethodWhenSet) {
    // These are statics because the callbacks are captureless lambdas, which convert to plain
    // function pointers and can only reach statics. They are cleared first because statics outlive
    // one run of the test.
    static std::vector<std::string> texts;
    static int32_t loads;
    texts.clear();
    loads = 0;
    MtpEnv env;
    App_SetNetworkInterruptFns(nullptr, [](const char* label) { texts.push_back(label); });
    env.Model("box", BoxModel());
    env.Package("common", PackageOf({"box"}));
    // The load method is installed in the active render mode table at the id MTP hands out. It
    // must be called once, for the one model, and see that model's name in the request.
    RenderMode_tActiveRenderMode[MTP_GetLoadModelRenderModeMethod()] = [](void* request) -> void* {
        EXPECT_STREQ(static_cast<MTPModelRequest*>(request)->zName, "box");
        ++loads;
        return nullptr;
    };
    MTP* c = env.Load("common");
    // Removed before the free so the lambda does not stay installed for later code; the label
    // callback is reset for the same reason.
    RenderMode_tActiveRenderMode[MTP_GetLoadModelRenderModeMethod()] = nullptr;
    MTP_Free(c);
    App_SetNetworkInterruptFns(nullptr, nullptr);
    EXPECT_EQ(loads, 1);
    // Labels are expected while loading and while freeing, and the last one is the LOD reload that
    // follows the free.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "MTP: Loading mtp file...");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MTP: Reloading LOD..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Freeing model..."), texts.end());
    EXPECT_EQ(texts.back(), "Reloading LOD...");
}

// ---------------------------------------------------------------------------
// Level-of-detail slots

TEST(MtpLOD, LevelsStopAtTheFirstMissingName) {
    MtpEnv env;
    env.Model("box", BoxModel());
    MkPackage p = PackageOf({"box"});
    // The names give levels 1, 2 and 4. Level 3 is missing, so the slot for "1729_01_1" holds two
    // levels and the slot for "1729_01_2" holds one.
    p.azVirModels = {"1729_01_1", "1729_01_2", "1729_01_4"};
    p.atInstances = {{0, {}}, {0, {}}, {0, {}}};
    env.Package("common", p);
    MTP* c = env.Load("common");
    LODVirModel* slot = MTP_GetLODVirModelExists("1729_01_1");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->nLevels, 2);
    EXPECT_EQ(slot->aptLevel[1], MTP_VirModel_GetPtr("1729_01_2"));
    // The weights are fixed by index: 100, 25 and 4 at indices 0, 1 and 4, the last even though
    // only two levels exist.
    EXPECT_EQ(slot->anWeight[0], 100);
    EXPECT_EQ(slot->anWeight[1], 25);
    EXPECT_EQ(slot->anWeight[4], 4);
    EXPECT_EQ(MTP_GetLODVirModelExists("1729_01_2")->nLevels, 1);
    EXPECT_EQ(MTP_GetLODVirModelExists("1729_01_1"), slot);  // found again, not made again
    MTP_Free(c);
    // The slot stays allocated after the free, but its levels are resolved again with no package
    // loaded, so none are left.
    EXPECT_EQ(slot->nLevels, 0);  // re-resolved at the free
}

TEST(MtpLOD, ASlotMadeBeforeAnyPackageGetsItsLevelsAtTheFirstLoad) {
    MtpEnv env;
    // A slot can be made by name before any package exists, and it starts with no levels; a null
    // name gives no slot.
    LODVirModel* early = MTP_GetLODVirModel("306_01_1");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->nLevels, 0);
    EXPECT_EQ(MTP_GetLODVirModel(nullptr), nullptr);
    // Marked as opened, this slot survives MTP_InitLODVirModelSystem, and the first load fills its
    // one level with the package's model.
    MTP_SetOpenedLODVirModels();
    env.Model("box", BoxModel());
    MkPackage p = PackageOf({"box"});
    p.azVirModels = {"306_01_1"};
    env.Package("common", p);
    MTP_InitLODVirModelSystem();
    MTP* c = env.Load("common");
    EXPECT_EQ(early->nLevels, 1);
    EXPECT_EQ(early->aptLevel[0]->ptModel, reinterpret_cast<::Model*>(List_First(&c->tModels)));
    MTP_Free(c);
}

TEST(MtpLOD, NoneIsFoundAfterItsLevelsWereForcedToZero) {
    MtpEnv env;
    env.Model("box", BoxModel());
    MkPackage p = PackageOf({"box"});
    p.azVirModels = {"none"};
    env.Package("common", p);
    MTP* c = env.Load("common");
    LODVirModel* none = MTP_GetLODVirModelExists("none");
    ASSERT_NE(none, nullptr);
    // Forcing the level count to zero must not hide an existing slot.
    none->nLevels = 0;
    EXPECT_EQ(MTP_GetLODVirModelExists("none"), none);
    const int32_t count = MTP_GetLODVirModelCount();
    // A name with no virtual model gives null and keeps no slot. It is asked for twice, and the
    // count is checked afterwards, in case the first miss had left one behind.
    EXPECT_EQ(MTP_GetLODVirModelExists("nothing"), nullptr);
    EXPECT_EQ(MTP_GetLODVirModelExists("nothing"), nullptr);
    EXPECT_EQ(MTP_GetLODVirModelExists("a name far too long"), nullptr);
    EXPECT_EQ(MTP_GetLODVirModelCount(), count);
    // "none" is a rigid model, so it gets no bone LOD slot.
    EXPECT_EQ(MTP_GetBoneLODVirModel("none"), nullptr);  // a rigid model
    MTP_Free(c);
}

TEST(MtpLOD, ANewGameDropsTheSlotsOfTheLastOne) {
    MtpEnv env;
    // The count starts at one, the missing model's slot. "Sky" makes two and the mark keeps both,
    // while "tank", made after the mark, is the third.
    MTP_GetLODVirModel("Sky");
    MTP_SetOpenedLODVirModels();
    LODVirModel* game = MTP_GetLODVirModel("tank");
    EXPECT_EQ(MTP_GetLODVirModelCount(), 3);
    // The init drops the slots made after the mark, so the next new name takes over the dropped
    // slot with its levels cleared.
    MTP_InitLODVirModelSystem();
    EXPECT_EQ(MTP_GetLODVirModelCount(), 2);
    EXPECT_STREQ(MTP_GetLODVirModelArray()[1].zName, "Sky");
    LODVirModel* next = MTP_GetLODVirModel("car");
    EXPECT_EQ(next, game);  // the slot is reused, cleared
    EXPECT_EQ(next->nLevels, 0);
}

TEST(MtpLODDeath, The601stSlotIsFatal) {
    MtpEnv env;
    // Fills the array from the slots already in use up to the limit.
    for (int i = MTP_GetLODVirModelCount(); i < MTP_MAX_LOD_VIR_MODELS; ++i) MTP_GetLODVirModel("slot");
    EXPECT_EQ(MTP_GetLODVirModelCount(), 600);
    EXPECT_DEATH(MTP_GetLODVirModel("slot"), "MTP_nLODVirModel >= 600");
    // A new name would need a slot, so even looking it up is fatal at the limit.
    EXPECT_DEATH(MTP_GetLODVirModelExists("new"), "MTP_nLODVirModel >= 600");
    // An existing name needs no new slot, so this lookup never reaches the limit check.
    EXPECT_EQ(MTP_GetLODVirModelExists("slot"), nullptr);  // found: no room needed
}

// ---------------------------------------------------------------------------
// Broken packages

namespace {

// Describes one way to break the good package: a label that also names the test, the edit made to
// the package, and the exact fault MTP_CheckPackageImage must return.
struct BrokenPackage {
    const char* zWhat;
    std::function<void(MkPackage&)> fBreak;
    const char* zFault;
};

// Each row breaks GoodPackage in one way. For example, "texture index" sets the one table entry's
// texture to 1 in a package with one texture, and "INST short" leaves one instance for two "VNAM"
// names. "first palette" sets 8193, which for a package loaded first points past its own single
// texture.
const BrokenPackage kBrokenPackages[] = {
    {"form size", [](MkPackage& p) { p.nFormSize = 100000; }, "the form size does not fit the file"},
    {"form too small", [](MkPackage& p) { p.nFormSize = 3; }, "the form size does not fit the file"},
    {"chunk past form", [](MkPackage& p) { p.nFormSize = 14; }, "a chunk runs past the form"},
    {"no MODS", [](MkPackage& p) { p.azOmit = {"MODS"}; }, "no \"MODS\" chunk"},
    {"no BANM", [](MkPackage& p) { p.azOmit = {"BANM"}; }, "no \"BANM\" chunk"},
    {"no VNAM", [](MkPackage& p) { p.azOmit = {"VNAM"}; }, "no \"VNAM\" chunk"},
    {"no INST", [](MkPackage& p) { p.azOmit = {"INST"}; }, "no \"INST\" chunk"},
    {"no GTT", [](MkPackage& p) { p.azOmit = {"GTT "}; }, "no \"GTT \" chunk"},
    {"MODS count", [](MkPackage& p) { p.anCount["MODS"] = 2; }, "\"MODS\" holds fewer names than its count"},
    {"MODS negative", [](MkPackage& p) { p.anCount["MODS"] = -1; }, "the count of \"MODS\" is negative"},
    {"BANM unterminated",
     [](MkPackage& p) {
         // The real "BANM" is dropped and replaced by a raw chunk whose name runs to the chunk's
         // end with no terminator.
         p.azOmit = {"BANM"};
         p.atExtraChunks = {{"BANM", {1, 0, 0, 0, 'a', 'b'}}};
     },
     "a name in \"BANM\" is not terminated inside the chunk"},
    {"long name", [](MkPackage& p) { p.azModels[0] = std::string(101, 'x'); },
     "a name in \"MODS\" is longer than 100 characters"},
    {"VNAM count", [](MkPackage& p) { p.anCount["VNAM"] = 3; }, "\"VNAM\" holds fewer names than its count"},
    {"INST short", [](MkPackage& p) { p.atInstances.pop_back(); }, "\"INST\" holds fewer records than \"VNAM\" names"},
    {"INST model", [](MkPackage& p) { p.atInstances[0].nModel = -1; }, "an \"INST\" model index is negative"},
    {"GTT index", [](MkPackage& p) { p.atInstances[0].anTextures = {1}; },
     "an \"INST\" texture names an entry outside \"GTT \""},
    {"texture index", [](MkPackage& p) { p.atTextureTable[0].nTexture = 1; },
     "a \"GTT \" texture index is past its package's textures"},
    {"texture negative", [](MkPackage& p) { p.atTextureTable[0].nTexture = -1; },
     "a \"GTT \" texture index is negative"},
    {"palette index", [](MkPackage& p) { p.atTextureTable[0].nPalette = 1; },
     "a \"GTT \" palette index is past the package's palettes"},
    {"palette negative", [](MkPackage& p) { p.atTextureTable[0].nPalette = -2; },
     "a \"GTT \" palette index is negative"},
    {"first palette", [](MkPackage& p) { p.atTextureTable[0].nPalette = 8193; },
     "a \"GTT \" palette index is past the first package's textures"},
};

class BrokenPackageTest : public ::testing::TestWithParam<BrokenPackage> {};

// Two virtual models share one model file. "box2" uses model index 1, past the one model, which
// the index rules accept as no model. The single table entry is texture 0 with its own palette,
// and the first instance uses it.
MkPackage GoodPackage() {
    MkPackage p = PackageOf({"box"});
    p.azVirModels = {"box", "box2"};
    p.atInstances = {{0, {0}}, {1, {}}};
    p.azTextures = {"t"};
    p.azPalettes = {"p"};
    p.atTextureTable = {{0, -1}};
    return p;
}

}  // namespace

TEST(Mtp, TheGoodPackageOfTheTablePasses) {
    const std::vector<uint8_t> bytes = MkPackage_Write(GoodPackage());
    // With the last argument 0 the check accepts a package without "TEXF" and "PALF"; with 1 the
    // same image is refused for the first missing chunk.
    EXPECT_EQ(MTP_CheckPackageImage(bytes.data(), bytes.size(), nullptr, 1), nullptr);
    MkPackage bare = GoodPackage();
    bare.azOmit = {"TEXF", "PALF"};
    const std::vector<uint8_t> server = MkPackage_Write(bare);
    EXPECT_EQ(MTP_CheckPackageImage(server.data(), server.size(), nullptr, 0), nullptr);
    EXPECT_STREQ(MTP_CheckPackageImage(server.data(), server.size(), nullptr, 1), "no \"TEXF\" chunk");
    // Eight bytes are fewer than the 12 the check needs before any chunk.
    EXPECT_STREQ(MTP_CheckPackageImage(server.data(), 8, nullptr, 0), "the file is shorter than 12 bytes");
}

TEST_P(BrokenPackageTest, IsRefusedWithItsFault) {
    const BrokenPackage& c = GetParam();
    MkPackage p = GoodPackage();
    c.fBreak(p);
    const std::vector<uint8_t> bytes = MkPackage_Write(p);
    const char* fault = MTP_CheckPackageImage(bytes.data(), bytes.size(), nullptr, 1);
    // A null fault is shown as an empty string, so a row that wrongly passes reports a clear
    // mismatch.
    EXPECT_STREQ(fault ? fault : "", c.zFault);
    MtpEnv env;
    // Textures are read on this load, so the texture rows are reached; the texture archive is
    // published for the same reason.
    AppContext_SetServerDedicatedState(0);
    env.Model("box", BoxModel());
    env.Package("common", p);
    env.Rom("LOCAL:common/textures/common.res", {1});
    // The dot is escaped because the death message is matched as a regular expression.
    EXPECT_DEATH(env.Load("common"), "Package \"LOCAL:common/common\\.mtp\": ");
}

INSTANTIATE_TEST_SUITE_P(MtpDeath, BrokenPackageTest, ::testing::ValuesIn(kBrokenPackages),
                         [](const ::testing::TestParamInfo<BrokenPackage>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the label becomes '_'; the cast keeps
                             // std::isalnum defined for chars above 127.
                             std::string name;
                             for (const char* p = info.param.zWhat; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
