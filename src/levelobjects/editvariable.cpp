/*
 * Implements the edit variable type: a counter to which two compiled expressions are added and
 * subtracted on every run. The update handler compiles the expressions, Run evaluates them, and
 * the symbol handlers publish the counter to scripts under the name "nValue" and withdraw it.
 * Delete withdraws it through the level's event before freeing the expressions. Open registers the
 * type, then the editor list and a save list that holds only the counter.
 */
#include "levelobjects/editvariable.h"

#include <cstddef>

#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"

namespace {

// Type id and the two parameter lists shared by every edit variable.
struct EditVariableModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
EditVariableModule EditVariable_t;

EditVariable* AsVariable(QTask* task) { return reinterpret_cast<EditVariable*>(task); }

// Starts with empty expressions, the counter at 0 and no symbol registered.
void* Create(QTask* task, void*) {
    EditVariable* v = AsVariable(task);
    v->vPosition = Real64x3{0.0, 0.0, 0.0};
    Level_InitLevelExpression(&v->tAdd);
    Level_InitLevelExpression(&v->tSub);
    v->nValue = 0;
    v->isSymbolsRegistered = 0;
    return nullptr;
}

// The counter wraps around on overflow.
void Add(EditVariable* v, int32_t amount) {
    // Example: 2147483647 plus 1 gives -2147483648, computed in unsigned arithmetic so the wrap is
    // defined.
    v->nValue = static_cast<int32_t>(static_cast<uint32_t>(v->nValue) + static_cast<uint32_t>(amount));
}

void* Run(QTask* task) {
    EditVariable* v = AsVariable(task);
    // Add runs before Sub in each tick, each result truncated to an integer; an undefined
    // expression is skipped.
    if (Level_LevelExpressionDefined(&v->tAdd))
        Add(v, Level_TruncateToInt32(Level_RunLevelExpression(&v->tAdd, task)));
    if (Level_LevelExpressionDefined(&v->tSub))
        Add(v, static_cast<int32_t>(0u - static_cast<uint32_t>(
                                              Level_TruncateToInt32(Level_RunLevelExpression(&v->tSub, task)))));
    return nullptr;
}

void* Delete(QTask* task) {
    // Symbols are withdrawn through the level's event only for a task that has a level ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&AsVariable(task)->tAdd);
    Level_DeinitLevelExpression(&AsVariable(task)->tSub);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    // Both expressions are compiled against this task, the same task Run passes when evaluating
    // them.
    Level_CompileLevelExpression(&AsVariable(task)->tAdd, task);
    Level_CompileLevelExpression(&AsVariable(task)->tSub, task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    EditVariable* v = AsVariable(task);
    // The flag takes the registration's result, so a failed registration is tried again on the
    // next call, and a call after success does nothing.
    if (!v->isSymbolsRegistered)
        v->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "nValue", LEVEL_VARIABLE_INT32, &v->nValue);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    EditVariable* v = AsVariable(task);
    // Removing twice, or before registering, does nothing.
    if (!v->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "nValue", &v->nValue);
    v->isSymbolsRegistered = 0;
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType EditVariable_tType = {
    "EditVariable", sizeof(EditVariable), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &EditVariable_t.ptParameterList, &EditVariable_t.ptSerializeList,
};

}  // namespace

QTaskType EditVariable_GetQTaskType() { return EditVariable_t.eQTaskType; }

void EditVariable_Open() {
    EditVariableModule& m = EditVariable_t;
    // The type is made before the lists are built; it refers to them through their addresses in
    // the module.
    m.eQTaskType = LevelObject_NewType<EditVariable_tType>();

    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, offsetof(EditVariable, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditVariable, nValue), Level_GetParameterTypeint32(),
                                      "Initial value", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditVariable, tAdd), Level_GetParameterTypeVarString(), "Add", 7,
                                      nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(EditVariable, tSub),
                                                   Level_GetParameterTypeVarString(), "Sub", 7, nullptr);
    // The save list keeps only the counter, under the same name as its editor parameter, so a save
    // game carries the live value.
    m.ptSerializeList = ParameterList_AddParameter(ParameterList_New(1), offsetof(EditVariable, nValue),
                                                   Level_GetParameterTypeint32(), "Initial value", 7, nullptr);
}

// Frees both lists and deletes the type directly; no script constant was registered to remove.
void EditVariable_Close() {
    EditVariableModule& m = EditVariable_t;
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    m.ptParameterList = m.ptSerializeList = nullptr;
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}
