// A soldier body placed as the level loader places one: its editor fields
// set, then its internal data updated (model, view, heading and place).
#pragma once
#include <cstdio>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "foundation/qtask.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "script/script.h"

namespace vaq2test {

// A living, visible body of the team at the position (facing +y) under the
// parent, wearing the AI soldiers' body model.
inline QTask* NewPlacedSoldier(QTask* parent, const Real64x3& at, int32_t team) {
    QTask* body = QTask_NewFn(parent, HumanSoldier_GetQTaskType(), nullptr);
    Human* h = Human_Get(body);
    h->tEditorPosition = at;
    h->eTeam = team;
    std::snprintf(h->zModel, sizeof h->zModel, "%s", "000_01_1");
    QTask_TriggerQTaskEvent(body, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    h->isDead = 0;
    h->isActive = 1;
    h->vVisibilityFactor = 1.0f;
    return body;
}

// A squad under the parent, run by the squad script.
inline QTask* NewScriptedSquad(QTask* parent, const char* script) {
    QTask* squad = QTask_NewFn(parent, AISquad_GetQTaskType(), nullptr);
    QTask_TriggerQTaskEvent(squad, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    AISquad_Get(squad)->ptScript = Script_New(script);
    return squad;
}

// The body's AI agent on the navigation graph, run by the agent script.
inline QTask* NewScriptedAgent(QTask* body, int32_t graphID, const char* script) {
    QTask* agent = QTask_NewFn(body, HumanAI_GetQTaskType(), nullptr);
    HumanAI_Get(agent)->nGraphID = graphID;
    QTask_TriggerQTaskEvent(agent, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    HumanAI_Get(agent)->ptScript = Script_New(script);
    return agent;
}

}  // namespace vaq2test
