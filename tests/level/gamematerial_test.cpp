// Surface materials: the material script's three functions, the effect
// plug-in events and the world's material slots.
#include "level/gamematerial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_data.h"
#include "foundation/debugconsole.h"
#include "foundation/pc_appcontext.h"
#include "foundation/ldebug.h"
#include "foundation/warninglog.h"
#include "script/script.h"
#include "world/world.h"

namespace {

// ---- Effect types that record how they are called ----

struct EffectLog {
    // Counts how often the size event was answered.
    int32_t nSizeAsked = 0;
    int32_t nParsed = 0;
    // The script argument index handed to the parser; it stays -1 until a parse happens.
    int32_t nFirstArgument = -1;
    std::vector<int32_t> values;  // what the parser read
    int32_t nCreated = 0;
    // A full copy of the last creation request, so each field can be checked after the call
    // returns.
    EffectCreateRequest tLastCreate{};
};

// One log per recording type. The silent type needs none, because no handler is ever linked to it.
EffectLog g_sixArgs;  // size 24, parses six integers
EffectLog g_sizeOnly;  // answers the size only
EffectLog g_huge;  // asks for more than a record may have
// The type ids are created afresh in each SetUp and deleted in TearDown.
QTaskType g_sixArgsType = QTASK_TYPE_UNDEFINED;
QTaskType g_sizeOnlyType = QTASK_TYPE_UNDEFINED;
QTaskType g_hugeType = QTASK_TYPE_UNDEFINED;
QTaskType g_silentType = QTASK_TYPE_UNDEFINED;  // answers no effect event

// The size answer travels back through context as an int32_t: 6 * 4 = 24 bytes.
void* SixArgsSize(QTask*, void* context) {
    ++g_sixArgs.nSizeAsked;
    *static_cast<int32_t*>(context) = 6 * sizeof(int32_t);
    return nullptr;
}
// The parser reads six consecutive script arguments from nFirstArgument into the record. Reporting
// nArgumentsUsed = 6 is what makes the loader look for the next effect type six places later.
void* SixArgsParse(QTask*, void* context) {
    auto* r = static_cast<EffectParseRequest*>(context);
    ++g_sixArgs.nParsed;
    g_sixArgs.nFirstArgument = r->nFirstArgument;
    auto* record = static_cast<int32_t*>(r->pParameters);
    for (int32_t i = 0; i < 6; ++i) {
        record[i] = Script_EvalArgInt(r->ptArgs, r->nFirstArgument + i);
        g_sixArgs.values.push_back(record[i]);
    }
    r->nArgumentsUsed = 6;
    return nullptr;
}
void* SixArgsCreate(QTask*, void* context) {
    ++g_sixArgs.nCreated;
    g_sixArgs.tLastCreate = *static_cast<EffectCreateRequest*>(context);
    return nullptr;
}
// This type answers 8 bytes but has no parse handler. A record is allocated, yet no arguments are
// consumed.
void* SizeOnlySize(QTask*, void* context) {
    ++g_sizeOnly.nSizeAsked;
    *static_cast<int32_t*>(context) = 8;
    return nullptr;
}
// One byte more than GAMEMATERIAL_MAX_EFFECT_PARAMETERS_SIZE, which the loader refuses.
void* HugeSize(QTask*, void* context) {
    ++g_huge.nSizeAsked;
    *static_cast<int32_t*>(context) = GAMEMATERIAL_MAX_EFFECT_PARAMETERS_SIZE + 1;
    return nullptr;
}
// Only counts. Since the size is refused, the test expects it never to run.
void* HugeParse(QTask*, void*) {
    ++g_huge.nParsed;
    return nullptr;
}

std::vector<std::string> g_warnings;
void CollectWarning(const char* text) { g_warnings.emplace_back(text); }

class GameMaterialTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        AppContext_SetUseQVMOnly(0);  // an earlier test of the process may have left it on
        // The logs are globals and outlive a test, so each SetUp resets them.
        g_sixArgs = {};
        g_sizeOnly = {};
        g_huge = {};
        g_warnings.clear();
        LDebug_SetWarning(CollectWarning);
        const QTaskType base = QTask_GetBaseQTaskType();
        g_sixArgsType = QTask_NewQTaskType("SixArgsEffect", sizeof(QTask), base, 0);
        g_sizeOnlyType = QTask_NewQTaskType("SizeOnlyEffect", sizeof(QTask), base, 0);
        g_hugeType = QTask_NewQTaskType("HugeEffect", sizeof(QTask), base, 0);
        g_silentType = QTask_NewQTaskType("SilentEffect", sizeof(QTask), base, 0);
        // The six-argument type answers all three material events; the others answer fewer, and
        // the silent type answers none.
        QTask_LinkQTaskEventHandlerFn(g_sixArgsType, GameMaterial_GetGetEffectParametersSizeQTaskEvent(), SixArgsSize);
        QTask_LinkQTaskEventHandlerFn(g_sixArgsType, GameMaterial_GetParseEffectParametersQTaskEvent(), SixArgsParse);
        QTask_LinkQTaskEventHandlerFn(g_sixArgsType, GameMaterial_GetCreateEffectQTaskEvent(), SixArgsCreate);
        QTask_LinkQTaskEventHandlerFn(g_sizeOnlyType, GameMaterial_GetGetEffectParametersSizeQTaskEvent(),
                                      SizeOnlySize);
        QTask_LinkQTaskEventHandlerFn(g_hugeType, GameMaterial_GetGetEffectParametersSizeQTaskEvent(), HugeSize);
        QTask_LinkQTaskEventHandlerFn(g_hugeType, GameMaterial_GetParseEffectParametersQTaskEvent(), HugeParse);
        // Load writes material/material.qsc into this directory. The mkdir result is ignored.
        mkdir(dir_.file("material").c_str(), 0700);
    }
    void TearDown() override {
        // Materials are cleared while the effect types they name still exist; the types are
        // deleted only after that.
        GameMaterial_RemoveAll();
        for (QTaskType t : {g_sixArgsType, g_sizeOnlyType, g_hugeType, g_silentType}) QTask_DeleteQTaskType(t);
        ChainFixture::TearDown();
    }

    // Writes the material script and loads it.
    void Load(const std::string& text) {
        vaq2test::WriteFile(dir_.file("material/material.qsc"), text);
        // The compile must report 1; only then does GameMaterial_LoadParameters run the script.
        ASSERT_EQ(Script_Compile(GAMEMATERIAL_SCRIPT), 1);
        GameMaterial_LoadParameters();
    }

    // A "DefineGameMaterial" call: the fixed fields, then the given effect part.
    static std::string DefineGame(const std::string& name, const std::string& effects) {
        // The fixed part is name, four reals and an integer (arguments 0 to 5). Then come walk
        // 6–13, run 14–21, land 22, bodies 23–25, rain 26, bullets 27–32, grenades 33–34 and knife
        // 35, so the first effect type is argument 36.
        std::string call = "DefineGameMaterial(\"" + name + "\", 12.5, 0.25, 0.125, 1, 30.0";
        for (const char* group : {"walk", "run"})
            for (int i = 0; i < 8; ++i) call += ", \"" + std::string(group) + std::to_string(i) + "\"";
        call += ", \"land\", \"body0\", \"body1\", \"body2\", \"rain\"";
        for (int i = 0; i < 6; ++i) call += ", \"bullet" + std::to_string(i) + "\"";
        call += ", \"grenade0\", \"grenade1\", \"knife\", " + effects + ");\n";
        return call;
    }
    // A type id is written into the script as a plain decimal number.
    static std::string Type(QTaskType t) { return std::to_string(t); }
};

TEST_F(GameMaterialTest, DefineQMaterialSetsItsValuesAndLeavesTheMaterialNotInUse) {
    // The last three integers are scaled by 1/1048576: 1048576 gives 1.0 and 524288 gives 0.5. The
    // first three reals land in slots 0, 3 and 2.
    Load("SetActiveMaterial(3);\nDefineQMaterial(0.5, 2.0, 0.25, 1048576, 524288, 0);\n");
    const GameMaterial* m = GameMaterial_Get(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GameMaterial_GetActiveMaterialIndex(), 3);
    EXPECT_FLOAT_EQ(m->afValue[0], 0.5f);
    EXPECT_FLOAT_EQ(m->afValue[3], 2.0f);
    EXPECT_FLOAT_EQ(m->afValue[2], 0.25f);
    EXPECT_EQ(m->afValue[5], 1.0f);
    EXPECT_EQ(m->afValue[6], 0.5f);
    EXPECT_EQ(m->afValue[7], 0.0f);
    EXPECT_EQ(m->afValue[1], 0.0f);  // the second and fifth are not set
    EXPECT_EQ(m->afValue[4], 0.0f);
    // DefineQMaterial alone does not mark a material in use. Indices 64 and -1 are outside the
    // table and give nullptr.
    EXPECT_EQ(m->isInUse, 0);
    EXPECT_EQ(GameMaterial_Get(64), nullptr);
    EXPECT_EQ(GameMaterial_Get(-1), nullptr);
}

TEST_F(GameMaterialTest, DefineGameMaterialReadsEveryFieldInOrder) {
    Load("SetActiveMaterial(1);\n" + DefineGame("concrete", "-1, -1"));
    const GameMaterial* m = GameMaterial_Get(1);
    EXPECT_EQ(m->isInUse, 1);
    EXPECT_STREQ(m->zName, "concrete");
    EXPECT_FLOAT_EQ(m->fPenetrationPower, 12.5f);
    EXPECT_FLOAT_EQ(m->fMaxRicochetAngle, 0.25f);
    EXPECT_FLOAT_EQ(m->fMinThickness, 0.125f);
    EXPECT_EQ(m->isWalkThrough, 1);
    EXPECT_FLOAT_EQ(m->fAIEventRange, 30.0f);
    EXPECT_STREQ(m->azWalkSound[0], "walk0");
    EXPECT_STREQ(m->azWalkSound[7], "walk7");
    EXPECT_STREQ(m->azRunSound[7], "run7");
    EXPECT_STREQ(m->zLandSound, "land");
    EXPECT_STREQ(m->azDeadBodyLandSound[2], "body2");
    EXPECT_STREQ(m->zRainSound, "rain");
    EXPECT_STREQ(m->azBulletHitSound[5], "bullet5");
    EXPECT_STREQ(m->azGrenadeHitSound[1], "grenade1");
    EXPECT_STREQ(m->zKnifeHitSound, "knife");
    // An effect type of -1 gives no type and no parameter record.
    for (const GameMaterialEffect& e : m->atEffect) {
        EXPECT_EQ(e.eType, QTASK_TYPE_UNDEFINED);
        EXPECT_EQ(e.pParameters, nullptr);
    }
    // A long name keeps its first 31 characters.
    Load("SetActiveMaterial(1);\n" + DefineGame(std::string(40, 'x'), "-1, -1"));
    EXPECT_EQ(std::string(GameMaterial_Get(1)->zName), std::string(31, 'x'));
}

TEST_F(GameMaterialTest, EachEffectTypeTakesTheArgumentsItsParserReports) {
    struct Case {
        const char* name;
        std::string effects;
        QTaskType first, second;
        int32_t parserFirst;  // first argument the six-argument parser is given
    };
    const Case cases[] = {
        // The silent type answers nothing: the next argument is the second type.
        {"silent first", Type(g_silentType) + ", " + Type(g_sixArgsType) + ", 1, 2, 3, 4, 5, 6", g_silentType,
         g_sixArgsType, 38},
        // A parser of six arguments moves the second type six places on.
        {"six then silent", Type(g_sixArgsType) + ", 1, 2, 3, 4, 5, 6, " + Type(g_silentType), g_sixArgsType,
         g_silentType, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_sixArgs = {};
        // Cleared per case so each case checks only its own script errors.
        Script_isError = 0;
        Load("SetActiveMaterial(2);\n" + DefineGame("m", c.effects));
        const GameMaterial* m = GameMaterial_Get(2);
        EXPECT_EQ(m->atEffect[0].eType, c.first);
        EXPECT_EQ(m->atEffect[1].eType, c.second);
        ASSERT_EQ(g_sixArgs.nParsed, 1);
        EXPECT_EQ(g_sixArgs.values, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        // The fixed fields take arguments 0 to 35, the first type 36.
        EXPECT_EQ(g_sixArgs.nFirstArgument, c.parserFirst);
        // Whichever slot holds the six-argument type owns the parsed record.
        const GameMaterialEffect& six = m->atEffect[c.first == g_sixArgsType ? 0 : 1];
        const GameMaterialEffect& silent = m->atEffect[c.first == g_sixArgsType ? 1 : 0];
        ASSERT_NE(six.pParameters, nullptr);
        // Index 5 of the record holds the sixth parsed value, 6.
        EXPECT_EQ(static_cast<const int32_t*>(six.pParameters)[5], 6);
        EXPECT_EQ(silent.pParameters, nullptr);
        EXPECT_EQ(Script_isError, 0);
    }
}

TEST_F(GameMaterialTest, EffectTypesWithoutAParserOrWithAnOversizedRecordAreNeverCalledToParse) {
    // The size-only type gets a record and takes no arguments: the next is the second type.
    Load("SetActiveMaterial(5);\n" + DefineGame("a", Type(g_sizeOnlyType) + ", " + Type(g_silentType)));
    const GameMaterial* a = GameMaterial_Get(5);
    EXPECT_EQ(g_sizeOnly.nSizeAsked, 1);
    EXPECT_EQ(a->atEffect[0].eType, g_sizeOnlyType);
    EXPECT_NE(a->atEffect[0].pParameters, nullptr);
    EXPECT_EQ(a->atEffect[1].eType, g_silentType);

    // An oversized record is refused: no effect, no parse, a warning.
    Load("SetActiveMaterial(6);\n" + DefineGame("b", Type(g_hugeType) + ", " + Type(g_sixArgsType) + ", 1,2,3,4,5,6"));
    const GameMaterial* b = GameMaterial_Get(6);
    EXPECT_EQ(g_huge.nSizeAsked, 1);
    EXPECT_EQ(g_huge.nParsed, 0);
    EXPECT_EQ(b->isInUse, 1);
    EXPECT_EQ(b->atEffect[0].eType, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(b->atEffect[0].pParameters, nullptr);
    EXPECT_EQ(b->atEffect[1].eType, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(g_sixArgs.nParsed, 0);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("effect dropped"), std::string::npos) << g_warnings[0];

    // Type numbers that name no type are no effect.
    Load("SetActiveMaterial(7);\n" + DefineGame("c", "70000, -5"));
    EXPECT_EQ(GameMaterial_Get(7)->atEffect[0].eType, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(GameMaterial_Get(7)->atEffect[1].eType, QTASK_TYPE_UNDEFINED);
}

TEST_F(GameMaterialTest, CreateEffectPassesTheHitThroughToTheTypeThatAnswers) {
    int32_t parameters[6] = {};
    auto* hit = reinterpret_cast<TraceLinesResult*>(&parameters[1]);  // any address: passed through unread
    const Real32x3 v{1.0f, 2.0f, 3.0f};
    // The arguments pass straight into the request: 11 to nValueA, 22 to nValueB, v to vVector and
    // 0.5 to fReal. The hit and parameter pointers are forwarded unchanged.
    GameMaterial_CreateEffect(g_sixArgsType, parameters, hit, 11, 22, &v, 0.5f);
    ASSERT_EQ(g_sixArgs.nCreated, 1);
    const EffectCreateRequest& r = g_sixArgs.tLastCreate;
    EXPECT_EQ(r.ptHit, hit);
    EXPECT_EQ(r.pParameters, parameters);
    EXPECT_EQ(r.vVector.y, 2.0f);
    EXPECT_EQ(r.fReal, 0.5f);
    EXPECT_EQ(r.nValueA, 11);
    EXPECT_EQ(r.nValueB, 22);
    // Types without a "CreateEffect" handler, and no type at all, are not called.
    GameMaterial_CreateEffect(g_silentType, parameters, hit, 0, 0, &v, 0.0f);
    GameMaterial_CreateEffect(QTASK_TYPE_UNDEFINED, parameters, hit, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(g_sixArgs.nCreated, 1);
}

TEST_F(GameMaterialTest, DefinitionsOutsideTheTableOrWithoutAnActiveMaterialAreRefused) {
    // The script starts with no active material, so both definitions are refused (warnings 0 and
    // 1). SetActiveMaterial(2) succeeds, then 64 and -1 are refused (warnings 2 and 3). The last
    // DefineQMaterial therefore lands on material 2.
    Load("DefineQMaterial(1.0, 1.0, 1.0, 1048576, 1048576, 1048576);\n" + DefineGame("none", "-1, -1") +
         "SetActiveMaterial(2);\nSetActiveMaterial(64);\nSetActiveMaterial(-1);\n"
         "DefineQMaterial(0.75, 0.0, 0.0, 0, 0, 0);\n");
    ASSERT_EQ(g_warnings.size(), 4u);
    EXPECT_NE(g_warnings[0].find("DefineQMaterial: no active material"), std::string::npos) << g_warnings[0];
    EXPECT_NE(g_warnings[1].find("DefineGameMaterial: no active material"), std::string::npos) << g_warnings[1];
    EXPECT_NE(g_warnings[2].find("SetActiveMaterial: material 64 is outside 0..63"), std::string::npos)
        << g_warnings[2];
    // Material 2 stayed the active one.
    EXPECT_EQ(GameMaterial_GetActiveMaterialIndex(), 2);
    EXPECT_EQ(GameMaterial_Get(2)->afValue[0], 0.75f);
    // No material ends up in use, because each DefineGameMaterial was refused.
    for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) EXPECT_EQ(GameMaterial_Get(i)->isInUse, 0) << i;
}

TEST_F(GameMaterialTest, AReloadClearsTheMaterialsAndTheWorldSlotsKeepPointingAtThem) {
    // Material 0 gets a size-only record, so the reload has an allocated record to free; material
    // 9 exists only in the first load.
    Load("SetActiveMaterial(0);\n" + DefineGame("old", Type(g_sizeOnlyType) + ", -1") + "SetActiveMaterial(9);\n" +
         DefineGame("gone", "-1, -1"));
    World* world = World_New(3500);
    GameMaterial_RegisterParameters(world);
    std::vector<GameMaterial*> before;
    // The world's slot pointers are kept to compare after the reload.
    for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) before.push_back(World_GetMaterialFromID(world, i));

    Load("SetActiveMaterial(0);\n" + DefineGame("new", "-1, -1"));
    // The reload rewrites the same records in place. The world's pointers stay valid, and they
    // show the new contents: material 0 is renamed, its record is freed, and material 9 is
    // cleared.
    GameMaterial_RegisterParameters(world);
    for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
        EXPECT_EQ(World_GetMaterialFromID(world, i), before[i]) << i;
        EXPECT_EQ(World_GetMaterialFromID(world, i), GameMaterial_Get(i)) << i;
    }
    EXPECT_STREQ(World_GetMaterialFromID(world, 0)->zName, "new");
    EXPECT_EQ(GameMaterial_Get(0)->atEffect[0].pParameters, nullptr);  // freed by the reload
    EXPECT_EQ(GameMaterial_Get(9)->isInUse, 0);  // not defined again
    World_Delete(world);
}

TEST_F(GameMaterialTest, PrintGameMaterialInfoWritesItsLinesToTheActiveConsole) {
    Load("SetActiveMaterial(4);\n" + DefineGame("mud", "-1, -1"));
    // Printing writes to whichever console is active, so this one is pushed first. Each line is
    // then read back, and GetLineCString's return value gives its length.
    const int32_t console = DebugConsole_Alloc("materials", -1);
    DebugConsole_PushActiveConsole(console);
    GameMaterial_PrintGameMaterialInfo(GameMaterial_Get(4));
    std::vector<std::string> lines;
    char buffer[512];
    for (int32_t row = 0; row < DebugConsole_GetLines(); ++row)
        lines.emplace_back(buffer, static_cast<size_t>(DebugConsole_GetLineCString(buffer, sizeof buffer, row)));
    // The console is released before the assertions, so an early ASSERT return leaves nothing
    // behind.
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(console);

    // These lines are the exact printed text: a trailing space after the name, "riccochet" as
    // printed, reals with six decimals and no knife line. ASSERT_GE lets extra lines follow.
    std::vector<std::string> expected = {"GameMaterial properties:", "  Name: 'mud' "};
    for (int i = 0; i < 8; ++i) expected.push_back("  Walk sound" + std::to_string(i) + ": 'walk" + std::to_string(i) + "'");
    for (int i = 0; i < 8; ++i) expected.push_back("  Run sound" + std::to_string(i) + ": 'run" + std::to_string(i) + "'");
    expected.push_back("  Land sound: 'land'");
    for (int i = 0; i < 3; ++i) expected.push_back("  Dead Body Land sound: 'body" + std::to_string(i) + "'");
    for (int i = 0; i < 6; ++i)
        expected.push_back("  Bullet hit sound" + std::to_string(i) + ": 'bullet" + std::to_string(i) + "'");
    for (int i = 0; i < 2; ++i)
        expected.push_back("  Grenade hit sound" + std::to_string(i) + ": 'grenade" + std::to_string(i) + "'");
    for (const char* line : {"  Rain sound 'rain'", "  AI event range: 30.000000", "  Max angle for riccochet: 0.250000",
                             "  Min thickness: 0.125000", "  Penetration power 12.500000", "  Walk through? : TRUE"})
        expected.emplace_back(line);
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

TEST_F(GameMaterialTest, TheSampleMaterialsLoadFromTheirBytecode) {
    // The sample data installs compiled bytecode, and the test expects it to load with no warning.
    // Materials 0 to 4 are defined and the rest stay unused.
    ASSERT_TRUE(vaq2test::InstallSampleData(dir_.path()));
    GameMaterial_LoadParameters();
    const char* names[] = {"default", "concrete", "metal", "wood", "foliage"};
    for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
        SCOPED_TRACE(i);
        const GameMaterial* m = GameMaterial_Get(i);
        EXPECT_EQ(m->isInUse, i < 5 ? 1 : 0);
        if (i < 5) {
            EXPECT_STREQ(m->zName, names[i]);
        }
    }
    EXPECT_EQ(GameMaterial_Get(4)->isWalkThrough, 1);
    EXPECT_EQ(GameMaterial_Get(1)->afValue[6], 0.5f);
    EXPECT_TRUE(g_warnings.empty());
}

using GameMaterialDeathTest = GameMaterialTest;

TEST_F(GameMaterialDeathTest, AMissingMaterialScriptIsFatal) {
    // With the material directory gone, loading exits the process with code 1 and a message naming
    // the script's path.
    std::filesystem::remove_all(dir_.file("material"));
    EXPECT_EXIT(GameMaterial_LoadParameters(), testing::ExitedWithCode(1),
                "GameMaterial_LoadParameters: Couldn't load script \"LOCAL:material/material.qsc\"");
}

}  // namespace
