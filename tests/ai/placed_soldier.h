// A soldier body placed as the level loader places one: its editor fields
// set, then its internal data updated (model, view, heading and place).
#pragma once
#include <cstdio>

#include "ai/humansoldier.h"
#include "foundation/qtask.h"
#include "level/parameterlist.h"
#include "humans/human.h"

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

}  // namespace vaq2test
