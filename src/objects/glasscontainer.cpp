/*
 * Keeps one glass container task that lists the current panes, drives their GlassRun event on each
 * run, and saves and restores which panes were broken. The first GlassContainer_RegisterGlass
 * creates the container under the level task, and its create handler makes it ptCurrent. Saving
 * writes one script call per pane. Loading runs those calls, which store each key's state in the
 * restore table, and the deserialize-done handler then applies the stored state to each listed
 * pane and empties the table. Keys come from GlassContainer_MakeHashKey, a path of child indices
 * and model names up to a task with a level id.
 */
#include "objects/glasscontainer.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/vector.h"
#include "level/level.h"
#include "level/serialize.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigidmagicobj.h"
#include "objects/glass.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Name used both in saved lines and for the script function registered in Open.
constexpr char kScriptFunction[] = "GlassContainer";
constexpr uint32_t GLASSCONTAINER_PANES = 64;
constexpr uint32_t GLASSCONTAINER_PANES_GROW = 32;
constexpr uint32_t GLASSCONTAINER_RESTORE_BUCKETS = 1024;

// ptCurrent is the one container that panes register with; acKey is the buffer
// GlassContainer_RegisterGlass returns.
struct GlassContainerModule {
    QTask* ptCurrent = nullptr;
    QTaskEvent eGlassRun = QTASK_EVENT_NULL;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    char acKey[GLASSKEY_SIZE] = {};
};
GlassContainerModule GlassContainer_t;

GlassContainer* AsContainer(QTask* task) { return reinterpret_cast<GlassContainer*>(task); }

// Appends to the key while it has room; reports a cut once.
struct KeyWriter {
    char* pcBuffer;
    int32_t nUsed;
    bool isCut;
    // vsnprintf returns the full length wanted, so n >= room means the text was cut; nUsed is then
    // pinned to the last byte and later adds do nothing. Example: with 10 bytes left, "door-" adds
    // 5; with 3 left, it writes "do" and marks the key cut.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (isCut) return;
        va_list args;
        va_start(args, format);
        const int32_t room = GLASSKEY_SIZE - nUsed;
        const int32_t n = std::vsnprintf(pcBuffer + nUsed, static_cast<size_t>(room), format, args);
        va_end(args);
        if (n < 0 || n >= room) {
            isCut = true;
            nUsed = GLASSKEY_SIZE - 1;
            return;
        }
        nUsed += n;
    }
};

// False when the model object type is not registered.
bool IsModelObj(const QTask* task) {
    return ModelObj_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, ModelObj_GetQTaskType());
}

void AddModelName(KeyWriter& key, const QTask* task) {
    if (!IsModelObj(task)) return;
    const LODVirModel* model = ModelObj_Get(task)->ptLODVirModel;
    // The model name is limited to 15 characters; a model object without a model adds only "-".
    key.Add("%.15s-", model ? model->zName : "");
}

// Null for panes that are not rigid magic objects, which ends the key after the pane's own index.
QTask* OwnerOf(QTask* pane) {
    if (RigidMagicObj_GetQTaskType() == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(pane->nType, RigidMagicObj_GetQTaskType()))
        return nullptr;
    return RigidMagicObj_Get(pane)->ptOwner;
}

// Sets ptCurrent so that RegisterGlass finds the new container right after QTask_NewFn returns.
void* GlassContainer_CreateHandler(QTask* task, void*) {
    GlassContainer* c = AsContainer(task);
    GlassContainer_t.ptCurrent = task;
    c->ptPanes = QVector_New(GLASSCONTAINER_PANES, GLASSCONTAINER_PANES_GROW, 0);
    c->ptRestoreTable = QHashTable_New(GLASSCONTAINER_RESTORE_BUCKETS, 1, 1);
    return nullptr;
}

// Panes already removed stay in the vector; Glass_GlassRunHandler returns at once for them.
void* GlassContainer_RunHandler(QTask* task) {
    const QVector* panes = AsContainer(task)->ptPanes;
    for (uint32_t i = 0; i < QVector_GetSize(panes); ++i)
        QTask_TriggerQTaskEventNoContext(static_cast<QTask*>(QVector_GetElement(panes, i)),
                                         GlassContainer_t.eGlassRun);
    return nullptr;
}

// Clears ptCurrent only when it is this container, so a later registration creates a new one.
void* GlassContainer_DeleteHandler(QTask* task) {
    GlassContainer* c = AsContainer(task);
    if (c->ptPanes) QVector_Delete(c->ptPanes);
    if (c->ptRestoreTable) QHashTable_Delete(c->ptRestoreTable);
    c->ptPanes = nullptr;
    c->ptRestoreTable = nullptr;
    if (GlassContainer_t.ptCurrent == task) GlassContainer_t.ptCurrent = nullptr;
    return nullptr;
}

// One save-game line per pane: 1 only for a pane already out of the world.
void GlassContainer_SerializeGlassCallback(SerializeLineWriter* writer, QTask* pane) {
    char line[GLASSKEY_SIZE + 32];
    const int32_t n = std::snprintf(line, sizeof line, "%s(\"%s\", %d);\r\n", kScriptFunction,
                                    Glass_GetGlassContainerID(pane), Glass_IsBroken(pane) ? 1 : 0);
    if (n <= 0 || n >= static_cast<int32_t>(sizeof line)) return;
    if (writer->ptFile && File_Write(writer->ptFile, line, n) == 0) writer->isFailed = 1;
}

void* GlassContainer_SerializeHandler(QTask* task, void* context) {
    auto* writer = static_cast<SerializeLineWriter*>(context);
    const QVector* panes = AsContainer(task)->ptPanes;
    if (!writer || !panes) return nullptr;
    for (uint32_t i = 0; i < QVector_GetSize(panes); ++i)
        GlassContainer_SerializeGlassCallback(writer, static_cast<QTask*>(QVector_GetElement(panes, i)));
    return nullptr;
}

// Each pane gets its stored state: a found value v gives v - 1, and a missing key gives 0, so
// panes with no saved line become intact. Found entries are removed, and emptying the table drops
// keys that matched no pane.
void* GlassContainer_DeSerializeDoneHandler(QTask* task, void*) {
    GlassContainer* c = AsContainer(task);
    if (!c->ptPanes || !c->ptRestoreTable) return nullptr;
    for (uint32_t i = 0; i < QVector_GetSize(c->ptPanes); ++i) {
        QTask* pane = static_cast<QTask*>(QVector_GetElement(c->ptPanes, i));
        const char* key = Glass_GetGlassContainerID(pane);
        const auto stored = reinterpret_cast<intptr_t>(QHashTable_GetElement(c->ptRestoreTable, key));
        int32_t state = 0;
        if (stored) {
            QHashTable_RemoveElement(c->ptRestoreTable, key);
            state = static_cast<int32_t>(stored - 1);
        }
        // A state of 1 only marks the pane; it leaves the world at the next GlassRun, without
        // shards.
        Glass_SetBroken(pane, state);
    }
    QHashTable_Empty(c->ptRestoreTable);
    return nullptr;
}

}  // namespace

// "GlassContainer"(key, state): remembered until the save game has been read.
ScriptValue GlassContainer_DeSerializeScriptFunction(ScriptContext, ScriptArgs* args) {
    const ScriptValue none{0, 0.0, ""};
    QTask* current = GlassContainer_t.ptCurrent;
    // Ignores the line when there is no current container or when it has other than two arguments.
    if (!current || Script_GetNumArguments(args) != 2) return none;
    char key[GLASSKEY_SIZE];
    Script_EvalArgString(args, 0, key, sizeof key);
    const int32_t state = Script_EvalArgInt(args, 1);
    // Stored plus one: the table answers 0 for a missing key.
    const intptr_t value = static_cast<intptr_t>(state) + 1;
    // A state of -1 would store 0 and look missing, so it is dropped; a state of 1 is stored as 2.
    if (value == 0) return none;
    QHashTable_AddElement(AsContainer(current)->ptRestoreTable, key, reinterpret_cast<void*>(value));
    return none;
}

void GlassContainer_Open() {
    GlassContainerModule& m = GlassContainer_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eType = QTask_NewQTaskType("GlassContainer", sizeof(GlassContainer), base, 0);
    // Created on the base type so that glass, or any other type, can link a GlassRun handler.
    m.eGlassRun = QTask_NewQTaskEventNoContextFn(base, "GlassRun");
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, GlassContainer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, GlassContainer_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, GlassContainer_DeleteHandler);
    // Serialize handlers are linked only when the serialize module has created those events.
    if (Serialize_GetSerializeQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(m.eType, Serialize_GetSerializeQTaskEvent(), GlassContainer_SerializeHandler);
    if (Serialize_GetDeSerializeDoneQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(m.eType, Serialize_GetDeSerializeDoneQTaskEvent(),
                                      GlassContainer_DeSerializeDoneHandler);
    Script_RegisterFunction(kScriptFunction, GlassContainer_DeSerializeScriptFunction, 0, -1);
    m.ptCurrent = nullptr;
}

void GlassContainer_Close() {
    GlassContainerModule& m = GlassContainer_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kScriptFunction, &symbol)) Script_RemoveSymbol(kScriptFunction);
    if (m.eGlassRun != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eGlassRun);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = GlassContainerModule{};
}

QTaskType GlassContainer_GetQTaskType() { return GlassContainer_t.eType; }
QTaskEvent GlassContainer_GetGlassRunQTaskEvent() { return GlassContainer_t.eGlassRun; }
QTask* GlassContainer_GetCurrent() { return GlassContainer_t.ptCurrent; }

// Returns acKey, shared by every call and rewritten by the next one, so callers copy it. It is
// empty when the module is closed, the pane is null, there is no level task or the container could
// not be created.
const char* GlassContainer_RegisterGlass(QTask* pane) {
    GlassContainerModule& m = GlassContainer_t;
    m.acKey[0] = '\0';
    if (m.eType == QTASK_TYPE_UNDEFINED || !pane) return m.acKey;
    if (!m.ptCurrent) {
        QTask* level = Level_GetLevelQTask();
        if (!level) return m.acKey;
        // The container's create handler sets ptCurrent; if it did not, registration gives up.
        QTask_NewFn(level, m.eType, nullptr);
        if (!m.ptCurrent) return m.acKey;
    }
    GlassContainer_MakeHashKey(m.acKey, pane);
    QVector_AddElement(AsContainer(m.ptCurrent)->ptPanes, pane);
    return m.acKey;
}

// Removes the pane by pointer from the current container's list, when there is a container.
void GlassContainer_RemoveGlass(QTask* pane, const char*) {
    if (QTask* current = GlassContainer_t.ptCurrent) QVector_RemoveElementByPointer(AsContainer(current)->ptPanes, pane);
}

// Zero-based position among the parent's children, so the third child gives 2; -1 when there is no
// parent or the task is not found.
int32_t GlassContainer_GetChildIndex(const QTask* task, const QTask* parent) {
    if (!parent) return -1;
    int32_t index = 0;
    for (const QTask* child = QTask_GetFirstChild(parent); child; child = QTask_GetNextSibling(child), ++index)
        if (child == task) return index;
    return -1;
}

// Walks up from the pane's owner until a task with a level id. Each step adds the model name and
// the child index, and a parentless magic object container adds "M-" and continues from its owner.
// Example: a pane that is child 2, whose owner model door is child 0 of level task house with id
// 17, gives "2-door-0-house-17".
void GlassContainer_MakeHashKey(char* buffer, QTask* pane) {
    KeyWriter key{buffer, 0, false};
    buffer[0] = '\0';
    key.Add("%d-", GlassContainer_GetChildIndex(pane, pane->ptParent));
    QTask* t = OwnerOf(pane);
    while (t && Level_GetLevelQTaskIDFromQTask(t) == -1) {
        AddModelName(key, t);
        if (t->ptParent) {
            key.Add("%d-", GlassContainer_GetChildIndex(t, t->ptParent));
            t = t->ptParent;
        } else if (MagicObjContainer_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(t->nType, MagicObjContainer_GetQTaskType())) {
            key.Add("M-");
            t = reinterpret_cast<MagicObjContainer*>(t)->ptOwner;
        } else {
            // A parentless task that is neither numbered nor a container: the
            // walk cannot go on.
            t = nullptr;
        }
    }
    // When the walk ends at a numbered task, its model name and level id close the key; when it
    // stops early, the key ends with a dash.
    if (t) {
        AddModelName(key, t);
        key.Add("%d", Level_GetLevelQTaskIDFromQTask(t));
    }
    // Warns once per key, after the walk, when the key was cut.
    if (key.isCut) LDebug_Warning("GlassContainer: a glass key longer than %d characters was cut\n", GLASSKEY_SIZE - 1);
}
