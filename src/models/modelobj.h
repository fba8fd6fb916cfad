// Model object base type and attach objects.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;

void ModelObj_Open();
void ModelObj_Close();

// The argument of a magic object's create handler.
struct ModelObjCreateRecord {
    const char* zModelName;
    World* ptWorld;
    Real64x3 vPosition;
    Real32x9 mOrientation;
    QTask* ptOwner;
    void* pParameters;  // the configured parameter block
};

void ModelObj_AttachToParent(QTask* object, const ModelObjCreateRecord* record);
QTaskType ModelObj_GetQTaskType();
void ModelObj_SetLODBias(float bias);
void ModelObj_UpdateAttachment(QTask* object);
void ModelObj_UpdateAttachments(QTask* object);
