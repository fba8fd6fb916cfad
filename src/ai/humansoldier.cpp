#include "ai/humansoldier.h"

#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "weapons/weapon.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanSoldier_Open() {}
void HumanSoldier_Close() {}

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
