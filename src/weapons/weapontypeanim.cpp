/*
 * Builds, for each weapon type and skeleton, a table that maps each of the 239 animation ids to an
 * animation found in that skeleton. WeaponTypeAnim_Open registers the task type and copies the
 * base names into the module's name array. WeaponTypeAnim_MakeAnimTable needs the table's parent
 * task to be a weapon type; it picks that type's kind suffix and animation name and fills each
 * slot through Resolve. The getters then only read the filled slots. Every slot stays null from
 * task creation until the table is built, and WeaponTypeAnim_Close zeroes the module so a later
 * Open starts clean.
 */
#include "weapons/weapontypeanim.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "level/parameterlist.h"
#include "models/hierarchy.h"
#include "weapons/weapontype.h"

namespace {

// The base name of each animation id; several ids share a name.
constexpr const char* const kBaseName[WEAPONTYPEANIM_COUNT] = {
    /*   0 */ "stand", "stand_turn_mp_shuffle", "stand_lowerbody", "civilian_walk", "stand_run_fwd_full", "stand_run_forward", "stand_run_left", "stand_run_right", "stand_run_forward_left", "stand_run_forward_right",
    /*  10 */ "stand_run_backward", "stand_run_backward_left", "stand_run_backward_right", "stand_walk_forward", "stand_walk_left", "stand_walk_right", "stand_walk_forward_left", "stand_walk_forward_right", "stand_walk_backward", "stand_walk_backward_left",
    /*  20 */ "stand_walk_backward_right", "stand_fire_stationarygun", "stand_roll_left_to_kneel", "stand_roll_right_to_kneel", "stand_to_kneel", "stand_to_flat", "stand_run_panick", "stand_kick_grenade", "stand_alert", "stand_look_about_stunned",
    /*  30 */ "stand_flashbang_stunned", "stand_salute", "stand_talk1", "stand_talk2", "stand_bugged_by_fly", "stand_clean_weapon", "stand_sneze", "stand_wipe_nose", "stand_streatch_neck", "stand_scratch_ass",
    /*  40 */ "stand_clean_weapon", "stand_brush_pants", "stand_loose", "stand_inspect_weapon", "stand_study_ground", "stand_walk_look_about", "stand_throw_grenade", "stand_lowthrow_grenade", "stand_close_combat", "stand_walk_unarmed",
    /*  50 */ "stand_run_unarmed", "stand_unarmed", "running_jump", "stand_jump_land", "pick_lock", "tba_filing_search", "stand", "none", "hack_computer", "press_alarm",
    /*  60 */ "tense", "tense_lowerbody", "stand_run_forward", "stand_run_left", "stand_run_right", "stand_run_forward_left", "stand_run_forward_right", "stand_run_backward", "stand_run_backward_left", "stand_run_backward_right",
    /*  70 */ "tense_walk_forward", "tense_walk_left", "tense_walk_right", "tense_walk_forward_left", "tense_walk_forward_right", "tense_walk_backward", "tense_walk_backward_left", "tense_walk_backward_right", "fire", "reload",
    /*  80 */ "reload_loop", "reload_finish", "tense_look_forward", "tense_look_left", "tense_look_right", "tense_look_forward_left", "tense_look_forward_right", "tense_look_backward", "tense_look_backward_left", "tense_look_backward_right",
    /*  90 */ "tense_turn_left", "tense_turn_right", "tense_turn_forward_left", "tense_turn_forward_right", "tense_turn_backward", "tense_turn_backward_left", "tense_turn_backward_right", "tense_to_stand", "tense_to_kneel", "tense_to_flat",
    /* 100 */ "kneel", "kneel_lowerbody", "kneel_run_forward", "kneel_run_left", "kneel_run_right", "kneel_run_forward_left", "kneel_run_forward_right", "kneel_run_backward", "kneel_run_backward_left", "kneel_run_backward_right",
    /* 110 */ "kneel_fire", "kneel_reload", "kneel_roll_right_to_kneel", "kneel_roll_left_to_kneel", "kneel_to_stand", "kneel_to_flat", "kneel_to_tense", "crouch_jump", "crouch_jump_land", "crouch_turn",
    /* 120 */ "lieflat", "lieflat_fire", "lieflat_reload", "lieflat_reload_loop", "lieflat_reload_finish", "lieflat_die_headshot", "lieflat_hit", "lieflat_to_stand", "crawl", "crawl",
    /* 130 */ "crawl", "crawl", "fly", "sit_drive", "sit_type", "sit_die", "climb_ladder", "get_off_ladder_top", "get_off_ladder_top", "slide_ladder",
    /* 140 */ "climb_fence", "climb_wire", "slide_wire", "tense_hit_stomach", "tense_hit_torso", "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg", "tense_hit_left_leg1", "tense_hit_left_leg2",
    /* 150 */ "tense_hit_left_leg2", "tense_hit_right_leg", "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3", "tense_hit_left_arm", "tense_hit_left_arm1", "tense_hit_left_arm2", "tense_hit_left_arm3", "tense_hit_right_arm",
    /* 160 */ "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3", "tense_hit_stomach", "tense_hit_torso", "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2",
    /* 170 */ "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3", "tense_hit_left_arm1", "tense_hit_left_arm2", "tense_hit_left_arm3", "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3", "kneel_hit_right_leg",
    /* 180 */ "kneel_hit_right_leg1", "kneel_hit_right_leg2", "kneel_hit_right_leg3", "kneel_hit_left_leg", "kneel_hit_left_leg1", "kneel_hit_left_leg2", "kneel_hit_left_leg3", "lieflat_die_headshot", "lieflat_die_headshot", "lieflat_die_normal",
    /* 190 */ "lieflat_die_normal", "lieflat_die_front_explosion", "lieflat_die_back_explosion", "kneel_die_headshot", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3", "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2",
    /* 200 */ "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3", "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_front_explosion", "kneel_die_front_explosion", "stand_die_flying", "stand_die_headshot",
    /* 210 */ "stand_die_headshot1", "stand_die_headshot2", "stand_die_backshot", "stand_die_backshot1", "stand_die_backshot2", "stand_die_normal", "stand_die_normal1", "stand_die_normal2", "stand_die_normal3", "stand_die_normal4",
    /* 220 */ "stand_die_normal5", "stand_die_normal7", "stand_die_normal8", "stand_die_normal6", "stand_die_front_explosion", "stand_die_front_explosion", "stand_die_back_explosion", "stand_die_back_explosion", "death_falling", "swim",
    /* 230 */ "swim_backward", "swim_tread_water", "swim_death", "weaponraise", "weaponraise", "lieflat_weaponraise", "lieflat_weaponraise", "defusing_bomb", "tba_silent_kill_guard",
};

// The suffix of each "Weapon Type".
constexpr const char* const kKindSuffix[10] = {"rifle", "pistol", "shotgun", "knife",  "grenade",
                                               "binocular", "medipack", "mine", "bomb", "special"};

// Room for a base name, "_" and a 256-character animation name.
constexpr size_t WEAPONTYPEANIM_LOOKUP_SIZE = WEAPONTYPEANIM_NAME_SIZE + 1 + 256;

// Module-wide state shared by every table: the registered task type, the empty parameter list
// handed out on request, and a writable copy of the base names.
struct WeaponTypeAnimModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    char aazName[WEAPONTYPEANIM_COUNT][WEAPONTYPEANIM_NAME_SIZE] = {};
};
// The single instance; zero-initialised until WeaponTypeAnim_Open fills it.
WeaponTypeAnimModule WeaponTypeAnim_t;

// Valid because WeaponTypeAnim begins with its QTask, and the type is registered with
// sizeof(WeaponTypeAnim).
WeaponTypeAnim* AsTable(QTask* task) { return reinterpret_cast<WeaponTypeAnim*>(task); }

// Nulls all 239 slots and the skeleton, so WeaponTypeAnim_GetAnim returns null and the hierarchy
// getter returns null until the table is built.
void* Create(QTask* task, void*) {
    WeaponTypeAnim* t = AsTable(task);
    for (Anim*& a : t->aptAnim) a = nullptr;
    t->ptHierarchy = nullptr;
    return nullptr;
}

// The context is the address of a ParameterList pointer; every table gets the same module list.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = WeaponTypeAnim_t.ptParameterList;
    return nullptr;
}

// The first of base_<name in lower case>, base_<kind suffix>, base and
// "stand_lowerbody" the skeleton has.
Anim* Resolve(Hierarchy* hierarchy, const char* base, const char* animationName, const char* suffix) {
    // Sized for a base name of up to 31 characters, "_" and a 255-character animation name, so the
    // first attempt is not cut short.
    char name[WEAPONTYPEANIM_LOOKUP_SIZE];
    std::snprintf(name, sizeof name, "%s_%s", base, animationName);
    // Lowers the whole name, base included. An animation name "MyGun" for id 78 ("fire") becomes
    // "fire_mygun".
    for (char* c = name; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    // Fallback order for that example on a pistol: "fire_mygun", then "fire_pistol", then "fire",
    // then "stand_lowerbody". The last attempt may also return whatever the skeleton lookup gives
    // for a missing name.
    if (Anim* a = Hierarchy_GetAnim(hierarchy, name)) return a;
    std::snprintf(name, sizeof name, "%s_%s", base, suffix);
    if (Anim* a = Hierarchy_GetAnim(hierarchy, name)) return a;
    if (Anim* a = Hierarchy_GetAnim(hierarchy, base)) return a;
    return Hierarchy_GetAnim(hierarchy, "stand_lowerbody");
}

}  // namespace

// Resets the module before registering, so calling Open again after Close does not keep stale
// names or a stale type.
void WeaponTypeAnim_Open() {
    WeaponTypeAnimModule& m = WeaponTypeAnim_t;
    m = WeaponTypeAnimModule{};
    // The task size covers the whole table, so each task of this type carries its 239 slots and
    // the skeleton pointer.
    m.eType = QTask_NewQTaskType("WeaponTypeAnim", sizeof(WeaponTypeAnim), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    // Delete, run and internal-data updates do nothing. The table frees none of the animations it
    // points to, and it has no parameters to recompute.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    // An empty list, so the type exposes no editable parameters.
    m.ptParameterList = ParameterList_New(0);
    // Fills the writable name copy; snprintf keeps each name within 32 bytes and terminated.
    for (int32_t i = 0; i < WEAPONTYPEANIM_COUNT; ++i)
        std::snprintf(m.aazName[i], WEAPONTYPEANIM_NAME_SIZE, "%s", kBaseName[i]);
}

// Each release is guarded, so Close is harmless after a failed or missing Open. Zeroing the module
// afterwards makes WeaponTypeAnim_GetBaseName fall back to the constant table.
void WeaponTypeAnim_Close() {
    WeaponTypeAnimModule& m = WeaponTypeAnim_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = WeaponTypeAnimModule{};
}

// A null table, or a parent that is not a weapon type, leaves the table untouched; the header
// documents the second case.
void WeaponTypeAnim_MakeAnimTable(WeaponTypeAnim* table, Hierarchy* hierarchy) {
    if (!table) return;
    QTask* parent = table->tQTask.ptParent;
    // This type check is what makes the cast of the parent to WeaponType on the next line valid.
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, WeaponType_GetQTaskType())) return;
    const WeaponType* type = reinterpret_cast<const WeaponType*>(parent);
    // The skeleton is recorded before the kind check, so it is set even for a table whose kind is
    // rejected.
    table->ptHierarchy = hierarchy;
    // Weapon data is local: a kind without animations is a broken install.
    if (type->eWeaponType < 0 || type->eWeaponType > 9)
        LDebug_Fatal("Unknown weapontype %.256s", type->zName);
    // Bounded precision copies at most 255 characters, so even a full 256-byte zAnimationName with
    // no terminator gives a terminated string.
    char animationName[sizeof type->zAnimationName];
    std::snprintf(animationName, sizeof animationName, "%.*s", int(sizeof animationName - 1), type->zAnimationName);
    // eWeaponType 0..9 indexes the ten suffixes, so kind 7 looks for "_mine" names.
    const char* suffix = kKindSuffix[type->eWeaponType];
    // Every id is resolved again on each call, so rebuilding for another skeleton overwrites all
    // slots.
    for (int32_t i = 0; i < WEAPONTYPEANIM_COUNT; ++i)
        table->aptAnim[i] = Resolve(hierarchy, WeaponTypeAnim_t.aazName[i], animationName, suffix);
}

// Out-of-range ids and a null table yield null instead of reading past aptAnim.
Anim* WeaponTypeAnim_GetAnim(WeaponTypeAnim* table, int32_t id) {
    if (!table || id < 0 || id >= WEAPONTYPEANIM_COUNT) return nullptr;
    return table->aptAnim[id];
}

// Null before the table is built and for a null table.
Hierarchy* WeaponTypeAnim_GetHierarchy(WeaponTypeAnim* table) { return table ? table->ptHierarchy : nullptr; }

// Several ids can resolve to the same animation through the fallbacks, so the lowest such id is
// returned.
int32_t WeaponTypeAnim_GetWeaponTypeAnimFromName(WeaponTypeAnim* table, const char* name) {
    if (!table || !name) return 0;
    for (int32_t i = 0; i < WEAPONTYPEANIM_COUNT; ++i) {
        const Anim* a = table->aptAnim[i];
        // Skips empty slots and animations without a name.
        if (a && a->zName && std::strcmp(a->zName, name) == 0) return i;
    }
    // Not found, a null table and a null name all return 0, which is indistinguishable from a
    // match on id 0.
    return 0;
}

const char* WeaponTypeAnim_GetBaseName(int32_t id) {
    if (id < 0 || id >= WEAPONTYPEANIM_COUNT) return nullptr;
    // Falls back to the constant table when the module copy is empty, as it is before Open and
    // after Close.
    return WeaponTypeAnim_t.aazName[id][0] ? WeaponTypeAnim_t.aazName[id] : kBaseName[id];
}

QTaskType WeaponTypeAnim_GetQTaskType() { return WeaponTypeAnim_t.eType; }
