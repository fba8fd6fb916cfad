// A fire type of the tests' own: a clip of nRoundsPerClip rounds without an
// ammunition type, one round per shot; shots and releases are counted. One
// lives at a time (its handlers find it through a static pointer); the weapon
// modules must be open.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace vaq2test {

class TestFireType {
public:
    explicit TestFireType(const char* name, int32_t roundsPerClip = 30) : nRoundsPerClip(roundsPerClip) {
        Self() = this;
        eType_ = QTask_NewQTaskType(name, sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eType_, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
        QTask_LinkQTaskEventHandlerFn(eType_, WeaponType_GetGetAmmoInfoQTaskEvent(), AmmoInfo);
        QTask_LinkQTaskEventHandlerFn(eType_, Weapon_GetFireQTaskEvent(), Fire);
        QTask_LinkQTaskEventHandlerFn(eType_, Weapon_GetReleaseQTaskEvent(), Release);
    }
    // After every weapon type that uses it is gone.
    ~TestFireType() {
        QTask_DeleteQTaskType(eType_);
        Self() = nullptr;
    }
    TestFireType(const TestFireType&) = delete;
    TestFireType& operator=(const TestFireType&) = delete;

    int32_t Type() const { return int32_t(eType_); }

    int32_t nRoundsPerClip;
    int32_t nShots = 0;
    int32_t nReleases = 0;

private:
    static TestFireType*& Self() {
        static TestFireType* self = nullptr;
        return self;
    }
    static void* CreateParameters(QTask*, void* context) {
        auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
        c->ptCreated = QTask_NewFn(c->ptParent, Self()->eType_, nullptr);
        return nullptr;
    }
    static void* AmmoInfo(QTask*, void* context) {
        auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
        e->nRoundsPerShot = 1;
        e->nBulletsPerRound = 1;
        e->nRoundsPerClip = Self()->nRoundsPerClip;
        return nullptr;
    }
    static void* Fire(QTask*, void* context) {
        ++Self()->nShots;
        static_cast<WeaponFireContext*>(context)->nRoundsUsed = 1;
        return nullptr;
    }
    static void* Release(QTask*, void*) {
        ++Self()->nReleases;
        return nullptr;
    }

    QTaskType eType_ = QTASK_TYPE_UNDEFINED;
};

}  // namespace vaq2test
