/*
 * Tests for the magic-object type table. Definitions parsed from a "DefineMagicObj" script line
 * append entries to MagicObj_atMagicObjType after the first_ entries already present when the
 * fixture starts. Lookups by name return the earliest match. Removing an entry frees its parameter
 * block and lets the next allocation reuse the slot, and the table stops a process that overfills
 * it. The last test checks that a container passes run and enter events to its parts but answers
 * "Attach" through its owner.
 */
#include "models/magicobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/memory.h"
#include "models/attach.h"
#include "models/magicobjcontainer.h"
#include "presentation/qcube.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// A part type with two int32 parameters read from the definition's arguments,
// and one without parameters.
struct PartTypes {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType ePlainType = QTASK_TYPE_UNDEFINED;
};
PartTypes g_part;

// Reports an 8-byte parameter block through the context, so a definition of this type gets a block
// that ParseParameters then fills.
void* ParameterSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 2 * sizeof(int32_t);
    return nullptr;
}
void* ParseParameters(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* values = static_cast<int32_t*>(request->pParameters);
    // nFirstArg is the first argument after name, model and task type. For "7, -3" this gives
    // values[0] = 7 and values[1] = -3.
    values[0] = Script_EvalArgInt(request->ptArgs, request->nFirstArg);
    values[1] = Script_EvalArgInt(request->ptArgs, request->nFirstArg + 1);
    return nullptr;
}

// Collects script warnings so tests can count them and search their text. SetUp clears it.
std::vector<std::string> g_warnings;
void Warn(const char* text, void*) { g_warnings.emplace_back(text); }

class MagicObjTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // Both part types are created fresh in every test and deleted in TearDown. Their numbers
        // are pasted into script text with std::to_string.
        g_part.eType = QTask_NewQTaskType("TestPartWithParameters", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_part.eType, MagicObj_GetGetMagicObjParameterSizeEvent(), ParameterSize);
        QTask_LinkQTaskEventHandlerFn(g_part.eType, MagicObj_GetParseMagicObjParametersEvent(), ParseParameters);
        g_part.ePlainType = QTask_NewQTaskType("TestPlainPart", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        // The table may already hold entries when a test starts, so every index in these tests is
        // taken relative to this count.
        first_ = MagicObj_nMagicObjType;
        g_warnings.clear();
        Script_SetWarningCallback(Warn, nullptr);
    }
    void TearDown() override {
        Script_SetWarningCallback(nullptr, nullptr);
        QTask_DeleteQTaskType(g_part.ePlainType);
        QTask_DeleteQTaskType(g_part.eType);
        ChainFixture::TearDown();
    }
    static void Define(const std::string& args) {
        // The parse returns 1 even when the definition is refused with a warning, as the
        // unregistered-type test shows.
        ASSERT_EQ(Script_ParseLineInt32(("DefineMagicObj(" + args + ")").c_str()), 1) << args;
    }
    int32_t first_ = 0;
};

TEST_F(MagicObjTest, DefinitionsFillTheTableAndTheFirstOfANameIsFound) {
    Define("\"wheel\", \"wheel_01_1\", " + std::to_string(g_part.eType) + ", 7, -3");
    Define("\"glass\", \"pane_01_1\", " + std::to_string(g_part.ePlainType) + ", 99");
    // A second "wheel" becomes the third new entry, but the lookup below still returns the first
    // one.
    Define("\"wheel\", \"other\", " + std::to_string(g_part.ePlainType));
    ASSERT_EQ(MagicObj_nMagicObjType, first_ + 3);

    MagicObjType* wheel = MagicObj_GetMagicObjType("wheel");
    ASSERT_EQ(wheel, &MagicObj_atMagicObjType[first_]);
    EXPECT_STREQ(wheel->zModel, "wheel_01_1");
    EXPECT_EQ(wheel->nQTaskType, g_part.eType);
    ASSERT_NE(wheel->pParameters, nullptr);
    EXPECT_EQ(static_cast<int32_t*>(wheel->pParameters)[0], 7);
    EXPECT_EQ(static_cast<int32_t*>(wheel->pParameters)[1], -3);
    // A type without parameters keeps no block and ignores the extra values.
    MagicObjType* glass = MagicObj_GetMagicObjType("glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->pParameters, nullptr);
    EXPECT_EQ(MagicObj_GetMagicObjType("door"), nullptr);
    // An empty name matches no entry.
    EXPECT_EQ(MagicObj_GetMagicObjType(""), nullptr);
}

TEST_F(MagicObjTest, NamesAndModelsAreCutToFifteenCharacters) {
    // The 20-character name and 19-character model both keep only their first fifteen characters.
    Define("\"abcdefghijklmnopqrst\", \"0123456789abcdefXYZ\", " + std::to_string(g_part.ePlainType));
    const MagicObjType& e = MagicObj_atMagicObjType[first_];
    EXPECT_STREQ(e.zName, "abcdefghijklmno");
    EXPECT_STREQ(e.zModel, "0123456789abcde");
    EXPECT_EQ(MagicObj_GetMagicObjType("abcdefghijklmno"), &e);
    // The long name itself is not that entry's name.
    EXPECT_EQ(MagicObj_GetMagicObjType("abcdefghijklmnopqrst"), nullptr);
}

TEST_F(MagicObjTest, AnUnregisteredTaskTypeIsRefusedWithAWarning) {
    // Neither 4000 nor -1 is a registered task type. Each definition adds one warning and no
    // entry.
    Define("\"ghost\", \"m\", 4000");
    Define("\"ghost2\", \"m\", -1");
    EXPECT_EQ(MagicObj_nMagicObjType, first_);
    EXPECT_EQ(MagicObj_GetMagicObjType("ghost"), nullptr);
    ASSERT_EQ(g_warnings.size(), 2u);
    // The warning text includes the name of the refused definition.
    EXPECT_NE(g_warnings[0].find("ghost"), std::string::npos);
}

TEST_F(MagicObjTest, ARemovedEntryIsReusedAndReleasesItsBlock) {
    Define("\"a\", \"m\", " + std::to_string(g_part.eType) + ", 1, 2");
    Define("\"b\", \"m\", " + std::to_string(g_part.ePlainType));
    // Counted after both definitions. Removing "a" releases exactly one block, its parameter
    // block, while "b" has none.
    const int32_t blocks = Mem_GetCurrentAllocations();
    MagicObjType* a = MagicObj_GetMagicObjType("a");
    MagicObj_RemoveMagicObjType(a);
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks - 1);
    EXPECT_EQ(MagicObj_GetMagicObjType("a"), nullptr);
    // The removed slot is handed out again before the table grows.
    EXPECT_EQ(MagicObj_AllocMagicObjType(), a);
    // With no free entry a new one is added at the end.
    std::strcpy(a->zName, "c");
    // Once "c" is written into the reused slot's name, it counts as taken, so allocation appends
    // at index first_ + 2, after "a" and "b".
    EXPECT_EQ(MagicObj_AllocMagicObjType(), &MagicObj_atMagicObjType[first_ + 2]);
    EXPECT_EQ(MagicObj_nMagicObjType, first_ + 3);
}

TEST_F(MagicObjTest, TheTableStopsAtItsSize) {
    // EXPECT_EXIT runs the block in a child process, so filling the table leaves later tests
    // untouched. Each entry is named so the next allocation cannot reuse it, and allocation number
    // 1025 exits with code 1 and the quoted message.
    EXPECT_EXIT(
        {
            while (MagicObj_nMagicObjType < MAGICOBJ_MAX_TYPES) std::strcpy(MagicObj_AllocMagicObjType()->zName, "x");
            MagicObj_AllocMagicObjType();
        },
        testing::ExitedWithCode(1), "Too many magic object types \\(at most 1024\\)");
}

TEST_F(MagicObjTest, TheModuleEventsHaveTheirNames) {
    struct Row {
        QTaskEvent event;
        const char* name;
        bool hasContext;
    };
    // Each row holds the event, its registered name and whether it carries a context pointer.
    // UpdateAttachment is the only one without a context, so its name is read through the
    // NoContext lookup.
    const Row rows[] = {
        {MagicObj_GetParseMagicObjParametersEvent(), "GetParseMagicObjParameters", true},
        {MagicObj_GetGetMagicObjParameterSizeEvent(), "GetMagicObjParameterSize", true},
        {MagicObj_GetMagicObjEnterEvent(), "MagicObjEnter", true},
        {MagicObj_GetSetMagicObjParametersEvent(), "SetMagicObjParameters", true},
        {Attach_GetAttachEvent(), "Attach", true},
        {Attach_GetUpdateAttachmentEvent(), "UpdateAttachment", false},
        {QCube_GetGetSectorQTaskEvent(), "GetSector", true},
        {QCube_GetGetClosestVertexQTaskEvent(), "GetClosestVertex", true},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.event, QTASK_EVENT_NULL) << r.name;
        EXPECT_EQ(QTask_QTaskEventHasContext(r.event), r.hasContext ? 1 : 0) << r.name;
        EXPECT_STREQ(r.hasContext ? QTask_GetQTaskEventName(r.event) : QTask_GetQTaskEventNameNoContext(r.event),
                     r.name);
    }
    // The exported global holds the same event the getter returns.
    EXPECT_EQ(Attach_eUpdateAttachmentEvent, Attach_GetUpdateAttachmentEvent());
}

// The container passes run and draw traffic to its parts and answers "Attach"
// as its owner would.
std::vector<std::string> g_log;
// Writes 42 so the test can tell that the Attach answer came from the owner.
void* OwnerAttach(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 42;
    g_log.push_back("owner attach");
    return nullptr;
}
void* PartRun(QTask*) {
    g_log.push_back("part run");
    return nullptr;
}
void* PartEnter(QTask*, void* context) {
    g_log.push_back("part enter " + std::to_string(*static_cast<int32_t*>(context)));
    return nullptr;
}

TEST_F(MagicObjTest, TheContainerForwardsToItsPartsAndAnswersAttachAsItsOwner) {
    g_log.clear();
    const QTaskType ownerType = QTask_NewQTaskType("TestOwner", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(ownerType, Attach_GetAttachEvent(), OwnerAttach);
    // These handlers are linked onto the plain part type, which TearDown deletes along with the
    // links.
    QTask_LinkQTaskEventHandlerNoContextFn(g_part.ePlainType, QTASK_EVENT_RUN, PartRun);
    QTask_LinkQTaskEventHandlerFn(g_part.ePlainType, MagicObj_GetMagicObjEnterEvent(), PartEnter);

    QTask* owner = QTask_NewFn(nullptr, ownerType, nullptr);
    // The container has no parent task but records the owner it answers for.
    QTask* container = MagicObjContainer_New(nullptr, owner);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->nType, MagicObjContainer_GetQTaskType());
    EXPECT_EQ(reinterpret_cast<MagicObjContainer*>(container)->ptOwner, owner);
    // Two parts, so each forwarded event is logged twice.
    QTask_NewFn(container, g_part.ePlainType, nullptr);
    QTask_NewFn(container, g_part.ePlainType, nullptr);

    QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
    int32_t pass = 3;
    // The same context value 3 reaches both parts unchanged.
    QTask_TriggerQTaskEvent(container, MagicObj_GetMagicObjEnterEvent(), &pass);
    int32_t link = 0;
    // Parts have no Attach handler. The container's answer comes from the owner, which sets link
    // to 42.
    QTask_TriggerQTaskEvent(container, Attach_GetAttachEvent(), &link);
    EXPECT_EQ(link, 42);
    // Order: run reaches both parts, then enter reaches both, then the owner answers Attach once.
    EXPECT_EQ(g_log, (std::vector<std::string>{"part run", "part run", "part enter 3", "part enter 3",
                                               "owner attach"}));
    // The container goes before its owner, and the owner's type is deleted only after its task.
    QTask_Delete(container);
    QTask_Delete(owner);
    QTask_DeleteQTaskType(ownerType);
}

}  // namespace
