// Physics object types: the definition format, refusals, look-up, size from
// the model, the task type's own block and deletion.
#include "physics/physicsobjtype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sample_game_fixture.h"
#include "foundation/memory.h"
#include "physics/physicsmagicobj.h"
#include "physics_fixture.h"

namespace {

using vaq2test::PhysicsChainTest;

// Every warning text the script layer reports is kept here, so a test can check that a refused
// definition warns exactly once and a good one not at all.
std::vector<std::string> g_warnings;
// Installed through Script_SetWarningCallback in SetUp; the second parameter is the callback's
// context, which is passed as null and ignored.
void Warn(const char* text, void*) { g_warnings.push_back(text); }

// A task type with a block of two ints of its own after the common arguments.
struct OwnBlock {
    int32_t a, b;
};
// Counts OwnDelete calls, so the deletion test can check that the handler ran once, for the one
// entry whose task type links it.
int32_t g_deleted = 0;
// Answers the size event by writing the byte count of this type's own block, sizeof(OwnBlock) or
// two int32_t, into the int32_t the context points to; OwnParse and the test both read pExtension
// as an OwnBlock, so the count must cover it.
void* OwnSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = sizeof(OwnBlock);
    return nullptr;
}
// Reads its two values where the common arguments end, advancing nNextArg past each one; with the
// trailing "42, 43" in the deletion test, a becomes 42 and b becomes 43.
void* OwnParse(QTask*, void* context) {
    auto* rq = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<OwnBlock*>(rq->pExtension);
    block->a = Script_EvalArgInt(rq->ptArgs, rq->nNextArg++);
    block->b = Script_EvalArgInt(rq->ptArgs, rq->nNextArg++);
    return nullptr;
}
// Frees this entry's own block and clears the pointer, so the entry is not left holding freed
// memory.
void* OwnDelete(QTask*, void* context) {
    ++g_deleted;
    auto* entry = static_cast<PhysicsObjType*>(context);
    Mem_DeAlloc(entry->pExtension);
    entry->pExtension = nullptr;
    return nullptr;
}

class PhysicsObjTypeTest : public PhysicsChainTest {
protected:
    // The base fixture must be set up first; type_ holds the physics object task type's number in
    // decimal, the first argument of every good definition below.
    void SetUp() override {
        PhysicsChainTest::SetUp();
        g_warnings.clear();
        Script_SetWarningCallback(Warn, nullptr);
        type_ = std::to_string(PhysicsObj_GetQTaskType());
    }
    void TearDown() override {
        // Removes the warning callback before the base teardown, so nothing later writes into
        // g_warnings through it.
        Script_SetWarningCallback(nullptr, nullptr);
        PhysicsChainTest::TearDown();
    }
    std::string type_;
};

// Argument layout, traced from the expectations: task type, value, mass, three sizes (y is 4),
// name, text, model, point count, then six values per point (magic vertex first, restitution
// fourth, friction sixth), and last idle speed and idle spin. One point gives 10 + 6 + 2 = 18.
TEST_F(PhysicsObjTypeTest, TheExampleDefinitionReadsItsEighteenArguments) {
    ASSERT_EQ(Define(type_ + ", 0, 500, 2, 4, 1.5, \"Name\", \"Text\", \"crate\", 1, 3, 0, 0, 0.2, 0.5, 0.8, 10, 0.001"),
              1);
    ASSERT_EQ(PhysicsObjType_GetNumberOfTypes(), 1);
    const PhysicsObjType* e = PhysicsObjType_GetType(0);
    EXPECT_EQ(e->nTaskType, PhysicsObj_GetQTaskType());
    EXPECT_EQ(e->fMass, 500.0f);
    EXPECT_EQ(e->vSize.y, 4.0f);
    EXPECT_STREQ(e->zName, "Name");
    EXPECT_STREQ(e->zText, "Text");
    EXPECT_EQ(e->nPoints, 1);
    EXPECT_EQ(e->atPoint[0].nMagicVertex, 3);
    EXPECT_FLOAT_EQ(e->atPoint[0].fRestitution, 0.2f);
    EXPECT_FLOAT_EQ(e->atPoint[0].fFriction, 0.8f);
    EXPECT_FLOAT_EQ(e->fIdleSpeed, 10.0f);
    EXPECT_FLOAT_EQ(e->fIdleSpin, 0.001f);
    // A task type with no block of its own leaves pExtension null.
    EXPECT_EQ(e->pExtension, nullptr);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(PhysicsObjTypeTest, LookUpIsExactAndFindsTheFirst) {
    // With no points a definition is 12 arguments; the two model names differ only in case.
    Define(type_ + ", 1, 5, 1, 1, 1, \"a\", \"\", \"crate\", 0, 1, 1");
    Define(type_ + ", 2, 5, 1, 1, 1, \"b\", \"\", \"Crate\", 0, 1, 1");
    EXPECT_EQ(PhysicsObjType_GetNumberOfTypes(), 2);
    // Look-up goes by model name and is case-sensitive; a prefix such as "crat" does not match.
    EXPECT_EQ(PhysicsObjType_FindType("crate")->nValue, 1);
    EXPECT_EQ(PhysicsObjType_FindType("Crate")->nValue, 2);
    EXPECT_EQ(PhysicsObjType_FindType("crat"), nullptr);
    EXPECT_EQ(PhysicsObjType_FindType(nullptr), nullptr);
}

TEST_F(PhysicsObjTypeTest, TheSizeComesFromTheMagicVerticesOnce) {
    // Two points whose magic vertices are 4 and 5 in the "crate" model, with all three size
    // arguments zero; the expected 2, 1 and 0.5 come from those vertices in that model.
    Define(type_ + ", 0, 5, 0, 0, 0, \"a\", \"\", \"crate\", 2, 4, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, 1");
    PhysicsObjType* e = PhysicsObjType_FindType("crate");
    const Real32x3* size = PhysicsObjType_GetSize(e);
    EXPECT_FLOAT_EQ(size->x, 2.0f);
    EXPECT_FLOAT_EQ(size->y, 1.0f);
    EXPECT_FLOAT_EQ(size->z, 0.5f);
    e->atPoint[1].nMagicVertex = 0;  // a second call does not measure again
    EXPECT_FLOAT_EQ(PhysicsObjType_GetSize(e)->x, 2.0f);
}

TEST_F(PhysicsObjTypeTest, BadDefinitionsAreRefusedWithAWarning) {
    // The shared middle of each bad case: value, mass 5, sizes, name "a", empty text and model
    // "m", ending just before the point count.
    const std::string name = ", 0, 5, 1, 1, 1, \"a\", \"\", \"m\", ";
    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"unregistered task type", "400" + name + "0, 1, 1"},
        {"negative task type", "-3" + name + "0, 1, 1"},
        {"zero mass", type_ + ", 0, 0, 1, 1, 1, \"a\", \"\", \"m\", 0, 1, 1"},
        {"negative mass", type_ + ", 0, -2, 1, 1, 1, \"a\", \"\", \"m\", 0, 1, 1"},
        {"17 points", type_ + name + "17, 1, 1"},
        {"negative points", type_ + name + "-1, 1, 1"},
        {"too few arguments", type_ + name + "2, 0, 0, 0, 0, 0, 0, 1, 1"},
        {"no arguments", ""},
    };
    // Each case starts with an empty warning list, and every refusal must add no type and give
    // exactly one warning. The "too few arguments" case declares two points but gives only 8
    // values after the count, where 6 × 2 + 2 = 14 are needed.
    for (const auto& c : cases) {
        g_warnings.clear();
        EXPECT_EQ(Define(c.args), 0) << c.what;
        EXPECT_EQ(PhysicsObjType_GetNumberOfTypes(), 0) << c.what;
        EXPECT_EQ(g_warnings.size(), 1u) << c.what;
    }
}

TEST_F(PhysicsObjTypeTest, TheHundredFirstDefinitionIsRefusedAndTextsAreCut) {
    const std::string longName(40, 'n');
    const std::string longModel(30, 'm');
    // The 40-character name and the 30-character model are cut to their first 31 and 15
    // characters, and no warning is given for it, since g_warnings is not cleared before the
    // overflow below is counted as the only one.
    ASSERT_EQ(Define(type_ + ", 0, 5, 1, 1, 1, \"" + longName + "\", \"\", \"" + longModel + "\", 0, 1, 1"), 1);
    EXPECT_EQ(std::string(PhysicsObjType_GetType(0)->zName), longName.substr(0, 31));
    EXPECT_EQ(std::string(PhysicsObjType_GetType(0)->zModel), longModel.substr(0, 15));
    // Each further definition needs its own model name ("m1", "m2", ...) because a repeated model
    // ends the program, as the death test shows.
    for (int i = 1; i < PHYSICSOBJTYPE_MAX_TYPES; ++i)
        ASSERT_EQ(Define(type_ + ", 0, 5, 1, 1, 1, \"a\", \"\", \"m" + std::to_string(i) + "\", 0, 1, 1"), 1);
    // One definition past PHYSICSOBJTYPE_MAX_TYPES is refused, leaving the count at the maximum.
    EXPECT_EQ(Define(type_ + ", 0, 5, 1, 1, 1, \"a\", \"\", \"last\", 0, 1, 1"), 0);
    EXPECT_EQ(PhysicsObjType_GetNumberOfTypes(), PHYSICSOBJTYPE_MAX_TYPES);
    EXPECT_EQ(g_warnings.size(), 1u);
}

TEST_F(PhysicsObjTypeTest, TheTaskTypeReadsItsOwnArgumentsAndFreesItsBlock) {
    // A task type derived from the base type, with the three physics-object-type events linked to
    // the handlers above; it is deleted at the end of the test.
    const QTaskType own = QTask_NewQTaskType("TestOwnBlock", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(own, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(), OwnSize);
    QTask_LinkQTaskEventHandlerFn(own, PhysicsObjType_GetParsePhysicsObjTypeEvent(), OwnParse);
    QTask_LinkQTaskEventHandlerFn(own, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), OwnDelete);
    g_deleted = 0;
    // One point with its six values, idle values 1 and 1, and then 42 and 43, which OwnParse reads
    // after the 18 common arguments.
    ASSERT_EQ(Define(std::to_string(own) + ", 0, 5, 1, 1, 1, \"a\", \"\", \"m\", 1, 0, 0, 0, 0, 0, 0, 1, 1, 42, 43"), 1);
    // A plain entry alongside the own-type one, so the delete count shows that OwnDelete ran only
    // for the entry whose type links it.
    Define(type_ + ", 0, 5, 1, 1, 1, \"a\", \"\", \"plain\", 0, 1, 1");
    const auto* block = static_cast<const OwnBlock*>(PhysicsObjType_FindType("m")->pExtension);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->a, 42);
    EXPECT_EQ(block->b, 43);
    // Deleting all types runs the delete event once for the own-type entry and empties the table,
    // so look-ups find nothing afterwards.
    PhysicsObjType_Delete();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(PhysicsObjType_GetNumberOfTypes(), 0);
    EXPECT_EQ(PhysicsObjType_FindType("m"), nullptr);
    QTask_DeleteQTaskType(own);
}

using PhysicsObjTypeDeathTest = PhysicsObjTypeTest;

// EXPECT_EXIT runs the second definition in a child process. The same model under a different name
// exits with code 1, and the escaped dot in the pattern matches the message's literal full stop.
TEST_F(PhysicsObjTypeDeathTest, ATwiceDefinedModelStopsTheProgram) {
    Define(type_ + ", 0, 5, 1, 1, 1, \"a\", \"\", \"crate\", 0, 1, 1");
    EXPECT_EXIT(Define(type_ + ", 0, 5, 1, 1, 1, \"b\", \"\", \"crate\", 0, 1, 1"), ::testing::ExitedWithCode(1),
                "Physics obj model crate is defined multiple times\\.");
}

using SampleMissionTypes = vaq2test::SampleGameFixture;

TEST_F(SampleMissionTypes, TheFlowFindsTheSampleTypeByModelName) {
    // The sample game fixture has already defined its types; "box" uses the magic object task
    // type, with mass 50 and one point.
    const PhysicsObjType* crate = PhysicsObjType_FindType("box");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->nTaskType, PhysicsMagicObj_GetQTaskType());
    EXPECT_EQ(crate->fMass, 50.0f);
    EXPECT_EQ(crate->nPoints, 1);
}

}  // namespace
