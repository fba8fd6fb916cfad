#include "humans/human.h"

#include "foundation/calltrace.h"

namespace {

QTaskType Human_eType = QTASK_TYPE_UNDEFINED;

// STAND-IN: the human's create handler replaces this start of a body in play.
void* Human_CreateHandler(QTask* task, void*) {
    Human* h = Human_Get(task);
    World_InitDynCubeObj(task);
    h->isDisplay = 1;
    h->nState = 255;
    h->nSecondState = 255;
    h->tView.fZoom = 1.0f;
    h->tView.tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    h->nChangeWeaponID = -1;
    h->fDamageLimit = 1.0f;
    MissionScoreSettings_Init(&h->tMissionStats);
    return nullptr;
}

}  // namespace

// STAND-IN: the module's registrations replace this bare body type.
void Human_Open() {
    Human_eType = QTask_NewQTaskType("Human", sizeof(Human), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Human_eType, QTASK_EVENT_CREATE, Human_CreateHandler);
}

void Human_Close() {
    if (Human_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Human_eType);
    Human_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType Human_GetQTaskType() { return Human_eType; }

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent() { return QTASK_EVENT_NULL; }
void Human_LockChannel(QTask* /*human*/) {}
void Human_UnlockChannel(QTask* /*human*/) {}
void Human_MakeRandomFaceModel(char* /*modelName*/) {}

const Real64x3* Human_GetPos(const QTask* human) { return &Human_Get(human)->tDynCubeObj.tQObj.vPosition; }
int32_t Human_IsDead(const QTask* human) { return Human_Get(human)->isDead; }

MissionStats* Human_GetMissionStats(QTask* human) { return human ? &Human_Get(human)->tMissionStats : nullptr; }

// STAND-IN: the body's dressing, hit sounds and camera modes replace these reports of the call.
void Human_SetTeam(QTask* /*human*/, int32_t team, const char* modelName) {
    CallTrace_Add("Human_SetTeam %d %s", team, modelName ? modelName : "");
}
// STAND-IN: the body's death and revival (animation, ragdoll, view) replace
// these: only the dead flag changes, and each call is reported.
void Human_UpdateDie(QTask* human) {
    Human* h = Human_Get(human);
    if (h->fDamage >= h->fDamageLimit) h->isDead = 1;
    CallTrace_Add("Human_UpdateDie %d", h->isDead);
}
// STAND-IN: the damage record of the 17 body parts with their multipliers
// replaces this: the damage adds to the body's total, and each call is reported.
void Human_ResolveDamage(QTask* human, int32_t part, float damage) {
    Human_Get(human)->fDamage += damage;
    CallTrace_Add("Human_ResolveDamage %d %g", part, double(damage));
}
void Human_Revive(QTask* human) {
    Human_Get(human)->isDead = 0;
    CallTrace_Add("Human_Revive");
}
void Human_HitSound(QTask* /*human*/, const char* const* soundNames, int32_t count) {
    CallTrace_Add("Human_HitSound %s %d", count > 0 && soundNames ? soundNames[0] : "", count);
}
void Human_SetHumanCameraMode(QTask* /*human*/, int32_t mode) { CallTrace_Add("Human_SetHumanCameraMode %d", mode); }
