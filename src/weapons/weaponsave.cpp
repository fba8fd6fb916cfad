/*
 * Gives a weapon handler a save-game form and restores it when loading. Weapon_OpenSaveList makes
 * one parameter type for both item lists and links PrintItems, ParseItems and CountItems to it. It
 * then builds one record layout for a weapon item, one for an ammo item, and a save list whose two
 * list entries carry an ItemListKind as context to tell which inventory they stand for. Reading a
 * list clears that whole inventory, then applies each saved record to the item with the same type
 * id; Weapon_DeSerializeHandler then resolves the active weapon again. All state lives in
 * WeaponSave_t, which Weapon_CloseSaveList frees and resets, so Open must run before any save or
 * load.
 */
#include "weapons/weaponsave.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "level/level.h"
#include "level/serialize.h"
#include "weapons/weapon.h"

namespace {

// Which of the handler's item lists a list value stands for.
struct ItemListKind {
    // Layout of one record, built by NewWeaponRecord or NewAmmoRecord; WeaponSaveModule owns it
    // and Weapon_CloseSaveList deletes it.
    ParameterList* ptRecord;  // the fields of one record
    // Chooses patWeapon and nWeaponItems over patAmmo and nAmmoItems in PrintItems, ParseItems and
    // ClearItems.
    bool isWeapon;
};

struct WeaponSaveModule {
    // Stays -1 until Open creates the type; Close deletes the type only when this is 0 or more.
    int32_t eListType = -1;  // the parameter type of both item lists
    ParameterList* ptWeaponRecord = nullptr;
    ParameterList* ptAmmoRecord = nullptr;
    // The finished list that both getters return; it stays null when Open returns early, so
    // callers then see no save list.
    ParameterList* ptSave = nullptr;
    // The addresses of these two kinds are the contexts of the list entries in ptSave, so they
    // point into WeaponSave_t itself.
    ItemListKind tWeapons{};
    ItemListKind tAmmo{};
};
WeaponSaveModule WeaponSave_t;

// Reads the ItemListKind that Open attached to the parameter as its context; a null item gives a
// null kind.
const ItemListKind* KindOf(const ParameterListItem* item) {
    return item ? static_cast<const ItemListKind*>(item->pContext) : nullptr;
}

// The list value is the handler itself (offset 0).
WeaponHandler* HandlerOf(void* value) { return static_cast<WeaponHandler*>(value); }

// Arguments a list at `at` occupies, or -1 when malformed.
int32_t Count(const ItemListKind* kind, ScriptArgs* args, int32_t at) {
    // A null kind, meaning a parameter without context, counts as malformed.
    return kind ? Serialize_CountRecords(kind->ptRecord, args, at) : -1;
}

// Writes the record count, then appends each record's values after it, and returns the number of
// bytes used. It returns -1 when the buffer is missing, the count does not fit or a record fails.
// E.g. with 2 weapon items the text starts with "2", and used is 1 before the first record.
int32_t PrintItems(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    const ItemListKind* kind = KindOf(p->ptItem);
    const WeaponHandler* h = HandlerOf(value);
    if (!p->zBuffer || p->nCapacity <= 0 || !kind) return -1;
    const int32_t records = kind->isWeapon ? h->nWeaponItems : h->nAmmoItems;
    int32_t used = std::snprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "%d", records);
    // snprintf returns the length it wanted, so a value of nCapacity or more means the count was
    // cut off; the output is then refused.
    if (used < 0 || used >= p->nCapacity) return -1;
    for (int32_t i = 0; i < records; ++i) {
        void* record = kind->isWeapon ? static_cast<void*>(&h->patWeapon[i]) : static_cast<void*>(&h->patAmmo[i]);
        // Each record writes only into the space left after the text so far.
        const int32_t w = Serialize_PrintValues(record, kind->ptRecord, p->zBuffer + used, p->nCapacity - used, 1);
        if (w < 0) return -1;
        used += w;
    }
    return used;
}

// Linear search by type id. If ids repeat, the first match wins; the result is null when the
// handler has no item of that type.
WeaponItem* WeaponItemWithID(WeaponHandler* h, int32_t id) {
    for (int32_t i = 0; i < h->nWeaponItems; ++i)
        if (h->patWeapon[i].iWeaponTypeID == id) return &h->patWeapon[i];
    return nullptr;
}

AmmoItem* AmmoItemWithID(WeaponHandler* h, int32_t id) {
    for (int32_t i = 0; i < h->nAmmoItems; ++i)
        if (h->patAmmo[i].iAmmoTypeID == id) return &h->patAmmo[i];
    return nullptr;
}

// A saved weapon record onto the item of its type; the type itself is the
// one defined now, never a value from the file.
void RestoreWeapon(WeaponHandler* h, const WeaponItem& saved) {
    // A saved record whose weapon type is not defined now is dropped without effect.
    WeaponItem* item = WeaponItemWithID(h, saved.iWeaponTypeID);
    if (!item) return;
    // Negative clip counts from the file become 0.
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item->anClip[s] = saved.anClip[s] < 0 ? 0 : saved.anClip[s];
    // Only fire modes 0, 1 and 2 are accepted; anything else falls back to 0, e.g. 5 becomes 0.
    item->iFireMode = saved.iFireMode < 0 || saved.iFireMode > 2 ? 0 : saved.iFireMode;
    // Any nonzero saved flag becomes exactly 1.
    item->isActive = saved.isActive ? 1 : 0;
    item->isLaserDotOn = saved.isLaserDotOn ? 1 : 0;
}

void RestoreAmmo(WeaponHandler* h, const AmmoItem& saved) {
    // Same lookup as RestoreWeapon: a record for an ammo type that is not defined now is dropped.
    AmmoItem* item = AmmoItemWithID(h, saved.iAmmoTypeID);
    if (!item) return;
    item->nAmmoCount = saved.nAmmoCount;
    // A limit below -1 becomes -1, e.g. -7 becomes -1, so -1 is the lowest limit an item can hold.
    item->nAmmoLimit = saved.nAmmoLimit < -1 ? -1 : saved.nAmmoLimit;
}

// The saved list replaces the whole inventory of its kind: what it does not
// name is not carried and holds nothing.
void ClearItems(WeaponHandler* h, bool isWeapon) {
    // Weapon items keep their type id; only their saved state is zeroed, here for clip counts 0
    // and 1.
    if (isWeapon) {
        for (int32_t i = 0; i < h->nWeaponItems; ++i) {
            WeaponItem& item = h->patWeapon[i];
            item.anClip[0] = item.anClip[1] = 0;
            item.iFireMode = 0;
            item.isActive = item.isLaserDotOn = 0;
        }
        return;
    }
    // Ammo counts go to 0 and limits to -1, the same floor RestoreAmmo clamps to.
    for (int32_t i = 0; i < h->nAmmoItems; ++i) {
        h->patAmmo[i].nAmmoCount = 0;
        h->patAmmo[i].nAmmoLimit = -1;
    }
}

// Parse handler for one list value. A malformed list consumes one argument and returns 0 without
// touching the inventory. Otherwise the inventory of that kind is cleared, the record count is
// read at the current argument, and that many records are parsed from the next argument on. The
// argument cursor then moves to where the reader stopped.
int32_t ParseItems(void* value, void* context) {
    auto* p = static_cast<ParameterParseContext*>(context);
    const ItemListKind* kind = KindOf(p->ptItem);
    WeaponHandler* h = HandlerOf(value);
    if (Count(kind, p->ptArgs, p->nArgument) < 0) {
        p->nArgument += 1;
        return 0;
    }
    // Runs only after the list has measured as well formed, so a bad list leaves the inventory as
    // it was.
    ClearItems(h, kind->isWeapon);
    const int32_t records = Script_EvalArgInt(p->ptArgs, p->nArgument);
    // Records begin one argument after the count.
    SerializeLineReader reader{p->ptArgs, p->nArgument + 1};
    for (int32_t r = 0; r < records; ++r) {
        if (kind->isWeapon) {
            // Each record is parsed into a zeroed scratch item, so fields the record does not set
            // read as 0 when restored.
            WeaponItem saved{};
            Serialize_ParseParameterList(&saved, &reader, kind->ptRecord);
            RestoreWeapon(h, saved);
        } else {
            AmmoItem saved{};
            Serialize_ParseParameterList(&saved, &reader, kind->ptRecord);
            RestoreAmmo(h, saved);
        }
    }
    // Leaves the cursor after the last record, ready for the parameter that follows.
    p->nArgument = reader.nCursor;
    return 1;
}

// Count handler: stores the argument count in the context and also returns it; the count is -1
// when the list is malformed.
int32_t CountItems(void*, void* context) {
    auto* c = static_cast<ParameterCountContext*>(context);
    c->nCount = Count(KindOf(c->ptItem), c->ptArgs, c->nArgument);
    return c->nCount;
}

// Offsets are into WeaponItem, so Serialize_ParseParameterList writes straight into the scratch
// item that ParseItems passes.
ParameterList* NewWeaponRecord(int32_t int32, int32_t flag) {
    ParameterList* l = ParameterList_New(6);
    l = ParameterList_AddParameter(l, offsetof(WeaponItem, anClip), int32, "FireTypeAmmoCount0", 7, nullptr);
    // The second clip count sits one int32 past the first.
    l = ParameterList_AddParameter(l, offsetof(WeaponItem, anClip) + sizeof(int32_t), int32, "FireTypeAmmoCount1", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(WeaponItem, iWeaponTypeID), int32, "WeaponTypeID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(WeaponItem, iFireMode), int32, "FireMode", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(WeaponItem, isActive), flag, "isActive", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(WeaponItem, isLaserDotOn), flag, "isLaserDotOn", 7, nullptr);
}

ParameterList* NewAmmoRecord(int32_t int32) {
    ParameterList* l = ParameterList_New(3);
    l = ParameterList_AddParameter(l, offsetof(AmmoItem, nAmmoCount), int32, "AmmoCount", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmmoItem, nAmmoLimit), int32, "AmmoLimit", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(AmmoItem, iAmmoTypeID), int32, "AmmoTypeID", 7, nullptr);
}

}  // namespace

// Builds everything only when the print event, the int32 and bool8 types, the get-list event and
// the handler type all exist; otherwise it links nothing and ptSave stays null.
void Weapon_OpenSaveList(QTaskType type) {
    WeaponSaveModule& m = WeaponSave_t;
    // Reset first, so an early return leaves every field at its empty value.
    m = WeaponSaveModule{};
    const int32_t int32 = Level_GetParameterTypeint32(), flag = Level_GetParameterTypebool8();
    const QTaskEvent getList = Serialize_GetGetSerializeParameterList();
    if (ParameterList_GetPrintParameterEvent() == PARAMETERLIST_EVENT_NULL || int32 < 0 || flag < 0 ||
        getList == QTASK_EVENT_NULL || type == QTASK_TYPE_UNDEFINED)
        return;
    m.eListType = ParameterList_NewParameterType("WeaponHandlerItemList", -1);
    ParameterList_LinkParameterEventHandler(m.eListType, ParameterList_GetPrintParameterEvent(), PrintItems);
    ParameterList_LinkParameterEventHandler(m.eListType, ParameterList_GetParseParameterEvent(), ParseItems);
    ParameterList_LinkParameterEventHandler(m.eListType, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            CountItems);
    m.ptWeaponRecord = NewWeaponRecord(int32, flag);
    m.ptAmmoRecord = NewAmmoRecord(int32);
    // The kinds are filled after the records exist, because they hold the record pointers.
    m.tWeapons = ItemListKind{m.ptWeaponRecord, true};
    m.tAmmo = ItemListKind{m.ptAmmoRecord, false};
    // Both lists are read through the handler record itself.
    ParameterList* l = ParameterList_New(3);
    // Both entries use offset 0 and the same type; only the context tells PrintItems and
    // ParseItems which inventory they handle. Ammo is listed before weapons.
    l = ParameterList_AddParameter(l, 0, m.eListType, "AmmoTypeList", 7, &m.tAmmo);
    l = ParameterList_AddParameter(l, 0, m.eListType, "WeaponTypeList", 7, &m.tWeapons);
    // The result of this last add is the finished list, kept as ptSave.
    m.ptSave = ParameterList_AddParameter(l, offsetof(WeaponHandler, iActiveWeapon), int32, "iActiveWeapon", 7,
                                          nullptr);
    // The get-list event answers with ptSave; the deserialize event runs
    // Weapon_DeSerializeHandler.
    QTask_LinkQTaskEventHandlerFn(type, getList, Weapon_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), Weapon_DeSerializeHandler);
}

// Deletes the three lists and the parameter type only if they were made, then resets the module,
// so Close also works after an Open that returned early.
void Weapon_CloseSaveList() {
    WeaponSaveModule& m = WeaponSave_t;
    for (ParameterList* l : {m.ptSave, m.ptWeaponRecord, m.ptAmmoRecord})
        if (l) ParameterList_Delete(l);
    if (m.eListType >= 0) ParameterList_DeleteParameterType(m.eListType);
    m = WeaponSaveModule{};
}

ParameterList* Weapon_GetSerializeParameterList() { return WeaponSave_t.ptSave; }

void* Weapon_GetSerializeParameterListHandler(QTask*, void* out) {
    // Writes the save list through out when out is given, and also returns it; it is null before
    // Open and after Close.
    if (out) *static_cast<ParameterList**>(out) = WeaponSave_t.ptSave;
    return WeaponSave_t.ptSave;
}

void* Weapon_DeSerializeHandler(QTask* task, void* reader) {
    // The general deserializer runs first, so iActiveWeapon and both inventories hold the loaded
    // values before they are checked.
    Serialize_DeSerializeHandler(task, reader);
    auto* h = reinterpret_cast<WeaponHandler*>(task);
    // The weapon in hand again: the saved index names a carried item, or none.
    const int32_t i = h->iActiveWeapon;
    // The index must lie inside the weapon items and name one whose isActive is set; e.g. index 3
    // with 2 items gives no item.
    WeaponItem* item = i >= 0 && i < h->nWeaponItems && h->patWeapon[i].isActive ? &h->patWeapon[i] : nullptr;
    h->ptCurrent = h->ptHudItem = item;
    // With no usable item the index falls back to 0, while the current and HUD pointers stay null.
    if (!item) h->iActiveWeapon = 0;
    // Automatic fire is cleared after every load.
    h->isAutomaticFire = 0;
    return nullptr;
}
