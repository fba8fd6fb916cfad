#include "ai/humanai.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanAI_Open() {}
void HumanAI_Close() {}

// STAND-IN: the agent's target selection replaces this; no agent exists yet,
// so none has a target.
QTask* HumanAI_GetTargetQTask(QTask*, int32_t) { return nullptr; }
