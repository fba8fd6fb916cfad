// Weapon and ammunition definitions made as the task-file loader makes them:
// real tasks in the definition containers, their values written through the
// types' parameter lists, then their internal data brought up to date (which
// registers the id constants) and, for weapons, linked after load. Needs the
// modules of both definition types open; the containers live under a root
// task of their own, deleted with the object.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "weapons/ammotype.h"
#include "weapons/gun.h"
#include "weapons/weapontype.h"

namespace vaq2test {

class WeaponDefs {
public:
    WeaponDefs() {
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ammo_ = QTask_NewFn(root_, QTask_GetQTaskType("AmmoTypeContainer"), nullptr);
        weapons_ = QTask_NewFn(root_, QTask_GetQTaskType("WeaponTypeContainer"), nullptr);
    }
    ~WeaponDefs() { QTask_Delete(root_); }
    WeaponDefs(const WeaponDefs&) = delete;
    WeaponDefs& operator=(const WeaponDefs&) = delete;

    // A weapon type with these values; its numeric id is the next of the run.
    WeaponType* AddWeapon(const char* weaponID, const char* name, int32_t category, int32_t kind,
                          int32_t roundsInSuccession = 1) {
        QTask* task = QTask_NewFn(weapons_, WeaponType_GetQTaskType(), nullptr);
        SetText(task, "Weapon ID", weaponID);
        SetText(task, "Weapon Name", name);
        SetInt(task, "Weapon Category", category);
        SetInt(task, "Weapon Type", kind);
        SetInt(task, "Firemode Rounds In Succession", roundsInSuccession);
        Update(task);
        QTask_TriggerQTaskEventNoContext(task, Level_GetUpdateInternalDataAfterLoadEvent());
        return reinterpret_cast<WeaponType*>(task);
    }

    // A weapon whose primary fire makes tasks of the shot type and never forces
    // a reload, named by its id.
    WeaponType* AddShooter(const char* weaponID, int32_t category, int32_t kind, int32_t roundsInSuccession,
                           int32_t shotType) {
        WeaponType* w = AddWeapon(weaponID, weaponID, category, kind, roundsInSuccession);
        SetInt(&w->tQTask, "Primary Fire TaskType", shotType);
        SetFlag(&w->tQTask, "Primary Force Reload", false);
        Update(&w->tQTask);
        return w;
    }

    // Puts a gun in the fire slot (0 or 1) with the effective range; the gun's
    // parameter object.
    static QTask* SetGun(WeaponType* w, int32_t slot, float metres) {
        SetInt(&w->tQTask, slot == 0 ? "Primary Fire TaskType" : "Secondary Fire TaskType", Gun_GetQTaskType());
        Update(&w->tQTask);
        QTask* gun = QReference_GetQTask(w->atSlot[slot].ptParameters);
        if (!gun) return nullptr;
        SetReal(gun, "Effective Range (Meters)", metres);
        Update(gun);
        return gun;
    }

    AmmoType* AddAmmo(const char* ammoID, int32_t price, int32_t amount, const char* shopName) {
        QTask* task = QTask_NewFn(ammo_, AmmoType_GetQTaskType(), nullptr);
        SetText(task, "Ammo ID", ammoID);
        SetInt(task, "Shop price", price);
        SetInt(task, "Shop amount", amount);
        SetText(task, "Shop Name Resource", shopName);
        Update(task);
        return reinterpret_cast<AmmoType*>(task);
    }

    // One value by its label, as an editor writes it; Update afterwards.
    static void SetInt(QTask* task, const char* label, int32_t value) {
        if (ParameterListItem* item = Item(task, label))
            std::memcpy(ParameterList_GetValue(task, item), &value, sizeof value);
    }
    static void SetReal(QTask* task, const char* label, float value) {
        if (ParameterListItem* item = Item(task, label))
            std::memcpy(ParameterList_GetValue(task, item), &value, sizeof value);
    }
    static void SetFlag(QTask* task, const char* label, bool value) {
        if (ParameterListItem* item = Item(task, label))
            *static_cast<uint8_t*>(ParameterList_GetValue(task, item)) = value ? 1 : 0;
    }
    static void SetText(QTask* task, const char* label, const char* text) {
        ParameterListItem* item = Item(task, label);
        if (!item) return;
        const int32_t size = item->nType == Level_GetParameterTypeString256()   ? 256
                             : item->nType == Level_GetParameterTypeString16() ? 16
                                                                                : 32;
        std::snprintf(static_cast<char*>(ParameterList_GetValue(task, item)), size_t(size), "%s", text);
    }
    static void Update(QTask* task) {
        int32_t loading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }

    QTask* WeaponContainer() const { return weapons_; }
    QTask* AmmoContainer() const { return ammo_; }

private:
    static ParameterListItem* Item(QTask* task, const char* label) {
        ParameterList* list = nullptr;
        QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
        return list ? ParameterList_GetParameterListItem(list, label) : nullptr;
    }

    QTask* root_ = nullptr;
    QTask* ammo_ = nullptr;
    QTask* weapons_ = nullptr;
};

}  // namespace vaq2test
