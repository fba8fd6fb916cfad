/*
 * Creates a task type from a LevelObjectType descriptor and links the handlers it holds; it also
 * tears such a type down again. LevelObject_NewType calls GetParent unconditionally while
 * creating, so that parent type must already exist. Each handler is linked only when non-null, and
 * the saving flag follows eSaving. LevelObject_DeleteType removes the script symbol when it is
 * found, deletes the parameter list and the type, and leaves both handles empty.
 */
#include "level/levelobjecttype.h"

#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/symbol.h"

QTaskType LevelObject_NewType(const LevelObjectType& d, QTaskEventFn getList, QTaskEventFn getSerializeList) {
    const QTaskType type = QTask_NewQTaskType(d.zName, d.nSize, d.GetParent(), 0);
    if (d.eSaving == LEVELOBJECT_SAVED) Level_SetQTaskTypeSaved(type);
    if (d.eSaving == LEVELOBJECT_SAVED_NO_CHILDREN) Level_SetQTaskTypeSavedNoChildren(type);
    if (d.Create) QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, d.Create);
    if (d.Run) QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, d.Run);
    if (d.Delete) QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, d.Delete);
    if (getList) QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), getList);
    if (d.UpdateInternalData)
        QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), d.UpdateInternalData);
    if (d.RegisterSymbols)
        QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRegisterLevelScriptSymbolsEvent(), d.RegisterSymbols);
    if (d.RemoveSymbols)
        QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRemoveLevelScriptSymbolsEvent(), d.RemoveSymbols);
    if (getSerializeList)
        QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(), getSerializeList);
    return type;
}

void LevelObject_DeleteType(QTaskType* type, ParameterList** list, const char* scriptName) {
    Symbol* symbol = nullptr;
    if (scriptName && Symbol_Find(scriptName, &symbol)) Script_RemoveSymbol(scriptName);
    ParameterList_Delete(*list);
    *list = nullptr;
    // An undefined handle is skipped, so a second call deletes nothing.
    if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
    *type = QTASK_TYPE_UNDEFINED;
}
