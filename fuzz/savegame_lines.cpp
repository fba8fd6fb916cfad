// Runs arbitrary script text, meant as "DefineTaskState" lines of a save game,
// against a small task tree with every save type, then writes the tree again.
// Save files are outside input: no line may crash, stop or corrupt the tree.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/callqueue.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "fuzz_support.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "level/serializelist.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "script/expression.h"
#include "script/scriptcontrol.h"

namespace {

// Element type of the "items" list; its a and n fields are read and written through the two-entry
// parameter list built in Open, and SerializeList is given sizeof(Item) for each element.
struct Item {
    Node tNode;
    int32_t nA;
    char zName[16];
};

// Saved as the single "inner" field through SerializeStruct, with nX under "x" and fY under "y".
struct Inner {
    int32_t nX;
    float fY;
};

// One record type for every task of the tree: all save fields in one list.
struct FuzzTask {
    // Must stay the first member, because Create and Delete cast the QTask pointer they receive
    // straight to FuzzTask.
    QTask tQTask;
    int32_t nA;
    uint8_t abBytes[7];
    List tItems;
    // Owned by the task: Delete releases it with QTask_DeleteQTaskRef and sets it to null.
    QReference* ptRef;
    Inner tInner;
    char zName[16];
    // Owned by the task and freed with Mem_DeAlloc in Delete.
    char* zText;
    Real32x9 mExact;
    uint8_t isFlag;
};

// Set once in Open. Holder is registered with the plain QTask size and gets no handlers, so it
// contributes no save fields.
QTaskType g_holder = QTASK_TYPE_UNDEFINED;
QTaskType g_container = QTASK_TYPE_UNDEFINED;
QTaskType g_saved = QTASK_TYPE_UNDEFINED;
QTaskType g_pickup = QTASK_TYPE_UNDEFINED;
ParameterList* g_list = nullptr;
int32_t g_itemType = -1;
// Rebuilt by BuildTree for each input and deleted by FreeTree at its end.
QTask* g_root = nullptr;

// Answers the get-parameter-list event by storing g_list through the context pointer; the comma
// expression then returns nullptr.
void* GetList(QTask*, void* c) { return *static_cast<ParameterList**>(c) = g_list, nullptr; }
// Fills the caller's SerializeInfo with {1, 1}; it is linked only to the Pickup type.
void* PickupInfo(QTask*, void* c) { return *static_cast<SerializeInfo*>(c) = SerializeInfo{1, 1}, nullptr; }
// Starts every FuzzTask with an empty item list, so loading and Delete never walk an uninitialised
// list.
void* Create(QTask* t, void*) {
    List_Init(&reinterpret_cast<FuzzTask*>(t)->tItems);
    return nullptr;
}
// The pointers are nulled after release so that running this again frees nothing twice.
void* Delete(QTask* t) {
    auto* f = reinterpret_cast<FuzzTask*>(t);
    SerializeList_FreeItems(g_itemType, &f->tItems);
    if (f->ptRef) QTask_DeleteQTaskRef(f->ptRef);
    if (f->zText) Mem_DeAlloc(f->zText);
    f->ptRef = nullptr;
    f->zText = nullptr;
    return nullptr;
}

// Subsystems are opened before any task type, parameter list or handler is registered, since each
// registration below uses them.
void Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    QTask_Open();
    CallQueue_Open();
    ParameterList_Open();
    Level_Open();
    Serialize_Open();
    SerializeList_Open();
    SerializeArray_Open();
    SerializeStruct_Open();
    SerializeQTaskRef_Open();
    ParameterEnumList_Open();

    const QTaskType base = QTask_GetBaseQTaskType();
    g_holder = QTask_NewQTaskType("Holder", sizeof(QTask), base, 0);
    g_container = QTask_NewQTaskType("Container", sizeof(FuzzTask), base, 0);
    g_saved = QTask_NewQTaskType("Saved", sizeof(FuzzTask), base, 0);
    g_pickup = QTask_NewQTaskType("Pickup", sizeof(FuzzTask), base, 0);

    // Static so the item and inner parameter lists live as long as the list and struct types that
    // point at them.
    static ParameterList* items = ParameterList_New(2);
    ParameterList_AddParameter(items, offsetof(Item, nA), Level_GetParameterTypeint32(), "a", 7, nullptr);
    ParameterList_AddParameter(items, offsetof(Item, zName), Level_GetParameterTypeString16(), "n", 7, nullptr);
    g_itemType = SerializeList_NewListType("FuzzItem", items, sizeof(Item), nullptr, nullptr, nullptr);
    static ParameterList* inner = ParameterList_New(2);
    ParameterList_AddParameter(inner, offsetof(Inner, nX), Level_GetParameterTypeint32(), "x", 7, nullptr);
    ParameterList_AddParameter(inner, offsetof(Inner, fY), Level_GetParameterTypeReal32(), "y", 7, nullptr);

    // Nine entries, one for each field added below.
    g_list = ParameterList_New(9);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, nA), Level_GetParameterTypeint32(), "a", 7, nullptr);
    SerializeArray_AddParameter(g_list, offsetof(FuzzTask, abBytes), "bytes", 7, 1, 7);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, tItems), SerializeList_GetParameterType(), "items", 7,
                               SerializeList_Context(g_itemType));
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, ptRef), SerializeQTaskRef_GetParameterType(), "ref", 7,
                               nullptr);
    SerializeStruct_AddParameter(g_list, offsetof(FuzzTask, tInner), "inner", 7, inner);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, zName), Level_GetParameterTypeString16(), "name", 7,
                               nullptr);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, zText), Level_GetParameterTypeVarString(), "text", 7,
                               nullptr);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, mExact), Level_GetParameterTypeReal32x9Exact(), "m", 7,
                               nullptr);
    ParameterList_AddParameter(g_list, offsetof(FuzzTask, isFlag), Level_GetParameterTypebool8(), "flag", 7,
                               nullptr);

    // Container, Saved and Pickup share the create, delete and parameter-list handlers.
    for (QTaskType t : {g_container, g_saved, g_pickup}) {
        QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
        QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetList);
    }
    QTask_LinkQTaskEventHandlerFn(g_pickup, Serialize_GetGetSerializeInfoQTaskEvent(), PickupInfo);
}

// holder { Saved 12 { Pickup }, Container 40 { Pickup, Saved 41 } }
void BuildTree() {
    // The level ids 12, 40 and 41 let input lines name these tasks. Each Pickup has no id and is
    // reached only through its parent.
    g_root = QTask_NewFn(nullptr, g_holder, nullptr);
    QTask* saved = QTask_NewFn(g_root, g_saved, nullptr);
    Level_DefineQTaskID(12, saved);
    QTask_NewFn(saved, g_pickup, nullptr);
    QTask* container = QTask_NewFn(g_root, g_container, nullptr);
    Level_DefineQTaskID(40, container);
    QTask_NewFn(container, g_pickup, nullptr);
    Level_DefineQTaskID(41, QTask_NewFn(container, g_saved, nullptr));
}

void FreeTree() {
    QTask_Delete(g_root);
    g_root = nullptr;
    // Every id is cleared so that the next BuildTree starts with no id left pointing at a deleted
    // task.
    for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id) Level_ClearQTaskID(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs Open only on the first call.
    static bool isOpen = (Open(), true);
    (void)isOpen;
    // Inputs over 64 KiB are skipped.
    if (size > 1 << 16) return 0;
    BuildTree();

    InputStream stream;
    InputStream_AllocLine(&stream, reinterpret_cast<const char*>(data), uint32_t(size));
    char buffer[TOKEN_TEXT_SIZE];
    ParseContext context;
    ParseContext_Init(&context, &stream, buffer, sizeof(buffer));
    Script_isError = 0;
    // Bounds the expression steps so looping or repeated argument reads end.
    Expression_SetStepBudget(20000);
    while (Token_GetToken(&context, &context.tToken)) {
        ScriptControlBlock* block = nullptr;
        // A statement that fails to parse ends the run; the rest of the text is not read.
        if (!ScriptControl_ParseStatementBlock(&context, &block)) break;
        ScriptControlBlock_Execute(block);
        ScriptControlBlock_Delete(block);
        if (Expression_IsStepBudgetSpent()) break;
        // The error flag is cleared after each statement, so one failing line does not mark the
        // next as failed.
        Script_isError = 0;
    }
    Expression_SetStepBudget(0);
    InputStream_DeAlloc(&stream);

    // What was read is written again.
    Serialize_Serialize("out.qsc", g_root);
    FreeTree();
    return 0;
}
