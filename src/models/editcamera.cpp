/*
 * Registers the camera-key task type and its editor parameters, gives each new key its defaults,
 * and on every internal-data update resolves the key's filter name, clamps its FOV and stores the
 * current pose of its link task. The two pose operations ask a linked task for its pose through
 * the camera-target event: one carries a pose stored relative to a reference pose onto the link's
 * current pose, the other turns an orientation toward a target. EditCamera_GetLastQTask walks the
 * key tree in play order. The type id and parameter list live in module state that Open fills and
 * Close resets, so keys can only be created between the two.
 */
#include "models/editcamera.h"

#include <cstddef>
#include <initializer_list>
#include <cstring>

#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/cutscene.h"
#include "models/mtp.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"

namespace {

// Module state shared by Open, Close and the queries; isEnumListAllocated lets Close free the
// filter list only when Open allocated it.
struct EditCameraModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    bool isEnumListAllocated = false;
};
EditCameraModule EditCamera_t;
ParameterEnumList EditCamera_tFilterEnumList;

// The script constant that publishes the key type's id; Close removes it only while Symbol_Find
// still finds it.
constexpr const char* kTypeConstant = "TASKTYPE_EDITCAMERA";

// Identity rotation, with the trailing nOperations value at 0.
const Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// The task a level id names when it answers the camera-target query.
QTask* CameraTargetOf(int32_t id) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(id);
    // A task qualifies only when its type links a handler for the camera-target event; every other
    // id, including one naming no task, gives null, and callers then leave the pose unchanged.
    if (!task || !QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, task->nType).pfContext) return nullptr;
    return task;
}

CameraTargetInfo AskCameraTarget(QTask* task) {
    // Preset so that a handler filling only the position still yields an identity orientation and
    // a null name; the position starts at zero from value-initialisation.
    CameraTargetInfo info{};
    info.mOrientation = kIdentity;
    info.zName = nullptr;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    return info;
}

Real32x9 Transposed(const Real32x9& m) {
    // Swaps rows and columns, which for a rotation gives its inverse; nOperations is copied
    // unchanged.
    return {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
}

void NormalizeNonNull(Real32x3* v) {
    // A zero vector is left as it is, since normalising it would divide by a zero length.
    if (v->x != 0.0f || v->y != 0.0f || v->z != 0.0f) Real32x3_Normalize(v);
}

}  // namespace

// ---- Handlers ----

void* EditCamera_CreateHandler(QTask* task, void*) {
    // Ids of -1 mean no link and no target; FOV starts at 1, smoothing and both continuous updates
    // are on, and time of day -1 defers to the cut-scene's default.
    EditCamera* k = EditCamera_Get(task);
    k->vPosition = Real64x3{0.0, 0.0, 0.0};
    k->fDuration = 0.0f;
    k->fAlpha = k->fBeta = k->fGamma = 0.0f;
    k->vLinkPosition = Real64x3{0.0, 0.0, 0.0};
    k->mLinkOrientation = kIdentity;
    k->fFOV = 1.0f;
    k->nLinkID = -1;
    k->nTargetID = -1;
    k->isSmoothToNext = 1;
    k->isUpdateLink = 1;
    k->isUpdateTarget = 1;
    k->isUpdating = 0;
    k->fTimeOfDay = -1.0f;
    // The whole buffer is zeroed first, so every byte after the constant's name is defined, not
    // only its terminator.
    std::memset(k->zFilter, 0, sizeof k->zFilter);
    std::strcpy(k->zFilter, "CAMERAFILTER_TYPE_NONE");
    k->nFilter = 0;
    k->fNoise = 0.5f;
    k->vFilterColour = Real32x3{0.0f, 0.0f, 0.0f};
    k->fShake = 0.0f;
    return nullptr;
}

void* EditCamera_DeleteHandler(QTask* task) {
    // Only a key with a level id can have level script symbols, so only then is the removal event
    // sent.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    return nullptr;
}

void* EditCamera_RunHandler(QTask* task) {
    // A key does nothing itself when run; the event goes on to its sub-keys.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* EditCamera_UpdateInternalDataHandler(QTask* task, void* context) {
    EditCamera* k = EditCamera_Get(task);
    char filter[EDITCAMERA_FILTER_NAME_SIZE + 1];
    // zFilter may fill all 32 bytes with no terminator, so it is copied into a buffer one byte
    // longer whose last byte is always zero before the parser reads it.
    std::memcpy(filter, k->zFilter, EDITCAMERA_FILTER_NAME_SIZE);
    filter[EDITCAMERA_FILTER_NAME_SIZE] = 0;
    // nFilter is recomputed from the name on every update, so editing zFilter alone is enough to
    // change it.
    k->nFilter = Script_ParseLineInt32(filter);
    // Not-a-number counts as the lower bound.
    if (!(k->fFOV >= EDITCAMERA_MIN_FOV)) k->fFOV = EDITCAMERA_MIN_FOV;
    else if (k->fFOV > EDITCAMERA_MAX_FOV) k->fFOV = EDITCAMERA_MAX_FOV;
    // A key cannot target itself; such a target id drops to -1.
    if (k->nTargetID >= 0 && Level_GetQTaskFromLevelQTaskID(k->nTargetID) == task) k->nTargetID = -1;

    // Reset first, so a missing or dropped link leaves a zero position and an identity
    // orientation.
    k->vLinkPosition = Real64x3{0.0, 0.0, 0.0};
    k->mLinkOrientation = kIdentity;
    if (QTask* link = Level_GetQTaskFromLevelQTaskID(k->nLinkID)) {
        // A link that cannot answer the camera-target query is cut, so later updates no longer
        // look it up.
        if (!QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, link->nType).pfContext) {
            k->nLinkID = -1;
        } else {
            // A link whose own update reaches this key again (the key placed
            // below it) is asked only once.
            const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
            if (!k->isUpdating && QTask_GetHandler(update, link->nType).pfContext) {
                k->isUpdating = 1;
                QTask_TriggerQTaskEvent(link, update, context);
                k->isUpdating = 0;
            }
            // The link is brought up to date above before its pose is read, and that pose becomes
            // this key's stored link pose.
            const CameraTargetInfo info = AskCameraTarget(link);
            k->vLinkPosition = info.vPosition;
            k->mLinkOrientation = info.mOrientation;
        }
    }
    // A non-zero int32 context marks a load, and the sub-keys are then left alone; otherwise each
    // sub-key receives the update with a null context.
    const bool isLoading = context && *static_cast<const int32_t*>(context) != 0;
    if (!isLoading) QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return nullptr;
}

void* EditCamera_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = EditCamera_t.ptParameterList;
    return nullptr;
}

void* EditCamera_DUVEvaluateQTaskDisplayedHandler(QTask*, void* context) {
    // Reports 0 through a non-null context; a null context is ignored.
    if (context) *static_cast<int32_t*>(context) = 0;
    return nullptr;
}

// ---- Pose operations ----

void EditCamera_TransformRelativeToLinkQTask(Real64x3* position, Real32x9* orientation,
                                             const Real64x3* referencePosition,
                                             const Real32x9* referenceOrientation, int32_t linkID) {
    // A missing or unqualified link leaves both position and orientation untouched.
    QTask* link = CameraTargetOf(linkID);
    if (!link) return;
    const CameraTargetInfo info = AskCameraTarget(link);
    // The offset from the reference position is rotated into the reference frame by the transposed
    // reference orientation, then out through the link's orientation and added to the link's
    // position. E.g. reference at the origin with identity orientation, link at (10,0,0) with an
    // orientation that maps (1,0,0) to (0,1,0): position (1,0,0) becomes (10,1,0).
    const Real64x3 offset = {position->x - referencePosition->x, position->y - referencePosition->y,
                             position->z - referencePosition->z};
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, referenceOrientation, &offset);
    Real64x3 moved;
    Real32x9_MulReal64x3(&moved, &info.mOrientation, &local);
    *position = {info.vPosition.x + moved.x, info.vPosition.y + moved.y, info.vPosition.z + moved.z};
    // Orientation goes the same way: relative = referenceᵀ·orientation, then link·relative, so an
    // orientation equal to the reference becomes exactly the link's orientation.
    const Real32x9 back = Transposed(*referenceOrientation);
    Real32x9 relative;
    Real32x9_Multiply(&relative, &back, orientation);
    Real32x9_Multiply(orientation, &info.mOrientation, &relative);
}

void EditCamera_FollowTarget(const Real64x3* position, Real32x9* orientation, int32_t targetID) {
    QTask* target = CameraTargetOf(targetID);
    if (!target) return;
    const CameraTargetInfo info = AskCameraTarget(target);
    Real32x3 f = {static_cast<float>(info.vPosition.x - position->x),
                  static_cast<float>(info.vPosition.y - position->y),
                  static_cast<float>(info.vPosition.z - position->z)};
    // A target at the camera's own position gives no direction, so (1,0,0) is used as the third
    // axis.
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) f = {1.0f, 0.0f, 0.0f};
    else Real32x3_Normalize(&f);
    const Real32x3 up = {0.0f, 0.0f, 1.0f};
    Real32x3 r;
    // r = f × up, u = −(r × f). E.g. f = (1,0,0) gives r = (0,−1,0) and r × f = (0,0,1), so u =
    // (0,0,−1), the downward second axis. A target straight above or below makes r zero and u with
    // it; both columns are then written as zero.
    Real32x3_CrossProduct(&r, &f, &up);
    NormalizeNonNull(&r);
    Real32x3 u;
    Real32x3_CrossProduct(&u, &r, &f);
    u = {-u.x, -u.y, -u.z};
    NormalizeNonNull(&u);
    Real32x9& o = *orientation;
    // The axes are written as columns, r first, u second, f third; nOperations is not touched.
    o.m00 = r.x;
    o.m10 = r.y;
    o.m20 = r.z;
    o.m01 = u.x;
    o.m11 = u.y;
    o.m21 = u.z;
    o.m02 = f.x;
    o.m12 = f.y;
    o.m22 = f.z;
}

// ---- Editor operations ----

QTask* EditCamera_GetLastQTask(QTask* key, int32_t skipSiblings) {
    const QTaskType type = EditCamera_t.eQTaskType;
    QTask* last = key;
    bool isFollowSiblings = skipSiblings == 0;
    // skipSiblings affects only the starting key; after each step down, siblings are always
    // followed. E.g. keys A and B, B with sub-keys C and D: from A the walk goes to B, then C,
    // then D, and returns D; with skipSiblings it goes straight to A's first sub-key instead.
    for (;;) {
        if (isFollowSiblings)
            while (QTask* next = QTask_GetNextSiblingOfType(last, type)) last = next;
        isFollowSiblings = true;
        QTask* child = QTask_GetFirstChildOfType(last, type);
        if (!child) return last;
        last = child;
    }
}

QCamera* EditCamera_GetQCamera(QTask* key) {
    // The search climbs through any number of keys to the nearest cut-scene; with none above, the
    // result is null.
    QTask* cutScene = QTask_GetFirstParentOfType(key, CutScene_GetQTaskType());
    return cutScene ? CutScene_GetQCamera(cutScene) : nullptr;
}

// ---- Module ----

QTaskType EditCamera_GetQTaskType() { return EditCamera_t.eQTaskType; }
ParameterEnumList* EditCamera_GetFilterEnumList() { return &EditCamera_tFilterEnumList; }

void EditCamera_Open() {
    EditCameraModule& m = EditCamera_t;
    ParameterEnumList_Alloc(&EditCamera_tFilterEnumList);
    // Set right after the allocation, so Close frees the list only when Open made it.
    m.isEnumListAllocated = true;
    ParameterEnumList_AddItem(&EditCamera_tFilterEnumList, "CAMERAFILTER_TYPE_.*");
    MTP_GetLODVirModel("1717_01_1");  // the editor's model of a key
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("EditCamera", sizeof(EditCamera), EditorRigidObj_GetQTaskType(), 0);
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, EditCamera_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, EditCamera_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(),
                                  EditCamera_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  EditCamera_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, EditCamera_RunHandler);
    // Keys take part in no world query.
    for (QTaskEvent event : {QTaskEvent(QTASK_EVENT_TRACE_LINES), QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT),
                             DynCubeObj_GetRegisterQTaskEvent(), DynCubeObj_GetRemoveQTaskEvent(),
                             QTaskEvent(QTASK_EVENT_ENTER)})
        QTask_LinkQTaskEventHandlerFn(type, event, nullptr);

    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t angle = Level_GetParameterTypeAngle();
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    // Each AddParameter call may return a different list, so its result is always assigned back
    // and the module keeps only the final one.
    ParameterList* list = ParameterList_New(17);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fAlpha), angle, "Alpha", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fBeta), angle, "Beta", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fGamma), angle, "Gamma", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fFOV), real, "FOV", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fDuration), real, "Duration", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, nLinkID), int32, "Link task ID", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, isUpdateLink), flag, "Update link continously", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, nTargetID), int32, "Target task ID", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, isUpdateTarget), flag, "Update target continously",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, isSmoothToNext), flag, "Smooth to next", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, fTimeOfDay), real,
                                      "Time of day (-1 means use default)", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, zFilter),
                                      ParameterEnumList_GetParameterTypeEnumListString32(), "FILTER", 7,
                                      &EditCamera_tFilterEnumList);
    // Noise and shake are limited to 0..1; the other reals get no range here, and the FOV is
    // clamped on update instead.
    list = ParameterList_AddParameterMinMax(list, offsetof(EditCamera, fNoise), real, "Noise", 7, 0.0, 1.0);
    list = ParameterList_AddParameter(list, offsetof(EditCamera, vFilterColour), Level_GetParameterTypeRGB(),
                                      "Filter color", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameterMinMax(list, offsetof(EditCamera, fShake), real, "Camera shake", 7, 0.0, 1.0);
    // Publishes the type id to scripts under kTypeConstant.
    Script_RegisterConst(kTypeConstant, type);
    QTask_SetQTaskTypeGroup(type, EDITCAMERA_QTASK_GROUP);
}

void EditCamera_Close() {
    EditCameraModule& m = EditCamera_t;
    Symbol* symbol = nullptr;
    // Removes the constant only if it is still registered.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    ParameterList_Delete(m.ptParameterList);
    // Each step checks what Open managed to set; the reset below then lets a later Open start from
    // the empty state.
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&EditCamera_tFilterEnumList);
    m = EditCameraModule{};
}
