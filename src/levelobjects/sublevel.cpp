/*
 * Registers the "SubLevel" level-object type, whose one parameter is a file name of up to 256
 * bytes. When its internal data is updated, a sub-level drops its children and, if the named file
 * can be opened and nesting is not too deep, builds new children by running that file as a nested
 * task file under it. The run event and the magic-object enter event are passed on to the
 * children. One depth counter, kept for the whole module, is raised around each nested run.
 * SubLevel_Open must be called before the type is used, and SubLevel_Close undoes it.
 */
#include "levelobjects/sublevel.h"

#include <cstddef>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "levelobjects/container.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/magicobj.h"
#include "script/script.h"

namespace {

struct SubLevelModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    int32_t nDepth = 0;  // sub-level files being read, one inside the other
};
SubLevelModule SubLevel_t;

void* Create(QTask* task, void*) {
    // An empty name means there is no file, so UpdateInternalData leaves the task without
    // children.
    reinterpret_cast<SubLevel*>(task)->zFileName[0] = 0;
    return nullptr;
}
void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}
// Linked in SubLevel_Open, so entering a sub-level passes the event and its context on to every
// child.
void* MagicObjEnter(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    // The old children go first, so an empty, unreadable or too-deep file leaves the sub-level
    // empty rather than keeping what an earlier file built.
    QTask_DeleteChildren(task);
    const char* name = reinterpret_cast<SubLevel*>(task)->zFileName;
    if (!name[0]) return nullptr;
    // The file is opened only to test that it can be read, then closed at once.
    File* file = File_New(name, "r");
    if (!file) return nullptr;
    File_Delete(file);
    // A file that names itself, or a ring of files, would never end.
    if (SubLevel_t.nDepth >= SUBLEVEL_MAX_DEPTH) {
        LDebug_Warning("Sub-level '%s' is nested more than %d deep; it is left empty.", name, SUBLEVEL_MAX_DEPTH);
        return nullptr;
    }
    Script* script = Script_New(name);
    if (!script) return nullptr;
    // The counter is raised only while the nested file runs. For a file that includes itself,
    // eight nested runs take place (depths 0 to 7), and the ninth call sees 8, warns and stops.
    ++SubLevel_t.nDepth;
    Level_RunNestedTaskFile(script, task);
    --SubLevel_t.nDepth;
    Script_Delete(script);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType SubLevel_tType = {
    "SubLevel", sizeof(SubLevel), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    Create, Run, nullptr, UpdateInternalData, nullptr, nullptr,
    &SubLevel_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType SubLevel_GetQTaskType() { return SubLevel_t.eQTaskType; }

void SubLevel_Open() {
    SubLevelModule& t = SubLevel_t;
    const QTaskType type = t.eQTaskType = LevelObject_NewType<SubLevel_tType>();
    Container_LinkIfEvent(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnter);
    t.ptParameterList = ParameterList_New(1);
    t.ptParameterList = ParameterList_AddParameter(t.ptParameterList, offsetof(SubLevel, zFileName),
                                                   Level_GetParameterTypeString256(), "Sublevel filename", 7, nullptr);
    // The counter is reset on every open.
    t.nDepth = 0;
}

void SubLevel_Close() {
    SubLevelModule& t = SubLevel_t;
    ParameterList_Delete(t.ptParameterList);
    t.ptParameterList = nullptr;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
}
