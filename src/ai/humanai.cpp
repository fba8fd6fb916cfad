#include "ai/humanai.h"

#include <iterator>

#include "foundation/tasklist.h"
#include "humans/human.h"
#include "script/symbol.h"

namespace {
QTaskEvent HumanAI_eSendEvent = QTASK_EVENT_NULL;

// The AI types, by value 0..5; the tuning file names its items by them.
const char* const kAITypeNames[] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER",
};
}  // namespace

// STAND-IN: the agent module's registrations replace these; until then they
// make the event the senders use and register the AI type constants, with no
// agent type.
void HumanAI_Open() {
    HumanAI_eSendEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "HumanAISendEvent");
    for (int32_t i = 0; i < int32_t(std::size(kAITypeNames)); ++i) Script_RegisterConst(kAITypeNames[i], i);
}
void HumanAI_Close() {
    if (HumanAI_eSendEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(HumanAI_eSendEvent);
    HumanAI_eSendEvent = QTASK_EVENT_NULL;
    Symbol* symbol = nullptr;
    for (const char* name : kAITypeNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
}

// STAND-IN: the agent's target selection replaces this; no agent exists yet,
// so none has a target.
QTask* HumanAI_GetTargetQTask(QTask*, int32_t) { return nullptr; }

QTaskEvent HumanAI_GetSendEventQTaskEvent() { return HumanAI_eSendEvent; }

// STAND-IN: the agents' filter and queues replace this plain broadcast; no
// human type answers the event yet.
void HumanAI_SendEvent(HumanAIEventInfo* info) {
    QTaskList_TriggerQTaskEventAnswering(Human_GetHumanQTaskList(), HumanAI_eSendEvent, info);
}

// STAND-IN: the agent module creates the fire-path event; until then there is
// none and no agent asks it.
QTaskEvent HumanAI_GetCheckFirePathQTaskEvent() { return QTASK_EVENT_NULL; }
