// Model object base type ModelObj and attach objects: every object drawn from a
// model derives from it. An object may sit on its parent task at a fixed
// relative pose, optionally on one of the parent's bones, and follows the
// parent whenever "UpdateAttachment" comes down. The attach points of its
// model's first level become attach objects of their own, kept in a
// MagicObjContainer the object owns.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/mtp.h"
#include "world/dyncubeobj.h"

struct World;
struct AttachObject;

constexpr int32_t MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS = 16;
// Attach point names and model names are cut to this many characters.
constexpr int32_t MODELOBJ_NAME_LENGTH = 15;

// A model object's link to its parent; the argument of "Attach": the child
// zeroes what the parent is to fill and the nearest ancestor answering fills it.
struct AttachLink {
    int32_t nAttachIndex;  // the parent's attach point the object sits on; -1 none
    int32_t nBone;         // the parent's bone; negative: none
    const Real64x3* ptParentPosition;  // null: no parent answered
    const Real32x3* ptParentVelocity;  // world units per logic tick, or null
    const Real32x9* ptParentOrientation;
    const Real32x3* ptParentBone;  // the bone record, its position first; or null
    const Real32x9* ptParentBoneOrientation;
    void* ptKeyframes;  // left alone by "Attach" handlers
};

// The create context of rigid, skinned, magic and sector objects.
struct ModelObjCreateRecord {
    const char* zModelName;
    World* ptWorld;
    Real64x3 vPosition;
    Real32x3 vRelativePosition;
    Real32x9 mOrientation;
    Real32x9 mRelativeOrientation;
    QTask* ptOwner;
    int32_t nAttachIndex;  // -1: none
    int32_t nBone;         // -1: none
    int32_t nDrawCallQueue;
    int32_t isVisible;
    int32_t isRegister;     // register the new object in the world at once
    int32_t isNoCollision;  // a new rigid object gets no collision level
    void* pParameters;      // the magic-object type's parameter block, or null
};

struct ModelObj {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    LODVirModel* ptLODVirModel;
    QTask* ptContainer;  // the MagicObjContainer of the attach objects, or null
    Real32x9 mOrientation;
    Real32x9 mRelativeOrientation;
    Real32x3 vRelativePosition;  // in the parent's model space
    AttachLink tAttach;
    Real32x3 vScale;
    int32_t anLevelWord[5];  // render side
    int32_t nRenderWord1;    // render side, 1 at creation
    int32_t nRenderWord0;    // render side, 0 at creation
    int32_t isVisible;
    int32_t isRegisteredInWorld;  // the saved registration word, refreshed on save
};

inline ModelObj* ModelObj_Get(QTask* task) { return reinterpret_cast<ModelObj*>(task); }
inline const ModelObj* ModelObj_Get(const QTask* task) { return reinterpret_cast<const ModelObj*>(task); }

extern const char* ModelObj_apzDisabledAttachObjects[MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS];
extern int32_t ModelObj_nDisabledAttachObjects;
extern float ModelObj_vLODBias;
extern float ModelObj_vActualLODBiasSquared;

void ModelObj_Open();
void ModelObj_Close();
QTaskType ModelObj_GetQTaskType();

// Base fields for a derived type's create handler.
void ModelObj_Init(QTask* object, World* world);
// Gives the object a model and creates its attach objects; the same slot again
// does nothing.
void ModelObj_SetLODVirModel(QTask* object, LODVirModel* slot, int32_t isNoContainer);
void ModelObj_CreateAttachObjects(QTask* object, QTask* parent, QTask* owner, int32_t isNoCollision,
                                  int32_t isRegister);
// The task made for one attach point, or null (a disabled name, or a chosen
// type that is not registered).
QTask* ModelObj_CreateAttachObject(QTask* object, QTask* parent, QTask* owner, const AttachObject* point,
                                   int32_t isNoCollision, int32_t isRegister);
// Attaches with the record's pose, or without a record detaches keeping the
// world pose.
void ModelObj_AttachToParent(QTask* object, const ModelObjCreateRecord* record);
void ModelObj_CalcRelativePosAndOrientation(QTask* object);
// The orientation the parent's pose gives the object's attach point: parent
// (times bone) times the relative orientation. 0, out untouched, without a parent.
int32_t ModelObj_GetAttachPointOrientation(const QTask* object, Real32x9* out);
// World pose from the parent's pose and the relative pose; moves the object.
void ModelObj_UpdateAttachment(QTask* object);
// Sends "UpdateAttachment" to the attach objects, then to the children.
void ModelObj_UpdateAttachments(QTask* object);

// The name is kept by pointer. A 17th name is fatal.
void ModelObj_DisableAttachObject(const char* name);
void ModelObj_ClearDisabledAttachObjects();

// Factor (4 bias + 1)^2: a larger bias counts every object as farther away.
void ModelObj_SetLODBias(float bias);
float ModelObj_GetLODBias();
// The level to draw for the active camera, or -1: nothing (also for a slot
// without levels).
int32_t ModelObj_GetLOD(QTask* object);
double ModelObj_CalcDistanceSquared(QTask* object, LODVirModel** slot, const Real64x3* point);
double ModelObj_CalcDistance(QTask* object, const Real64x3* point);
// Non-zero when the object lies outside the active view cone.
int32_t ModelObj_Exclude(QTask* object, int32_t flags);
