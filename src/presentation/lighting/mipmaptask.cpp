#include "presentation/lighting/mipmaptask.h"

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"

namespace {

struct MipMapModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

MipMapModule MipMapTask_t;

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MipMapTask_t.ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType MipMapTask_GetQTaskType() { return MipMapTask_t.eType; }

void* MipMapTask_CreateHandler(QTask* task, void*) {
    MipMapControl* c = reinterpret_cast<MipMapControl*>(task);
    c->fStandardBias = 0.9f;
    c->fTrilinearBias = 0.2f;
    c->eMipMapMode = 0;
    c->isLODBlend = 1;
    return nullptr;
}

void* MipMapTask_UpdateInternalDataHandler(QTask*, void*) {
    // Only the hardware back end takes texture filtering states, and only
    // while its mode is active. Its mode id here is the software back end's,
    // which has no texture-stage states; on a server no mode is active at
    // all. So there is nothing to apply, and nothing can fail.
    return nullptr;
}

void MipMapTask_Open() {
    MipMapModule& m = MipMapTask_t;
    m = MipMapModule{};
    m.eType = QTask_NewQTaskType("MipMapControl", sizeof(MipMapControl), QTask_GetBaseQTaskType(), 0);
    Level_SetQTaskTypeSavedNoChildren(m.eType);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, MipMapTask_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  MipMapTask_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    const int32_t r32 = Level_GetParameterTypeReal32();
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(MipMapControl, isLODBlend), Level_GetParameterTypebool8(), "LOD blend",
                                   7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MipMapControl, eMipMapMode), Level_GetParameterTypeint32(),
                                         "MipMap mode", 7, 0.0, 2.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MipMapControl, fStandardBias), r32,
                                         "LOD bias (Standard MipMapping)", 7, -8.0, 7.75);
    l = ParameterList_AddParameterMinMax(l, offsetof(MipMapControl, fTrilinearBias), r32,
                                         "LOD bias (Trilinear MipMapping)", 7, -8.0, 7.75);
    m.ptParameterList = l;
}

void MipMapTask_Close() {
    MipMapModule& m = MipMapTask_t;
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = MipMapModule{};
}
