/*
 * Runs a level object that, on each run, evaluates a visibility expression and, while it is
 * nonzero, creates one overlay of the configured type under the live game screen's viewport,
 * keeping only a reference to it. Creation happens only in the run handler. The delete, remove and
 * zero-visibility paths all go through OverlayHolder_DisableOverlay, which also turns the infrared
 * tint off. Open builds the task type, its script constants, the type enum list and a four-entry
 * parameter list that every holder shares through the get-parameter-list event. Close undoes each
 * of these and resets the module so that Open can run again.
 */
#include "ui/overlays/overlayholder.h"

#include <cstddef>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "script/symbol.h"
#include "ui/menu/gamescreen.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/laserdesignatoroverlay.h"
#include "ui/overlays/sniperoverlay.h"
#include "ui/overlays/zoomoverlay.h"
#include "world/dyncubeobj.h"

namespace {

// Indexed by overlay type value: Open registers name i as script constant i and adds the names to
// the enum list in this order, so both follow OVERLAY_BINOCULAR to OVERLAY_LASERDESIGNATOR.
constexpr const char* kTypeNames[OVERLAYHOLDER_TYPES] = {"OVERLAY_BINOCULAR", "OVERLAY_ZOOM", "OVERLAY_SNIPER",
                                                         "OVERLAY_LASERDESIGNATOR"};
// Passed unchanged as the flags of all four parameters that Open adds.
constexpr int32_t kFlags = 7;

// Module-wide state shared by every holder; isEnumListAllocated lets Close free the enum list only
// after Open has allocated it.
struct OverlayHolderModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterEnumList tOverlayTypeEnumList{};
    int32_t isEnumListAllocated = 0;
};
OverlayHolderModule OverlayHolder_t;

OverlayHolder* AsHolder(QTask* task) { return reinterpret_cast<OverlayHolder*>(task); }

bool IsKnownType(int32_t type) { return type >= 0 && type < OVERLAYHOLDER_TYPES; }

// The overlay of the type under the viewport, with no creation context.
QTask* NewOverlay(OverlayHolder* h, QTask* viewport) {
    // Zoom and sniper answer null while their modules have no task type, which leaves ptOverlay
    // null so the run handler tries again on its next run. The distance flag reaches a binocular
    // overlay only here, at creation.
    switch (h->eOverlayType) {
        case OVERLAY_BINOCULAR: {
            QTask* overlay = BinocularOverlay_New(viewport);
            BinocularOverlay_ShowDistance(overlay, h->isShowDistance);
            return overlay;
        }
        case OVERLAY_ZOOM:
            return ZoomOverlay_GetQTaskType() == QTASK_TYPE_UNDEFINED
                       ? nullptr
                       : QTask_NewFn(viewport, ZoomOverlay_GetQTaskType(), nullptr);
        case OVERLAY_SNIPER:
            return SniperOverlay_GetQTaskType() == QTASK_TYPE_UNDEFINED
                       ? nullptr
                       : QTask_NewFn(viewport, SniperOverlay_GetQTaskType(), nullptr);
        case OVERLAY_LASERDESIGNATOR:
            return LaserDesignatorOverlay_New(viewport);
        default:
            return nullptr;
    }
}

}  // namespace

void OverlayHolder_DisableOverlay(OverlayHolder* h) {
    if (!h->ptOverlay) return;
    // The tint is cleared even when the referenced overlay is already gone.
    BinocularOverlay_EnableInfra(0);
    // An overlay deleted elsewhere leaves the empty reference in place, so
    // the holder makes no new one.
    if (QTask* overlay = QReference_GetQTask(h->ptOverlay)) {
        // Deletes the overlay before its reference and nulls the field, so the next visible run
        // creates a fresh overlay.
        QTask_Delete(overlay);
        QTask_DeleteQTaskRef(h->ptOverlay);
        h->ptOverlay = nullptr;
    }
}

void* OverlayHolder_CreateHandler(QTask* task, void*) {
    OverlayHolder* h = AsHolder(task);
    h->nVisible = 0;
    Level_InitLevelExpression(&h->tVisible);
    Level_InitLevelExpression(&h->tInfrared);
    h->ptOverlay = nullptr;
    // Defaults that apply until the parameter list writes the fields.
    h->eOverlayType = OVERLAY_BINOCULAR;
    h->isShowDistance = 1;
    return nullptr;
}

void* OverlayHolder_RunHandler(QTask* task) {
    OverlayHolder* h = AsHolder(task);
    // The result is truncated to an integer; with no defined expression, nVisible keeps whatever
    // value it already holds.
    if (Level_LevelExpressionDefined(&h->tVisible))
        h->nVisible = Level_TruncateToInt32(Level_RunLevelExpression(&h->tVisible, task));
    if (h->nVisible == 0) {
        OverlayHolder_DisableOverlay(h);
        return nullptr;
    }
    if (Level_LevelExpressionDefined(&h->tInfrared))
        BinocularOverlay_EnableInfra(Level_TruncateToInt32(Level_RunLevelExpression(&h->tInfrared, task)));
    // An existing reference, even an empty one, or a type outside 0 to 3 stops creation here.
    if (h->ptOverlay || !IsKnownType(h->eOverlayType)) return nullptr;
    // Without a running game's viewport there is nothing to show it under.
    QTask* screen = GameScreen_GetLive();
    QTask* viewport = screen ? GameScreen_GetViewportQTask(screen) : nullptr;
    if (!viewport) return nullptr;
    // Only a created overlay gets a reference; on null the holder tries again on later runs.
    if (QTask* overlay = NewOverlay(h, viewport)) h->ptOverlay = QTask_NewQTaskRef(overlay);
    return nullptr;
}

void* OverlayHolder_DeleteHandler(QTask* task) {
    OverlayHolder* h = AsHolder(task);
    Level_DeinitLevelExpression(&h->tVisible);
    Level_DeinitLevelExpression(&h->tInfrared);
    OverlayHolder_DisableOverlay(h);
    // The reference of an overlay deleted elsewhere is freed with the holder.
    if (h->ptOverlay) QTask_DeleteQTaskRef(h->ptOverlay);
    h->ptOverlay = nullptr;
    return nullptr;
}

void* OverlayHolder_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = OverlayHolder_t.ptParameterList;
    return nullptr;
}

void* OverlayHolder_UpdateInternalDataHandler(QTask* task, void*) {
    OverlayHolder* h = AsHolder(task);
    // Recompiles both expressions after their text changes; a bad type is reported here, while the
    // run handler skips it without a message.
    Level_CompileLevelExpression(&h->tVisible, task);
    Level_CompileLevelExpression(&h->tInfrared, task);
    if (!IsKnownType(h->eOverlayType))
        LDebug_Warning("OverlayHolder: overlay type %d is not one of 0 to 3; the holder shows nothing\n",
                       h->eOverlayType);
    return nullptr;
}

void* OverlayHolder_RemoveHandler(QTask* task, void*) {
    // Removal deletes the overlay and clears the tint, while the expressions stay compiled.
    OverlayHolder_DisableOverlay(AsHolder(task));
    return nullptr;
}

void OverlayHolder_Open() {
    OverlayHolderModule& m = OverlayHolder_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("OverlayHolder", sizeof(OverlayHolder), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, OverlayHolder_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, OverlayHolder_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, OverlayHolder_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  OverlayHolder_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  OverlayHolder_UpdateInternalDataHandler);
    // The remove event is linked only when the dynamic-object module defines it.
    if (DynCubeObj_GetRemoveQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), OverlayHolder_RemoveHandler);
    Level_SetQTaskTypeSaved(t);
    for (int32_t i = 0; i < OVERLAYHOLDER_TYPES; ++i) Script_RegisterConst(kTypeNames[i], i);
    ParameterEnumList_Alloc(&m.tOverlayTypeEnumList);
    for (const char* name : kTypeNames) ParameterEnumList_AddItem(&m.tOverlayTypeEnumList, name);
    m.isEnumListAllocated = 1;
    const int32_t text = Level_GetParameterTypeVarString();
    // Sized for four entries; each AddParameter returns the list to keep using, and only the last
    // result is stored. Each entry records a field's offset in OverlayHolder, so the parameter
    // system writes straight into the holder.
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, int32_t(offsetof(OverlayHolder, tVisible)), text, "Visible expression",
                                      kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(OverlayHolder, tInfrared)), text, "Infrared expression",
                                      kFlags, nullptr);
    // Enum-typed, so the stored int32 is the item's index, matching the overlay type values.
    list = ParameterList_AddParameter(list, int32_t(offsetof(OverlayHolder, eOverlayType)),
                                      ParameterEnumList_GetParameterTypeEnumListInt32(), "Overlay type", kFlags,
                                      &m.tOverlayTypeEnumList);
    m.ptParameterList = ParameterList_AddParameter(list, int32_t(offsetof(OverlayHolder, isShowDistance)),
                                                   Level_GetParameterTypebool8(), "Show Distance", kFlags, nullptr);
}

void OverlayHolder_Close() {
    OverlayHolderModule& m = OverlayHolder_t;
    Symbol* symbol = nullptr;
    // Each constant is removed only if its symbol still exists, so Close can also run after a
    // partial Open.
    for (const char* name : kTypeNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&m.tOverlayTypeEnumList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Back to defaults, with the type undefined and no list, so a second Close does nothing and
    // Open can run again.
    m = OverlayHolderModule{};
}

QTaskType OverlayHolder_GetQTaskType() { return OverlayHolder_t.eType; }
