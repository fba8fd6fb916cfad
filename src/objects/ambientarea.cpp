/*
 * Implements box-shaped ambient sound areas. Each run, AmbientArea_Listen finds the microphone's
 * position in the box's frame and derives a target volume: 1 inside the box, falling linearly to 0
 * over Falloff metres outside it. It then fades the actual volume toward the target and starts a
 * random SoundDef name once the wait count reaches 0. UpdateInternalData re-splits SoundDef, draws
 * a new wait, compiles the on expression and keeps the area in a module-wide noise list while
 * Noise level is positive. AmbientArea_GetNoiseLevelAtPosition reads that list, and Open and Close
 * create and release the type, the parameter list and the noise list.
 */
#include "objects/ambientarea.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "models/mtp.h"
#include "presentation/microphone.h"
#include "presentation/soundsys.h"
#include "world/dyncubeobj.h"

namespace {

// Sizes and falloff are in metres; world offsets are divided by this factor.
constexpr double kUnitsPerMetre = 4096.0;
// Delays are in seconds and are converted to wait ticks at this rate.
constexpr int32_t kWaitTicksPerSecond = 30;

struct AmbientAreaModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskList* ptNoiseQTaskList = nullptr;
    LODVirModel* ptMarkerModel = nullptr;  // an editor marker; nothing reads it
};

AmbientAreaModule AmbientArea_t;

AmbientArea* AsArea(QTask* task) { return reinterpret_cast<AmbientArea*>(task); }

bool IsSeparator(char c) { return c == ' ' || c == ';' || c == ','; }

// Splits "SoundDef" into at most eight names of at most 31 characters.
void SplitNames(AmbientArea* a) {
    a->nNames = 0;
    const char* s = a->zSoundDef;
    // The scan stops at the field size, so an unterminated field stays in bounds.
    const char* end = s + strnlen(s, sizeof a->zSoundDef);
    while (s < end && a->nNames < AMBIENTAREA_MAX_NAMES) {
        while (s < end && IsSeparator(*s)) ++s;
        const char* start = s;
        while (s < end && !IsSeparator(*s)) ++s;
        // Reaching the end after trailing separators ends the split. For example, "rain;
        // wind,,birds" yields three names.
        if (s == start) break;
        // Longer names are cut to 31 characters plus a terminator.
        const size_t length = std::min<size_t>(static_cast<size_t>(s - start), AMBIENTAREA_NAME_SIZE - 1);
        std::memcpy(a->azNames[a->nNames], start, length);
        a->azNames[a->nNames][length] = 0;
        ++a->nNames;
    }
}

double Draw() { return Random_GetRandomNumberReal64(GameState_GetRandomState()); }

void NewWait(AmbientArea* a) {
    // The wait is (draw × RandomWait + MinDelay) × 30 ticks. For example, MinDelay 2, RandomWait 4
    // and a draw of 0.5 give 120 ticks.
    const double ticks = (Draw() * a->fRandomWait + a->fMinDelay) * kWaitTicksPerSecond;
    // A non-finite value becomes 0, and the clamp keeps the cast inside the int32 range.
    a->nWait = std::isfinite(ticks) ? static_cast<int32_t>(std::clamp(ticks, -2.0e9, 2.0e9)) : 0;
}

void DeleteSound(AmbientArea* a) {
    // The helper takes the reference's address; afterwards the field is set to null in every case.
    if (a->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&a->ptSound);
    a->ptSound = nullptr;
}

// The point's box coordinates, metres along each axis, made positive.
Real64x3 BoxCoordinates(const AmbientArea* a, const Real64x3& point) {
    const Real64x3 d{point.x - a->vPosition.x, point.y - a->vPosition.y, point.z - a->vPosition.z};
    Real64x3 local;
    // The transposed multiply rotates the world offset into the box's frame. For example, an
    // offset of (8192, 0, 0) with the identity orientation gives (2, 0, 0) metres.
    Real32x9_MulTransposedReal64x3(&local, &a->mOrientation, &d);
    return Real64x3{std::fabs(local.x) / kUnitsPerMetre, std::fabs(local.y) / kUnitsPerMetre,
                    std::fabs(local.z) / kUnitsPerMetre};
}

// List membership follows fNoiseLevel > 0; a NaN or non-positive level is removed, and
// registration is skipped when already listed.
void UpdateNoiseList(QTask* task) {
    AmbientArea* a = AsArea(task);
    const bool isListed = QTaskList_IsQTaskRegistered(AmbientArea_t.ptNoiseQTaskList, nullptr, task) != 0;
    if (a->fNoiseLevel > 0.0f && !isListed) QTaskList_Register(AmbientArea_t.ptNoiseQTaskList, task);
    else if (!(a->fNoiseLevel > 0.0f) && isListed) QTaskList_Remove(AmbientArea_t.ptNoiseQTaskList, task);
}

void* AmbientArea_CreateHandler(QTask* task, void*) {
    AmbientArea* a = AsArea(task);
    // Defaults are a unit box, 10 m of falloff, no delay, audible both inside and outside
    // buildings, and a fade of 2/3 s.
    a->vPosition = Real64x3{0.0, 0.0, 0.0};
    a->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    a->vSize = Real64x3{1.0, 1.0, 1.0};
    a->fFalloff = 10.0;
    a->fMinDelay = a->fRandomWait = 0.0;
    a->zSoundDef[0] = 0;
    a->isInsideBuildings = a->isOutsideBuildings = 1;
    Level_InitLevelExpression(&a->tOnExpression);
    a->fFadeTime = 2.0 / 3.0;
    a->isControlledByMusicVolume = 0;
    a->fNoiseLevel = 0.0f;
    a->fVolume = a->fTargetVolume = 0.0;
    a->nWait = 0;
    a->nNames = 0;
    a->ptSound = nullptr;
    return nullptr;
}

void* AmbientArea_UpdateInternalDataHandler(QTask* task, void*) {
    AmbientArea* a = AsArea(task);
    // SoundDef is re-split and the wait redrawn whenever parameters change.
    SplitNames(a);
    NewWait(a);
    Level_CompileLevelExpression(&a->tOnExpression, task);
    UpdateNoiseList(task);
    return nullptr;
}

}  // namespace

void AmbientArea_Listen(QTask* task, QTask* microphone) {
    AmbientArea* a = AsArea(task);
    // The target is reset each call, so a disabled or out-of-range area fades toward 0.
    a->fTargetVolume = 0.0;
    bool isEnabled = true;
    if (Level_LevelExpressionDefined(&a->tOnExpression))
        isEnabled = (Level_TruncateToInt32(Level_RunLevelExpression(&a->tOnExpression, task)) & 0xFF) != 0;
    bool isAudible = false;
    if (isEnabled) {
        const Real64x3 b = BoxCoordinates(a, *Microphone_GetPos(microphone));
        const double f = a->fFalloff;
        // The outer box is the size plus the falloff on each axis.
        if (b.x <= a->vSize.x + f && b.y <= a->vSize.y + f && b.z <= a->vSize.z + f) {
            isAudible = true;
            if (b.x <= a->vSize.x && b.y <= a->vSize.y && b.z <= a->vSize.z) {
                a->fTargetVolume = 1.0;
            } else {
                double sum = 0.0;
                // Only axes outside the box add their excess, so the sum is the squared distance
                // to the box surface. For example, size (2, 2, 2), falloff 10 and coordinates (5,
                // 6, 2) give a distance of 5 and a target of 0.5.
                for (const auto& [c, s] : {std::pair{b.x, a->vSize.x}, {b.y, a->vSize.y}, {b.z, a->vSize.z}})
                    if (c > s) sum += (c - s) * (c - s);
                a->fTargetVolume = f > 0.0 ? std::max(1.0 - std::sqrt(sum) / f, 0.0) : 0.0;
            }
        }
    }
    if (isAudible) {
        const bool isInside = Microphone_IsInside(microphone) != 0;
        // The building flags decide audibility from whether the microphone is inside.
        isAudible = isInside ? a->isInsideBuildings : a->isOutsideBuildings;
    }
    // The per-run step is 1/(frequency × fade + 1). For example, a frequency of 30 and a fade of
    // 2/3 give a step of 1/21.
    const double step = 1.0 / (FlowClock_GetFrequency() * a->fFadeTime + 1.0);
    a->fVolume += isAudible ? step : -step;
    // Clamping to the target drops the volume at once when the target falls, while rises happen
    // only by step.
    a->fVolume = std::clamp(a->fVolume, 0.0, a->fTargetVolume);
    if (a->fVolume > 0.0) {
        if (a->ptSound) {
            if (QTask* sound = QReference_GetQTask(a->ptSound)) {
                SoundSys_SetSoundVolumes(sound, -1.0f, static_cast<float>(a->fVolume));
            } else {
                QTask_DeleteQTaskRef(a->ptSound);
                a->ptSound = nullptr;
                NewWait(a);
            }
        }
    } else {
        // At zero volume the sound is stopped and the wait redrawn on every run.
        NewWait(a);
        DeleteSound(a);
    }
    if (a->fVolume > 0.0 && isAudible && !QReference_GetQTask(a->ptSound)) {
        const double r = Draw();
        // For example, with three names and r = 0.7, pick is 2. With no names, pick stays 0 and
        // the check below plays nothing.
        const int32_t pick = std::clamp(static_cast<int32_t>(r * a->nNames), 0, AMBIENTAREA_MAX_NAMES - 1);
        if (a->ptSound) QTask_DeleteQTaskRef(a->ptSound);
        a->ptSound = nullptr;
        // A new sound starts only once the wait has counted down to 0.
        if (a->nWait == 0 && pick < a->nNames) {
            if (QTask* sound = SoundSys_NewSoundFn(task, a->azNames[pick])) {
                // The sound is made relative to the microphone and starts at the current fade
                // volume.
                SoundSys_SetSoundRelativeToMicrophone(sound, 1);
                a->ptSound = QTask_NewQTaskRef(sound);
                SoundSys_SetSoundVolumes(sound, -1.0f, static_cast<float>(a->fVolume));
            }
        }
    }
    // The wait counts down after the start check, one tick per run.
    if (a->nWait > 0) --a->nWait;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
}

namespace {

void* AmbientArea_RunHandler(QTask* task) {
    // Without a microphone (a dedicated server) nothing listens.
    if (QTask* microphone = GameState_GetMicrophone()) AmbientArea_Listen(task, microphone);
    return nullptr;
}

void* AmbientArea_DeleteHandler(QTask* task) {
    AmbientArea* a = AsArea(task);
    // Removes the area from the noise list and drops the sound reference.
    QTaskList_Remove(AmbientArea_t.ptNoiseQTaskList, task);
    if (a->ptSound) QTask_DeleteQTaskRef(a->ptSound);
    a->ptSound = nullptr;
    Level_DeinitLevelExpression(&a->tOnExpression);
    return nullptr;
}

void* AmbientArea_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AmbientArea_t.ptParameterList;
    return nullptr;
}

void* AmbientArea_RegisterHandler(QTask*, void*) { return nullptr; }

void* AmbientArea_RemoveHandler(QTask* task, void*) {
    AmbientArea* a = AsArea(task);
    // Leaving the world stops the sound and draws a new wait.
    NewWait(a);
    DeleteSound(a);
    return nullptr;
}

}  // namespace

void AmbientArea_Open() {
    AmbientAreaModule& m = AmbientArea_t;
    m.eType = QTask_NewQTaskType("AmbientArea", sizeof(AmbientArea), EditorRigidObj_GetQTaskType(), 0);
    const QTaskType t = m.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, AmbientArea_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, AmbientArea_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, AmbientArea_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), AmbientArea_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AmbientArea_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), AmbientArea_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), AmbientArea_RemoveHandler);
    // Areas are saved with the level but without their children.
    Level_SetQTaskTypeSavedNoChildren(t);

    const int32_t r64 = Level_GetParameterTypeReal64(), flag = Level_GetParameterTypebool8();
    // Thirteen entries are added below, matching this capacity.
    ParameterList* l = ParameterList_New(13);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, vPosition), Level_GetParameterTypeObjectPos(), "Position",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, vSize), Level_GetParameterTypeReal64x3(), "Size", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, fFalloff), r64, "Falloff", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, fMinDelay), r64, "Min delay", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, fRandomWait), r64, "Random wait", 7, nullptr);
    // The field holds what a task file may carry (255 characters), not 31.
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, zSoundDef), Level_GetParameterTypeString256(), "SoundDef",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, isInsideBuildings), flag, "Inside Buildings", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, isOutsideBuildings), flag, "Outside Buildings", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, tOnExpression), Level_GetParameterTypeVarString(),
                                   "On expression", 7, nullptr);
    // Fade time is limited to the range 0 to 10.
    l = ParameterList_AddParameterMinMax(l, offsetof(AmbientArea, fFadeTime), r64, "Fade time", 7, 0.0, 10.0);
    l = ParameterList_AddParameter(l, offsetof(AmbientArea, isControlledByMusicVolume), flag,
                                   "Controlled By Music Volume Setting", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(AmbientArea, fNoiseLevel),
                                                   Level_GetParameterTypeReal32(), "Noise level", 7, nullptr);
    // The noise list holds at most AMBIENTAREA_MAX_NOISY areas.
    m.ptNoiseQTaskList = QTaskList_New(AMBIENTAREA_MAX_NOISY);
    m.ptMarkerModel = MTP_GetLODVirModel("vexor");
}

void AmbientArea_Close() {
    AmbientAreaModule& m = AmbientArea_t;
    // Each part is checked, so Close works even after a partial or missing Open.
    if (m.ptNoiseQTaskList) QTaskList_Delete(m.ptNoiseQTaskList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = AmbientAreaModule{};
}

QTaskType AmbientArea_GetQTaskType() { return AmbientArea_t.eType; }

// Creates an area as a child of the given parent.
QTask* AmbientArea_New(QTask* parent) { return QTask_NewFn(parent, AmbientArea_t.eType, nullptr); }

void AmbientArea_SetParameters(QTask* task, const Real64x3* position, const Real32x9* orientation,
                               const Real64x3* size, double falloff, const char* sounds) {
    AmbientArea* a = AsArea(task);
    a->vPosition = *position;
    a->vSize = *size;
    a->mOrientation = *orientation;
    a->fFalloff = falloff;
    // SoundDef is capped at size − 1 and always terminated; a null pointer gives an empty string.
    // Names are only split by UpdateInternalData, so the old split stays until it runs.
    const size_t length = sounds ? strnlen(sounds, AMBIENTAREA_SOUNDDEF_SIZE - 1) : 0;
    if (length) std::memcpy(a->zSoundDef, sounds, length);
    a->zSoundDef[length] = 0;
}

// Returns the highest noise level, capped at 1, among listed areas whose outer box strictly
// contains the point, or 0 if none do. For example, areas at 0.4 and 1.5 give 1.0.
float AmbientArea_GetNoiseLevelAtPosition(const Real64x3* position) {
    float noise = 0.0f;
    QTaskList* list = AmbientArea_t.ptNoiseQTaskList;
    if (!list) return noise;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        AmbientArea* a = AsArea(QTaskList_Get(list, i));
        if (!(a->fNoiseLevel > 0.0f)) continue;
        const Real64x3 b = BoxCoordinates(a, *position);
        const double f = a->fFalloff;
        if (b.x < a->vSize.x + f && b.y < a->vSize.y + f && b.z < a->vSize.z + f)
            noise = std::max(noise, std::min(a->fNoiseLevel, 1.0f));
    }
    return noise;
}
