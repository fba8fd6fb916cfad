// Rigid magic objects: rigid parts fixed at an attach point of their owner,
// optionally posed by an animation's keyframes.
#pragma once
#include "foundation/qtask.h"
#include "models/rigiddyncubeobj.h"

struct RigidMagicObj {
    RigidDynCubeObj tRigid;
    QTask* ptOwner;  // never collides with this object
};

inline RigidMagicObj* RigidMagicObj_Get(QTask* task) { return reinterpret_cast<RigidMagicObj*>(task); }

void RigidMagicObj_Open();
void RigidMagicObj_Close();

QTaskType RigidMagicObj_GetQTaskType();
QTaskEvent RigidMagicObj_GetCreateMagicObjEvent();
