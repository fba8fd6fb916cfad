// Skinned model object BoneDynCubeObj: a model object whose model has a bone
// hierarchy. Animation sources (its child tasks) write local bone rotations
// and the root offset and mark the skeleton dirty; every query that needs
// bones rebuilds the object-space skeleton first, once per change. Traces and
// line of sight test the collision mesh posed by the bones and report the hit
// bone.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"

struct ParameterList;

struct Hierarchy;
struct LODVirModel;
struct World;
struct BoneRecord;

// Run for one bone during every rebuild, after its rotation and position are
// set and before its matrix is made; may change either.
using BoneCallbackFn = void (*)(QTask* object, BoneRecord* parent, BoneRecord* bone);

// Per-bone state, object space after a rebuild. Sources write the bone's local
// rotation (relative to its parent; object space for bone 0) into qRotation.
struct alignas(16) BoneRecord {
    Real32x3 vPosition;
    float fZero;  // kept 0
    Real32x9 mOrientation;
    Quat32 qRotation;
    BoneCallbackFn pfCallback;
};

struct BoneDynCubeObj {
    ModelObj tModelObj;
    int32_t isDirty;  // set by the sources when they step
    int32_t nBones;
    Real32x3 vRootOffset;  // object space; where bone 0 sits
    Hierarchy* ptHierarchy;  // of the records held; null when none
    const float* ptRestOffsets;  // three a bone: bone 0 from the object, the others from their parent
    BoneRecord* atBones;  // null when none
    float fModelRadius;
    int32_t nSources;  // animation sources created on the object
    int32_t* anBloodStains;  // render side; -1 empty; null when none
    float fBlinkWeight;      // how far the eyes are shut, 0..1; set by whoever animates the face
    int32_t nMorph;          // the mouth's morph, one lip-sync sample; the face animation reads it
    // Bumped whenever the bones' positions or matrices may change: they are
    // written by the rebuild and the model set-up only.
    uint64_t nPose;
    struct BoneDynCubeObjPlaced* ptPlaced;  // the collision mesh placed for a pose; null until traced
};

inline BoneDynCubeObj* BoneDynCubeObj_Get(QTask* task) { return reinterpret_cast<BoneDynCubeObj*>(task); }
inline const BoneDynCubeObj* BoneDynCubeObj_Get(const QTask* task) {
    return reinterpret_cast<const BoneDynCubeObj*>(task);
}

// Context of SetPosition for this type.
struct BoneDynCubeObjPose {
    Real64x3 vPosition;
    Real32x9 mOrientation;
};

// Context of the type's own "CollisionEval": result = the task is not the object.
struct BoneDynCubeObjCollisionEval {
    uint8_t isResult;
    QTask* ptTask;
};

// Context of the draw traversal's closest-vertex event.
struct BoneDynCubeObjClosestVertex {
    float fNearestDepth;
};

// What the render layer's "DrawBoneMesh" receives.
struct BoneDynCubeObjDrawRequest {
    const Real64x3* ptPosition;  // null: the object's own
    QTask* ptObject;
    const int32_t* anLights;
    int32_t nLights;
    const int32_t* anFog;
    int32_t nFog;
    int32_t nFlag;
};

void BoneDynCubeObj_Open();
void BoneDynCubeObj_Close();
void BoneDynCubeObj_GenericOpen();
void BoneDynCubeObj_GenericClose();

QTaskType BoneDynCubeObj_GetQTaskType();
// The face's mouth morph, one lip-sync sample of a spoken sound.
void BoneDynCubeObj_SetMorph(QTask* task, int32_t value);
int32_t BoneDynCubeObj_GetMorph(const QTask* task);
// The save fields of every model object; the humans' save list starts with them.
ParameterList* BoneDynCubeObj_GetSerializeParameterList();
QTaskEvent BoneDynCubeObj_GetInterpolateQTaskEvent();
QTaskEvent BoneDynCubeObj_GetCollisionEvalQTaskEvent();

void BoneDynCubeObj_Init(QTask* object, World* world);
// The same slot again does nothing. Another model of the same hierarchy keeps
// the bone records; another hierarchy resets them to the rest pose.
void BoneDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model);
void BoneDynCubeObj_DeInit(QTask* object);
// Blood stains on the skin: removed, and made ready again for a new life.
void BoneDynCubeObj_DeInitBloodStains(QTask* object);
void BoneDynCubeObj_InitBloodStains(QTask* object);

// Rebuilds the skeleton when it is dirty.
void BoneDynCubeObj_UpdateHierarchy(QTask* object);
// The bone's record; null outside the skeleton.
BoneRecord* BoneDynCubeObj_GetBone(QTask* object, int32_t bone);
// World positions and orientations after a rebuild; a bone outside the
// skeleton gives the zero vector (position) or the object's orientation.
void BoneDynCubeObj_GetBonePosition(QTask* object, Real64x3* out, int32_t bone);
// A name the hierarchy does not have is fatal.
void BoneDynCubeObj_GetBonePositionFromName(QTask* object, Real64x3* out, const char* name);
void BoneDynCubeObj_GetBoneOrientation(QTask* object, Real32x9* out, int32_t bone);
// The orientation of the named bone; a name the hierarchy does not have is fatal.
void BoneDynCubeObj_GetBoneOrientationFromName(QTask* object, Real32x9* out, const char* name);
// Without a rebuild.
void BoneDynCubeObj_GetRootPosition(const QTask* object, Real64x3* out);
// |root offset| + model radius: the radius the object is registered with.
float BoneDynCubeObj_GetRadius(const QTask* object);
// Magic vertex on its bone, scaled: zero without a model, a vertex, or a bone.
void BoneDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out);
void BoneDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out);
// Null removes the callback; a bone outside the skeleton is ignored.
void BoneDynCubeObj_SetBoneCallback(QTask* object, int32_t bone, BoneCallbackFn callback);
// No module installs the blood-stain method: 0.
int32_t BoneDynCubeObj_GetCreateBruiseRenderModeMethod();
// The view-cone verdict for the model's bounding sphere around the root.
int32_t BoneDynCubeObj_Exclude(QTask* object, int32_t flags);
// 1 when the segment may touch the object's sphere around its root.
int32_t BoneDynCubeObj_SphereIntersectionCheck(const QTask* object, const Real64x3* start, const Real64x3* end);

// A skinned object of the named model under the parent, placed and, with a
// world, registered there with its parts. A name without a slot is fatal.
QTask* BoneDynCubeObj_New(QTask* parent, World* world, const char* name, const Real64x3* position,
                          const Real32x9* orientation);
// Makes the parts anew: one attach object for every attach point of the first
// level, in a fresh container, registered when the object is.
void BoneDynCubeObj_CreateAttachObjects(QTask* object);
// out[i] = the spherical interpolation of a[i] and b[i] at t, for n rotations;
// nearly equal rotations blend linearly.
void BoneDynCubeObj_SLERP(Quat32* out, const Quat32* a, const Quat32* b, float t, int32_t n);

// Handlers, linked by the open function.
void* BoneDynCubeObj_RunHandler(QTask* object);
void* BoneDynCubeObj_DeleteHandler(QTask* object);
void* BoneDynCubeObj_EnterHandler(QTask* object, void* context);
void* BoneDynCubeObj_GetCameraTargetInfoHandler(QTask* object, void* context);
void* BoneDynCubeObj_TraceLinesHandler(QTask* object, void* context);
void* BoneDynCubeObj_LineOfSightHandler(QTask* object, void* context);
void* BoneDynCubeObj_CollisionEvaluateHandler(QTask* object, void* context);
void* BoneDynCubeObj_RegisterHandler(QTask* object, void* context);
void* BoneDynCubeObj_SetPositionHandler(QTask* object, void* context);
void* BoneDynCubeObj_AttachHandler(QTask* object, void* context);
void* BoneDynCubeObj_GetClosestVertex(QTask* object, void* context);
