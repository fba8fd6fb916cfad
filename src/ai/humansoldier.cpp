#include "ai/humansoldier.h"

#include <cstring>

#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "weapons/weapon.h"

namespace {
QTaskType HumanSoldier_eQTaskType = QTASK_TYPE_UNDEFINED;
// Eye height above the feet while the skeleton is not asked.
constexpr double kEyeHeight = 1.6 * 4096.0;
}  // namespace

// STAND-IN: the soldier body's registrations replace this bare type: a human
// whose update takes the agent's requests as its channels.
void HumanSoldier_Open() {
    HumanSoldier_eQTaskType = QTask_NewQTaskType("HumanSoldier", sizeof(Human), Human_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(HumanSoldier_eQTaskType, Human_GetHumanUpdateQTaskEvent(),
                                  HumanSoldier_HumanUpdateHandler);
}
void HumanSoldier_Close() {
    if (HumanSoldier_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HumanSoldier_eQTaskType);
    HumanSoldier_eQTaskType = QTASK_TYPE_UNDEFINED;
}
QTaskType HumanSoldier_GetQTaskType() { return HumanSoldier_eQTaskType; }

// STAND-IN: the soldier's state machine runs on the channels once it lands;
// until then the update only takes them.
void* HumanSoldier_HumanUpdateHandler(QTask* soldier, void* channels) {
    if (channels) std::memcpy(Human_Get(soldier)->avChannel, channels, sizeof(float) * HUMAN_NUM_CHANNELS);
    return nullptr;
}

// STAND-IN: the head bone of the soldier's skeleton replaces this fixed eye height.
void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real64x3* out) {
    const Real64x3* p = Human_GetPos(soldier);
    *out = Real64x3{p->x, p->y, p->z + kEyeHeight};
}

// STAND-IN: the soldier's damage and death keep the seen-dead mark; until
// then no soldier is seen dead.
int32_t HumanSoldier_IsSeenDeadBySquad(QTask*) { return 0; }
// STAND-IN: see above.
void HumanSoldier_MarkSeenDeadBySquad(QTask*) {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanSoldier_InitDamagePartTable() {}

// STAND-IN: the soldier's state machine, walk toggle and upper-body handler
// run first once they land; this is the body's own share of the tick.
void HumanSoldier_Update(QTask* soldier) {
    Human* h = Human_Get(soldier);
    h->tState.bStateSignal &= ~(1u << 16);
    Human_UpdateBody(soldier);
    if (h->ptHumanView) HumanView_UpdateView(h->ptHumanView, soldier);
    HumanAnim_UpdateAnim(soldier);
    if (Human_GetAttachTask(soldier))
        Human_Attach(soldier);
    else
        Human_Move(soldier);
    if (h->ptHumanView) HumanView_UpdateBody(h->ptHumanView, soldier, 1);
    if (h->ptWeapon) Weapon_UpdateStatus(h->ptWeapon);
    Human_Notify(soldier);
}

// ---- stand-ins added by p124mv ----
// STAND-IN: the soldier body stores the movement-speed scale its states apply.
void HumanSoldier_SetMovementSpeedScale(QTask*, float) {}
// STAND-IN: the soldier body's walk-mode byte, 1 from creation.
int32_t HumanSoldier_GetWalkMode(QTask*) { return 1; }
