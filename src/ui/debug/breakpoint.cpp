/*
 * Keeps break point module state in one struct: each BreakPoint task joins the module's list on
 * Create and leaves it on Delete. Every break point's Run polls the keyboard switch, and the
 * module latch isKeyDown makes a press toggle the switch once however many break points run in
 * that tick. A parameter list describes four saved fields for the level editor. After an edit,
 * UpdateInternalData resolves the event name through the task system's event enumeration and
 * clears a task id the level does not know. Open resets the module, enables breaking and registers
 * the event hook; Close removes the hook and resets the module.
 */
#include "ui/debug/breakpoint.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"

namespace {

// The switch key's state byte now and in the previous frame, as the game's
// own debug key reads them.
constexpr int32_t BREAKPOINT_KEY = 1;
constexpr int32_t BREAKPOINT_KEY_PREVIOUS = KEYBOARD_NUM_KEY_CODES - 1;

struct BreakPointModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    List tBreakPointLinkNodeList{};
    int32_t isBreakEnabled = 0;
    int32_t isKeyDown = 0;
};
// The module's single instance; Open and Close assign a fresh default-built copy to it.
BreakPointModule BreakPoint_t;

BreakPoint* AsBreakPoint(QTask* task) { return reinterpret_cast<BreakPoint*>(task); }

struct EventSearch {
    const char* zName;
    int32_t nEvent;
};

// Called for each task event: when several share the name, the one enumerated last wins, and no
// match leaves nEvent at -1.
void BreakPoint_EnumQTaskEventsCallback(const QTaskEventInfo* info, void* user) {
    auto* search = static_cast<EventSearch*>(user);
    if (info->zName && std::strcmp(info->zName, search->zName) == 0) search->nEvent = info->nEvent;
}

}  // namespace

void* BreakPoint_CreateHandler(QTask* task, void* /*context*/) {
    BreakPoint* b = AsBreakPoint(task);
    // Every break point is its own owner.
    b->ptOwner = task;
    b->isEnabled = 1;
    b->isOnce = 0;
    b->nEventID = -1;
    b->nTaskID = -1;
    b->zEventName[0] = 0;
    // Appended at the tail, so the list keeps creation order.
    List_AddTail(&BreakPoint_t.tBreakPointLinkNodeList, &b->tLink);
    return nullptr;
}

void* BreakPoint_DeleteHandler(QTask* task) {
    Node_Remove(&AsBreakPoint(task)->tLink);
    return nullptr;
}

void* BreakPoint_RunHandler(QTask* /*task*/) {
    BreakPointModule& m = BreakPoint_t;
    const bool isDown = (Keyboard_tKeyboard.abyKey[BREAKPOINT_KEY] & KEYBOARD_KEY_DOWN) != 0;
    const bool wasDown = (Keyboard_tKeyboard.abyKey[BREAKPOINT_KEY_PREVIOUS] & KEYBOARD_KEY_DOWN) != 0;
    // Example: three break points run in one tick after the key went down. The first sees the
    // press with the latch clear, sets the latch and toggles; the other two see the latch and do
    // nothing. The next tick wasDown is set, so holding the key toggles nothing more.
    if (isDown && !wasDown && !m.isKeyDown) {
        m.isKeyDown = 1;
        BreakPoint_Enable(m.isBreakEnabled ? 0 : 1);
    }
    // Only a released key clears the latch, so the next press can toggle again.
    if (!isDown) m.isKeyDown = 0;
    return nullptr;
}

void* BreakPoint_UpdateInternalDataHandler(QTask* task, void* /*context*/) {
    BreakPoint* b = AsBreakPoint(task);
    // Forces a terminator in case the stored name filled the whole array.
    b->zEventName[BREAKPOINT_EVENT_NAME_SIZE - 1] = 0;
    b->nEventID = -1;
    // An empty name is not searched and keeps nEventID -1.
    if (b->zEventName[0]) {
        EventSearch search{b->zEventName, -1};
        QTask_EnumerateQTaskEvents(BreakPoint_EnumQTaskEventsCallback, &search);
        b->nEventID = search.nEvent;
    }
    // An empty or unresolved name is shown as the unknown marker; later updates search for that
    // marker and keep -1 unless an event has that name.
    if (b->nEventID == -1) std::snprintf(b->zEventName, sizeof b->zEventName, "%s", BREAKPOINT_UNKNOWN_EVENT);
    // An id that names no level task becomes -1.
    if (!Level_GetQTaskFromLevelQTaskID(b->nTaskID)) b->nTaskID = -1;
    return nullptr;
}

void* BreakPoint_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = BreakPoint_t.ptParameterList;
    return nullptr;
}

void BreakPoint_QTaskEventCallback(QTask* /*task*/, QTaskEvent /*event*/, void* /*context*/) {}

void BreakPoint_Enable(int32_t flag) {
    BreakPoint_t.isBreakEnabled = flag ? 1 : 0;
    DebugConsole_printf("BreakPoints %sabled.\n", flag ? "en" : "dis");
}

int32_t BreakPoint_IsEnabled() { return BreakPoint_t.isBreakEnabled; }

const List* BreakPoint_GetList() { return &BreakPoint_t.tBreakPointLinkNodeList; }

void BreakPoint_Open() {
    BreakPointModule& m = BreakPoint_t;
    // Starts from a default-built state so that a reopen carries nothing over from before.
    m = BreakPointModule{};
    const QTaskType t = m.eQTaskType =
        QTask_NewQTaskType("BreakPoint", sizeof(BreakPoint), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, BreakPoint_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, BreakPoint_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, BreakPoint_RunHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  BreakPoint_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), BreakPoint_GetParameterListHandler);
    // Break point tasks are written out with the level.
    Level_SetQTaskTypeSaved(t);
    List_Init(&m.tBreakPointLinkNodeList);
    BreakPoint_Enable(1);
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t flag = Level_GetParameterTypebool8();
    // Room for the four parameters below. Each add returns the list to keep using, so p is
    // reassigned every time.
    ParameterList* p = ParameterList_New(4);
    p = ParameterList_AddParameter(p, offsetof(BreakPoint, isEnabled), flag, "Enabled", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(BreakPoint, isOnce), flag, "Once", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(BreakPoint, nTaskID), Level_GetParameterTypeint32(), "TaskID", saved,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(BreakPoint, zEventName), Level_GetParameterTypeString256(), "Event",
                                   saved, nullptr);
    m.ptParameterList = p;
    QTask_RegisterQTaskEventCallback(BreakPoint_QTaskEventCallback);
    m.isKeyDown = 0;
}

void BreakPoint_Close() {
    BreakPointModule& m = BreakPoint_t;
    QTask_RemoveQTaskEventCallback(BreakPoint_QTaskEventCallback);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting after cleanup lets a later Open start fresh and a second Close do nothing.
    m = BreakPointModule{};
}

QTaskType BreakPoint_GetQTaskType() { return BreakPoint_t.eQTaskType; }
