/*
 * Each EditHazinglayer task, built on the editor rigid object type, owns one fog layer whose box
 * is the cube of the chosen level that holds the position. Position, Level, Density, Min Z and Max
 * Z are set through the parameter list. Each update-internal-data event recomputes the box and
 * creates the fog layer on the first valid update, or updates it in place afterwards; the delete
 * handler frees it. One static module record holds the type and the parameter list, built by Open
 * and freed by Close.
 */
#include "environment/edithazinglayer.h"

#include <cstddef>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "presentation/hazinglayers.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

struct EditHazinglayerModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

EditHazinglayerModule EditHazinglayer_t;

// Valid only for tasks of this type, which Open sizes as EditHazinglayer.
EditHazinglayer* AsHaze(QTask* task) { return reinterpret_cast<EditHazinglayer*>(task); }

// Levels 1 to 30 inclusive; only these give a box and a camera distance.
bool IsLevelValid(int32_t level) { return level >= EDITHAZINGLAYER_MIN_LEVEL && level <= EDITHAZINGLAYER_MAX_LEVEL; }

// No fog layer exists until the first valid update. Min Z and Max Z start at 0, so the height band
// begins flat at the position's own height.
void* EditHazinglayer_CreateHandler(QTask* task, void*) {
    EditHazinglayer* h = AsHaze(task);
    h->ptHazinglayer = nullptr;
    h->vPosition = h->vBoxMin = h->vBoxMax = Real64x3{0.0, 0.0, 0.0};
    h->nLevel = 0;
    h->fDensity = 100.0f;
    h->fMinZ = h->vBoxMin.z;
    h->fMaxZ = h->vBoxMax.z;
    return nullptr;
}

void* EditHazinglayer_UpdateInternalDataHandler(QTask* task, void*) {
    EditHazinglayer* h = AsHaze(task);
    // Level 0 would overflow the edge and 31 on repeat smaller levels.
    if (!IsLevelValid(h->nLevel)) {
        LDebug_Warning("Haze layer at level %d is outside %d to %d and stays without fog.", h->nLevel,
                       EDITHAZINGLAYER_MIN_LEVEL, EDITHAZINGLAYER_MAX_LEVEL);
        return nullptr;
    }
    // The edge s is twice 2^30 shifted right by the level: level 20 gives 2048 and level 1 gives
    // 2^30. Because s is a power of two, -s masks off its low bits.
    const int64_t s = int64_t{2} * (int64_t{1} << 30 >> h->nLevel);
    const double c[3] = {h->vPosition.x, h->vPosition.y, h->vPosition.z};
    double lo[3];
    // Each coordinate is turned into an integer and rounded down to a multiple of s, towards minus
    // infinity for negatives too: with s = 2048, 5000 becomes 4096 and -100 becomes -2048.
    for (int32_t a = 0; a < 3; ++a) lo[a] = static_cast<double>(static_cast<int64_t>(World_GetInt32FromReal64(c[a])) & -s);
    h->vBoxMin = Real64x3{lo[0], lo[1], lo[2]};
    const double edge = static_cast<double>(s);
    h->vBoxMax = Real64x3{lo[0] + edge, lo[1] + edge, lo[2] + edge};
    // The fog's bottom and top are absolute heights: the position's z plus Min Z, and the
    // position's z plus Max Z.
    const double bottom = h->vPosition.z + h->fMinZ, top = h->vPosition.z + h->fMaxZ;
    // Keeps exactly one fog layer per object: it is created once and then updated in place.
    if (!h->ptHazinglayer)
        h->ptHazinglayer = Hazinglayers_New(&h->vBoxMin, &h->vBoxMax, nullptr, h->fDensity, bottom, top);
    else
        Hazinglayers_Update(h->ptHazinglayer, &h->vBoxMin, &h->vBoxMax, nullptr, h->fDensity, bottom, top);
    return nullptr;
}

void* EditHazinglayer_DeleteHandler(QTask* task) {
    EditHazinglayer* h = AsHaze(task);
    if (h->ptHazinglayer) Hazinglayers_Delete(h->ptHazinglayer);
    // Resetting the pointer after freeing means a second delete does nothing.
    h->ptHazinglayer = nullptr;
    return nullptr;
}

void* EditHazinglayer_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = EditHazinglayer_t.ptParameterList;
    return nullptr;
}

void* EditHazingLayer_DynCubeObjInGameEvalHandler(QTask*, void* context) {
    // Writes null into the caller's slot when a slot is given.
    if (context) *static_cast<void**>(context) = nullptr;
    return nullptr;
}

}  // namespace

// Linked to no event.
void* EditHazinglayer_GetCameraTargetInfoHandler(QTask* task, void* context) {
    const EditHazinglayer* h = AsHaze(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = h->vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The distance is four times 2^30 shifted by the level, which is twice the box edge: level 20
    // gives 4096 for a 2048 edge. Invalid levels give 0.
    info->fDistance = IsLevelValid(h->nLevel) ? static_cast<float>((1u << 30 >> h->nLevel) * 4.0) : 0.0f;
    info->zName = nullptr;
    return nullptr;
}

void EditHazinglayer_Open() {
    // The camera-target event gets a null handler here. The list has capacity 5; Min Z and Max Z
    // are read as Real64 to match their double fields, and each AddParameter returns the list to
    // use from then on.
    EditHazinglayerModule& m = EditHazinglayer_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("EditHazinglayer", sizeof(EditHazinglayer), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, EditHazinglayer_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, EditHazinglayer_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  EditHazinglayer_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  EditHazinglayer_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCube_GetDynCubeObjInGameEvalQTaskEvent(),
                                  EditHazingLayer_DynCubeObjInGameEvalHandler);
    const int32_t r64 = Level_GetParameterTypeReal64();
    ParameterList* l = ParameterList_New(5);
    l = ParameterList_AddParameter(l, offsetof(EditHazinglayer, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(EditHazinglayer, nLevel), Level_GetParameterTypeint32(), "Level", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(EditHazinglayer, fDensity), Level_GetParameterTypeReal32(), "Density",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(EditHazinglayer, fMinZ), r64, "Min Z", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(EditHazinglayer, fMaxZ), r64, "Max Z", 7, nullptr);
}

void EditHazinglayer_Close() {
    EditHazinglayerModule& m = EditHazinglayer_t;
    // Frees the list and the type when present and resets the module, so Open may run again.
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = EditHazinglayerModule{};
}

QTaskType EditHazinglayer_GetQTaskType() { return EditHazinglayer_t.eType; }
