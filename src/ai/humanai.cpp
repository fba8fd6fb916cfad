#include "ai/humanai.h"

#include "foundation/tasklist.h"
#include "humans/human.h"

namespace {
QTaskEvent HumanAI_eSendEvent = QTASK_EVENT_NULL;
}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only make
// the event the senders use.
void HumanAI_Open() { HumanAI_eSendEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "HumanAISendEvent"); }
void HumanAI_Close() {
    if (HumanAI_eSendEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(HumanAI_eSendEvent);
    HumanAI_eSendEvent = QTASK_EVENT_NULL;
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
