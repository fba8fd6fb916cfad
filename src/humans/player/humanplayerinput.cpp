#include "humans/player/humanplayerinput.h"

#include "foundation/calltrace.h"

namespace {

QTaskType HumanPlayerInput_eQTaskType = QTASK_TYPE_UNDEFINED;

}  // namespace

// STAND-IN: the input task's handlers replace this bare type.
void HumanPlayerInput_Open() {
    HumanPlayerInput_eQTaskType = QTask_NewQTaskType("HumanPlayerInput", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
}

void HumanPlayerInput_Close() {
    if (HumanPlayerInput_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanPlayerInput_eQTaskType);
    HumanPlayerInput_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType HumanPlayerInput_GetQTaskType() { return HumanPlayerInput_eQTaskType; }

// STAND-IN: the player's input replaces this report of the call.
void HumanPlayerInput_SetFreezeFire() { CallTrace_Add("HumanPlayerInput_SetFreezeFire"); }

// STAND-IN: the input task's counters replace these zeros.
void HumanPlayerInput_GetSendCounts(const QTask* /*input*/, int32_t* timeSends, int32_t* diffSends) {
    *timeSends = 0;
    *diffSends = 0;
}
