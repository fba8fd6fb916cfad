// Save games: task trees written as "DefineTaskState" lines and read back,
// the four save types, and the save-game files.
#include "level/serialize.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "game/savegame.h"
#include "level/serializearray.h"
#include "level/serializelist.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "params_fixture.h"

namespace {

// Task record for the SaveTest, Pickup and Broken types. The QTask header comes first, so a QTask*
// from the task system can be cast to SaveTask*. g_saveList saves both nA and nB, but g_pickupList
// saves only nA, so Pickup lines carry a single value such as 102.
struct SaveTask {
    QTask tQTask;
    int32_t nA;
    int32_t nB;
};

// List element for the "items" parameter. The Node comes first because the list is given
// &item->tNode, so the node and the item share an address. Each item is written as its nA, nB
// pair, for example "10, 11".
struct Item {
    Node tNode;
    int32_t nA;
    int32_t nB;
};

// Nested value saved through g_innerList. Inner{3, 0.5f} appears as "3, 0.5" at the end of an
// ArrayTask line.
struct Inner {
    int32_t nX;
    float fY;
};

// Field order matches the parameter order in g_arrayList: bytes, items, ref, inner. That is the
// order their text appears after the own id in a line.
struct ArrayTask {
    QTask tQTask;
    uint8_t abBytes[6];
    List tItems;
    QReference* ptRef;
    Inner tInner;
};

// These globals exist because event handlers are plain functions that receive only the task and a
// context. SetUp builds them and TearDown deletes them.
ParameterList* g_saveList = nullptr;
ParameterList* g_pickupList = nullptr;
ParameterList* g_arrayList = nullptr;
ParameterList* g_itemList = nullptr;
ParameterList* g_innerList = nullptr;
ParameterList* g_brokenList = nullptr;
int32_t g_itemType = -1;
int32_t g_brokenType = -1;
// Holds the names from RecordDone in the order the deserialize-done events arrive.
std::vector<std::string> g_done;

// Each of these handlers answers the GetSerializeParameterList event. The comma expression stores
// the list into the ParameterList* that the context points to, then returns nullptr.
void* SaveList(QTask*, void* c) { return *static_cast<ParameterList**>(c) = g_saveList, nullptr; }
void* PickupList(QTask*, void* c) { return *static_cast<ParameterList**>(c) = g_pickupList, nullptr; }
void* ArrayList(QTask*, void* c) { return *static_cast<ParameterList**>(c) = g_arrayList, nullptr; }
void* BrokenList(QTask*, void* c) { return *static_cast<ParameterList**>(c) = g_brokenList, nullptr; }
// Linked only to Pickup. In the tests, a Pickup that has no id is still written, through its
// container's line, and is created again on load; SaveTest children without ids are not.
void* PickupInfo(QTask*, void* c) {
    *static_cast<SerializeInfo*>(c) = SerializeInfo{1, 1};
    return nullptr;
}
// Runs on create so the list is valid and empty before anything uses it. List_Length, FreeItems
// and loading all rely on that.
void* ArrayCreate(QTask* t, void*) {
    List_Init(&reinterpret_cast<ArrayTask*>(t)->tItems);
    return nullptr;
}
// Runs on delete, including when TearDown deletes holder. It frees the items with g_itemType, so
// this must run before that list type is deleted. Nulling ptRef keeps a second cleanup from
// deleting the reference twice.
void* ArrayDelete(QTask* t) {
    auto* a = reinterpret_cast<ArrayTask*>(t);
    SerializeList_FreeItems(g_itemType, &a->tItems);
    if (a->ptRef) QTask_DeleteQTaskRef(a->ptRef);
    a->ptRef = nullptr;
    return nullptr;
}
// Records the type name plus nA, for example "SaveTest8". The load-order test compares these names
// by their position. Only eSave and ePickup link this handler.
void* RecordDone(QTask* t, void*) {
    g_done.push_back(QTask_GetQTaskTypeName(t->nType) + std::to_string(reinterpret_cast<SaveTask*>(t)->nA));
    return nullptr;
}
// A task that saves its first child itself, and a task outside its tree.
QTask* g_outsider = nullptr;
// Writes its first child through itself, then asks to write g_outsider, then writes its own values
// through the default handler. The expected text contains no line with 6, 7, so the outsider,
// which is not in the owner's tree, produces nothing.
void* OwnerSerialize(QTask* t, void* writer) {
    Serialize_SerializeChild(t, QTask_GetFirstChild(t), writer);
    Serialize_SerializeChild(t, g_outsider, writer);
    return Serialize_SerializeHandler(t, writer);
}
// Prints text no script reads: the save cannot be compiled.
int32_t BrokenPrint(void*, void* context) {
    // snprintf cuts the text to nCapacity but returns the full length, 4.
    auto* p = static_cast<ParameterPrintContext*>(context);
    return std::snprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "1))(");
}

// Adds the serialize, list, array, struct, reference and save-game modules on top of ParamsTest.
// Every task a test creates hangs under holder.
class SerializeTest : public ParamsTest {
protected:
    // Modules are opened before the types and lists that use them, and TearDown undoes this in
    // reverse order.
    void SetUp() override {
        ParamsTest::SetUp();
        Serialize_Open();
        SerializeList_Open();
        SerializeArray_Open();
        SerializeStruct_Open();
        SerializeQTaskRef_Open();
        SaveGame_Open();
        g_done.clear();
        // All six types derive from the base type. Each size is the size of the record the
        // handlers cast the task to.
        const QTaskType base = QTask_GetBaseQTaskType();
        eHolder = QTask_NewQTaskType("Holder", sizeof(QTask), base, 0);
        eContainer = QTask_NewQTaskType("Container", sizeof(QTask), base, 0);
        eSave = QTask_NewQTaskType("SaveTest", sizeof(SaveTask), base, 0);
        ePickup = QTask_NewQTaskType("Pickup", sizeof(SaveTask), base, 0);
        eArray = QTask_NewQTaskType("ArrayTest", sizeof(ArrayTask), base, 0);
        eBroken = QTask_NewQTaskType("Broken", sizeof(SaveTask), base, 0);
        g_saveList = ParameterList_New(2);
        ParameterList_AddParameter(g_saveList, offsetof(SaveTask, nA), Level_GetParameterTypeint32(), "a", 7, nullptr);
        ParameterList_AddParameter(g_saveList, offsetof(SaveTask, nB), Level_GetParameterTypeint32(), "b", 7, nullptr);
        g_pickupList = ParameterList_New(1);
        ParameterList_AddParameter(g_pickupList, offsetof(SaveTask, nA), Level_GetParameterTypeint32(), "a", 7,
                                   nullptr);
        g_itemList = ParameterList_New(2);
        ParameterList_AddParameter(g_itemList, offsetof(Item, nA), Level_GetParameterTypeint32(), "a", 7, nullptr);
        ParameterList_AddParameter(g_itemList, offsetof(Item, nB), Level_GetParameterTypeint32(), "b", 7, nullptr);
        // The item size lets the loader allocate Items. The same type id is later passed to
        // SerializeList_FreeItems.
        g_itemType = SerializeList_NewListType("TestItem", g_itemList, sizeof(Item), nullptr, nullptr, nullptr);
        g_innerList = ParameterList_New(2);
        ParameterList_AddParameter(g_innerList, offsetof(Inner, nX), Level_GetParameterTypeint32(), "x", 7, nullptr);
        ParameterList_AddParameter(g_innerList, offsetof(Inner, fY), Level_GetParameterTypeReal32(), "y", 7, nullptr);
        g_arrayList = ParameterList_New(4);
        // The trailing 6 equals the byte length of abBytes. The 20000-byte case below passes its
        // buffer length the same way.
        SerializeArray_AddParameter(g_arrayList, offsetof(ArrayTask, abBytes), "bytes", 7, 1, 6);
        ParameterList_AddParameter(g_arrayList, offsetof(ArrayTask, tItems), SerializeList_GetParameterType(), "items",
                                   7, SerializeList_Context(g_itemType));
        ParameterList_AddParameter(g_arrayList, offsetof(ArrayTask, ptRef), SerializeQTaskRef_GetParameterType(), "ref",
                                   7, nullptr);
        SerializeStruct_AddParameter(g_arrayList, offsetof(ArrayTask, tInner), "inner", 7, g_innerList);
        // A parameter type with only a print handler, so saving it produces BrokenPrint's text.
        g_brokenType = ParameterList_NewParameterType("BrokenText", -1);
        ParameterList_LinkParameterEventHandler(g_brokenType, ParameterList_GetPrintParameterEvent(), BrokenPrint);
        g_brokenList = ParameterList_New(1);
        ParameterList_AddParameter(g_brokenList, offsetof(SaveTask, nA), g_brokenType, "a", 7, nullptr);

        // The same GetSerializeParameterList event is linked to a different list for each type.
        // Any type left without it has nothing to write, as the owner test shows for Container.
        const QTaskEvent getList = Serialize_GetGetSerializeParameterList();
        QTask_LinkQTaskEventHandlerFn(eSave, getList, SaveList);
        QTask_LinkQTaskEventHandlerFn(ePickup, getList, PickupList);
        QTask_LinkQTaskEventHandlerFn(eArray, getList, ArrayList);
        QTask_LinkQTaskEventHandlerFn(eBroken, getList, BrokenList);
        QTask_LinkQTaskEventHandlerFn(ePickup, Serialize_GetGetSerializeInfoQTaskEvent(), PickupInfo);
        QTask_LinkQTaskEventHandlerFn(eArray, QTASK_EVENT_CREATE, ArrayCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(eArray, QTASK_EVENT_DELETE, ArrayDelete);
        // Only these two types report deserialize-done to g_done.
        for (QTaskType t : {eSave, ePickup})
            QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeDoneQTaskEvent(), RecordDone);
        // Root for saves and loads. Load deserializes into it, and the lines find their tasks by
        // id.
        holder = QTask_NewFn(nullptr, eHolder, nullptr);
    }
    // holder is deleted first so that ArrayDelete still finds g_itemType. The types and lists go
    // next, and the modules close in reverse of their opening order.
    void TearDown() override {
        QTask_Delete(holder);
        for (QTaskType t : {eBroken, eArray, ePickup, eSave, eContainer, eHolder}) QTask_DeleteQTaskType(t);
        SerializeList_DeleteListType(g_itemType);
        ParameterList_DeleteParameterType(g_brokenType);
        for (ParameterList* l : {g_saveList, g_pickupList, g_itemList, g_innerList, g_arrayList, g_brokenList})
            ParameterList_Delete(l);
        SaveGame_Close();
        SerializeQTaskRef_Close();
        SerializeStruct_Close();
        SerializeArray_Close();
        SerializeList_Close();
        Serialize_Close();
        ParamsTest::TearDown();
    }

    // An id of -1 or less leaves the task without a Level id. Such a task writes nothing unless
    // something marks it, as the first test shows.
    SaveTask* NewSave(QTask* parent, QTaskType type, int32_t id, int32_t a, int32_t b) {
        auto* t = reinterpret_cast<SaveTask*>(QTask_NewFn(parent, type, nullptr));
        if (id >= 0) Level_DefineQTaskID(id, &t->tQTask);
        t->nA = a;
        t->nB = b;
        return t;
    }
    // Serializes the tree under root into save.qsc in the test directory and returns the file
    // text.
    std::string Save(QTask* root) {
        Serialize_Serialize("save.qsc", root);
        return vaq2test::ReadFile(dir_.file("save.qsc"));
    }
    // Writes the given text to load.qsc and deserializes it under holder. An empty string runs a
    // load with no lines.
    void Load(const std::string& text) {
        vaq2test::WriteFile(dir_.file("load.qsc"), text);
        Serialize_DeSerialize("load.qsc", holder);
    }
    // Counts only the direct children of parent that have the given type.
    int32_t Children(QTask* parent, QTaskType type) {
        int32_t n = 0;
        for (QTask* c = QTask_GetFirstChild(parent); c; c = QTask_GetNextSibling(c)) n += c->nType == type;
        return n;
    }

    QTaskType eHolder = QTASK_TYPE_UNDEFINED, eContainer = QTASK_TYPE_UNDEFINED, eSave = QTASK_TYPE_UNDEFINED;
    QTaskType ePickup = QTASK_TYPE_UNDEFINED, eArray = QTASK_TYPE_UNDEFINED, eBroken = QTASK_TYPE_UNDEFINED;
    QTask* holder = nullptr;
};

// The line reads as anchor id 12, type "SaveTest", depth 0, own id 12, then the values 1 and 0.
// Loading restores 1 and 0 over 8 and 9.
TEST_F(SerializeTest, ATaskWithAnIdWritesOneExactLineAndReadsItBack) {
    SaveTask* t = NewSave(holder, eSave, 12, 1, 0);
    NewSave(holder, eSave, -1, 5, 5);  // no id, not marked: writes nothing
    EXPECT_EQ(Save(holder), "DefineTaskState(12, \"SaveTest\", 0, 12, 1, 0);\n");
    t->nA = 8;
    t->nB = 9;
    Load("DefineTaskState(12, \"SaveTest\", 0, 12, 1, 0);\n");
    EXPECT_EQ(t->nA, 1);
    EXPECT_EQ(t->nB, 0);
}

// The container has the id, so it anchors the Pickups that have none. Index 2 means the third
// Pickup: the SaveTest child before them is not counted, and own id -1 means none.
TEST_F(SerializeTest, ARunTimeChildIsSavedThroughItsAnchorAndCreatedAgain) {
    QTask* container = QTask_NewFn(holder, eContainer, nullptr);
    Level_DefineQTaskID(40, container);
    NewSave(container, eSave, -1, 0, 0);
    for (int32_t i = 0; i < 3; ++i) NewSave(container, ePickup, -1, 100 + i, 0);
    const std::string saved = Save(holder);
    EXPECT_NE(saved.find("DefineTaskState(40, \"Container\", 1, \"Pickup\", 2, -1, 102);\n"), std::string::npos)
        << saved;
    // The last pickup is gone; loading makes it again.
    QTask_Delete(QTask_GetLastChild(container));
    // The deleted third Pickup is created again as the last child with nA 102. Saving once more
    // then gives identical text.
    Load(saved);
    ASSERT_EQ(Children(container, ePickup), 3);
    EXPECT_EQ(reinterpret_cast<SaveTask*>(QTask_GetLastChild(container))->nA, 102);
    EXPECT_EQ(Save(holder), saved);
    // Children hear that loading is done before their parents.
    QTask* inner = &NewSave(container, eSave, 41, 7, 0)->tQTask;
    NewSave(inner, eSave, 42, 8, 0);
    g_done.clear();
    // Even an empty load sends done events. The test asserts at least two entries, because at()
    // returns g_done.size() when a name is missing.
    Load("");
    ASSERT_GE(g_done.size(), 2u);
    const auto at = [&](const std::string& s) { return std::find(g_done.begin(), g_done.end(), s) - g_done.begin(); };
    EXPECT_LT(at("SaveTest8"), at("SaveTest7"));
}

// The owner type exists only in this test, so the test deletes its tasks and the type itself at
// the end.
TEST_F(SerializeTest, ATaskSavesItsOwnChildThroughItselfAndNothingOutsideItsTree) {
    const QTaskType owner = QTask_NewQTaskType("Owner", sizeof(SaveTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(owner, Serialize_GetGetSerializeParameterList(), SaveList);
    QTask_LinkQTaskEventHandlerFn(owner, Serialize_GetSerializeQTaskEvent(), OwnerSerialize);
    g_outsider = &NewSave(holder, eSave, -1, 6, 7)->tQTask;
    struct Case {
        int32_t containerId, ownerId;
        const char* expected;
    };
    // An owner without an id writes its child from its nearest task with one.
    const Case cases[] = {
        {40, 30,
         "DefineTaskState(30, \"Owner\", 1, \"SaveTest\", 0, -1, 4, 5);\n"
         "DefineTaskState(30, \"Owner\", 0, 30, 1, 2);\n"},
        {41, -1, "DefineTaskState(41, \"Container\", 2, \"Owner\", 0, \"SaveTest\", 0, -1, 4, 5);\n"},
    };
    // Case 1: the owner has id 30, so its child's line is anchored at 30 with depth 1, and the
    // owner's own line follows. Case 2: the owner has no id, so one line at container 41 holds the
    // path Owner index 0, SaveTest index 0, at depth 2. Save(container) saves only that subtree.
    for (const Case& c : cases) {
        QTask* container = QTask_NewFn(holder, eContainer, nullptr);
        Level_DefineQTaskID(c.containerId, container);
        SaveTask* o = NewSave(container, owner, c.ownerId, 1, 2);
        NewSave(&o->tQTask, eSave, -1, 4, 5);
        EXPECT_EQ(Save(container), c.expected);
    }
    // Nothing to write for a child without a save list.
    QTask* container = QTask_NewFn(holder, eContainer, nullptr);
    SaveTask* o = NewSave(container, owner, 31, 1, 2);
    QTask_NewFn(&o->tQTask, eContainer, nullptr);
    EXPECT_EQ(Save(container), "DefineTaskState(31, \"Owner\", 0, 31, 1, 2);\n");
    QTask_DeleteChildren(holder);
    g_outsider = nullptr;
    QTask_DeleteQTaskType(owner);
}

// With an empty list and a null reference, the line holds "0, -1" between the bytes and the inner
// values.
TEST_F(SerializeTest, TheSaveTypesWriteTheirTextFormsAndReadBack) {
    auto* a = reinterpret_cast<ArrayTask*>(QTask_NewFn(holder, eArray, nullptr));
    Level_DefineQTaskID(7, &a->tQTask);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(a->abBytes, bytes, 6);
    a->tInner = Inner{3, 0.5f};
    EXPECT_EQ(Save(holder), "DefineTaskState(7, \"ArrayTest\", 0, 7, 1, 2, 0x01020304, 0x05, 0x06, 0, -1, 3, 0.5);\n");

    SaveTask* target = NewSave(holder, eSave, 12, 1, 0);
    for (int32_t r = 1; r <= 2; ++r) {
        auto* item = static_cast<Item*>(Mem_Alloc(sizeof(Item)));
        item->nA = 10 * r;
        item->nB = 10 * r + 1;
        List_AddTail(&a->tItems, &item->tNode);
    }
    // With two items and a reference to task 12, the line holds "2, 10, 11, 20, 21" and then the
    // reference written as "12, \"SaveTest\", 0".
    a->ptRef = QTask_NewQTaskRef(&target->tQTask);
    const std::string saved = Save(holder);
    EXPECT_NE(saved.find("DefineTaskState(7, \"ArrayTest\", 0, 7, 1, 2, 0x01020304, 0x05, 0x06, 2, 10, 11, 20, 21, "
                         "12, \"SaveTest\", 0, 12, 3, 0.5);\n"),
              std::string::npos)
        << saved;

    // Cleared, then loaded: the same lines again.
    std::memset(a->abBytes, 0, 6);
    SerializeList_FreeItems(g_itemType, &a->tItems);
    QTask_DeleteQTaskRef(a->ptRef);
    a->ptRef = nullptr;
    a->tInner = Inner{0, 0.0f};
    Load(saved);
    EXPECT_EQ(std::memcmp(a->abBytes, bytes, 6), 0);
    EXPECT_EQ(List_Length(&a->tItems), 2);
    EXPECT_EQ(QReference_GetQTask(a->ptRef), &target->tQTask);
    EXPECT_EQ(Save(holder), saved);

    // An empty reference and an empty list read back empty.
    Load("DefineTaskState(7, \"ArrayTest\", 0, 7, 1, 2, 0x01020304, 0x05, 0x06, 0, -1, 3, 0.5);\n");
    EXPECT_EQ(List_Length(&a->tItems), 0);
    EXPECT_EQ(a->ptRef, nullptr);
}

// Each line is loaded alone. After every line, the task values, the bytes, the inner value, the
// null reference, the empty list and the childless container must all be as before. The third line
// gives its reference a depth of -3.
TEST_F(SerializeTest, MalformedLinesChangeNothing) {
    SaveTask* t = NewSave(holder, eSave, 12, 1, 0);
    QTask* container = QTask_NewFn(holder, eContainer, nullptr);
    Level_DefineQTaskID(40, container);
    auto* a = reinterpret_cast<ArrayTask*>(QTask_NewFn(holder, eArray, nullptr));
    Level_DefineQTaskID(7, &a->tQTask);
    const uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
    std::memcpy(a->abBytes, bytes, 6);
    a->tInner = Inner{4, 1.0f};
    const char* lines[] = {
        "DefineTaskState(7, \"ArrayTest\", 0, 7, 2, 2, 1, 2, 3, 4, 0, -1, 3, 0.5);",  // array count too large
        "DefineTaskState(7, \"ArrayTest\", 0, 7, 1, 2, 0x01020304, 5, 6, 99, 1, -1, 3, 0.5);",  // list count
        "DefineTaskState(7, \"ArrayTest\", 0, 7, 1, 2, 0x01020304, 5, 6, 0, 12, \"SaveTest\", -3, 12, 3, 0.5);",
        "DefineTaskState(40, \"Container\", 1, \"Pickup\", -1, -1, 5);",  // negative index
        "DefineTaskState(40, \"Container\", -1, -1, 5);",  // negative depth
        "DefineTaskState(40, \"Container\", 1, \"Pickup\", 0, 5000, 5);",  // own id out of range
        "DefineTaskState(5000, \"SaveTest\", 0, 5000, 9, 9);",  // anchor id out of range
        "DefineTaskState(12, \"SaveTest\", 0, 12, 9);",  // too few values
        "DefineTaskState(12, \"Container\", 0, 12, 9, 9);",  // anchor of another type
        "DefineTaskState(12, \"SaveTestSaveTestSaveTestSaveTest1\", 0, 12, 9, 9);",  // type name too long
        "DefineTaskState(40, \"Container\", 1, \"Pickup\", 0, -1);",  // creatable, but no value
        "DefineTaskState(40, \"Container\", 1, \"NoSuchType\", 0, -1, 5);",
        "DefineTaskState(12);",
        "DefineTaskState();",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Load(std::string(line) + "\n");
        EXPECT_EQ(t->nA, 1);
        EXPECT_EQ(t->nB, 0);
        EXPECT_EQ(std::memcmp(a->abBytes, bytes, 6), 0);
        EXPECT_EQ(a->tInner.nX, 4);
        EXPECT_EQ(a->ptRef, nullptr);
        EXPECT_EQ(List_Length(&a->tItems), 0);
        EXPECT_EQ(QTask_GetFirstChild(container), nullptr);
    }
    // A good line after bad ones is still read.
    Load(std::string(lines[0]) + "\nDefineTaskState(12, \"SaveTest\", 0, 12, 2, 3);\n");
    EXPECT_EQ(t->nA, 2);
}

// The first line creates a Pickup under container 40 with own id 1000. Each following line anchors
// at the previous id and creates a Pickup with id+1, which asks for a chain 400 levels deep.
TEST_F(SerializeTest, SaveLinesCannotBuildAChainDeeperThanTheLimit) {
    QTask* container = QTask_NewFn(holder, eContainer, nullptr);
    Level_DefineQTaskID(40, container);
    std::string lines = "DefineTaskState(40, \"Container\", 1, \"Pickup\", 0, 1000, 1);\n";
    for (int32_t id = 1000; id < 1400; ++id)
        lines += "DefineTaskState(" + std::to_string(id) + ", \"Pickup\", 1, \"Pickup\", 0, " +
                 std::to_string(id + 1) + ", 1);\n";
    Load(lines);
    int32_t depth = 0;
    // The count starts at holder and includes the container, following last children down to the
    // deepest task.
    for (QTask* t = holder; t; t = QTask_GetLastChild(t)) ++depth;
    EXPECT_EQ(depth, SERIALIZE_MAX_CREATE_DEPTH);
}

// A 20000-byte array fits into a buffer eight times its size. With a capacity of 100, PrintValues
// returns -1.
TEST_F(SerializeTest, LongLinesAreWrittenWhole) {
    ParameterList* list = ParameterList_New(1);
    const int32_t size = 20000;
    SerializeArray_AddParameter(list, 0, "big", 7, 1, size);
    std::vector<uint8_t> data(size, 0xAB);
    std::vector<char> out(size * 8);
    const int32_t n = Serialize_PrintValues(data.data(), list, out.data(), static_cast<int32_t>(out.size()), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Serialize_PrintValues(data.data(), list, out.data(), 100, 0), -1);
    ParameterList_Delete(list);
    // Through the writer: a line longer than the first buffer.
    auto* a = reinterpret_cast<ArrayTask*>(QTask_NewFn(holder, eArray, nullptr));
    Level_DefineQTaskID(7, &a->tQTask);
    // 2000 items whose nA has seven digits make a single line longer than SERIALIZE_LINE_SIZE. The
    // items are freed before the load, so the count of 2000 shows that every item was read back.
    for (int32_t r = 0; r < 2000; ++r) {
        auto* item = static_cast<Item*>(Mem_Alloc(sizeof(Item)));
        item->nA = 1000000 + r;
        item->nB = r;
        List_AddTail(&a->tItems, &item->tNode);
    }
    const std::string saved = Save(holder);
    EXPECT_GT(saved.size(), static_cast<size_t>(SERIALIZE_LINE_SIZE));
    SerializeList_FreeItems(g_itemType, &a->tItems);
    Load(saved);
    EXPECT_EQ(List_Length(&a->tItems), 2000);
}

// ---- Save-game files ----

TEST_F(SerializeTest, ASlotSaveIsBytecodeWithItsHeaderAndTrailingText) {
    // SaveGame_Create returns 1 and leaves no ".new" file behind. The slot loads as a bytecode
    // script whose file info is the given text.
    SaveTask* t = NewSave(holder, eSave, 12, 1, 0);
    const SaveGameInfo info{63, 5, 9000, 1};
    ASSERT_EQ(SaveGame_Create("slot.vaq2save", holder, &info, "Yohoo!"), 1);
    EXPECT_FALSE(vaq2test::FileExists(dir_.file("slot.vaq2save.new")));
    Script* script = Script_New("slot.vaq2save");
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->isByteCode);
    EXPECT_STREQ(Script_GetFileInfo(script), "Yohoo!");
    Script_Delete(script);

    // Check reads only the header into read, so nA stays 77. Load applies the saved state and
    // restores 1.
    t->nA = 77;
    SaveGameInfo read{};
    EXPECT_EQ(SaveGame_Check(&read, "slot.vaq2save"), 1);
    EXPECT_EQ(read.nVersion, 63);
    EXPECT_EQ(read.nMission, 5);
    EXPECT_EQ(read.nTime, 9000);
    EXPECT_EQ(read.isValid, 1);
    EXPECT_EQ(t->nA, 77);  // the header only
    EXPECT_EQ(SaveGame_Load(&read, "slot.vaq2save", holder), 1);
    EXPECT_EQ(t->nA, 1);
}

// Text headers are "SaveGameInfo(...)" lines. Version 62 is refused, 63 is accepted, a header with
// two values is refused, and so is a missing file.
TEST_F(SerializeTest, HeadersOfOldVersionsAndInvalidRecordsAreRefused) {
    vaq2test::WriteFile(dir_.file("old.qsc"), "SaveGameInfo(62, 5, 9000);\r\nBreakScript();\r\n");
    SaveGameInfo read{};
    EXPECT_EQ(SaveGame_Check(&read, "old.qsc"), 0);
    vaq2test::WriteFile(dir_.file("new.qsc"), "SaveGameInfo(63, 5, 9000);\r\nBreakScript();\r\n");
    EXPECT_EQ(SaveGame_Check(&read, "new.qsc"), 1);
    vaq2test::WriteFile(dir_.file("short.qsc"), "SaveGameInfo(63, 5);\r\n");
    EXPECT_EQ(SaveGame_Check(&read, "short.qsc"), 0);
    EXPECT_EQ(SaveGame_Check(&read, "missing.qsc"), 0);
    // A record with isValid 0 makes Create return 0 without writing a file.
    const SaveGameInfo invalid{63, 5, 9000, 0};
    EXPECT_EQ(SaveGame_Create("none.qsc", holder, &invalid, nullptr), 0);
    EXPECT_FALSE(vaq2test::FileExists(dir_.file("none.qsc")));
}

// The first save writes nA 1. The two saves after it fail, so the slot must still hold that first
// state.
TEST_F(SerializeTest, AFailedSaveReturnsZeroAndThePreviousSaveStillLoads) {
    SaveTask* t = NewSave(holder, eSave, 12, 1, 0);
    const SaveGameInfo info{63, 5, 9000, 1};
    ASSERT_EQ(SaveGame_Create("slot.vaq2save", holder, &info, "Yohoo!"), 1);
    // A compile that fails.
    SaveTask* broken = NewSave(holder, eBroken, 13, 0, 0);
    t->nA = 2;
    EXPECT_EQ(SaveGame_Create("slot.vaq2save", holder, &info, "Yohoo!"), 0);
    QTask_Delete(&broken->tQTask);
    // A write that fails: the text file cannot be made.
    ASSERT_EQ(mkdir(dir_.file("slot.vaq2save.new").c_str(), 0700), 0);
    EXPECT_EQ(SaveGame_Create("slot.vaq2save", holder, &info, "Yohoo!"), 0);
    rmdir(dir_.file("slot.vaq2save.new").c_str());
    t->nA = 3;
    SaveGameInfo read{};
    EXPECT_EQ(SaveGame_Load(&read, "slot.vaq2save", holder), 1);
    EXPECT_EQ(t->nA, 1);
    EXPECT_FALSE(vaq2test::FileExists(dir_.file("slot.vaq2save.new")));
}

using SerializeDeathTest = SerializeTest;

// SetUp has already made the TestItem type, so this loop asks for more list types in total than
// SERIALIZELIST_MAX_TYPES.
void MakeListTypes() {
    for (int32_t i = 0; i < SERIALIZELIST_MAX_TYPES; ++i)
        SerializeList_NewListType("Filler", nullptr, 16, nullptr, nullptr, nullptr);
}

// EXPECT_EXIT runs the loop in a child process and expects exit code 1 with this message, so the
// fatal exit does not end the test run.
TEST_F(SerializeDeathTest, A33rdListTypeIsFatal) {
    EXPECT_EXIT(MakeListTypes(), testing::ExitedWithCode(1), "Failed to create new SerializeList type.");
}

}  // namespace
