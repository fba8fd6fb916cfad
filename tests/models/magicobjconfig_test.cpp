// Magic-object configuration files: the type entries their configurations
// keep, the parameter blocks behind them, and their containers' loads and saves.
#include "models/magicobjconfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "models/magicobjconfigcontainer.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// A part type with a parameter block of two words, built from the tag item
// "Power" (default 7); the second word counts the blocks built.
int32_t g_blocks = 0;
// Reports an 8-byte parameter block for the part type.
void* PartSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 2 * sizeof(int32_t);
    return nullptr;
}
// Frees any earlier block before building a new one, so repeated updates of one configuration do
// not pile up blocks. Word 0 comes from the "Power" tag item with default 7, and word 1 is the
// running count of blocks built.
void* PartUpdateTagItems(QTask*, void* context) {
    auto* r = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    if (r->ptConfig->pParameters) Mem_DeAlloc(r->ptConfig->pParameters);
    auto* block = static_cast<int32_t*>(Mem_Alloc(2 * sizeof(int32_t)));
    block[0] = TagItem_FindInt32Value(r->ptTagItemOwner, "Power", 1, 7, 0, 0, 0);
    block[1] = ++g_blocks;
    r->ptConfig->pParameters = block;
    return nullptr;
}

// Declares Name, Model and TaskType in that order. Each configuration's Task_New arguments follow
// that order after the empty string, so Task_New(6, "MagicObjConfig", "", "door", "first", ...)
// has name "door" and model "first".
const char kDeclare[] =
    "Task_DeclareParameters(\"MagicObjConfig\", \"Name\", \"String16\", \"Model\", \"String16\", "
    "\"TaskType\", \"EnumInt32\");\r\n";

class MagicObjConfigTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_blocks = 0;
        // Derived from the "MagicObj" type with a ModelObj-sized task.
        ePart = QTask_NewQTaskType("ConfigPart", sizeof(ModelObj), QTask_GetQTaskTypeSafe("MagicObj"), 0);
        QTask_LinkQTaskEventHandlerFn(ePart, MagicObj_GetGetMagicObjParameterSizeEvent(), PartSize);
        QTask_LinkQTaskEventHandlerFn(ePart, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), PartUpdateTagItems);
        // The constant lets the script text use TASKTYPE_CONFIGPART. Adding it to the enum list
        // makes it one of the task types from which configurations make entries.
        Script_RegisterConst("TASKTYPE_CONFIGPART", ePart);
        ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), "TASKTYPE_CONFIGPART");
        holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder);
        Script_RemoveSymbol("TASKTYPE_CONFIGPART");
        QTask_DeleteQTaskType(ePart);
        ChainFixture::TearDown();
    }
    // Writes the declaration and one container Task_New whose extra arguments are the
    // configurations. Each begins with ", " so it joins after the container's "" argument. The
    // file is then loaded under the holder.
    QTask* Load(const std::string& name, const std::string& configs) {
        vaq2test::WriteFile(dir_.file(name), std::string(kDeclare) + "Task_New(-1, \"MagicObjConfigContainer\", \"\"" +
                                                 configs + ");\r\n");
        return MagicObjConfigContainer_Load(holder, name.c_str());
    }
    static std::string Model(const char* name) {
        const MagicObjType* e = MagicObj_GetMagicObjType(name);
        // The model may fill the whole field with no terminator, so its length is bounded by
        // MAGICOBJ_NAME_SIZE. "(none)" marks a missing entry.
        return e ? std::string(e->zModel, strnlen(e->zModel, MAGICOBJ_NAME_SIZE)) : "(none)";
    }
    static int32_t Named(const char* name) {
        int32_t n = 0;
        // Counts every entry with the name, not just the first, comparing at most
        // MAGICOBJ_NAME_SIZE bytes because names may lack a terminator.
        for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i)
            n += std::strncmp(MagicObj_atMagicObjType[i].zName, name, MAGICOBJ_NAME_SIZE) == 0 ? 1 : 0;
        return n;
    }

    QTaskType ePart = QTASK_TYPE_UNDEFINED;
    QTask* holder = nullptr;
};

TEST_F(MagicObjConfigTest, ConfigurationsMakeOneEntryEachAndTheLaterNameWins) {
    // Id 5 has an empty name and makes no entry. Ids 6 and 7 are both "door", and the later one
    // leaves model "second" with the BoneMagicObj type. Id 8 uses a task type the list does not
    // offer.
    QTask* container = Load("configs.qsc",
                            ", Task_New(5, \"MagicObjConfig\", \"\", \"\", \"nameless\", TASKTYPE_MAGICOBJ)"
                            ", Task_New(6, \"MagicObjConfig\", \"\", \"door\", \"first\", TASKTYPE_MAGICOBJ)"
                            ", Task_New(7, \"MagicObjConfig\", \"\", \"door\", \"second\", TASKTYPE_BONEMAGICOBJ)"
                            ", Task_New(8, \"MagicObjConfig\", \"\", \"hatch\", \"lid\", TASKTYPE_LEVELTIMER)");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->nType, MagicObjConfigContainer_GetQTaskType());
    EXPECT_STREQ(reinterpret_cast<MagicObjConfigContainer*>(container)->zFile, "configs.qsc");
    EXPECT_EQ(Named(""), 0);
    EXPECT_EQ(Model("nameless"), "(none)");
    EXPECT_EQ(Named("door"), 1);
    EXPECT_EQ(Model("door"), "second");
    EXPECT_EQ(MagicObj_GetMagicObjType("door")->nQTaskType, QTask_GetQTaskTypeSafe("BoneMagicObj"));
    // Only the part types the list offers are made from configurations.
    EXPECT_EQ(Model("hatch"), "(none)");
    // The load leaves no level ids in use.
    for (int32_t id : {5, 6, 7, 8}) EXPECT_EQ(Level_IsLevelQTaskIDAllocated(id), 0) << id;

    // Renamed: the entry under the old name stays, one under the new is made.
    QTask* second = QTask_GetNextSibling(QTask_GetNextSibling(QTask_GetFirstChild(container)));
    // The third child is configuration 7. Five bytes copy "gate" with its terminator.
    std::memcpy(reinterpret_cast<MagicObjConfig*>(second)->zName, "gate", 5);
    int32_t notLoading = 0;
    // A zero context marks the update as happening outside a load. That update makes the entry
    // under the new name.
    QTask_TriggerQTaskEvent(second, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    EXPECT_EQ(Model("door"), "second");
    EXPECT_EQ(Model("gate"), "second");
    // Deleting a configuration removes its entry.
    QTask_Delete(second);
    // Only the "gate" entry goes; the "door" entry made earlier by the same configuration remains.
    EXPECT_EQ(Model("gate"), "(none)");
    EXPECT_EQ(Model("door"), "second");
}

TEST_F(MagicObjConfigTest, AMissingFileGivesAnEmptyContainerThatSavesOnlyWithAName) {
    // A file that does not exist still yields a container of the right type, with no children.
    QTask* container = MagicObjConfigContainer_Load(holder, "missing.qsc");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->nType, MagicObjConfigContainer_GetQTaskType());
    EXPECT_EQ(QTask_GetFirstChild(container), nullptr);
    auto* c = reinterpret_cast<MagicObjConfigContainer*>(container);
    // With isSave set but an empty file name, the update writes nothing, so no file appears.
    c->zFile[0] = 0;
    c->isSave = 1;
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(container, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    EXPECT_FALSE(vaq2test::FileExists(dir_.file("missing.qsc")));
    // After the update the container records the table limit and the current entry count.
    EXPECT_EQ(c->nMaxAllowed, MAGICOBJ_MAX_TYPES);
    EXPECT_EQ(c->nCounted, MagicObj_nMagicObjType);
}

TEST_F(MagicObjConfigTest, TheEntryOwnsTheBlockTheTagItemsBuild) {
    // Three configurations, each building a block, so g_blocks reaches 3. The later "rotor" leaves
    // model "wing".
    QTask* container = Load("parts.qsc",
                            ", Task_New(-1, \"MagicObjConfig\", \"\", \"rotor\", \"blade\", TASKTYPE_CONFIGPART)"
                            ", Task_New(-1, \"MagicObjConfig\", \"\", \"rotor\", \"wing\", TASKTYPE_CONFIGPART)"
                            ", Task_New(-1, \"MagicObjConfig\", \"\", \"tail\", \"fin\", TASKTYPE_CONFIGPART)");
    ASSERT_NE(container, nullptr);
    // After the load each configuration built its block and renewed its entry with it.
    EXPECT_EQ(g_blocks, 3);
    const MagicObjType* rotor = MagicObj_GetMagicObjType("rotor");
    ASSERT_NE(rotor, nullptr);
    ASSERT_NE(rotor->pParameters, nullptr);
    // The script gives no "Power" value, so word 0 holds the default 7.
    EXPECT_EQ(static_cast<const int32_t*>(rotor->pParameters)[0], 7);
    EXPECT_EQ(Model("rotor"), "wing");
    QTask* tail = QTask_GetLastChild(container);
    // The entry and its configuration point at the same block.
    EXPECT_EQ(MagicObj_GetMagicObjType("tail")->pParameters, reinterpret_cast<MagicObjConfig*>(tail)->pParameters);
    // After the load the "tail" configuration carries a "Power" tag item, which the save below
    // writes out.
    EXPECT_NE(TagItem_Find(tail, "Power"), nullptr);

    // The file written back reads the same.
    auto* c = reinterpret_cast<MagicObjConfigContainer*>(container);
    // Setting isSave makes the update write the file named in zFile and then clear the flag.
    c->isSave = 1;
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(container, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    EXPECT_EQ(c->isSave, 0);
    const std::string saved = vaq2test::ReadFile(dir_.file("parts.qsc"));
    // The saved text holds the later "rotor" with its model and the task type's constant name.
    EXPECT_NE(saved.find("\"rotor\", \"wing\", TASKTYPE_CONFIGPART"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Power\""), std::string::npos) << saved;
    // Both configurations named "rotor" and the one whose entry was taken
    // from it are deleted without a block released twice.
    QTask_Delete(container);
    EXPECT_EQ(Model("rotor"), "(none)");
    EXPECT_EQ(Model("tail"), "(none)");
    // Reloading the saved file restores "rotor" with model "wing" and a block whose word 0 is 7
    // again.
    ASSERT_NE(MagicObjConfigContainer_Load(holder, "parts.qsc"), nullptr);
    EXPECT_EQ(Model("rotor"), "wing");
    EXPECT_EQ(static_cast<const int32_t*>(MagicObj_GetMagicObjType("rotor")->pParameters)[0], 7);
}

TEST_F(MagicObjConfigTest, SixteenCharacterNamesFillTheFieldAndReplaceEachOther) {
    // A stack array passed only with the empty name below, which is refused, so the array never
    // becomes an entry's block.
    char block[4] = {};
    void* first = Mem_Alloc(4);
    // The 17-character name keeps its first 16 bytes, filling the field with no terminator. The
    // heap block first goes to this entry.
    MagicObjType* a = MagicObjConfig_AllocMagicObj("ABCDEFGHIJKLMNOPQ", "model", QTask_GetQTaskTypeSafe("MagicObj"),
                                                   first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a->zName, "ABCDEFGHIJKLMNOP", 16), 0);
    // The same 16-byte name replaces the entry, whose slot is freed and handed back, so b equals
    // a.
    MagicObjType* b = MagicObjConfig_AllocMagicObj("ABCDEFGHIJKLMNOP", "other", QTask_GetQTaskTypeSafe("MagicObj"),
                                                   nullptr);
    EXPECT_EQ(b, a);  // the freed entry is taken again
    EXPECT_EQ(std::strncmp(b->zModel, "other", 16), 0);
    // An empty name is refused and nothing is allocated.
    EXPECT_EQ(MagicObjConfig_AllocMagicObj("", "model", 0, block), nullptr);
    // Removes the entry so the table is left as the test found it.
    MagicObj_RemoveMagicObjType(b);
}

TEST_F(MagicObjConfigTest, TheSampleConfigurationGivesTheBoxsPointAACrate) {
    // The sample configuration file defines "A" with model "crate".
    QTask* container = MagicObjConfigContainer_Load(holder, "magicobjconfig.qsc");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(QTask_GetFirstChild(container), nullptr);
    EXPECT_EQ(Model("A"), "crate");
    // Each root directory is set before the MTP load that uses it: "common" from the common
    // folder, "yard" from the mission folder.
    MTP_SetRootDir("LOCAL:common/");
    MTP* common = MTP_Load("common");
    MTP_SetRootDir("LOCAL:missions/mp01/");
    MTP* yard = MTP_Load("yard");
    ASSERT_NE(common, nullptr);
    ASSERT_NE(yard, nullptr);
    // The record starts zeroed, then gets the model "box", the orientation built by
    // Real32x9_CreateGamma with angle 0 for both orientations, and -1 for attach index and bone.
    ModelObjCreateRecord record{};
    record.zModelName = "box";
    Real32x9_CreateGamma(&record.mOrientation, 0.0f);
    record.mRelativeOrientation = record.mOrientation;
    record.nAttachIndex = record.nBone = -1;
    // Creating the rigid cube object also builds its part container. Its first part is a MagicObj
    // whose model name comes from the "A" entry, "crate".
    QTask* box = QTask_NewFn(holder, RigidDynCubeObj_GetQTaskType(), &record);
    QTask* parts = ModelObj_Get(box)->ptContainer;
    ASSERT_NE(parts, nullptr);
    QTask* a = QTask_GetFirstChild(parts);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nType, QTask_GetQTaskTypeSafe("MagicObj"));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(a), "crate");
    // The box is deleted before the MTPs it was built from are freed.
    QTask_Delete(box);
    MTP_Free(yard);
    MTP_Free(common);
}

}  // namespace
