#include "ui/computer/computerhilight.h"

#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "levelobjects/editorrigidobj.h"
#include "script/script.h"
#include "world/qobj.h"

namespace {

// What the sprite drop-down of an editor offers: the map computer's names.
struct ParameterDropDownComboContext {
    int32_t nCount;
    const char* const* apzName;  // null while no map computer resource is loaded
};

struct ComputerHilightModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskList* ptQTaskList = nullptr;
    ParameterDropDownComboContext tParameterDropDownComboContextSprite{COMPUTERMENU_HILIGHTS, nullptr};
};
ComputerHilightModule ComputerHilight_t;

int32_t Offset(size_t offset) { return static_cast<int32_t>(offset); }

bool IsMarker(const QTask* task) {
    return task && ComputerHilight_t.eType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, ComputerHilight_t.eType);
}

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, ComputerHilight_t.eType, event, context);
}

void RefreshSpriteNames() {
    const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
    ComputerHilight_t.tParameterDropDownComboContextSprite.apzName = resource ? resource->apzHilightName : nullptr;
}

// The highlight sprite of that name, null when none matches.
const QSprite* FindSprite(const char* name) {
    const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
    if (!resource || !name) return nullptr;
    for (int32_t i = 0; i < COMPUTERMENU_HILIGHTS; ++i)
        if (resource->apzHilightName[i] && std::strcmp(resource->apzHilightName[i], name) == 0)
            return resource->atHilight[i].nFrames ? &resource->atHilight[i] : nullptr;
    return nullptr;
}

// Where a marked task stands: a world object's position, else the "Position"
// its level parameters hold; false when it has neither.
bool TaskPosition(QTask* task, Real64x3* out) {
    if (QTask_IsQTaskTypeDerived(task->nType, QObj_GetQTaskType())) {
        *out = QObj_Get(task)->vPosition;
        return true;
    }
    const QTaskEvent listEvent = ParameterList_GetGetParameterListQTaskEvent();
    if (listEvent == QTASK_EVENT_NULL || !QTask_GetHandler(listEvent, task->nType).pfContext) return false;
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(task, listEvent, &list);
    const ParameterListItem* item = list ? ParameterList_GetParameterListItem(list, "Position") : nullptr;
    if (!item || item->nOffset < static_cast<int32_t>(sizeof(QTask)) ||
        !ParameterList_IsParameterTypeDerived(item->nType, Level_GetParameterTypeReal64x3()))
        return false;
    std::memcpy(out, reinterpret_cast<const char*>(task) + item->nOffset, sizeof(Real64x3));
    return true;
}

// The position a marker reports for its objective: the first task it names,
// or its own position when it names none.
bool ReportedPosition(ComputerHilight* m, Real64x3* out) {
    if (m->nTaskID == 0) {
        *out = m->tPos;
        return true;
    }
    QTask* task = Level_GetQTaskFromLevelQTaskID(m->anTaskID[0]);
    return task && TaskPosition(task, out);
}

void* Create(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    ComputerHilight* m = ComputerHilight_Get(task);
    m->tPos = Real64x3{0.0, 0.0, 0.0};
    Level_InitLevelExpression(&m->tHilightExpression);
    m->pzSprite = nullptr;
    m->zTaskID[0] = m->zTitle[0] = m->zInfo[0] = 0;
    m->nTaskID = 0;
    std::memset(m->anTaskID, 0, sizeof m->anTaskID);
    m->ptSprite = nullptr;
    std::strcpy(m->zMarker, "MARKER_NONE");
    m->eMarker = -1;
    std::strcpy(m->zMarkerColor, "MARKER_COLOR_NONE");
    m->eMarkerColor = -1;
    m->nObjective = -1;
    m->isVisible = 0;
    m->isDrawing = 0;
    // A level with too many markers keeps running without the extra ones on the map.
    QTaskList* list = ComputerHilight_t.ptQTaskList;
    if (list && QTaskList_GetCount(list) < list->nCapacity)
        QTaskList_Register(list, task);
    else
        LDebug_Warning("ComputerHilight: only %u markers can be shown; this one is left off the map",
                       COMPUTERHILIGHT_MAX_MARKERS);
    return nullptr;
}

void* Run(QTask* task) {
    ComputerHilight* m = ComputerHilight_Get(task);
    if (Level_LevelExpressionDefined(&m->tHilightExpression))
        m->isVisible = Level_RunLevelExpressionInt32(&m->tHilightExpression, task);
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerHilight* m = ComputerHilight_Get(task);
    Level_DeinitLevelExpression(&m->tHilightExpression);
    if (ComputerHilight_t.ptQTaskList) QTaskList_Remove(ComputerHilight_t.ptQTaskList, task);
    if (m->pzSprite) Mem_DeAlloc(m->pzSprite);
    m->pzSprite = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    ComputerHilight* m = ComputerHilight_Get(task);
    ComputerHilight_ExtractTaskID(task);
    RefreshSpriteNames();
    m->ptSprite = FindSprite(m->pzSprite);
    m->zMarker[sizeof m->zMarker - 1] = 0;
    m->zMarkerColor[sizeof m->zMarkerColor - 1] = 0;
    m->eMarker = Script_ParseLineInt32(m->zMarker);
    m->eMarkerColor = Script_ParseLineInt32(m->zMarkerColor);
    Level_CompileLevelExpression(&m->tHilightExpression, task);
    return nullptr;
}

// Writes the marker's look into the pass's record and hands the record to
// each named task that draws on the map; with none named, its own sprite.
void* DrawComputerObject(QTask* task, void* context) {
    auto* info = static_cast<ComputerObjectInfo*>(context);
    ComputerHilight* m = ComputerHilight_Get(task);
    // A marker named, directly or through a container, by itself is drawn once.
    if (!info || !m->isVisible || m->isDrawing) return nullptr;
    info->ptSprite = m->ptSprite;
    info->eMarker = m->eMarker;
    info->eMarkerColor = m->eMarkerColor;
    info->pzTitle = m->zTitle;
    info->pzInfo = m->zInfo;
    const QTaskEvent event = ComputerObject_GetDrawComputerObjectQTaskEvent();
    m->isDrawing = 1;
    for (int32_t i = 0; i < m->nTaskID; ++i) {
        QTask* marked = Level_GetQTaskFromLevelQTaskID(m->anTaskID[i]);
        if (marked && QTask_GetHandler(event, marked->nType).pfContext) QTask_TriggerQTaskEvent(marked, event, info);
    }
    m->isDrawing = 0;
    if (m->nTaskID == 0 && m->ptSprite) {
        info->ptPos = &m->tPos;
        ComputerObject_DrawSprite(info);
    }
    return nullptr;
}

const LevelObjectType ComputerHilight_tType = {
    "ComputerHilight",
    sizeof(ComputerHilight),
    EditorRigidObj_GetQTaskType,
    LEVELOBJECT_SAVED,
    Create,
    Run,
    Delete,
    UpdateInternalData,
    nullptr,
    nullptr,
    &ComputerHilight_t.ptParameterList,
    nullptr,
};

int32_t GetEnumObjectivePos(Real64x3* first, Real64x3* further, int32_t objective) {
    const QTaskList* list = ComputerHilight_t.ptQTaskList;
    if (!list) return 0;
    int32_t count = 0;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        ComputerHilight* m = ComputerHilight_Get(QTaskList_Get(list, i));
        Real64x3 position;
        if (m->nObjective != objective || !ReportedPosition(m, &position)) continue;
        Real64x3* out = count == 0 ? first : further;
        if (out) *out = position;
        ++count;
    }
    return count;
}

QTaskType GetQTaskType() { return ComputerHilight_t.eType; }

// The marker keeps its own copy of the name: callers pass names they keep.
void SetSprite(QTask* marker, const char* sprite) {
    if (!IsMarker(marker)) return;
    ComputerHilight* m = ComputerHilight_Get(marker);
    if (m->pzSprite) Mem_DeAlloc(m->pzSprite);
    m->pzSprite = nullptr;
    if (sprite && sprite[0]) {
        const size_t n = std::strlen(sprite);
        m->pzSprite = static_cast<char*>(Mem_Alloc(n + 1));
        std::memcpy(m->pzSprite, sprite, n + 1);
    }
    m->isVisible = 1;
    m->ptSprite = FindSprite(m->pzSprite);
}

void SetObjectivePos(QTask* marker, const Real64x3* position) {
    if (!IsMarker(marker) || !position) return;
    ComputerHilight_Get(marker)->tPos =
        Real64x3{position->x, position->y, position->z + COMPUTERHILIGHT_OBJECTIVE_RAISE};
}

constexpr ComputerHilightTable kTable = {GetEnumObjectivePos, GetQTaskType, SetSprite, SetObjectivePos};

}  // namespace

void ComputerHilight_ExtractTaskID(QTask* marker) {
    ComputerHilight* m = ComputerHilight_Get(marker);
    m->zTaskID[sizeof m->zTaskID - 1] = 0;
    m->nTaskID = 0;
    bool isRange = false;
    const char* p = m->zTaskID;
    while (*p && m->nTaskID < COMPUTERHILIGHT_MAX_IDS) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '-') {
            isRange = true;
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            // Level ids stop far below the cap; a longer run only saturates.
            int32_t v = 0;
            for (; *p >= '0' && *p <= '9'; ++p) v = v < 100000000 ? v * 10 + (*p - '0') : v;
            if (isRange && m->nTaskID > 0) {
                for (int32_t id = m->anTaskID[m->nTaskID - 1] + 1; id < v && m->nTaskID < COMPUTERHILIGHT_MAX_IDS;
                     ++id)
                    m->anTaskID[m->nTaskID++] = id;
                isRange = false;
            }
            if (m->nTaskID < COMPUTERHILIGHT_MAX_IDS) m->anTaskID[m->nTaskID++] = v;
        } else {
            isRange = false;
            ++p;
        }
    }
}

const Real64x3* ComputerHilight_GetObjectivePos(QTask* marker) {
    return IsMarker(marker) ? &ComputerHilight_Get(marker)->tPos : nullptr;
}

QTaskList* ComputerHilight_GetQTaskList() { return ComputerHilight_t.ptQTaskList; }

void ComputerHilight_Open() {
    ComputerHilightModule& t = ComputerHilight_t;
    RefreshSpriteNames();
    const int32_t text = Level_GetParameterTypeString256(), word = Level_GetParameterTypeString32();
    ParameterList* l = ParameterList_New(9);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, tPos)), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, tHilightExpression)),
                                   Level_GetParameterTypeVarString(), "Hilight", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, pzSprite)),
                                   Level_GetParameterTypeDropDownCombo(), "Click to select sprite", 7,
                                   &t.tParameterDropDownComboContextSprite);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, zTaskID)), text, "TaskID", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, zMarker)), word, "Marker mesh", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, zMarkerColor)), word, "Marker color", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, zTitle)), text, "Title text resource", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, zInfo)), text, "Info text resource", 7,
                                   nullptr);
    t.ptParameterList = ParameterList_AddParameter(l, Offset(offsetof(ComputerHilight, nObjective)),
                                                   Level_GetParameterTypeint32(), "Objective", 7, nullptr);
    t.eType = LevelObject_NewType<ComputerHilight_tType>();
    QTask_LinkQTaskEventHandlerFn(t.eType, ComputerObject_GetDrawComputerObjectQTaskEvent(), DrawComputerObject);
    t.ptQTaskList = QTaskList_New(COMPUTERHILIGHT_MAX_MARKERS);
    ComputerHilight_SetTable(&kTable);
}

void ComputerHilight_Close() {
    ComputerHilight_SetTable(nullptr);
    if (ComputerHilight_t.ptQTaskList) QTaskList_Delete(ComputerHilight_t.ptQTaskList);
    LevelObject_DeleteType(&ComputerHilight_t.eType, &ComputerHilight_t.ptParameterList, nullptr);
    ComputerHilight_t = ComputerHilightModule{};
}
