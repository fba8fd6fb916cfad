/*
 * Registers the EnvironmentSound level object, which owns one ambient sound made from its name
 * and, while its echo switch is on, traces each tick from a shared camera to the left and right to
 * keep four fading distance bands per side. Open must run before objects are made: it creates the
 * type and the five-entry parameter list for the switches and the name. The camera is one
 * module-wide pointer, set from outside and cleared by Open and Close. Create and
 * UpdateInternalData both go through Rebuild, which replaces the sound and zeroes the bands, so a
 * changed name is heard only after a rebuild.
 */
#include "presentation/effects/environmentsound.h"

#include <cstddef>

#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "presentation/debugtext.h"
#include "presentation/soundsys.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/worldquery.h"

namespace {

// Module-wide state shared by every EnvironmentSound object; the one camera serves them all.
struct EnvironmentSoundModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QCamera* ptCamera = nullptr;
};
EnvironmentSoundModule EnvironmentSound_t;

// Copied into each new object's szRainSound; it is shorter than the 16-byte field, so the rest of
// the field is zero-filled.
constexpr char kDefaultSound[] = "rain_2";
// World units per metre: Raise divides a trace distance by this before banding, and the 10 m echo
// reach is 40960 units.
constexpr double kMetre = 4096.0;

EnvironmentSound* AsSound(QTask* task) { return reinterpret_cast<EnvironmentSound*>(task); }

void ClearEcho(EnvironmentSound* e) {
    for (int32_t i = 0; i < ENVIRONMENTSOUND_BANDS; ++i) e->avEccoLeft[i] = e->avEccoRight[i] = 0.0f;
}

// Replaces the object's sound: the old sound and its reference go first, then a new sound is made
// from the current name at vVolume, which is reset to 0. If no sound can be made, tSound gets no
// new reference. The echo bands restart at 0 on every rebuild.
void Rebuild(QTask* task) {
    EnvironmentSound* e = AsSound(task);
    e->vVolume = 0.0f;
    QTask_DeleteQTaskAndQTaskRefSafe(&e->tSound);
    e->szRainSound[ENVIRONMENTSOUND_NAME_SIZE - 1] = 0;  // a full field read from a file
    if (QTask* sound = SoundSys_NewSoundFn(task, e->szRainSound)) {
        e->tSound = QTask_NewQTaskRef(sound);
        SoundSys_SetSoundVolumes(sound, -1.0f, e->vVolume);
    }
    ClearEcho(e);
}

// Fills the band of a hit: the distance is truncated to whole metres, banded, raised by 1 and held
// at 1, so a wall seen again simply refills its band. For example, 12288 units is 3 m, which is
// band 2; 6000 units truncates to 1 m, which is band 0.
void Raise(float* bands, double distance) {
    float& band = bands[EnvironmentSound_GetBand(static_cast<int32_t>(distance / kMetre))];
    band += 1.0f;
    if (band > 1.0f) band = 1.0f;
}

// One tick of the echo test: the bands fade, then a wall found within 10 m to
// either side lights the band of its distance.
void EchoTest(EnvironmentSound* e, const QCamera* camera) {
    // Every band first loses ENVIRONMENTSOUND_ECHO_DECAY and is held at 0, so a lit band fades
    // away unless a later hit refills it.
    for (int32_t i = 0; i < ENVIRONMENTSOUND_BANDS; ++i) {
        e->avEccoLeft[i] -= ENVIRONMENTSOUND_ECHO_DECAY;
        if (e->avEccoLeft[i] < 0.0f) e->avEccoLeft[i] = 0.0f;
        e->avEccoRight[i] -= ENVIRONMENTSOUND_ECHO_DECAY;
        if (e->avEccoRight[i] < 0.0f) e->avEccoRight[i] = 0.0f;
    }
    // The sides of the viewing direction in the ground plane, not normalised:
    // looking straight up or down traces nothing.
    const Real32x9& m = camera->mOrientation;
    // fx and fy are the x and y of the orientation's third column; (fy, -fx) and (-fy, fx) are its
    // two perpendiculars in the ground plane, each scaled by the reach.
    const double fx = m.m02, fy = m.m12;
    const Real64x3& p = camera->vPosition;
    const Real64x3 from[2] = {p, p};
    const Real64x3 to[2] = {
        {p.x + ENVIRONMENTSOUND_ECHO_REACH * fy, p.y - ENVIRONMENTSOUND_ECHO_REACH * fx, p.z},
        {p.x - ENVIRONMENTSOUND_ECHO_REACH * fy, p.y + ENVIRONMENTSOUND_ECHO_REACH * fx, p.z},
    };
    // Without a world no trace runs, but the bands still decay and are printed.
    if (World* world = GameState_GetWorld()) {
        TraceLinesResult results[2];
        CollisionFilter filter{1, GameState_GetPlayerQTask(0)};
        World_TraceLines(world, results, from, to, 2, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                         QTASK_GROUP_ALL);
        // The first trace, towards p + reach·(fy, -fx), feeds the right bands and the second feeds
        // the left; a hit counts only when it is nearer than the reach.
        float* const sides[2] = {e->avEccoRight, e->avEccoLeft};
        for (int32_t i = 0; i < 2; ++i)
            if (results[i].isHit && results[i].fDistance < ENVIRONMENTSOUND_ECHO_REACH)
                Raise(sides[i], results[i].fDistance);
    }
    const float* l = e->avEccoLeft;
    const float* r = e->avEccoRight;
    // Prints exactly four bands a side, which matches ENVIRONMENTSOUND_BANDS.
    DebugText_printf("Left ecco: %.2f %.2f %.2f %.2f\n", static_cast<double>(l[0]), static_cast<double>(l[1]),
                     static_cast<double>(l[2]), static_cast<double>(l[3]));
    DebugText_printf("Right ecco: %.2f %.2f %.2f %.2f\n", static_cast<double>(r[0]), static_cast<double>(r[1]),
                     static_cast<double>(r[2]), static_cast<double>(r[3]));
}

// Every switch starts off and the name is the default padded with zeros. tSound must be null
// before Rebuild, because Rebuild deletes whatever it holds.
void* Create(QTask* task, void*) {
    EnvironmentSound* e = AsSound(task);
    e->isEcco = e->isRainOn = e->isSeaOn = e->isWindOn = 0;
    for (int32_t i = 0; i < ENVIRONMENTSOUND_NAME_SIZE; ++i)
        e->szRainSound[i] = i < static_cast<int32_t>(sizeof kDefaultSound) ? kDefaultSound[i] : 0;
    e->tSound = nullptr;
    Rebuild(task);
    return nullptr;
}

void* Run(QTask* task) {
    EnvironmentSound* e = AsSound(task);
    // Before any game has handed over its camera there is nothing to look from.
    if (e->isEcco && EnvironmentSound_t.ptCamera) EchoTest(e, EnvironmentSound_t.ptCamera);
    // RUN is passed on to the children after the echo test.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Delete(QTask* task) {
    QTask_DeleteQTaskAndQTaskRefSafe(&AsSound(task)->tSound);
    return nullptr;
}

// Rebuilds from the fields as they now stand, so a changed name gets its sound and the echo starts
// over.
void* UpdateInternalData(QTask* task, void*) {
    Rebuild(task);
    return nullptr;
}

const LevelObjectType EnvironmentSound_tType = {
    "EnvironmentSound", sizeof(EnvironmentSound), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    Create, Run, Delete, UpdateInternalData, nullptr, nullptr,
    &EnvironmentSound_t.ptParameterList, nullptr,
};

}  // namespace

// The camera is cleared, so the echo test waits until EnvironmentSound_SetCamera is called after
// Open.
void EnvironmentSound_Open() {
    EnvironmentSoundModule& m = EnvironmentSound_t;
    m.ptCamera = nullptr;
    m.eQTaskType = LevelObject_NewType<EnvironmentSound_tType>();
    const int32_t flag = Level_GetParameterTypebool8();
    // Room for exactly the five parameters added below. The switches use the 8-bit boolean type,
    // which matches their uint8_t fields, and the name uses the 16-byte string type, which matches
    // ENVIRONMENTSOUND_NAME_SIZE.
    ParameterList* list = ParameterList_New(5);
    list = ParameterList_AddParameter(list, offsetof(EnvironmentSound, isEcco), flag, "Ecco on", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EnvironmentSound, isRainOn), flag, "Rain on", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EnvironmentSound, isSeaOn), flag, "Sea on", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EnvironmentSound, isWindOn), flag, "Wind on", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EnvironmentSound, szRainSound), Level_GetParameterTypeString16(),
                                      "Ambient rain sound", 7, nullptr);
    m.ptParameterList = list;
}

void EnvironmentSound_Close() {
    EnvironmentSoundModule& m = EnvironmentSound_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
    m.ptCamera = nullptr;
}

QTaskType EnvironmentSound_GetQTaskType() { return EnvironmentSound_t.eQTaskType; }
void EnvironmentSound_SetCamera(QCamera* camera) { EnvironmentSound_t.ptCamera = camera; }
QCamera* EnvironmentSound_GetCamera() { return EnvironmentSound_t.ptCamera; }

// Whole metres to bands: any negative, 0 or 1 m gives 0; 2 m gives 1; 3 or 4 m gives 2; 5 m and
// beyond gives 3.
int32_t EnvironmentSound_GetBand(int32_t metres) {
    if (metres <= 1) return 0;
    if (metres == 2) return 1;
    if (metres <= 4) return 2;
    return 3;
}
