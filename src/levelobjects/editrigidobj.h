// Placed static model objects: the ordinary piece of scenery of a level, a
// rigid model with a position, an orientation and a model name, kept in the
// world's cube tree and in the building room that holds it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/shadowvolume.h"

struct ParameterList;

constexpr int32_t EDITRIGIDOBJ_MODEL_SIZE = 16;
// Render groups below this are raised to it at every update.
constexpr uint32_t EDITRIGIDOBJ_FIRST_RENDER_GROUP = 5;
// What the shadow extrusion of a placed object asks for (50 m) before its own radius.
constexpr float EDITRIGIDOBJ_SHADOW_EXTRUDE = 204800.0f;

struct EditRigidObj {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vPosition;      // "Position"
    Real32x9 mOrientation;   // "Orientation"
    char zModel[EDITRIGIDOBJ_MODEL_SIZE];  // "Model"
    Real64x3 vRelativePosition;    // to the nearest rigid-model ancestor
    Real32x9 mRelativeOrientation;
    uint8_t isProtectFromShadows;  // "Protect from shadows"
    ShadowVolumeProtect tProtect;
};

inline EditRigidObj* EditRigidObj_Get(QTask* task) { return reinterpret_cast<EditRigidObj*>(task); }

void EditRigidObj_Open();
void EditRigidObj_Close();
QTaskType EditRigidObj_GetQTaskType();
ParameterList* EditRigidObj_GetSerializeParameterList();

// A new object under the parent with the model, position and orientation,
// updated at once.
QTask* EditRigidObj_New(QTask* parent, const char* model, const Real64x3* position, const Real32x9* orientation);
// The pose relative to the nearest rigid-model ancestor; without one the
// relative pose is the identity at 0.
void EditRigidObj_SetRelativeOrientation(QTask* object);
// Whether a task note asks for shadow protection: it contains "Wall" or "wall".
int32_t EditRigidObj_IsWallNote(const char* note);
