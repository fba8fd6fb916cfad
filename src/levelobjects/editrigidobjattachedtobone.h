// A rigid model object with a relative pose, a magic-vertex index and a model
// name: placed in the world at creation, its model taken from its parameters.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

constexpr int32_t EDITRIGIDOBJATTACHEDTOBONE_MODEL_SIZE = 16;

struct EditRigidObjAttachedToBone {
    RigidDynCubeObj tRigid;
    Real32x3 vRelativePosition;    // "Relative Position"
    Real32x9 mRelativeOrientation; // "Relative Orientation"
    int32_t nMagicVertex;          // "Magic Vertex"
    // "Model Name": empty or beginning with "*" means no model; a name no
    // package holds is kept behind a "*" so that it is not looked up again.
    char zModel[EDITRIGIDOBJATTACHEDTOBONE_MODEL_SIZE];
};

void EditRigidObjAttachedToBone_Open();
void EditRigidObjAttachedToBone_Close();
QTaskType EditRigidObjAttachedToBone_GetQTaskType();
