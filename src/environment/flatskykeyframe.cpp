/*
 * Keeps the flat sky's keyframes, child tasks of a FlatSky that each hold the five dome colours at
 * an hour of the day. Open registers the task type with a white default and, when the level's
 * parameter events exist, a saved parameter list of the five colours and the time; Close undoes
 * it. ApplyTime walks one sky's keyframe children, returns an exact match at once, and otherwise
 * blends linearly between the nearest keyframe on each side of t, holding the end colours outside
 * their range. A toggle handler records the hour of the keyframe being edited, which
 * GetRequestedTime hands back.
 */
#include "environment/flatskykeyframe.h"

#include "environment/envparameters.h"
#include "environment/flatsky.h"
#include "level/level.h"

namespace {

// Module-wide state, reset by both Open and Close; the requested time is only meaningful while
// hasRequestedTime is 1.
struct FlatSkyKeyframeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    float fRequestedTime = 0.0f;
    int32_t hasRequestedTime = 0;
};

FlatSkyKeyframeModule FlatSkyKeyframe_t;

// The keyframe begins with its QTask, so a task of this type can be viewed as the keyframe itself.
FlatSkyKeyframe* AsKeyframe(QTask* task) { return reinterpret_cast<FlatSkyKeyframe*>(task); }

// Copies in the same order as the out arrays: top, middle2, middle1, bottom2, bottom1.
void Take(const FlatSkyKeyframe* k, Real32x3* out[5]) {
    const Real32x3* in[5] = {&k->vTop, &k->vMiddle2, &k->vMiddle1, &k->vBottom2, &k->vBottom1};
    for (int32_t i = 0; i < 5; ++i) *out[i] = *in[i];
}

// A new keyframe is white on all five colours at hour 0.
void* FlatSkyKeyframe_CreateHandler(QTask* task, void*) {
    FlatSkyKeyframe* k = AsKeyframe(task);
    k->vTop = k->vMiddle2 = k->vMiddle1 = k->vBottom2 = k->vBottom1 = Real32x3{1.0f, 1.0f, 1.0f};
    k->fTime = 0.0f;
    return nullptr;
}
void* FlatSkyKeyframe_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = FlatSkyKeyframe_t.ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType FlatSkyKeyframe_GetQTaskType() { return FlatSkyKeyframe_t.eType; }

void FlatSkyKeyframe_ApplyTime(const FlatSky* sky, float t, Real32x3* top, Real32x3* middle2, Real32x3* middle1,
                               Real32x3* bottom2, Real32x3* bottom1) {
    Real32x3* out[5] = {top, middle2, middle1, bottom2, bottom1};
    const QTaskType kf = FlatSkyKeyframe_t.eType;
    // With no keyframe child the outputs are left untouched.
    QTask* first = QTask_GetFirstChildOfType(&sky->tDynCubeObj.tQObj.tQTask, kf);
    if (!first) return;
    const FlatSkyKeyframe* earlier = nullptr;
    const FlatSkyKeyframe* later = nullptr;
    // One pass keeps the latest keyframe before t and the earliest after it; among equal times the
    // first one met is kept.
    for (QTask* c = first; c; c = QTask_GetNextSiblingOfType(c, kf)) {
        const FlatSkyKeyframe* k = AsKeyframe(c);
        if (k->fTime == t) {
            Take(k, out);
            return;
        }
        if (k->fTime < t) {
            if (!earlier || k->fTime > earlier->fTime) earlier = k;
        } else if (!later || k->fTime < later->fTime) {
            later = k;
        }
    }
    // No keyframe lies before t, so every one met went to the later side and later is set: t
    // before the first keyframe takes its colours, e.g. keyframes at 6 and 18 with t = 3 give the
    // colours of 6.
    if (!earlier) {
        Take(later, out);
        return;
    }
    // Past the last keyframe the last one's colours hold; the equal-time test keeps the divisor
    // below from being zero.
    if (!later || earlier->fTime == later->fTime) {
        Take(earlier, out);
        return;
    }
    // Fraction of the way from earlier to later: keyframes at 6 and 18 with t = 9 give f = 0.25,
    // so a component going from 0.2 to 1.0 becomes 0.4.
    const float f = (t - earlier->fTime) / (later->fTime - earlier->fTime);
    const Real32x3* a[5] = {&earlier->vTop, &earlier->vMiddle2, &earlier->vMiddle1, &earlier->vBottom2,
                            &earlier->vBottom1};
    const Real32x3* b[5] = {&later->vTop, &later->vMiddle2, &later->vMiddle1, &later->vBottom2, &later->vBottom1};
    for (int32_t i = 0; i < 5; ++i)
        *out[i] = Real32x3{a[i]->x + (b[i]->x - a[i]->x) * f, a[i]->y + (b[i]->y - a[i]->y) * f,
                           a[i]->z + (b[i]->z - a[i]->z) * f};
}

// The pointer aims into module state, so it reads whatever the latest toggle stored.
const float* FlatSkyKeyframe_GetRequestedTime() {
    return FlatSkyKeyframe_t.hasRequestedTime ? &FlatSkyKeyframe_t.fRequestedTime : nullptr;
}

// Not linked to any event: kept for an editor.
void* FlatSkyKeyframe_ToggleEditHandler(QTask* task, void* context) {
    // The context is used only as an on/off flag; its contents are never read.
    FlatSkyKeyframe_t.hasRequestedTime = context ? 1 : 0;
    if (context) FlatSkyKeyframe_t.fRequestedTime = AsKeyframe(task)->fTime;
    return nullptr;
}

void FlatSkyKeyframe_Open() {
    FlatSkyKeyframeModule& m = FlatSkyKeyframe_t;
    // Cleared first, so a second Open does not inherit the old list or time.
    m = FlatSkyKeyframeModule{};
    m.eType = QTask_NewQTaskType("FlatSkyKeyframe", sizeof(FlatSkyKeyframe), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, FlatSkyKeyframe_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    // Without the level's parameter events the type gets no parameter list and is not marked as
    // saved.
    if (ParameterList_GetGetParameterListQTaskEvent() == QTASK_EVENT_NULL) return;
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(),
                                  FlatSkyKeyframe_GetParameterListHandler);
    const int32_t rgb = Level_GetParameterTypeRGB();
    // The editor lists Middle Colour 1 before 2, the reverse of the struct's order; each entry is
    // addressed by its offset, so the order does not affect which field is written.
    const EnvParameter entries[] = {
        {offsetof(FlatSkyKeyframe, vTop), rgb, "SkyDome Top Colour"},
        {offsetof(FlatSkyKeyframe, vMiddle1), rgb, "SkyDome Middle Colour 1"},
        {offsetof(FlatSkyKeyframe, vMiddle2), rgb, "SkyDome Middle Colour 2"},
        {offsetof(FlatSkyKeyframe, vBottom1), rgb, "SkyDome Bottom Colour 1"},
        {offsetof(FlatSkyKeyframe, vBottom2), rgb, "SkyDome Bottom Colour 2"},
        {offsetof(FlatSkyKeyframe, fTime), Level_GetParameterTypeReal32(), "Time"},
    };
    m.ptParameterList = EnvParameters_Build(entries, 6, 6);
    Level_SetQTaskTypeSaved(m.eType);
}

void FlatSkyKeyframe_Close() {
    FlatSkyKeyframeModule& m = FlatSkyKeyframe_t;
    // The list is freed before the type is deleted, and the module is reset to undefined so a
    // later Close finds nothing to free.
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = FlatSkyKeyframeModule{};
}
