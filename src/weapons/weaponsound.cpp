// The weapon handler's sounds: what each of its two channels plays, and the
// sequence of sounds it plays one after the other.
#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "weapons/weapon.h"
#include "weapons/weapon_internal.h"

using namespace weapon;

// ---- Sounds ----

void Weapon_PlaySound(WeaponHandler* handler, int32_t channel, const char* name) {
    WeaponHandler* h = Handler(handler);
    // Only channels 0 and 1 exist; any other channel is ignored.
    if (!h || channel < 0 || channel > 1) return;
    // Copies the name into the channel's fixed buffer, cut to its size; a null name empties the
    // channel, as StopSound does.
    std::snprintf(h->azSound[channel], sizeof h->azSound[channel], "%s", name ? name : "");
}
void Weapon_StopSound(WeaponHandler* handler, int32_t channel) {
    WeaponHandler* h = Handler(handler);
    if (h && channel >= 0 && channel <= 1) h->azSound[channel][0] = '\0';
}
void Weapon_StopAllSound(WeaponHandler* handler) {
    Weapon_StopSound(handler, 0);
    Weapon_StopSound(handler, 1);
    Weapon_ClearSoundSequence(handler);
}

void Weapon_AddSoundToSoundSequence(WeaponHandler* handler, const char* name, float stopTime) {
    WeaponHandler* h = Handler(handler);
    // A null name, a name too long for the entry, or a full sequence is dropped whole rather than
    // cut.
    if (!h || !name || std::strlen(name) >= WEAPON_SOUND_NAME_SIZE || h->nSoundSequence >= WEAPON_SOUND_SEQUENCE)
        return;
    WeaponSoundEntry& e = h->atSoundSequence[h->nSoundSequence++];
    // Resets the entry, so a new entry starts with no sound and isStarted at 0.
    e = WeaponSoundEntry{};
    std::snprintf(e.zName, sizeof e.zName, "%s", name);
    e.fStopTime = stopTime;
}

void Weapon_DeleteFirstSoundInSoundSequence(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h || h->nSoundSequence == 0) return;
    // The front entry's sound reference is released before the entry is shifted away.
    if (h->atSoundSequence[0].ptSound) QTask_DeleteQTaskRef(h->atSoundSequence[0].ptSound);
    // Shifts the remaining entries down by one; with a single entry the size moved is 0.
    std::memmove(&h->atSoundSequence[0], &h->atSoundSequence[1],
                 sizeof(WeaponSoundEntry) * size_t(h->nSoundSequence - 1));
    --h->nSoundSequence;
}

void Weapon_ClearSoundSequence(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    while (h && h->nSoundSequence > 0) Weapon_DeleteFirstSoundInSoundSequence(h);
}

void Weapon_MaintainSoundSequence(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h || h->nSoundSequence == 0) return;
    WeaponSoundEntry& first = h->atSoundSequence[0];
    // The first call after an entry reaches the front only marks it started; the next call removes
    // it.
    if (!first.isStarted) {
        first.isStarted = 1;
        return;
    }
    // The inert back end has no sound left playing: the next entry starts.
    Weapon_DeleteFirstSoundInSoundSequence(h);
    if (h->nSoundSequence > 0) h->atSoundSequence[0].isStarted = 1;
}
