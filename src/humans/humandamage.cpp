#include "humans/humandamage.h"

#include "foundation/calltrace.h"
#include "humans/human.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanDamage_Open() {}
void HumanDamage_Close() {}

// STAND-IN: the damage of the body parts replaces these, which keep the total only.
void HumanDamage_Init(HumanDamage* damage, float maximum) {
    damage->vMaxDamage = maximum;
    damage->vDamage = 0.0f;
}
void HumanDamage_DeInit(HumanDamage* /*damage*/) {}
void HumanDamage_ClearDamage(QTask* human) { Human_Get(human)->Damage.vDamage = 0.0f; }

// STAND-IN: the flesh effects replace this report of the call.
void HumanDamage_CreateFleshEnterEffect(float /*damage*/, const Real32x3* /*direction*/, const Real64x3* position,
                                        QTask* /*human*/) {
    CallTrace_Add("HumanDamage_CreateFleshEnterEffect %.0f %.0f %.0f", position ? position->x : 0.0,
                 position ? position->y : 0.0, position ? position->z : 0.0);
}
