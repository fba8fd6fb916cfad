/*
 * Registers a saved level-object type whose tasks hold magic-object configurations loaded from one
 * task file, and reports how full the magic-object type table is. Load puts the file name in the
 * module's zLoading around the load, so the create handler can copy it into whichever container is
 * created, whether loaded from the file or made empty. The update handler recounts the table, sets
 * the file name as the task's note, and writes the file when the "Save" push button was set. Open
 * must run before Load, because it makes the type id that Load checks for and creates.
 */
#include "models/magicobjconfigcontainer.h"

#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/magicobj.h"

namespace {

// Module state: the type id made by Open, and the parameter list that the type descriptor reaches
// through a pointer.
struct MagicObjConfigContainerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // The file being loaded: the container it creates records it.
    const char* zLoading = nullptr;
};
MagicObjConfigContainerModule MagicObjConfigContainer_t;

MagicObjConfigContainer* AsContainer(QTask* task) { return reinterpret_cast<MagicObjConfigContainer*>(task); }

// zFile takes the loading name only while Load is running; a container created any other way gets
// an empty name and never saves from its button.
void* MagicObjConfigContainer_CreateHandler(QTask* task, void*) {
    MagicObjConfigContainer* c = AsContainer(task);
    c->isSave = 0;
    c->nMaxAllowed = MAGICOBJ_MAX_TYPES;
    c->nUsed = c->nCounted = 0;
    String_Copy(c->zFile, sizeof c->zFile, MagicObjConfigContainer_t.zLoading ? MagicObjConfigContainer_t.zLoading : "");
    return nullptr;
}

// Only the first MagicObj_nMagicObjType entries are counted. For example, 5 counted with 2 empty
// names gives nUsed 3 and nCounted 5.
void* MagicObjConfigContainer_UpdateInternalDataHandler(QTask* task, void*) {
    MagicObjConfigContainer* c = AsContainer(task);
    int32_t used = 0;
    for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i) used += MagicObj_atMagicObjType[i].zName[0] ? 1 : 0;
    c->nUsed = used;
    c->nCounted = MagicObj_nMagicObjType;
    Level_SetQTaskNote(task, c->zFile);
    // The button is cleared after each update, so one press saves at most once; with no file name
    // nothing is written.
    if (c->isSave && c->zFile[0]) MagicObjConfigContainer_Save(task, c->zFile);
    c->isSave = 0;
    return nullptr;
}

// The descriptor holds the address of ptParameterList, not its value, so the list that Open builds
// after making the type is still seen by it.
const LevelObjectType MagicObjConfigContainer_tType = {
    "MagicObjConfigContainer", sizeof(MagicObjConfigContainer), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    MagicObjConfigContainer_CreateHandler, nullptr, QTask_NullHandlerNoContext,
    MagicObjConfigContainer_UpdateInternalDataHandler, nullptr, nullptr,
    &MagicObjConfigContainer_t.ptParameterList, nullptr,
};

}  // namespace

QTask* MagicObjConfigContainer_Load(QTask* parent, const char* fileName) {
    MagicObjConfigContainerModule& m = MagicObjConfigContainer_t;
    // This must be set before Level_LoadQTask, so the create handler of the loaded root records
    // the file.
    m.zLoading = fileName;
    // A null file name skips loading and ends in an empty container.
    QTask* root = fileName ? Level_LoadQTask(parent, fileName, 0) : nullptr;
    if (root && root->nType != m.eQTaskType) {
        LDebug_Warning("%s: the file makes no magic-object configuration container", fileName);
        root = nullptr;
    }
    // The empty container stands for the file all the same: it saves there.
    if (!root) root = QTask_NewFn(parent, m.eQTaskType, nullptr);
    // It is cleared only after the fallback creation, so an empty container also records the file
    // name.
    m.zLoading = nullptr;
    Level_ClearQTaskIDRecursive(root);
    return root;
}

// Answers 0 for a null container, a null or empty name, or a failed write; a failed write also
// logs the level's error string.
int32_t MagicObjConfigContainer_Save(QTask* container, const char* fileName) {
    if (!container || !fileName || !fileName[0]) return 0;
    if (Level_SaveQTask(fileName, container, 1, 0)) return 1;
    LDebug_Warning("%s", Level_GetErrorString());
    return 0;
}

QTaskType MagicObjConfigContainer_GetQTaskType() { return MagicObjConfigContainer_t.eQTaskType; }

void MagicObjConfigContainer_Open() {
    MagicObjConfigContainerModule& m = MagicObjConfigContainer_t;
    m.eQTaskType = LevelObject_NewType<MagicObjConfigContainer_tType>();
    ParameterList* list = ParameterList_New(4);
    // Each add returns the list to keep using, so every result is reassigned; only the last one is
    // stored in the module.
    list = ParameterList_AddParameter(list, offsetof(MagicObjConfigContainer, isSave),
                                      Level_GetParameterTypePushButton(), "Save", 6, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MagicObjConfigContainer, nMaxAllowed),
                                      Level_GetParameterTypeint32(), "Max allowed magic object types.", 2, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MagicObjConfigContainer, nUsed), Level_GetParameterTypeint32(),
                                      "Current used magic object types.", 2, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(MagicObjConfigContainer, nCounted),
                                                   Level_GetParameterTypeint32(), "Current max magic object types.",
                                                   2, nullptr);
}

void MagicObjConfigContainer_Close() {
    MagicObjConfigContainerModule& m = MagicObjConfigContainer_t;
    ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting to the defaults puts eQTaskType back to undefined, so a second Close deletes no
    // type.
    m = MagicObjConfigContainerModule{};
}
